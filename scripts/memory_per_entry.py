#!/usr/bin/env python3
"""Measures the memory that a run takes for each value of its system: the peak resident memory
(ru_maxrss) of two whole runs, VGA with no echo, at two sizes, and the slope between them in
bytes per value of the n x (n + 1) augmented matrix. The slope leaves out what does not grow
with n (the program, its threads' stacks and text buffers).

  memory_per_entry.py PROGRAM [--sizes N1 N2] [--folder DIR]

The data files are made by gen_system.py in DIR (default: a new folder under the current one,
so that the scratch file lies on the same disk as a user's) and removed afterwards.
"""
import argparse, os, shutil, subprocess, sys, tempfile

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument('program')
parser.add_argument('--sizes', type=int, nargs=2, default=[3000, 5000])
parser.add_argument('--folder')
args = parser.parse_args()
program = os.path.abspath(args.program)
folder = args.folder or tempfile.mkdtemp(prefix='memory-per-entry-', dir='.')
os.makedirs(folder, exist_ok=True)


def peak_kib(n):
    name = f'sys{n}.dat'
    subprocess.run([sys.executable, os.path.join(here, 'gen_system.py'), str(n), '--seed', '1',
                    '--out', os.path.join(folder, name)], check=True)
    with open(os.devnull, 'wb') as null:
        proc = subprocess.Popen([program], cwd=folder, stdin=subprocess.PIPE, stdout=null)
        proc.stdin.write(f'{name}\nn\nn\n\n\n'.encode())
        proc.stdin.close()
        _, status, usage = os.wait4(proc.pid, 0)
    os.remove(os.path.join(folder, name))
    if status != 0:
        sys.exit(f'the run at n = {n} ended with status {status}')
    return usage.ru_maxrss


try:
    (n1, n2) = args.sizes
    p1, p2 = peak_kib(n1), peak_kib(n2)
finally:
    if not args.folder:
        shutil.rmtree(folder, ignore_errors=True)
values = lambda n: n * (n + 1)
slope = (p2 - p1) * 1024 / (values(n2) - values(n1))
print(f'n = {n1}: peak resident {p1} KiB')
print(f'n = {n2}: peak resident {p2} KiB')
print(f'{slope:.1f} bytes per value')
