#!/usr/bin/env python3
"""Compares two sets of report files number by number.

  csv_same_numbers.py OLD NEW

OLD and NEW are two files, or two folders whose *.csv files are compared by
name (each folder must hold the same names). The numbers of a field (the
field itself, or those inside a text such as the range "-40.2..52.2") must
agree within 1e-12 of the old value, relative; everything else, NA
included, and the number of lines and fields must be the same.
Prints how many numbers changed their text and the largest relative change,
and exits with 1 at the first difference beyond that: a change of the number
texts that moves no value by more than its noise passes.
"""
import os
import re
import sys

# 1e-12, relative, and 1e-3 of that for the rounding of the texts to doubles
# here (1e-16 each), on which a value right at the tolerance would decide.
TOLERANCE = 1.001e-12
# A number as the reports write it, split out with what lies between.
NUMBER = re.compile(r"(-?\d+(?:\.\d+)?(?:e[+-]\d+)?)")


def changes(old, new):
    """The relative changes of the numbers of a field; None when the texts
    around them differ."""
    old_parts, new_parts = NUMBER.split(old), NUMBER.split(new)
    if len(old_parts) != len(new_parts):
        return None
    result = []
    for i, (a, b) in enumerate(zip(old_parts, new_parts)):
        if i % 2 == 0:  # text between numbers
            if a != b:
                return None
        elif a != b:
            x, y = float(a), float(b)
            result.append(abs(y - x) / abs(x) if x != 0 else abs(y))
    return result


def compare(old_path, new_path, stats):
    with open(old_path, encoding="utf-8") as f:
        old_lines = f.read().split("\n")
    with open(new_path, encoding="utf-8") as f:
        new_lines = f.read().split("\n")
    if len(old_lines) != len(new_lines):
        return f"{new_path}: {len(new_lines)} lines, {old_path} has {len(old_lines)}"
    for n, (old_line, new_line) in enumerate(zip(old_lines, new_lines), 1):
        old_fields, new_fields = old_line.split(","), new_line.split(",")
        if len(old_fields) != len(new_fields):
            return f"{new_path}:{n}: {len(new_fields)} fields, {len(old_fields)} before"
        for old, new in zip(old_fields, new_fields):
            if old == new:
                continue
            found = changes(old, new)
            if found is None:
                return f"{new_path}:{n}: {new!r} was {old!r}"
            for change in found:
                if change > TOLERANCE:
                    return f"{new_path}:{n}: {new} was {old} (relative change {change:.3g})"
                stats["changed"] += 1
                stats["largest"] = max(stats["largest"], change)
        stats["lines"] += 1
    return None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().split("\n\n")[0])
    old, new = sys.argv[1], sys.argv[2]
    if os.path.isdir(old):
        names = sorted(n for n in os.listdir(old) if n.endswith(".csv"))
        new_names = sorted(n for n in os.listdir(new) if n.endswith(".csv"))
        if names != new_names:
            sys.exit(f"the folders hold different files: {sorted(set(names) ^ set(new_names))}")
        pairs = [(os.path.join(old, n), os.path.join(new, n)) for n in names]
    else:
        pairs = [(old, new)]
    if not pairs:
        sys.exit(f"no .csv files in {old}")
    stats = {"changed": 0, "largest": 0.0, "lines": 0}
    for a, b in pairs:
        failure = compare(a, b, stats)
        if failure:
            sys.exit(failure)
    print(f"{len(pairs)} files, {stats['lines']} lines: {stats['changed']} numbers written anew, "
          f"largest relative change {stats['largest']:.3g}")


if __name__ == "__main__":
    main()
