#!/usr/bin/env python3
"""Checks that the folders of the program depend on each other in one direction only.

Every folder library (gt_folder_library in CMakeLists.txt) stands on one layer of LAYERS. A
library is named by its folder, which may lie inside another library's folder (numeric/kernels in
numeric); an include belongs to the library with the longest folder that prefixes its path. Its
sources (the folder's own .cpp and .h files, not its subfolders') include headers of exactly the
libraries that CMakeLists.txt declares as its dependencies, and every one of them lies on a lower
layer; a subfolder that is neither tests, benchmarks nor a library of its own (numeric/kernels/x87)
counts as the library's own. The unit tests and benchmarks of a folder include only what their program links: the
folder, the libraries below it that it reaches through its dependencies, and the test-support
library.

Prints every breach and exits with status 1 if there is one. Standard library only.
"""

import pathlib
import re
import sys

# From the bottom up; a library may depend only on libraries listed before it.
LAYERS = [
    "extended",     # the 80-bit format: type, bytes, fields, pair of doubles, control word
    "text",         # number forms, reading rules, run-time error classes
    "platform",     # console, clock, files, signals, processor counts
    "workpool",     # the threads that share a step: chunks handed out, flags and faults carried back
    "numeric/kernels",  # mdtgen, detgen, intpower, the elimination: plain views, no run state
    "runstate",     # Matrix, the loaded data, the run's record, the texts screens and reports share
    "numeric",      # the gate's round trip and determinant, RICERCA_SOLUZIONE
    "runfacts",     # execution clock, processor counts, date and time fields
    "report",       # the two report files
    "frontend",     # the load, every screen, the main sequence (DETA, NUMCPU, DATETIME)
]
# Test support sits above platform and serves only tests and benchmarks; no library may include it.
TEST_SUPPORT = "testsupport"

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LIBRARY = re.compile(r"gt_folder_library\(\s*([\w/]+)([^)]*)\)", re.S)


def target(folder):
    """The CMake library of a folder: numeric/kernels -> gt_numeric_kernels."""
    return "gt_" + folder.replace("/", "_")


def declared_dependencies():
    """Library folder -> the library folders that CMakeLists.txt declares as its dependencies."""
    text = (ROOT / "CMakeLists.txt").read_text()
    found = LIBRARY.findall(text)
    by_target = {target(name): name for name, _ in found}
    declared = {}
    for name, args in found:
        words = args.split()
        deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
        declared[name] = {by_target.get(d, d) for d in deps if d.startswith("gt_")}
    return declared


def owner(path, folders):
    """The library folder whose headers `path` (as included) belongs to, or None."""
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def own_files(name, folders):
    """A library's own sources: those of its folder and of its subfolders that are neither its
    tests, its benchmarks nor a library of their own."""
    root = ROOT / name
    files = [p for p in root.glob("*") if p.suffix in (".cpp", ".h")]
    for sub in sorted(p for p in root.iterdir() if p.is_dir()):
        if sub.name in ("tests", "bench") or sub.relative_to(ROOT).as_posix() in folders:
            continue
        files += [p for p in sub.rglob("*") if p.suffix in (".cpp", ".h")]
    return files


def included_folders(files, folders):
    """The library folders whose headers `files` include, each with the first file doing it."""
    found = {}
    for path in files:
        for included in INCLUDE.findall(path.read_text(errors="replace")):
            folder = owner(included, folders)
            if folder is not None:
                found.setdefault(folder, path.relative_to(ROOT))
    return found


def closure(name, declared):
    """The library and everything it reaches through its declared dependencies."""
    seen, todo = set(), [name]
    while todo:
        lib = todo.pop()
        if lib not in seen:
            seen.add(lib)
            todo.extend(declared.get(lib, ()))
    return seen


def main():
    declared = declared_dependencies()
    folders = set(declared)
    breaches = []

    for name in sorted(folders - set(LAYERS) - {TEST_SUPPORT}):
        breaches.append(f"{name}: a library that stands on no layer; add it to LAYERS")

    for name in LAYERS:
        if name not in declared:
            breaches.append(f"{name}: listed in LAYERS but not declared in CMakeLists.txt")
            continue
        included = included_folders(own_files(name, folders), folders)
        included.pop(name, None)
        for dep in sorted(set(included) - declared[name]):
            breaches.append(f"{included[dep]}: includes {dep}/, which {target(name)} does not declare")
        for dep in sorted(declared[name] - set(included)):
            breaches.append(f"{name}: declares {target(dep)} but includes nothing of it")
        for dep in sorted(declared[name] | set(included)):
            if dep in LAYERS and LAYERS.index(dep) >= LAYERS.index(name):
                breaches.append(f"{name}: depends on {dep}/, which is not on a lower layer")
            if dep == TEST_SUPPORT:
                breaches.append(f"{name}: depends on the test-support library")

        # Tests and benchmarks: only what their program links.
        reach = closure(name, declared)
        support = closure(TEST_SUPPORT, declared)
        for sub, extra in (("tests", support), ("bench", support)):
            files = [p for p in (ROOT / name / sub).glob("*") if p.suffix in (".cpp", ".h")]
            for dep, path in sorted(included_folders(files, folders).items()):
                if dep not in reach | extra:
                    breaches.append(
                        f"{path}: includes {dep}/, which {target(name)[3:]}_{sub} does not link")

    support = [p for p in (ROOT / TEST_SUPPORT).glob("*") if p.suffix in (".cpp", ".h")]
    for dep, path in sorted(included_folders(support, folders).items()):
        if dep not in closure(TEST_SUPPORT, declared):
            breaches.append(f"{path}: includes {dep}/, which {target(TEST_SUPPORT)} does not declare")

    for line in breaches:
        print(line)
    if breaches:
        print(f"{len(breaches)} breach(es) of the layers", file=sys.stderr)
        return 1
    print("layers: " + " -> ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
