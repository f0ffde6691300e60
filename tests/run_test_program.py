#!/usr/bin/env python3
"""Runs one GoogleTest program whole, as one ctest test (the 32-bit build's tests, under emulation).

  run_test_program.py --name NAME --bound SECONDS --results FILE -- COMMAND...

COMMAND (Wine and the program, with its arguments) runs in a process group of its own, its output in a
file beside FILE (never a pipe: Wine's background services would inherit it and hold it open), and
writes its results to FILE as GoogleTest's JSON. The verdict comes from that file and the exit status:
the run passes only when the program ended with 0 and the file lists at least one test and no failure.
A program that outlives the bound is ended with its whole group. A program that died or hung wrote no
results; its account then names the test it was in, the last one its output shows started.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import time


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def started_test(log_text):
    """The test the output shows started and not ended, or where the program was without one."""
    last = None
    ended = set()
    for line in log_text.replace("\r", "").splitlines():
        if line.startswith("[ RUN      ] "):
            last = line[13:].strip()
        elif line.startswith(("[       OK ] ", "[  FAILED  ] ", "[  SKIPPED ] ")):
            ended.add(line[13:].split(" ")[0].rstrip(","))
    if last is None:
        return "before its first test"
    return f"after {last}, between tests" if last in ended else f"in {last}"


def results(path):
    """(tests, failed test names) from GoogleTest's JSON."""
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    tests, failed = 0, []
    for suite in report.get("testsuites", []):
        for case in suite.get("testsuite", []):
            tests += 1
            if case.get("failures"):
                failed.append(f"{suite['name']}.{case['name']}")
    return tests, failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--bound", type=int, required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    name = args.name
    log = args.results + ".log"
    for stale in (args.results, log):
        if os.path.exists(stale):
            os.remove(stale)
    command = args.command + [f"--gtest_output=json:{windows_path(args.results)}"]
    started = time.monotonic()
    with open(log, "wb") as out:
        program = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        hung = False
        try:
            status = program.wait(timeout=args.bound)
        except subprocess.TimeoutExpired:
            hung = True
            os.killpg(program.pid, signal.SIGTERM)
            try:
                status = program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(program.pid, signal.SIGKILL)
                status = program.wait()
    seconds = round(time.monotonic() - started)
    with open(log, "rb") as f:
        text = f.read().decode("utf-8", "replace")

    def account(verdict):
        print(text.replace("\r", "")[-6000:])
        print(f"{name}: {verdict}")
        return 1

    if hung:
        return account(f"hung {started_test(text)}: still running after {args.bound} s, ended")
    if not os.path.exists(args.results):
        ending = next((l for l in text.replace("\r", "").splitlines() if l.startswith("qemu:")), None)
        return account(f"died {started_test(text)} ({ending or f'exit status {status}'}), no results written")
    tests, failed = results(args.results)
    if failed:
        return account(f"{tests - len(failed)} passed, {len(failed)} failed in {seconds} s: " + ", ".join(failed))
    if status != 0 or tests == 0:
        return account(f"{tests} tests passed, but the program ended with {status}")
    print(f"{name}: {tests} passed, 0 failed in {seconds} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
