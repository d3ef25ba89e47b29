#!/usr/bin/env python3
"""Writes a data file for gauss-totale: output kind VGA, width 12 and 6 decimals, n, and an
n x (n + 1) augmented matrix of random values, one equation per line.

  gen_system.py N [--kind int|dec] [--seed S] [--dominant] [--out FILE]

--kind int   whole numbers from -1000 to 1000 (the default)
--kind dec   decimals with three digits after the point, from -1000.000 to 1000.000
--dominant   makes each diagonal coefficient larger in magnitude than the rest of its row
             (a well-conditioned system); without it the matrix is plain random, which for
             these sizes is non-singular with overwhelming probability
Without --out the file goes to standard output. The same N, kind and seed give the same file.
"""
import argparse
import random
import sys


def value_text(rng, kind):
    if kind == "int":
        return str(rng.randint(-1000, 1000))
    # Thousandths as an integer, so every value has exactly three decimals.
    milli = rng.randint(-1000000, 1000000)
    sign = "-" if milli < 0 else ""
    whole, frac = divmod(abs(milli), 1000)
    return f"{sign}{whole}.{frac:03d}"


def diagonal_text(rng, kind, n):
    # Each other entry is at most 1000 in magnitude, so this beats the row's off-diagonal sum.
    big = 1000 * n + rng.randint(1, 1000)
    sign = "-" if rng.random() < 0.5 else ""
    if kind == "int":
        return f"{sign}{big}"
    return f"{sign}{big}.{rng.randint(0, 999):03d}"


def write_system(out, n, kind, seed, dominant):
    rng = random.Random(seed)
    out.write("VGA\n12 6\n%d\n" % n)
    for r in range(n):
        row = [value_text(rng, kind) for _ in range(n + 1)]
        if dominant:
            row[r] = diagonal_text(rng, kind, n)
        out.write(" ".join(row))
        out.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("n", type=int, help="number of equations, at least 1")
    parser.add_argument("--kind", choices=("int", "dec"), default="int")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--dominant", action="store_true")
    parser.add_argument("--out", help="file to write (default: standard output)")
    args = parser.parse_args()
    if args.n < 1:
        parser.error("n must be at least 1")
    if args.out:
        with open(args.out, "w", newline="\n", encoding="ascii") as f:
            write_system(f, args.n, args.kind, args.seed, args.dominant)
    else:
        write_system(sys.stdout, args.n, args.kind, args.seed, args.dominant)


if __name__ == "__main__":
    main()
