#!/usr/bin/env python3
"""Paired timing of two commands, each run the same way.

  pairs.py ROUNDS LABEL -- COMMAND_A ... -- COMMAND_B ...

Each round runs A and B once, back to back, A first in even rounds and B first
in odd ones; both are started directly (no shell), with standard output and
standard error to /dev/null. Of each run it takes the wall time and the CPU
time (user + system, of the process and its children, from wait4). Prints one
line: the medians of A and B, and the median of the per-round ratios B/A with
their quartiles (the spread), for wall and CPU time, and the load average
before and after. A ratio counts only with its spread: on a busy machine
single runs scatter widely, and only the ratio of runs made side by side is
comparable.
"""
import os
import statistics
import sys
import time


def run(argv):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"pairs.py: {' '.join(argv)} failed")
    return wall, usage.ru_utime + usage.ru_stime


def spread(values):
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return statistics.median(values), q[0], q[2]


def main():
    args = sys.argv[1:]
    rounds, label = int(args[0]), args[1]
    rest = args[3:]
    split = rest.index("--")
    a, b = rest[:split], rest[split + 1:]
    load_before = os.getloadavg()
    runs = {"a": [], "b": []}
    for r in range(rounds):
        order = ("a", "b") if r % 2 == 0 else ("b", "a")
        for side in order:
            runs[side].append(run(a if side == "a" else b))
    load_after = os.getloadavg()
    out = [label]
    for i, kind in enumerate(("wall", "cpu")):
        ta = [x[i] for x in runs["a"]]
        tb = [x[i] for x in runs["b"]]
        ratios = [y / x if x > 0 else float("inf") for x, y in zip(ta, tb)]
        m, q1, q3 = spread(ratios)
        out.append(f"{kind} {statistics.median(ta) * 1000:.1f} / {statistics.median(tb) * 1000:.1f} ms,"
                   f" ratio {m:.2f} ({q1:.2f}-{q3:.2f})")
    out.append(f"[{rounds} pairs, load {load_before[0]:.1f}->{load_after[0]:.1f}]")
    print("  " + "; ".join(out))


if __name__ == "__main__":
    main()
