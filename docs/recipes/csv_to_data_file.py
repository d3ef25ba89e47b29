#!/usr/bin/env python3
"""Writes a gauss-totale data file from a CSV file of the augmented matrix: one row per
equation, its n coefficients and then its right-hand side.

  python3 csv_to_data_file.py SYSTEM.csv DATA.txt [--kind XLS] [--width 30] [--decimals 22]
                              [--delimiter ','] [--decimal-comma]

Each value's text is copied as it stands (blanks around it dropped), so no digit is lost; with
--decimal-comma (a spreadsheet's '2,5', usually with --delimiter ';') the comma becomes a point.
A row with the wrong number of fields, or a field that is not a number, stops the script with
its line number.
"""
import argparse
import csv
import sys

from find_bad_value import is_real


def convert(source, target, kind, width, decimals, delimiter, decimal_comma):
    with open(source, newline="") as f:
        reader = csv.reader(f, delimiter=delimiter)
        rows = [(reader.line_num, row) for row in reader if any(field.strip() for field in row)]
    n = len(rows)
    values = []
    for line, row in rows:
        fields = [field.strip() for field in row]
        if len(fields) != n + 1:
            sys.exit(f"{source}, line {line}: {len(fields)} values, {n + 1} expected")
        if decimal_comma:
            fields = [field.replace(",", ".") for field in fields]
        for field in fields:
            if not field or not is_real(field):
                sys.exit(f"{source}, line {line}: {field!r} is not a number")
        values.append(" ".join(fields))
    with open(target, "w", newline="\n") as f:
        f.write(f"{kind} from {source}\n{width} {decimals}\n{n}\n")
        f.write("\n".join(values) + "\n")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("source")
    p.add_argument("target")
    p.add_argument("--kind", default="XLS", choices=["VGA", "TXT", "XLS"])
    p.add_argument("--width", type=int, default=30)
    p.add_argument("--decimals", type=int, default=22)
    p.add_argument("--delimiter", default=",")
    p.add_argument("--decimal-comma", action="store_true")
    a = p.parse_args()
    convert(a.source, a.target, a.kind, a.width, a.decimals, a.delimiter, a.decimal_comma)


if __name__ == "__main__":
    main()
