#!/usr/bin/env python3
"""Summarises several rounds of the benchmark program (its JSON output, one file per round).

On a machine that others share, one run's times move by a factor of two from one minute to the
next, and a slow minute hits whichever benchmark happens to run in it. Whole rounds, one after
the other, give every benchmark several chances at a quiet minute: the shortest time of a row is
the one least disturbed, and its ratio to the shortest `vertigo` time of the same frame size is
the figure to compare across machines and runs.

    summarize_rounds.py ROUND.json ...

Prints, for every benchmark in the order of the first round, the shortest and the median
wall-clock time (per frame, per instance, ...) over the rounds, and for the per-frame ones (the
rows with an fps counter) the shortest time as a ratio to the shortest Vertigo time of the same
size. Exit status 1 (and one line) for a file that is not the program's JSON output.
"""
import json
import re
import statistics
import sys


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError, TypeError) as e:
        sys.exit(f"summarize_rounds: {path}: not the benchmark program's JSON output ({e})")


def frame_size(name):
    m = re.search(r"/(\d+x\d+)/", name)
    return m.group(1) if m else None


def main(paths):
    if not paths:
        sys.exit("usage: summarize_rounds.py ROUND.json ...")
    times, units, per_frame, order = {}, {}, {}, []
    for path in paths:
        for b in load(path):
            # A round run with repetitions counts by the median of each row's repetitions.
            aggregate = b.get("run_type") == "aggregate"
            if "error_occurred" in b or (aggregate and b.get("aggregate_name") != "median"):
                continue
            name = b["run_name"] if aggregate else b["name"]
            name = name.removesuffix("/real_time")
            name = re.sub(r"/iterations:\d+", "", name)
            if name not in times:
                times[name] = []
                units[name] = b.get("time_unit", "ns")
                per_frame[name] = "fps" in b
                order.append(name)
            times[name].append(b["real_time"])
    vertigo = {frame_size(n): min(times[n]) for n in order if n.startswith("Vertigo/")}
    width = max((len(n) for n in order), default=0)
    print(f"{len(paths)} rounds; wall-clock time; ratio: shortest time over vertigo's shortest")
    print(f"{'':{width}}  shortest    median  unit  ratio")
    for name in order:
        shortest, median = min(times[name]), statistics.median(times[name])
        base = vertigo.get(frame_size(name)) if per_frame[name] else None
        ratio = f"{shortest / base:5.2f}" if base and not name.startswith("Vertigo/") else ""
        print(f"{name:{width}}  {shortest:8.2f}  {median:8.2f}  {units[name]:4}  {ratio}")


if __name__ == "__main__":
    main(sys.argv[1:])
