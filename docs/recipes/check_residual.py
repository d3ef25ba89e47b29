#!/usr/bin/env python3
"""Checks a solution against its system in exact arithmetic: the residual r = b - A x.

  python3 check_residual.py DATA.txt [output.csv]

Reads A and b from the data file (the values as written, exactly: 0.1 is one tenth) and x from
output.csv (the digits printed, exactly). Prints the largest |r_i| and the relative residual
max |r_i| / max_i (sum_j |a_ij x_j| + |b_i|): about 1e-19 for a solution that is right to the
80-bit format's precision, larger when too few decimals were printed. Its time grows as
n squared.
"""
import sys
from fractions import Fraction

from find_bad_value import Data
from read_output_csv import read_solution


def read_system(path):
    """n and the rows of the augmented matrix, as fractions (a well-formed file: see
    find_bad_value.py for one that is not)."""
    data = Data(path)
    data.token()  # the width
    data.token()  # the decimals
    data.skip_line()
    n = int(data.token()[1])
    data.skip_line()
    values = [Fraction(data.token()[1]) for _ in range(n * (n + 1))]
    return n, [values[r * (n + 1) : (r + 1) * (n + 1)] for r in range(n)]


def main(data_path, csv_path="output.csv"):
    n, rows = read_system(data_path)
    x = [Fraction(text) for text in read_solution(csv_path)]
    if len(x) != n:
        sys.exit(f"{csv_path} holds {len(x)} values, {data_path} has n = {n}")
    largest, scale = Fraction(0), Fraction(0)
    for row in rows:
        terms = [a * xj for a, xj in zip(row, x)]
        largest = max(largest, abs(row[n] - sum(terms)))
        scale = max(scale, sum(abs(t) for t in terms) + abs(row[n]))
    print(f"largest |r_i|      = {float(largest):.3e}")
    print(f"relative residual  = {float(largest / scale) if scale else 0.0:.3e}")


if __name__ == "__main__":
    main(*sys.argv[1:3])
