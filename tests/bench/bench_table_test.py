"""scripts/bench-table's reading of the benchmarks' JSON: each cell the
minimum and median of the repetitions, before and after, the microseconds
per run beside the ratios, with each program's repetitions and load
average. Run by CTest:
python3 bench_table_test.py SCRIPTS_FOLDER."""

import contextlib
import io
import json
import runpy
import sys
import tempfile
import types
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
SCRIPTS = Path(sys.argv.pop(1) if len(sys.argv) > 1 else "scripts")
bench_table = types.SimpleNamespace(**runpy.run_path(str(SCRIPTS / "bench-table"),
                                                    run_name="bench_table"))


def entry(name, repetition, **counters):
    return {"name": name, "run_name": name, "run_type": "iteration",
            "repetition_index": repetition, **counters}


def aggregate(name, **counters):
    return {"name": name + "_median", "run_name": name, "run_type": "aggregate",
            "aggregate_name": "median", **counters}


def write(folder, program, documents, load=None):
    text = "".join(json.dumps({"benchmarks": benchmarks}) + "\n" for benchmarks in documents)
    (folder / f"{program}.json").write_text(text)
    if load is not None:
        (folder / f"{program}.load.json").write_text(json.dumps(load))


def shown(after, before=None):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        bench_table.show(str(after), str(before) if before else None)
    return out.getvalue().splitlines()


def row(lines, first_cell):
    return next(line for line in lines if line.startswith(f"| {first_cell} |"))


class Figures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.before = Path(self.folder.name, "before")
        self.after = Path(self.folder.name, "after")
        self.before.mkdir()
        self.after.mkdir()
        road = "Road/inbox"
        # A run from before repetitions: one entry, the scan's counter in ms.
        write(self.before, "update_road_bench", [[entry(road, 0, host_ratio=40.0)]])
        write(self.before, "scan_bench", [[entry("Scan/controllers:4/all", 0,
                                                 ms_per_controller=0.0070)]])
        # Repetitions out of order, with an aggregate and a failed one left out.
        write(self.after, "update_road_bench",
              [[entry(road, 0, host_ratio=15.0), entry(road, 1, host_ratio=12.0),
                entry(road, 2, host_ratio=30.0), aggregate(road, host_ratio=99.0),
                dict(entry(road, 3, host_ratio=1.0), error_occurred=True)]],
              {"repetitions": 3, "start": [20.5, 24.0, 28.0], "end": [18.25, 23.0, 27.5]})
        # One document per child process of the scan.
        write(self.after, "scan_bench",
              [[entry("Scan/controllers:4/all", i, seconds_per_controller=v)
                for i, v in enumerate([7.2e-6, 7.0e-6, 9.0e-6, 7.1e-6])],
               [entry("Scan/controllers:32/all", 0, seconds_per_controller=4.2e-6)]])

    def tearDown(self):
        self.folder.cleanup()

    def test_cells_are_minimum_and_median_before_and_after(self):
        lines = shown(self.after, self.before)
        self.assertIn("| 40.0 -> 12.0 / 15.0 |", row(lines, "inbox"))
        # The scan's seconds are shown in ms, as the earlier runs' counter.
        self.assertEqual(row(lines, "all"),
                         "| all | 0.007 -> 0.007 / 0.00715 | n/a -> 0.0042 | n/a -> n/a |")

    def test_each_ratio_has_the_microseconds_it_divides(self):
        download = "BM_FirmwareDownload/inbox_default"
        # A run from before the counters: Google Benchmark's time (2.5 ms
        # per run, the work's alone) and the ratios give them.
        write(self.before, "firmware_download_bench",
              [[entry(download, 0, real_time=2.5, time_unit="ms", host_ratio=4.0,
                      total_ratio=12.5)]])
        write(self.after, "firmware_download_bench",
              [[entry(download, i, host_ratio=host / copy, total_ratio=work / copy,
                      host_work_us=host, work_us=work, copy_us=copy, real_time=9.0,
                      time_unit="ms")
                for i, (host, work, copy) in enumerate([(900.0, 2600.0, 410.0),
                                                        (700.0, 2400.0, 390.0),
                                                        (950.0, 3100.0, 400.0)])]])
        cells = row(shown(self.after, self.before), "inbox").split(" | ")
        # route, host_ratio, total_ratio, then the us: host / work / copy.
        self.assertEqual(cells[3], "800 / 2500 / 200 -> 900 / 2600 / 400")
        self.assertEqual(cells[1], "4.00 -> 1.79 / 2.20")

    def test_each_program_has_its_repetitions_and_load(self):
        lines = shown(self.after)
        self.assertIn("- update_road_bench: 3 repetitions; load average (1/5/15 min) "
                      "20.50/24.00/28.00 at the start, 18.25/23.00/27.50 at the end", lines)
        self.assertIn("- scan_bench: n/a", lines)

    def test_run_asks_for_repetitions_and_keeps_the_load(self):
        build = Path(self.folder.name, "build")
        (build / "bench").mkdir(parents=True)
        program = build / "bench" / "scan_bench"
        program.write_text("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\necho '{}'\n")
        program.chmod(0o755)
        out = Path(self.folder.name, "out")
        with contextlib.redirect_stderr(io.StringIO()):
            self.assertEqual(bench_table.main(["bench-table", "run", str(build), str(out), "4"]), 0)
        self.assertEqual((build / "bench" / "args").read_text().split(),
                         ["--benchmark_format=json", "--benchmark_repetitions=4"])
        load = json.loads((out / "scan_bench.load.json").read_text())
        self.assertEqual((load["repetitions"], len(load["start"]), len(load["end"])), (4, 3, 3))


if __name__ == "__main__":
    unittest.main()
