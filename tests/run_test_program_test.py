#!/usr/bin/env python3
"""The verdicts of run_test_program.py, against a stand-in test program (this file run with a mode) that
prints GoogleTest's console lines and writes, or does not write, its JSON results as a real one would."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

runner = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_test_program.py")


def stand_in(mode, output):
    path = output[len("--gtest_output=json:Z:"):].replace("\\", "/")
    print("[ RUN      ] suite.first\n[       OK ] suite.first (1 ms)\n[ RUN      ] suite.second", flush=True)
    cases = [{"name": "first"}, {"name": "second"}]
    if mode == "fail":
        cases[1]["failures"] = [{"failure": "expected 0, got 5"}]
    if mode in ("pass", "fail", "pass-exit-1"):
        with open(path, "w") as f:
            json.dump({"testsuites": [{"name": "suite", "testsuite": cases}]}, f)
    if mode == "no-tests":
        with open(path, "w") as f:
            json.dump({"testsuites": []}, f)
    if mode == "hang":
        import time
        time.sleep(60)
    return {"fail": 1, "die": 139, "pass-exit-1": 1}.get(mode, 0)


class Verdicts(unittest.TestCase):
    def run_mode(self, mode):
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run([sys.executable, runner, "--name", "stand_in", "--bound", "2", "--results",
                                   os.path.join(folder, "stand_in.json"), "--", sys.executable, __file__, mode],
                                  capture_output=True, text=True, timeout=60)
        # The seconds a run took are the machine's; the rest of the line is the verdict.
        return done.returncode, re.sub(r" in \d+ s", " in N s", done.stdout.strip().splitlines()[-1])

    def test_verdicts(self):
        cases = [
            ("pass", 0, "stand_in: 2 passed, 0 failed in N s"),
            ("fail", 1, "stand_in: 1 passed, 1 failed in N s: suite.second"),
            ("die", 1, "stand_in: died in suite.second (exit status 139), no results written"),
            ("hang", 1, "stand_in: hung in suite.second: still running after 2 s, ended"),
            ("no-tests", 1, "stand_in: 0 tests passed, but the program ended with 0"),
            ("pass-exit-1", 1, "stand_in: 2 tests passed, but the program ended with 1"),
        ]
        for mode, status, last_line in cases:
            with self.subTest(mode=mode):
                self.assertEqual(self.run_mode(mode), (status, last_line))


if __name__ == "__main__":
    if len(sys.argv) == 3 and not sys.argv[1].startswith("-"):
        sys.exit(stand_in(sys.argv[1], sys.argv[2]))
    unittest.main()
