#!/usr/bin/env python3
"""Prints a benchmark JSON report as one line per benchmark: rate and ratio to memset."""
import json
import sys

report = json.load(open(sys.argv[1]))
for b in report["benchmarks"]:
    items = b.get("items_per_second")
    ratio = b.get("vs_memset")
    line = f"{b['name']:60s}"
    if items is not None:
        line += f" {items / 1e6:10.2f} M/s"
    if ratio is not None:
        line += f"   vs memset {ratio:.4f}"
    print(line)
