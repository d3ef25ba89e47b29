#!/usr/bin/env python3
"""Runs gauss-totale on a generated system of n equations under an address-space (RLIMIT_AS) or
data (RLIMIT_DATA) limit, in 1 MiB steps from the edge where the run is no longer refused to
64 MiB above it, and prints how each run ended:

  ok       status 0
  refused  "EOutOfMemory" before the load's line "Lettura e controllo del file di input completata."
  LATE     anything else: a failure after the load, a kill, another report

  memory_sweep.py [--program build/gauss-totale] [--n 1000 2000] [--limit as data]
                  [--above 64] [--jobs 2]
Exits with status 1 when any run ended LATE.
"""
import argparse
import concurrent.futures
import os
import resource
import subprocess
import sys
import tempfile

LOAD_LINE = "Lettura e controllo del file di input completata."
MIB = 1 << 20
RESOURCES = {"as": resource.RLIMIT_AS, "data": resource.RLIMIT_DATA}


def run_once(program, folder, which, mib):
    def limit():
        resource.setrlimit(RESOURCES[which], (mib * MIB, mib * MIB))

    p = subprocess.run([program], cwd=folder, input=b"dati.txt\nn\nn\n\n\n", capture_output=True,
                       preexec_fn=limit, timeout=600)
    out = p.stdout.decode("latin-1")
    err = p.stderr.decode("latin-1")
    if p.returncode == 0:
        return "ok"
    if p.returncode == 217 and "EOutOfMemory" in err and LOAD_LINE not in out:
        return "refused"
    return "LATE(status %d: %s)" % (p.returncode, err.strip().splitlines()[1:2])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default="build/gauss-totale")
    ap.add_argument("--n", type=int, nargs="+", default=[1000, 2000])
    ap.add_argument("--limit", nargs="+", default=["as", "data"], choices=sorted(RESOURCES))
    ap.add_argument("--above", type=int, default=64)
    ap.add_argument("--step", type=int, default=1, help="MiB between limits")
    ap.add_argument("--edge", type=int, help="the edge in MiB, known from an earlier sweep")
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    here = os.path.dirname(os.path.abspath(__file__))
    late = False
    for n in args.n:
        folder = tempfile.mkdtemp(prefix="sweep%d-" % n)
        with open(os.path.join(folder, "dati.txt"), "w") as f:
            subprocess.run([sys.executable, os.path.join(here, "gen_system.py"), str(n),
                            "--dominant", "--seed", "1"], stdout=f, check=True)
        for which in args.limit:
            # The edge: the smallest limit at which the run is not refused.
            lo, hi = 1, 1 << 16
            if args.edge:
                lo = hi = args.edge
            while lo < hi:
                mid = (lo + hi) // 2
                if run_once(program, folder, which, mid) == "refused":
                    lo = mid + 1
                else:
                    hi = mid
            edge = lo
            limits = list(range(edge - 1, edge + args.above + 1, args.step))
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                def one(m):
                    end = run_once(program, folder, which, m)
                    print("  n=%d %s %d MiB: %s" % (n, which, m, end), flush=True)
                    return end
                ends = list(pool.map(one, limits))
            counts = {}
            for mib, end in zip(limits, ends):
                counts[end] = counts.get(end, 0) + 1
                if end.startswith("LATE"):
                    late = True
            print("n=%d RLIMIT_%s: edge %d MiB; %d..%d MiB step %d: %s" %
                  (n, which.upper(), edge, limits[0], limits[-1], args.step,
                   ", ".join("%s %d" % kv for kv in sorted(counts.items()))), flush=True)
    return 1 if late else 0


if __name__ == "__main__":
    sys.exit(main())
