#!/usr/bin/env python3
"""The benchmark table: medians taken figure by figure, and the runs' workloads kept in step."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_table  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
