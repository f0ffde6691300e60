#!/usr/bin/env python3
"""What run_under_wine64.py starts once more and what it lets fail, against a stand-in process (this
file run with a mode) that counts its starts in a file."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

launcher = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_under_wine64.py")


def stand_in(mode, count_file):
    starts = int(open(count_file).read()) + 1 if os.path.exists(count_file) else 1
    with open(count_file, "w") as f:
        f.write(str(starts))
    if mode == "silent-once" and starts == 1:
        return 1
    if mode == "silent-always":
        return 1
    if mode == "chatty":
        # Written over time, while the launcher is reading.
        for line in range(300):
            print(f"line {line}", flush=True)
            if line % 100 == 0:
                time.sleep(0.2)
        return 0
    print("[  PASSED  ] 1 test." if mode != "printed-failure" else "[  FAILED  ] suite.test")
    return 1 if mode == "printed-failure" else 0


class Launcher(unittest.TestCase):
    def run_mode(self, mode):
        with tempfile.TemporaryDirectory() as folder:
            count_file = os.path.join(folder, "starts")
            # The stand-in takes the place of wine64 and the program: python and this file.
            done = subprocess.run([sys.executable, launcher, sys.executable, __file__, mode, count_file],
                                  capture_output=True, text=True, timeout=60)
            self.output = done.stdout.strip().splitlines()
            return done.returncode, int(open(count_file).read()), self.output[-1]

    def test_only_a_silent_failure_is_started_again(self):
        cases = [
            ("pass", 0, 1, "[  PASSED  ] 1 test."),
            ("silent-once", 0, 2, "[  PASSED  ] 1 test."),
            ("silent-always", 1, 2, "run_under_wine64: the process ended with status 1 without output; "
                                    "started once more"),
            ("printed-failure", 1, 1, "[  FAILED  ] suite.test"),
        ]
        for mode, status, starts, last_line in cases:
            with self.subTest(mode=mode):
                self.assertEqual(self.run_mode(mode), (status, starts, last_line))

    def test_output_is_passed_on_whole_and_in_order(self):
        self.assertEqual(self.run_mode("chatty"), (0, 1, "line 299"))
        self.assertEqual(self.output, [f"line {line}" for line in range(300)])


if __name__ == "__main__":
    if len(sys.argv) == 3 and not sys.argv[1].startswith("-"):
        sys.exit(stand_in(sys.argv[1], sys.argv[2]))
    unittest.main()
