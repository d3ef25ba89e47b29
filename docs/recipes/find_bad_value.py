#!/usr/bin/env python3
"""Finds the line of the value that stops gauss-totale with "EInOutError: Invalid input".

  python3 find_bad_value.py DATA.txt

Reads the data file as the program does, approximately: the first line is the output kind;
then come the width and the decimals (the rest of the decimals' line is a remark), n (the rest
of its line too) and the n * (n + 1) values of the matrix. Each is a token, a run of
characters other than blanks, tabs, line ends and other control characters; line ends are LF,
CR LF or CR, and a byte 26 (Ctrl-Z) ends the data. Prints the line of the first token that the
program refuses, or of the place where the values run out, and exits with status 1; otherwise
prints what it read and exits with 0. Text after the last value needed is never read, by the
program or by this script. It also names the first inf, nan or number beyond the 80-bit range:
such a value reads, but the run then ends with "EInvalidOp: Invalid floating point operation".
"""
import collections
import re
import sys
from decimal import Decimal

# A real: a sign, then inf or nan in any case, or digits with an optional point and exponent,
# each part possibly empty ("5.", ".5", "e5" and "1e+" read; "1e" and "-" do not).
REAL = re.compile(r"[+-]?(?:(?i:inf|nan)|(?=[0-9.eE])[0-9]*(?:\.[0-9]*)?(?:[eE][+-]?[0-9]*)?)")
# A count: decimal, or hexadecimal after 0x, $ or x, binary after %, octal after &; no sign but +.
COUNT_BASES = [("0x", 16), ("0X", 16), ("$", 16), ("x", 16), ("X", 16), ("%", 2), ("&", 8),
               ("", 10)]
DIGITS = {16: "0123456789abcdefABCDEF", 10: "0123456789", 8: "01234567", 2: "01"}
LARGEST = Decimal("1.18973149535723176502e4932")


def is_real(token):
    return REAL.fullmatch(token) is not None and token[-1] not in "eE"


def count_value(token):
    """The count a token stands for, or None when the program refuses it."""
    text = token[1:] if token.startswith("+") else token
    prefix, base = next((p, b) for p, b in COUNT_BASES if text.startswith(p))
    digits = text[len(prefix):]
    if not digits or any(c not in DIGITS[base] for c in digits):
        return None
    value = int(digits, base)
    return value if value <= 4294967295 else None


def beyond_range(token):
    """inf, nan, or a number too large for the 80-bit format (about 1.19e4932)."""
    if not any(c in token for c in "eEiInN"):
        return False  # 255 digits at most: far below the largest value
    if token.lstrip("+-").lower() in ("inf", "nan"):
        return True
    mantissa, _, exponent = token.lower().partition("e")
    if not any(c.isdigit() for c in mantissa):
        return False
    exponent = exponent if exponent.strip("+-") else "0"
    return abs(Decimal(mantissa.lstrip("+") + "e" + exponent)) > LARGEST


class Data:
    """The data file, read as the program reads it: token by token, or the rest of a line."""

    def __init__(self, path):
        self.file = open(path, encoding="latin-1", newline=None)  # every byte, any line end
        self.line = 0
        self.pending = collections.deque()
        self.ended = False
        self.next_line()
        self.skip_line()  # the output kind's line

    def skip_line(self):
        """Drops the rest of the current line: the next token comes from the next line."""
        self.pending.clear()

    def next_line(self):
        """Reads the next line's tokens; False at the end of the data."""
        text = "" if self.ended else self.file.readline()
        if "\x1a" in text:
            text, self.ended = text[: text.index("\x1a")], True
        if not text:
            self.ended = True
            return False
        self.line += 1
        # A token longer than 255 characters is read as several.
        self.pending = collections.deque(
            t[i : i + 255] for t in re.findall(r"[^\x00-\x20]+", text) for i in range(0, len(t), 255))
        return True

    def token(self):
        """The next token and its line, crossing line ends; None at the end of the data."""
        while not self.pending:
            if not self.next_line():
                return None
        return self.line, self.pending.popleft()


def main(path):
    data = Data(path)
    counts = {}
    for what in ("width", "decimals", "n"):
        got = data.token()
        line, token = got if got else (data.line, "0")  # a count past the end reads as 0
        if count_value(token) is None:
            print(f"line {line}: {what} {token!r} is not a count (a whole number, no sign)")
            return 1
        counts[what] = count_value(token)
        if what != "width":
            data.skip_line()  # the rest of the line is a remark
    n = counts["n"]
    if n == 0 or n > 2147483647:
        print(f"n = {n}: the run ends with ERangeError")
        return 1
    oddity = None
    for index in range(n * (n + 1)):
        got = data.token()
        if got is None:
            print(f"line {data.line}: the data end after {index} values of the {n * (n + 1)} "
                  f"that n = {n} needs (when only the last is missing and a line end follows "
                  "the one before it, the program reads it as 0)")
            return 1
        line, token = got
        row, column = divmod(index, n + 1)
        if not is_real(token):
            print(f"line {line}: value {index + 1} (row {row + 1}, column {column + 1}) "
                  f"{token!r} is not a number")
            return 1
        if oddity is None and beyond_range(token):
            oddity = f"line {line}: {token!r} reads, but the run then ends with EInvalidOp"
    print(f"n = {n}: all {n * (n + 1)} values read, the last on line {line}")
    if oddity:
        print(oddity)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
