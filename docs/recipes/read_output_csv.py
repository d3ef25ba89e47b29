#!/usr/bin/env python3
"""Reads the solution back from gauss-totale's output.csv.

  python3 read_output_csv.py [output.csv]     prints one value a line, as the program wrote it

The file's lines end with CR LF and its fields with ';'. Each result line holds two fields,
' Incognita i = ' and the value (right-aligned in the data file's width), then an empty last
field. The values are returned as the texts the program wrote, so nothing is rounded on the
way: float(text) gives the nearest double, fractions.Fraction(text) the exact decimal.
"""
import csv
import sys


def read_solution(path="output.csv"):
    with open(path, newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    return [row[1].strip() for row in rows if row and row[0].startswith(" Incognita ")]


if __name__ == "__main__":
    for text in read_solution(*sys.argv[1:2]):
        print(text)
