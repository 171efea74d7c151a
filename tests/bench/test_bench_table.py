#!/usr/bin/env python3
"""The benchmark table: medians taken figure by figure, the runs' workloads kept in step, each
target judged (the demo replay not held to the DLL / native one), and the chart drawn from it:
every bar labelled with its figure and verdict, axis titles with units, the legend clear of the
panels. The chart's tests need matplotlib (Debian's, which scripts/bench.sh installs)."""
import csv
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_table  # noqa: E402

try:
    import matplotlib
    matplotlib.use("Agg")
except ImportError:
    matplotlib = None

HEADER = "workload,label,unit,rate,ratio,target\n"


def run(rows, crlf=False):
    """A run's CSV as the driver prints it (the Win32 one ends its lines with CR LF)."""
    text = HEADER + "".join(r + "\n" for r in rows)
    f = tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False, newline="")
    f.write(text.replace("\n", "\r\n") if crlf else text)
    f.close()
    rows = bench_table.read_run(f.name)
    os.unlink(f.name)
    return rows


class MedianTest(unittest.TestCase):
    def test_each_figure_is_the_median_of_its_own_runs(self):
        # The middle rate and the middle ratio come from different runs: each is taken alone.
        runs = [run(["flat,flat quad,Mpix/s,300,0.9,0.5", "line64,lines,M/s,14,,10"]),
                run(["flat,flat quad,Mpix/s,100,0.1,0.5", "line64,lines,M/s,12,,10"]),
                run(["flat,flat quad,Mpix/s,200,0.5,0.5", "line64,lines,M/s,13,,10"], crlf=True)]
        merged = bench_table.median_run(runs)
        self.assertEqual([(r["workload"], r["rate"], r["ratio"], r["target"]) for r in merged],
                         [("flat", 200, 0.5, 0.5), ("line64", 13, None, 10)])

    def test_runs_with_other_workloads_are_refused(self):
        cases = [["flat,flat quad,Mpix/s,1,0.1,", "line64,lines,M/s,1,,"],  # the order differs
                 ["line64,lines,M/s,1,,"]]                                     # one is missing
        for rows in cases:
            with self.subTest(rows=rows):
                with self.assertRaises(ValueError):
                    bench_table.median_run([run(["line64,lines,M/s,1,,", "flat,flat quad,Mpix/s,1,0.1,"]),
                                            run(rows)])


class JoinTest(unittest.TestCase):
    def test_dll_over_native_and_the_sides_in_step(self):
        native = run(["flat,flat quad,Mpix/s,400,0.8,0.5", "demo,demo,fps,1000,,"])
        dll = run(["flat,flat quad,Mpix/s,100,0.2,0.5", "demo,demo,fps,250,,"])
        table = bench_table.join(native, dll)
        self.assertEqual([(r["workload"], r["native_ratio"], r["dll_ratio"], r["dll_vs_native"]) for r in table],
                         [("flat", 0.8, 0.2, 0.25), ("demo", None, None, 0.25)])
        with self.assertRaises(ValueError):
            bench_table.join(native, dll[:1])


# Three workloads and the yardstick: a pixel workload judged on its ratio (the native build
# meets 0.5, the DLL misses it, the DLL at a quarter of the native rate), a primitive one judged
# on its rate (both meet 10, the DLL near the native rate), and the demo replay, with no target
# of its own and far below the native rate under Wine.
def small_table():
    native = run(["yardstick,SSE2 stores,MB/s,1000,1,", "flat,flat quad,Mpix/s,400,0.8,0.5",
                  "line64,lines,M/s,14,,10", "demo,demo,fps,1000,,"])
    dll = run(["yardstick,SSE2 stores,MB/s,1000,1,", "flat,flat quad,Mpix/s,100,0.2,0.5",
               "line64,lines,M/s,13,,10", "demo,demo,fps,70,,"])
    return bench_table.join(native, dll)


class VerdictTest(unittest.TestCase):
    def test_each_side_against_its_target_and_the_dll_against_native(self):
        table = {r["workload"]: r for r in small_table()}
        self.assertEqual([(w, table[w]["native_meets"], table[w]["dll_meets"], table[w]["dll_vs_native_meets"])
                          for w in ("yardstick", "flat", "line64", "demo")],
                         [("yardstick", None, None, None), ("flat", True, False, False),
                          ("line64", True, True, True), ("demo", None, None, None)])
        self.assertIsNone(table["demo"]["dll_vs_native_target"])
        self.assertEqual(table["line64"]["dll_vs_native_target"], bench_table.DLL_VS_NATIVE_TARGET)

    def test_a_figure_just_at_its_target_meets_it(self):
        table = bench_table.join(run(["flat,flat quad,Mpix/s,100,0.5,0.5"]), run(["flat,flat quad,Mpix/s,80,0.5,0.5"]))
        self.assertEqual((table[0]["dll_meets"], table[0]["dll_vs_native_meets"]), (True, True))

    def test_the_table_says_what_was_met_and_that_the_demo_is_not_held(self):
        lines = bench_table.format_table(small_table()).splitlines()
        by_label = {line.split()[0]: line for line in lines[1:5]}
        self.assertRegex(by_label["flat"], r" 0\.5 missed: DLL +0\.250 missed$")
        self.assertRegex(by_label["lines"], r" 10 met +0\.929 met$")
        self.assertRegex(by_label["demo"], r" 0\.070 not held$")
        self.assertRegex(by_label["SSE2"], r" 1\.000$")
        self.assertIn("demo not held to it: bound by Wine's presentation of each frame, not by the plugin", lines[-1])

    def test_the_csv_holds_the_verdicts(self):
        path = tempfile.NamedTemporaryFile(suffix=".csv", delete=False).name
        bench_table.write_csv(small_table(), path)
        with open(path, newline="") as f:
            rows = {r["workload"]: r for r in csv.DictReader(f)}
        os.unlink(path)
        self.assertEqual([(w, rows[w]["native_meets"], rows[w]["dll_meets"], rows[w]["dll_vs_native_target"],
                           rows[w]["dll_vs_native_meets"]) for w in ("flat", "line64", "demo")],
                         [("flat", "1", "0", "0.8", "0"), ("line64", "1", "1", "0.8", "1"), ("demo", "", "", "", "")])


@unittest.skipIf(matplotlib is None, "no matplotlib for this Python")
class ChartTest(unittest.TestCase):
    def setUp(self):
        import matplotlib.pyplot as plt
        self.fig = bench_table.chart(small_table())
        self.fig.canvas.draw()
        self.addCleanup(plt.close, self.fig)
        # The panels in order: pixel workloads, primitives, the demo, DLL / native.
        self.axes = self.fig.axes

    def labels(self, ax):
        """The bars' labels, left to right."""
        return [t.get_text() for t in sorted(ax.texts, key=lambda t: t.xy[0])]

    def test_every_bar_is_labelled_with_its_figure_and_verdict(self):
        self.assertEqual([self.labels(ax) for ax in self.axes],
                         [["0.8 \u2713", "0.2 \u2717"], ["14 \u2713", "13 \u2713"], ["1000", "70"],
                          ["0.25 \u2717", "0.929 \u2713", "0.07 not held"]])
        for ax in self.axes:
            self.assertEqual(len(ax.texts), len(ax.patches))
            for text, bar in zip(sorted(ax.texts, key=lambda t: t.xy[0]), sorted(ax.patches, key=lambda b: b.get_x())):
                self.assertAlmostEqual(text.xy[0], bar.get_x() + bar.get_width() / 2)
                self.assertGreaterEqual(text.xy[1], bar.get_height())

    def test_the_axes_have_titles_with_units(self):
        self.assertEqual([(ax.get_xlabel(), ax.get_ylabel().replace("\n", " ")) for ax in self.axes],
                         [("pixel workloads", "bytes written / s over the SSE2 store loop's (ratio, log scale)"),
                          ("primitive workloads", "million primitives / s"),
                          ("trace replay", "frames / s (log scale)"),
                          ("workload", "DLL rate / native rate")])

    def test_the_targets_are_marked_met_or_missed(self):
        def lines(ax):
            return [(round(float(c.get_segments()[0][0][1]), 3), tuple(c.get_colors()[0][:3].round(3)))
                    for c in ax.collections]
        met = tuple(round(v, 3) for v in matplotlib.colors.to_rgb(bench_table.MET_COLOUR))
        missed = tuple(round(v, 3) for v in matplotlib.colors.to_rgb(bench_table.MISSED_COLOUR))
        self.assertEqual([lines(ax) for ax in self.axes],
                         [[(0.5, missed)], [(10, met)], [], [(0.8, missed), (0.8, met)]])

    def test_the_demo_is_not_held_and_the_chart_says_why(self):
        self.assertIn("demo: not held to it, bound by Wine's presentation of each frame, not by the plugin",
                      self.axes[3].get_title())
        demo = max(self.axes[3].patches, key=lambda b: b.get_x())
        self.assertEqual(matplotlib.colors.to_hex(demo.get_facecolor()), bench_table.NOT_HELD_COLOUR)

    def test_the_legend_stands_clear_of_the_panels(self):
        (legend,) = self.fig.legends
        box = legend.get_window_extent()
        for ax in self.axes:
            self.assertFalse(box.overlaps(ax.get_tightbbox()), ax.get_xlabel())
        self.assertEqual([t.get_text() for t in legend.get_texts()][:2], ["native Release", "gpuLumevo.dll under Wine"])


if __name__ == "__main__":
    unittest.main()
