#!/usr/bin/env python3
"""Runs gauss-totale on a generated system of n equations inside a memory cgroup (version 1)
made for each run under this process's own memory cgroup, with a limit in 1 MiB steps from the
edge where the run is no longer refused to 64 MiB above it. With --hold M another process in
the same group holds M MiB of touched memory first. Prints how each run ended:

  ok       status 0
  refused  "EOutOfMemory" before the load's line
  LATE     anything else; status 137 is the kernel's out-of-memory killer

  cgroup_sweep.py [--program build/gauss-totale] [--n 2000] [--hold 100] [--above 64] [--jobs 2]
Needs root and a writable version-1 memory hierarchy; every group it makes is removed again.
Exits with status 1 when any run ended LATE.
"""
import argparse
import concurrent.futures
import os
import signal
import subprocess
import sys
import tempfile
import time

LOAD_LINE = "Lettura e controllo del file di input completata."
V1_ROOT = "/sys/fs/cgroup/memory"
HOLDER = ("import sys,time\nb=bytearray(%d<<20)\nfor i in range(0,len(b),4096): b[i]=1\n"
          "print('held',flush=True)\ntime.sleep(3600)\n")


def own_group():
    with open("/proc/self/cgroup") as f:
        for line in f:
            _, controllers, path = line.rstrip("\n").split(":", 2)
            if "memory" in controllers.split(","):
                return V1_ROOT + path.rstrip("/")
    sys.exit("no version-1 memory cgroup")


def join(group):
    with open(os.path.join(group, "cgroup.procs"), "w") as f:
        f.write(str(os.getpid()))


def run_in_group(program, folder, parent, mib, hold, tag):
    group = os.path.join(parent, "gt-sweep-%d-%s" % (os.getpid(), tag))
    os.mkdir(group)
    holder = None
    try:
        with open(os.path.join(group, "memory.limit_in_bytes"), "w") as f:
            f.write(str(mib << 20))
        if hold:
            holder = subprocess.Popen([sys.executable, "-c", HOLDER % hold], stdout=subprocess.PIPE,
                                      preexec_fn=lambda: join(group))
            if holder.stdout.readline().strip() != b"held":
                return "holder killed"
        p = subprocess.run([program], cwd=folder, input=b"dati.txt\nn\nn\n\n\n", capture_output=True,
                           preexec_fn=lambda: join(group), timeout=900)
        out = p.stdout.decode("latin-1")
        err = p.stderr.decode("latin-1")
        if p.returncode == 0:
            return "ok"
        if p.returncode == 217 and "EOutOfMemory" in err and LOAD_LINE not in out:
            return "refused"
        status = p.returncode if p.returncode >= 0 else 128 - p.returncode
        return "LATE(status %d)" % status
    finally:
        if holder is not None:
            holder.kill()
            holder.wait()
        for _ in range(100):
            try:
                os.rmdir(group)
                break
            except OSError:
                time.sleep(0.05)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default="build/gauss-totale")
    ap.add_argument("--n", type=int, nargs="+", default=[2000])
    ap.add_argument("--hold", type=int, default=100)
    ap.add_argument("--above", type=int, default=64)
    ap.add_argument("--step", type=int, default=1, help="MiB between limits")
    ap.add_argument("--edge", type=int, help="the edge in MiB, known from an earlier sweep")
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    here = os.path.dirname(os.path.abspath(__file__))
    parent = own_group()
    late = False
    for n in args.n:
        folder = tempfile.mkdtemp(prefix="cgsweep%d-" % n)
        with open(os.path.join(folder, "dati.txt"), "w") as f:
            subprocess.run([sys.executable, os.path.join(here, "gen_system.py"), str(n),
                            "--dominant", "--seed", "1"], stdout=f, check=True)
        lo, hi = args.hold + 1, args.hold + 4096
        if args.edge:
            lo = hi = args.edge
        while lo < hi:
            mid = (lo + hi) // 2
            if run_in_group(program, folder, parent, mid, args.hold, "b") == "refused":
                lo = mid + 1
            else:
                hi = mid
        edge = lo
        limits = list(range(edge - 1, edge + args.above + 1, args.step))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            def one(m):
                end = run_in_group(program, folder, parent, m, args.hold, str(m))
                print("  n=%d limit %d MiB: %s" % (n, m, end), flush=True)
                return end
            ends = list(pool.map(one, limits))
        counts = {}
        for mib, end in zip(limits, ends):
            counts[end] = counts.get(end, 0) + 1
            if end not in ("ok", "refused"):
                late = True
        print("n=%d cgroup v1 holding %d MiB: edge %d MiB; %d..%d MiB step %d: %s" %
              (n, args.hold, edge, limits[0], limits[-1], args.step,
               ", ".join("%s %d" % kv for kv in sorted(counts.items()))), flush=True)
    return 1 if late else 0


if __name__ == "__main__":
    sys.exit(main())
