#!/usr/bin/env python3
"""Chooses the width and decimals with which gauss-totale prints every digit it computed.

  python3 choose_settings.py SMALLEST LARGEST    e.g. 1e-9 140: prints the line "36 30"

SMALLEST and LARGEST are the magnitudes of the smallest and largest values to be shown in full
(solutions and matrix values). The program keeps 21 significant digits of a value; a value
m * 10^e (1 <= |m| < 10) shows all of them with 20 - e decimals. One decimal more covers a value
that comes out just below its power of ten (1e-9 as 9.99...e-10). The width leaves room for a
blank, the sign, the integer digits and the point. The decimals stop at 216: values below about
1e-195 cannot show every digit in the fixed form.
"""
import sys
from decimal import Decimal


def settings(smallest, largest):
    decimals = min(216, 21 - Decimal(smallest).adjusted())
    width = max(Decimal(largest).adjusted() + 1, 1) + decimals + 3
    # A value whose text would pass 255 characters is written in the exponential form with
    # width - 8 digits: 29 columns keep its 21.
    return min(max(width, 29), 256), decimals


if __name__ == "__main__":
    print(*settings(sys.argv[1], sys.argv[2]))
