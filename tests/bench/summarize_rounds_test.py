#!/usr/bin/env python3
"""bench/summarize_rounds.py over small rounds of the benchmark program's JSON output."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "summarize_rounds.py")


def row(name, ms, **extra):
    # Frame rows carry an fps counter, as the program's frame benchmarks set it.
    return dict({"name": name, "run_name": name, "run_type": "iteration", "real_time": ms,
                 "time_unit": "ms", "fps": 1000.0 / ms if ms else 0.0}, **extra)


class SummarizeRounds(unittest.TestCase):
    def run_script(self, *rounds):
        with tempfile.TemporaryDirectory() as tmp:
            paths = []
            for i, r in enumerate(rounds):
                paths.append(os.path.join(tmp, f"round-{i}.json"))
                with open(paths[-1], "w", encoding="utf-8") as f:
                    f.write(r if isinstance(r, str) else json.dumps({"benchmarks": r}))
            return subprocess.run([sys.executable, SCRIPT, *paths], capture_output=True, text=True)

    def rows(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return {line.split()[0]: line.split()[1:] for line in result.stdout.splitlines()[2:]}

    def test_shortest_median_and_ratio_to_vertigo_of_the_same_size(self):
        frame = "ProcessFrame/OxaFGPellum1/1920x1080/32bit/iterations:366/real_time"
        big = "ProcessFrame/OxaFGPellum1/3840x2160/32bit/iterations:122/real_time"
        rounds = [[row("Vertigo/1920x1080/32bit/real_time", v), row(frame, f),
                   row("Vertigo/3840x2160/32bit/real_time", 20.0), row(big, b)]
                  for v, f, b in ((5.0, 4.0, 30.0), (4.0, 6.0, 26.0), (4.5, 5.0, 28.0))]
        rows = self.rows(self.run_script(*rounds))
        self.assertEqual(rows["Vertigo/1920x1080/32bit"], ["4.00", "4.50", "ms"])
        # shortest over vertigo's shortest, each from whichever round was quietest for it
        self.assertEqual(rows["ProcessFrame/OxaFGPellum1/1920x1080/32bit"],
                         ["4.00", "5.00", "ms", "1.00"])
        self.assertEqual(rows["ProcessFrame/OxaFGPellum1/3840x2160/32bit"],
                         ["26.00", "28.00", "ms", "1.30"])

    def test_instance_rows_get_no_ratio_to_a_frame_time(self):
        name = "Instantiate/OxaFGPellum1/1920x1080/32bit"
        rounds = [[row("Vertigo/1920x1080/32bit", 4.0), {k: v for k, v in row(name, 270.0).items()
                                                         if k != "fps"}]]
        self.assertEqual(self.rows(self.run_script(*rounds))[name], ["270.00", "270.00", "ms"])

    def test_failed_rows_skipped_and_repetitions_count_by_their_median(self):
        name = "ProcessFrame/OxaFGCaldor1/640x480/32bit"
        rounds = [[row("Vertigo/640x480/32bit", 1.0),
                   row(name + "_mean", 9.0, run_name=name, run_type="aggregate",
                       aggregate_name="mean"),
                   row(name + "_median", 0.5, run_name=name, run_type="aggregate",
                       aggregate_name="median"),
                   row("Instantiate/OxaFGCaldor1/640x480/32bit", 0.0, error_occurred=True)]]
        rows = self.rows(self.run_script(*rounds))
        self.assertEqual(rows[name], ["0.50", "0.50", "ms", "0.50"])
        self.assertNotIn("Instantiate/OxaFGCaldor1/640x480/32bit", rows)

    def test_a_file_that_is_not_a_round_fails_with_one_line(self):
        result = self.run_script("not json")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.strip().splitlines()), 1)
        self.assertIn("not the benchmark program's JSON output", result.stderr)


if __name__ == "__main__":
    unittest.main()
