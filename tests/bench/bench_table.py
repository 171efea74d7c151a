#!/usr/bin/env python3
"""Joins the runs of the shipped-configuration benchmark into one table.

Each run is the CSV that lumevo_bench / lumevo_bench_win32 prints (workload, label, unit, rate,
ratio, target). Per side the median of the runs is taken, figure by figure; the table gives
both sides, the DLL's rate over the native one, and whether each target is met: the workload's
own (by both builds) and the DLL's against the native build (but where Wine, not the plugin,
bounds the DLL). It is printed, written as CSV and, on request, drawn as a bar chart: the
ratios, the primitive and the frame rates, and the DLL over native, each bar labelled with its
figure and verdict.

Usage: bench_table.py --native RUN.csv... --dll RUN.csv... --csv OUT.csv [--png OUT.png]
"""
import argparse
import csv
import statistics
import sys

# What the DLL must reach of the native build's rate, in every workload but those below.
DLL_VS_NATIVE_TARGET = 0.8
# The workloads not held to it, and why: the demo replay presents every frame through Wine's
# DirectDraw, whose cost, not the plugin's, bounds the DLL's frame rate.
NOT_HELD = {"demo": "bound by Wine's presentation of each frame, not by the plugin"}
# The store loop the ratios are taken against: a row of the table, no workload of the plugin.
YARDSTICK = "yardstick"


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
        row = {
            "workload": n["workload"], "label": n["label"], "unit": n["unit"], "target": n["target"],
            "native_rate": n["rate"], "native_ratio": n["ratio"],
            "dll_rate": d["rate"], "dll_ratio": d["ratio"],
            "dll_vs_native": d["rate"] / n["rate"] if n["rate"] else None,
        }
        judge(row)
        table.append(row)
    return table


def judge(row):
    """Each side against the row's own target (for the ratio of a pixel workload, the rate of a
    primitive one), and the DLL against the native build: True met, False missed, None for no
    target (or a row not held to the DLL/native one)."""
    key = "ratio" if row["native_ratio"] is not None else "rate"
    for side in ("native", "dll"):
        row[side + "_meets"] = None if row["target"] is None else row[f"{side}_{key}"] >= row["target"]
    held = row["workload"] not in NOT_HELD and row["workload"] != YARDSTICK and row["dll_vs_native"] is not None
    row["dll_vs_native_target"] = DLL_VS_NATIVE_TARGET if held else None
    row["dll_vs_native_meets"] = row["dll_vs_native"] >= DLL_VS_NATIVE_TARGET if held else None


def _cell(value, digits):
    return "-" if value is None else f"{value:.{digits}f}"


def target_verdict(row):
    """Whether both builds meet the row's own target, or which missed it."""
    if row["target"] is None:
        return ""
    missed = [name for side, name in (("native", "native"), ("dll", "DLL")) if not row[side + "_meets"]]
    if not missed:
        return "met"
    return "missed: " + " and ".join(missed)


def dll_verdict(row):
    if row["dll_vs_native_meets"] is None:
        return "not held" if row["workload"] in NOT_HELD else ""
    return "met" if row["dll_vs_native_meets"] else "missed"


def format_table(table):
    lines = [f"{'workload':40s} {'unit':>6s} {'native':>10s} {'ratio':>8s} {'DLL':>10s} {'ratio':>8s} "
             f"{'target':>7s} {'met':<20s} {'DLL/native':>10s} {'met':<8s}"]
    for r in table:
        digits = 3 if r["unit"] == "M/s" else 1
        lines.append(f"{r['label']:40s} {r['unit']:>6s} {_cell(r['native_rate'], digits):>10s} "
                     f"{_cell(r['native_ratio'], 4):>8s} {_cell(r['dll_rate'], digits):>10s} "
                     f"{_cell(r['dll_ratio'], 4):>8s} "
                     f"{'' if r['target'] is None else format(r['target'], 'g'):>7s} {target_verdict(r):<20s} "
                     f"{_cell(r['dll_vs_native'], 3):>10s} {dll_verdict(r):<8s}".rstrip())
    lines.append("(target: the ratio of a pixel workload, the rate of a primitive one, that both builds must "
                 "reach)")
    not_held = [r for r in table if r["workload"] in NOT_HELD]
    lines.append(f"(DLL/native target: {DLL_VS_NATIVE_TARGET} in every workload"
                 + "".join(f"; {r['label']} not held to it: {NOT_HELD[r['workload']]}" for r in not_held) + ")")
    return "\n".join(lines)


CSV_FIELDS = ["workload", "label", "unit", "native_rate", "native_ratio", "dll_rate", "dll_ratio", "dll_vs_native",
              "target", "native_meets", "dll_meets", "dll_vs_native_target", "dll_vs_native_meets"]


def write_csv(table, path):
    """The table, a verdict as 1 (met), 0 (missed) or empty (no target, or not held)."""
    def cell(value):
        if value is None:
            return ""
        return int(value) if isinstance(value, bool) else value
    with open(path, "w", newline="") as f:
        out = csv.DictWriter(f, fieldnames=CSV_FIELDS)
        out.writeheader()
        for r in table:
            out.writerow({k: cell(r[k]) for k in CSV_FIELDS})


NATIVE_COLOUR, DLL_COLOUR, NOT_HELD_COLOUR = "#1f77b4", "#ff7f0e", "#bbbbbb"
MET_COLOUR, MISSED_COLOUR = "#2ca02c", "#d62728"


def value_text(value, meets):
    """A bar's label: its figure, then a tick when it meets its target, a cross when not."""
    figure = f"{value:.0f}" if value >= 100 else f"{value:.3g}"
    return figure + {True: " \u2713", False: " \u2717", None: ""}[meets]


def _label(ax, bar, text, target=None, rotation=90):
    """The label over a bar, and over its target's line where that is higher, so that the line
    does not cross it."""
    ax.annotate(text, (bar.get_x() + bar.get_width() / 2, max(bar.get_height(), target or 0)), xytext=(0, 3),
                textcoords="offset points", ha="center", va="bottom", rotation=rotation, fontsize=8)


def _target(ax, i, value, met, width=0.45):
    ax.hlines(value, i - width, i + width, colors=MET_COLOUR if met else MISSED_COLOUR, linestyles="dashed")


def _headroom(ax, lowest, tallest, log):
    """Every bar in sight, and room above the tallest bar or target for the labels on it."""
    if log:
        ax.set_ylim(lowest / 3, tallest * 10)
    else:
        ax.set_ylim(0, tallest * 1.35)


def _workload_axis(ax, rows, name):
    ax.set_xticks(list(range(len(rows))))
    ax.set_xticklabels([r["label"] for r in rows], rotation=60, ha="right", fontsize=8)
    ax.set_xlabel(name, fontsize=9)


def chart(table):
    """The figure: above, native beside DLL for the pixel workloads (ratio to the store loop),
    the primitive workloads and the demo replay, each bar labelled with its figure and whether
    it meets the workload's target (dashed); below, the DLL's rate over the native one against
    its target, the workloads not held to it grey. The legend stands above the panels."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    workloads = [r for r in table if r["workload"] != YARDSTICK]
    panels = [("pixel workloads", "bytes written / s over the SSE2 store loop's\n(ratio, log scale)",
               [r for r in workloads if r["native_ratio"] is not None], "ratio", True),
              ("primitive workloads", "million primitives / s",
               [r for r in workloads if r["unit"] == "M/s"], "rate", False),
              ("trace replay", "frames / s (log scale)", [r for r in workloads if r["unit"] == "fps"], "rate", True)]
    panels = [p for p in panels if p[2]]
    fig = plt.figure(figsize=(16, 12))
    grid = fig.add_gridspec(2, len(panels), width_ratios=[len(p[2]) + 1 for p in panels])
    for column, (name, unit, rows, key, log) in enumerate(panels):
        ax = fig.add_subplot(grid[0, column])
        figures = []
        for offset, side, colour in ((-0.2, "native", NATIVE_COLOUR), (0.2, "dll", DLL_COLOUR)):
            values = [r[f"{side}_{key}"] for r in rows]
            bars = ax.bar([i + offset for i in range(len(rows))], values, 0.4, color=colour)
            for bar, r in zip(bars, rows):
                _label(ax, bar, value_text(r[f"{side}_{key}"], r[side + "_meets"]), r["target"])
            figures += values
        for i, r in enumerate(rows):
            if r["target"] is not None:
                _target(ax, i, r["target"], r["native_meets"] and r["dll_meets"])
                figures.append(r["target"])
        if log:
            ax.set_yscale("log")
        _headroom(ax, min(figures), max(figures), log)
        _workload_axis(ax, rows, name)
        ax.set_ylabel(unit, fontsize=9)

    ax = fig.add_subplot(grid[1, :])
    rows = [r for r in workloads if r["dll_vs_native"] is not None]
    held = [r["dll_vs_native_target"] is not None for r in rows]
    bars = ax.bar(range(len(rows)), [r["dll_vs_native"] for r in rows], 0.6,
                  color=[DLL_COLOUR if h else NOT_HELD_COLOUR for h in held],
                  hatch=None if all(held) else ["" if h else "//" for h in held])
    for i, (bar, r, h) in enumerate(zip(bars, rows, held)):
        _label(ax, bar, value_text(r["dll_vs_native"], r["dll_vs_native_meets"]) + ("" if h else " not held"),
               r["dll_vs_native_target"], 0)
        if h:
            _target(ax, i, r["dll_vs_native_target"], r["dll_vs_native_meets"], 0.4)
    _headroom(ax, 0, max([DLL_VS_NATIVE_TARGET] + [r["dll_vs_native"] for r in rows]), False)
    _workload_axis(ax, rows, "workload")
    ax.set_ylabel("DLL rate / native rate", fontsize=9)
    not_held = [f"{r['label']}: not held to it, {NOT_HELD[r['workload']]}" for r, h in zip(rows, held) if not h]
    ax.set_title(f"the DLL against the native build (target {DLL_VS_NATIVE_TARGET})"
                 + "".join(f"; {n}" for n in not_held), fontsize=10)

    handles = [Patch(color=NATIVE_COLOUR, label="native Release"),
               Patch(color=DLL_COLOUR, label="gpuLumevo.dll under Wine"),
               Patch(facecolor=NOT_HELD_COLOUR, hatch="//", label="not held to the DLL / native target"),
               Line2D([], [], color=MET_COLOUR, linestyle="dashed", label="target, met"),
               Line2D([], [], color=MISSED_COLOUR, linestyle="dashed", label="target, missed (by one build or both)"),
               Line2D([], [], linestyle="none",
                      label="\u2713 / \u2717 after a figure: it meets / misses its target")]
    fig.suptitle("Lumevo through its exports, median of the runs", fontsize=12)
    fig.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, 0.965), ncol=3, fontsize=9, frameon=False)
    fig.tight_layout(rect=(0, 0, 1, 0.91))
    return fig


def draw(table, path):
    import matplotlib.pyplot as plt
    fig = chart(table)
    fig.savefig(path, dpi=80)
    plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", nargs="+", required=True)
    parser.add_argument("--dll", nargs="+", required=True)
    parser.add_argument("--csv", required=True)
    parser.add_argument("--png")
    args = parser.parse_args(argv)
    table = join(median_run([read_run(p) for p in args.native]), median_run([read_run(p) for p in args.dll]))
    print(format_table(table))
    write_csv(table, args.csv)
    if args.png:
        draw(table, args.png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
