#!/usr/bin/env python3
"""Joins the workloads lumevo_bench --instructions printed with callgrind's dumps of them:
one CSV line per workload: its instructions in all and per pixel, primitive or frame."""
import csv
import re
import sys


def dumps(paths):
    """Instructions of each dump, by the name its client request gave it."""
    counts = {}
    for path in paths:
        name, total = None, None
        with open(path) as f:
            for line in f:
                m = re.match(r"desc: Trigger: Client Request: (\S+)", line)
                if m:
                    name = m.group(1)
                m = re.match(r"(?:summary|totals): (\d+)", line)
                if m:
                    total = int(m.group(1))
        if name is not None and total is not None:
            counts[name] = total
    return counts


def main(argv):
    workloads, paths = argv[1], argv[2:]
    counts = dumps(paths)
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["workload", "label", "instructions", "per", "unit"])
    with open(workloads) as f:
        for row in csv.DictReader(f):
            total = counts.get(row["workload"])
            if total is None:
                continue
            out.writerow([row["workload"], row["label"], total, round(total / float(row["count"]), 2), row["unit"]])


if __name__ == "__main__":
    main(sys.argv)
