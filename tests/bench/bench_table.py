#!/usr/bin/env python3
"""Joins the runs of the shipped-configuration benchmark into one table.

Each run is the CSV that lumevo_bench / lumevo_bench_win32 prints (workload, label, unit, rate,
ratio, target). Per side the median of the runs is taken, figure by figure; the table gives
both sides and the DLL's rate over the native one, is printed, written as CSV and, on request,
drawn as a bar chart of the ratios (and of the primitive and frame rates) with the targets.

Usage: bench_table.py --native RUN.csv... --dll RUN.csv... --csv OUT.csv [--png OUT.png]
"""
import argparse
import csv
import statistics
import sys

# What the DLL must reach of the native build's rate, in every workload.
DLL_VS_NATIVE_TARGET = 0.8


def read_run(path):
    """The rows of one run, in the driver's order, as dicts; rate and ratio as floats."""
    with open(path, newline="") as f:
        rows = list(csv.DictReader(line.rstrip("\r\n") for line in f))
    for row in rows:
        row["rate"] = float(row["rate"])
        row["ratio"] = float(row["ratio"]) if row["ratio"] else None
        row["target"] = float(row["target"]) if row["target"] else None
    return rows


def median_run(runs):
    """One run of the medians, figure by figure, of runs that list the same workloads."""
    names = [row["workload"] for row in runs[0]]
    for run in runs[1:]:
        if [row["workload"] for row in run] != names:
            raise ValueError("the runs do not list the same workloads")
    merged = []
    for i, first in enumerate(runs[0]):
        row = dict(first)
        row["rate"] = statistics.median(run[i]["rate"] for run in runs)
        if first["ratio"] is not None:
            row["ratio"] = statistics.median(run[i]["ratio"] for run in runs)
        merged.append(row)
    return merged


def join(native, dll):
    """The table: one row a workload with both sides' figures and DLL / native."""
    if [row["workload"] for row in native] != [row["workload"] for row in dll]:
        raise ValueError("the native and the DLL runs do not list the same workloads")
    table = []
    for n, d in zip(native, dll):
        table.append({
            "workload": n["workload"], "label": n["label"], "unit": n["unit"], "target": n["target"],
            "native_rate": n["rate"], "native_ratio": n["ratio"],
            "dll_rate": d["rate"], "dll_ratio": d["ratio"],
            "dll_vs_native": d["rate"] / n["rate"] if n["rate"] else None,
        })
    return table


def _cell(value, digits):
    return "-" if value is None else f"{value:.{digits}f}"


def format_table(table):
    lines = [f"{'workload':40s} {'unit':>6s} {'native':>10s} {'ratio':>8s} {'DLL':>10s} {'ratio':>8s} "
             f"{'DLL/native':>10s} {'target':>7s}"]
    for r in table:
        digits = 3 if r["unit"] == "M/s" else 1
        lines.append(f"{r['label']:40s} {r['unit']:>6s} {_cell(r['native_rate'], digits):>10s} "
                     f"{_cell(r['native_ratio'], 4):>8s} {_cell(r['dll_rate'], digits):>10s} "
                     f"{_cell(r['dll_ratio'], 4):>8s} {_cell(r['dll_vs_native'], 2):>10s} "
                     f"{'' if r['target'] is None else format(r['target'], 'g'):>7s}")
    return "\n".join(lines)


def write_csv(table, path):
    fields = ["workload", "label", "unit", "native_rate", "native_ratio", "dll_rate", "dll_ratio",
              "dll_vs_native", "target"]
    with open(path, "w", newline="") as f:
        out = csv.DictWriter(f, fieldnames=fields)
        out.writeheader()
        for r in table:
            out.writerow({k: "" if r[k] is None else r[k] for k in fields})


def draw(table, path):
    """Ratios (log scale), primitive rates and frame rates, native beside DLL, targets marked."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    panels = [("ratio to the SSE2 store loop", [r for r in table if r["native_ratio"] is not None and
                                                 r["workload"] != "yardstick"], "ratio", True),
              ("M primitives / s", [r for r in table if r["unit"] == "M/s"], "rate", False),
              ("demo replay, frames / s", [r for r in table if r["unit"] == "fps"], "rate", True)]
    panels = [p for p in panels if p[1]]
    fig, axes = plt.subplots(1, len(panels), figsize=(16, 6),
                             gridspec_kw={"width_ratios": [len(p[1]) + 1 for p in panels]})
    axes = axes if len(panels) > 1 else [axes]
    for ax, (title, rows, key, log) in zip(axes, panels):
        x = range(len(rows))
        ax.bar([i - 0.2 for i in x], [r["native_" + key] for r in rows], 0.4, label="native Release")
        ax.bar([i + 0.2 for i in x], [r["dll_" + key] for r in rows], 0.4, label="gpuLumevo.dll under Wine")
        for i, r in enumerate(rows):
            if r["target"] is not None:
                ax.hlines(r["target"], i - 0.45, i + 0.45, colors="black", linestyles="dashed")
        ax.set_xticks(list(x))
        ax.set_xticklabels([r["label"] for r in rows], rotation=60, ha="right", fontsize=8)
        ax.set_title(title, fontsize=10)
        if log:
            ax.set_yscale("log")
    fig.suptitle("Lumevo through its exports, median of the runs (dashed: the targets)", fontsize=11)
    fig.legend(*axes[0].get_legend_handles_labels(), loc="upper left", fontsize=8)
    fig.tight_layout(rect=(0, 0, 1, 0.93))
    fig.savefig(path, dpi=80)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", nargs="+", required=True)
    parser.add_argument("--dll", nargs="+", required=True)
    parser.add_argument("--csv", required=True)
    parser.add_argument("--png")
    args = parser.parse_args(argv)
    table = join(median_run([read_run(p) for p in args.native]), median_run([read_run(p) for p in args.dll]))
    print(format_table(table))
    print(f"(DLL/native target: {DLL_VS_NATIVE_TARGET} in every workload)")
    write_csv(table, args.csv)
    if args.png:
        draw(table, args.png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
