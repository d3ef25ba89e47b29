#!/usr/bin/env python3
"""The user's guide's recipes (docs/recipes/) run exactly as the guide shows them, on small
systems, in a temporary folder, with the built program where they need it.

  recipes_test.py PROGRAM TEST_NAME

Exits with 0 when the test passes, 77 when it is skipped (numpy missing), 1 when it fails.
"""
import decimal
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from fractions import Fraction

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RECIPES = os.path.join(SOURCE, "docs", "recipes")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "recipes")
EXAMPLES = os.path.join(SOURCE, "examples")
GUIDE = os.path.join(SOURCE, "docs", "guide.md")
PROGRAM = None  # set from the command line
SKIP_STATUS = 77


def nearest_extended(q):
    """The 80-bit value (64-bit significand, to nearest, ties to even) nearest to q."""
    if q == 0:
        return q
    sign, q = (1 if q > 0 else -1), abs(q)
    shift = q.numerator.bit_length() - q.denominator.bit_length() - 64
    while q / Fraction(2) ** shift >= 2**64:
        shift += 1
    while q / Fraction(2) ** shift < 2**63:
        shift -= 1
    return sign * round(q / Fraction(2) ** shift) * Fraction(2) ** shift


def exact_solution(rows):
    """The exact solution of the augmented rows, by elimination on fractions."""
    n = len(rows)
    m = [list(r) for r in rows]
    for k in range(n):
        p = next(i for i in range(k, n) if m[i][k] != 0)
        m[k], m[p] = m[p], m[k]
        for i in range(k + 1, n):
            f = m[i][k] / m[k][k]
            m[i] = [a - f * b for a, b in zip(m[i], m[k])]
    x = [Fraction(0)] * n
    for i in reversed(range(n)):
        x[i] = (m[i][n] - sum(m[i][j] * x[j] for j in range(i + 1, n))) / m[i][i]
    return x


def guide_blocks(language):
    """The guide's fenced blocks of LANGUAGE, each as its text."""
    with open(GUIDE) as f:
        return re.findall(r"^```" + language + r"\n(.*?)^```$", f.read(), re.M | re.S)


def guide_block(first_line):
    """The guide's text block that starts with FIRST_LINE."""
    blocks = [b for b in guide_blocks("text") if b.startswith(first_line + "\n")]
    if len(blocks) != 1:
        raise AssertionError(f"the guide has {len(blocks)} text blocks starting {first_line!r}")
    return blocks[0]


def significant_digits(text):
    """How many digits a fixed-form text shows from its first non-zero digit on."""
    digits = re.sub(r"[^0-9]", "", text).lstrip("0")
    return len(digits)


class Folder:
    """A temporary folder that the recipes and the program run in."""

    def __init__(self, test):
        self.path = tempfile.mkdtemp(prefix="gt-recipes-")
        test.addCleanup(shutil.rmtree, self.path)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, text):
        with open(self.file(name), "w", newline="") as f:
            f.write(text)

    def read(self, name):
        with open(self.file(name), newline="") as f:
            return f.read()

    def copy(self, source):
        shutil.copy(source, self.path)

    def recipe(self, name, *args, python=None, check=True):
        """Runs docs/recipes/NAME with ARGS here; returns its completed process."""
        run = subprocess.run([python or sys.executable, os.path.join(RECIPES, name), *args],
                             cwd=self.path, capture_output=True, text=True, timeout=120)
        if check and run.returncode != 0:
            raise AssertionError(f"{name} {args} failed ({run.returncode}): {run.stderr}")
        return run

    def program(self, data_file):
        """The program on DATA_FILE, both echo questions answered n, Enter at the rest."""
        return subprocess.run([PROGRAM], input=f"{data_file}\nn\nn\n\n\n".encode(),
                              cwd=self.path, capture_output=True, timeout=120)


class Recipes(unittest.TestCase):
    def solve(self, folder, data_file):
        run = folder.program(data_file)
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        return run

    def test_numpy_data_file_gives_back_the_arrays_doubles(self):
        try:
            import numpy  # noqa: F401
        except ImportError:
            self.skipTest(f"numpy is not installed for {sys.executable} "
                          "(Debian's python3-numpy brings it)")
        folder = Folder(self)
        folder.recipe("numpy_to_data_file.py")
        self.assertEqual(folder.read("sistema_numpy.txt"), guide_block("XLS written by numpy"))
        lines = folder.read("sistema_numpy.txt").split("\n")
        self.assertEqual(lines[:3], ["XLS written by numpy", "30 22", "3"])
        self.assertEqual(lines[6:], [""])
        tokens = [t for line in lines[3:6] for t in line.split(" ")]
        self.assertEqual(len(tokens), 12)
        for token in tokens:
            double = float(token)
            self.assertEqual(token, "%.21e" % double)
            # The program reads the nearest 80-bit value: the double itself.
            self.assertEqual(nearest_extended(Fraction(token)), Fraction(double), token)
        # numpy's default digits ('%.18e') do not give back every one of these doubles.
        self.assertTrue(any(nearest_extended(Fraction("%.18e" % float(t))) != Fraction(float(t))
                            for t in tokens))
        self.solve(folder, "sistema_numpy.txt")
        values = folder.recipe("read_output_csv.py").stdout.split()
        exact = exact_solution([[Fraction(float(t)) for t in tokens[r * 4:(r + 1) * 4]]
                                for r in range(3)])
        self.assertEqual(len(values), 3)
        for text, x in zip(values, exact):
            self.assertLess(abs(Fraction(text) - x), Fraction(1, 10**18) * abs(x), text)

    def test_csv_data_file_loads_where_the_comma_csv_fails(self):
        folder = Folder(self)
        folder.copy(os.path.join(FIXTURES, "system.csv"))
        folder.copy(os.path.join(FIXTURES, "system_decimal_comma.csv"))
        run = folder.program("system.csv")
        self.assertEqual(run.returncode, 217)
        self.assertIn(b"EInOutError: Invalid input", run.stderr)
        folder.recipe("csv_to_data_file.py", "system.csv", "system.txt")
        with open(os.path.join(FIXTURES, "system.txt"), newline="") as f:
            self.assertEqual(folder.read("system.txt"), f.read())
        folder.recipe("csv_to_data_file.py", "system_decimal_comma.csv", "comma.txt",
                      "--delimiter", ";", "--decimal-comma", "--kind", "VGA", "--width", "12",
                      "--decimals", "6")
        comma = folder.read("comma.txt").split("\n")
        self.assertEqual(comma[:3], ["VGA from system_decimal_comma.csv", "12 6", "3"])
        self.assertEqual(comma[3:], folder.read("system.txt").split("\n")[3:])
        self.solve(folder, "system.txt")
        self.solve(folder, "comma.txt")
        for text, reason in (("1,2,3\n4,5\n", "line 2: 2 values, 3 expected"),
                             ("1,2,3\n", "line 1: 3 values, 2 expected"),
                             ("1,2,3\n4,x,6\n", "line 2: 'x' is not a number"),
                             ("1,2,3\n4,1_0,6\n", "line 2: '1_0' is not a number"),
                             ("1,2,3\n\n4,,6\n", "line 3: '' is not a number")):
            folder.write("bad.csv", text)
            run = folder.recipe("csv_to_data_file.py", "bad.csv", "bad.txt", check=False)
            self.assertEqual(run.returncode, 1, text)
            self.assertEqual(run.stderr, f"bad.csv, {reason}\n", text)

    def test_read_output_csv_gives_the_printed_values(self):
        folder = Folder(self)
        folder.copy(os.path.join(FIXTURES, "system.txt"))
        self.solve(folder, "system.txt")
        values = folder.recipe("read_output_csv.py").stdout.split("\n")
        # The layout: n = 3 result lines from line 24 on, the value in the second field.
        lines = folder.read("output.csv").split("\r\n")
        self.assertEqual(len(lines), 2 * 3 + 23 + 1)
        fields = [lines[i].split(";") for i in range(23, 26)]
        self.assertEqual([f[0] for f in fields], [" Incognita 1 = ", " Incognita 2 = ",
                                                  " Incognita 3 = "])
        self.assertEqual(values, [f[1].strip() for f in fields] + [""])
        with open(os.path.join(FIXTURES, "system.txt")) as f:
            rows = [[Fraction(t) for t in line.split()] for line in f.read().split("\n")[3:6]]
        for text, x in zip(values, exact_solution(rows)):
            self.assertLess(abs(Fraction(text) - x), Fraction(1, 10**18) * abs(x), text)

    def test_chosen_settings_show_every_digit(self):
        folder = Folder(self)
        settings = folder.recipe("choose_settings.py", "1e-9", "140").stdout
        self.assertEqual(settings, "36 30\n")
        system = "XLS\n{}\n2\n1 0 1e-9\n0 3 420\n"
        folder.write("small.txt", system.format(settings.strip()))
        self.solve(folder, "small.txt")
        full = folder.recipe("read_output_csv.py").stdout.split()
        # x1 is the 80-bit value nearest to 1e-9, just below it: its 21 digits all show.
        with decimal.localcontext() as context:
            context.prec = 21
            x1 = nearest_extended(Fraction("1e-9"))
            digits21 = decimal.Decimal(x1.numerator) / decimal.Decimal(x1.denominator)
        self.assertLess(digits21, decimal.Decimal("1e-9"))
        self.assertEqual(decimal.Decimal(full[0]), digits21)
        self.assertEqual(significant_digits(full[0]), 21)
        self.assertEqual(full[1], "140." + "0" * 30)
        # One decimal fewer shows 20 of them.
        folder.write("small.txt", system.format("36 29"))
        self.solve(folder, "small.txt")
        self.assertEqual(significant_digits(folder.recipe("read_output_csv.py").stdout.split()[0]),
                         20)
        folder.write("small.txt", system.format("12 6"))
        self.solve(folder, "small.txt")
        self.assertEqual(folder.recipe("read_output_csv.py").stdout.split(),
                         ["0.000000", "140.000000"])
        # Too long for the fixed form: the exponential form with 21 digits in 29 columns.
        self.assertEqual(folder.recipe("choose_settings.py", "1e-300", "1e300").stdout,
                         "256 216\n")

    def test_check_residual_sees_too_few_decimals(self):
        folder = Folder(self)
        with open(os.path.join(FIXTURES, "system.txt")) as f:
            lines = f.read().split("\n")
        for settings, low, high in (("30 22", 0, 1e-19), ("12 6", 1e-8, 1e-5)):
            folder.write("data.txt", "\n".join(["XLS", settings] + lines[2:]))
            self.solve(folder, "data.txt")
            out = folder.recipe("check_residual.py", "data.txt", "output.csv").stdout
            match = re.fullmatch(r"largest \|r_i\|      = (\S+)\nrelative residual  = (\S+)\n",
                                 out)
            self.assertIsNotNone(match, out)
            self.assertTrue(low <= float(match.group(2)) < high, out)
        folder.write("short.csv", folder.read("output.csv").replace(" Incognita 3", " Note"))
        run = folder.recipe("check_residual.py", "data.txt", "short.csv", check=False)
        self.assertEqual(run.stderr, "short.csv holds 2 values, data.txt has n = 3\n")
        # The guide's example: hilbert8.txt reported to output.csv.
        with open(os.path.join(EXAMPLES, "hilbert8.txt")) as f:
            folder.write("h8.txt", re.sub(r"^VGA", "XLS", f.read()))
        self.solve(folder, "h8.txt")
        self.assertEqual(folder.recipe("check_residual.py", "h8.txt", "output.csv").stdout,
                         guide_block("largest |r_i|      = 1.060e-14"))

    def test_find_bad_value_agrees_with_the_program(self):
        rows = "\n".join(" ".join(str((r * 7 + c) % 11 - 5 + (r == c) * 60) for c in range(51))
                         for r in range(50))
        bad_row = rows.split("\n")
        bad_row[36] = bad_row[36].replace(" ", " 1.2.3 ", 1).rsplit(" ", 1)[0]
        cases = [
            # data file, the recipe's first line, the program's class line (None: it runs)
            (open(os.path.join(EXAMPLES, "errore_virgola.txt")).read(),
             guide_block("line 4: value 2 (row 1, column 2) '2,5' is not a number").strip(),
             "Invalid input"),
            ("VGA\n12 6\n50\n" + rows + "\n",
             "n = 50: all 2550 values read, the last on line 53", None),
            ("VGA\n12 6\n50\n" + "\n".join(bad_row) + "\n",
             "line 40: value 1838 (row 37, column 2) '1.2.3' is not a number", "Invalid input"),
            ("VGA\r12\r\n6 remark 1,0\r2\r1 0 1\r0 1 x2\r",
             "line 6: value 6 (row 2, column 3) 'x2' is not a number", "Invalid input"),
            ("VGA\n12 6\n2 equations\n1 0 1\n0 1 2\nnotes: 2,5 and so on\n",
             "n = 2: all 6 values read, the last on line 5", None),
            ("VGA\n12 6\n3.0\n1 0 1\n0 1 2\n", "line 3: n '3.0' is not a count (a whole number, "
             "no sign)", "Invalid input"),
            ("VGA\n12 6\n2\n1 0 1\n0 1", "line 5: the data end after 5 values of the 6 that "
             "n = 2 needs (when only the last is missing and a line end follows the one before "
             "it, the program reads it as 0)", "Invalid input"),
            ("VGA\n12 6\n2\n1 0 1\n0 1 \x1a 2\n", "line 5: the data end after 5 values of the 6 "
             "that n = 2 needs (when only the last is missing and a line end follows the one "
             "before it, the program reads it as 0)", "Invalid input"),
            ("VGA\n$C 6\n2\n1 0 1\n0 -INF 2e+\n", "n = 2: all 6 values read, the last on line 5",
             "Invalid floating point operation"),
            ("VGA\n12 6\n2\n1 0 1\n0 2e4933 2\n", "n = 2: all 6 values read, the last on line 5",
             "Invalid floating point operation"),
            ("VGA\n12 6\n2\n1 0 1\n0 1 1e\n", "line 5: value 6 (row 2, column 3) '1e' is not a "
             "number", "Invalid input"),
        ]
        for text, first_line, error in cases:
            with self.subTest(first_line=first_line):
                folder = Folder(self)
                folder.write("data.txt", text)
                run = folder.recipe("find_bad_value.py", "data.txt", check=False)
                self.assertEqual(run.stdout.split("\n")[0], first_line)
                self.assertEqual(run.returncode, 0 if first_line.startswith("n = ") else 1)
                if error == "Invalid floating point operation":
                    self.assertRegex(run.stdout.split("\n")[1],
                                     r"^line 5: '.*' reads, but the run then ends with EInvalidOp$")
                program = folder.program("data.txt")
                if error is None:
                    self.assertEqual(program.returncode, 0, program.stderr.decode())
                else:
                    self.assertEqual(program.returncode, 217)
                    self.assertRegex(program.stderr.decode(), r"\nE[A-Za-z]+: " + error + "\n")

    def test_guide_quotes_the_recipes_as_they_are(self):
        recipes = {}
        for name in sorted(os.listdir(RECIPES)):
            with open(os.path.join(RECIPES, name)) as f:
                recipes[f.read()] = name
        quoted = [recipes.get(block) for block in guide_blocks("python")]
        self.assertEqual(quoted, ["numpy_to_data_file.py", "choose_settings.py",
                                  "read_output_csv.py"])
        with open(GUIDE) as f:
            guide = f.read()
        for name in recipes.values():
            self.assertIn(f"docs/recipes/{name}", guide)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[2], Recipes)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIP_STATUS if result.skipped else 0)
