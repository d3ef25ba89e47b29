#!/usr/bin/env python3
"""Checks that the folders of the program depend on each other in one direction only.

Every folder library (gt_folder_library in CMakeLists.txt) stands on one layer of LAYERS. Its
sources (the folder's own .cpp and .h files) include headers of exactly the libraries that
CMakeLists.txt declares as its dependencies, and every one of them lies on a lower layer. The unit
tests and benchmarks of a folder include only what their program links: the folder, the libraries
below it that it reaches through its dependencies, and for tests the test-support library.

Prints every breach and exits with status 1 if there is one. Standard library only.
"""

import pathlib
import re
import sys

# From the bottom up; a library may depend only on libraries listed before it.
LAYERS = [
    "text",         # number forms, reading rules, run-time error classes
    "platform",     # console, clock, files, signals, processor counts
    "runstate",     # the run state and Matrix
    "numeric",      # the LU kernels, the solver and the determinant gate
    "runfacts",     # execution clock, processor-count and date lines
    "report",       # the two report files
    "frontend",     # the load stage and the main sequence
]
# Test support sits above platform and serves only tests; no library may include it.
TEST_SUPPORT = "testsupport"

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.M)
LIBRARY = re.compile(r"gt_folder_library\(\s*(\w+)([^)]*)\)", re.S)


def declared_dependencies():
    """Library folder -> the gt_ libraries that CMakeLists.txt declares for it."""
    text = (ROOT / "CMakeLists.txt").read_text()
    declared = {}
    for name, args in LIBRARY.findall(text):
        words = args.split()
        deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
        declared[name] = {d[len("gt_"):] for d in deps if d.startswith("gt_")}
    return declared


def included_folders(files, folders):
    """The library folders whose headers `files` include, each with the first file doing it."""
    found = {}
    for path in files:
        for folder in INCLUDE.findall(path.read_text(errors="replace")):
            if folder in folders:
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
        own = [p for p in (ROOT / name).glob("*") if p.suffix in (".cpp", ".h")]
        included = included_folders(own, folders)
        included.pop(name, None)
        for dep in sorted(set(included) - declared[name]):
            breaches.append(f"{included[dep]}: includes {dep}/, which gt_{name} does not declare")
        for dep in sorted(declared[name] - set(included)):
            breaches.append(f"{name}: declares gt_{dep} but includes nothing of it")
        for dep in sorted(declared[name] | set(included)):
            if dep in LAYERS and LAYERS.index(dep) >= LAYERS.index(name):
                breaches.append(f"{name}: depends on {dep}/, which is not on a lower layer")
            if dep == TEST_SUPPORT:
                breaches.append(f"{name}: depends on the test-support library")

        # Tests and benchmarks: only what their program links.
        reach = closure(name, declared)
        for sub, extra in (("tests", closure(TEST_SUPPORT, declared)), ("bench", set())):
            files = [p for p in (ROOT / name / sub).glob("*") if p.suffix in (".cpp", ".h")]
            for dep, path in sorted(included_folders(files, folders).items()):
                if dep not in reach | extra:
                    breaches.append(f"{path}: includes {dep}/, which {name}_{sub} does not link")

    support = [p for p in (ROOT / TEST_SUPPORT).glob("*") if p.suffix in (".cpp", ".h")]
    for dep, path in sorted(included_folders(support, folders).items()):
        if dep not in closure(TEST_SUPPORT, declared):
            breaches.append(f"{path}: includes {dep}/, which gt_{TEST_SUPPORT} does not declare")

    for line in breaches:
        print(line)
    if breaches:
        print(f"{len(breaches)} breach(es) of the layers", file=sys.stderr)
        return 1
    print("layers: " + " -> ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
