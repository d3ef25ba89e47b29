#!/usr/bin/env python3
"""Writes a gauss-totale data file from a numpy array A and a vector b.

  python3 numpy_to_data_file.py      writes sistema_numpy.txt from the example arrays below

Each value is written with 22 significant digits (fmt='%.21e'), enough for the program to read
back the array's double exactly; numpy's default ('%.18e') is not. comments='' keeps numpy from
putting '# ' before the three header lines: output kind, width and decimals, n.
"""
import numpy as np


def write_data_file(path, A, b, kind="XLS", width=30, decimals=22):
    n = A.shape[0]
    header = f"{kind} written by numpy\n{width} {decimals}\n{n}"
    np.savetxt(path, np.column_stack([A, b]), fmt="%.21e", header=header, comments="")


if __name__ == "__main__":
    A = np.array([[4.0, -2.0, 4.0], [3.0, -6.0, 8.0], [7.0, 3.0, -8.0]]) / 10
    b = np.array([12.0, 15.0, -11.0]) / 10
    write_data_file("sistema_numpy.txt", A, b)
