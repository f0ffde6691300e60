#!/usr/bin/env python3
"""Runs one process of the 64-bit build's tests under wine64, as ctest's emulator for them.

  run_under_wine64.py WINE64 PROGRAM [ARGUMENTS...]

The process's output goes to a file (never a pipe: Wine's background services would inherit it and hold
it open) and is passed on from there as it comes; its exit status is this script's. A process that failed
without writing a single byte is started once more: now and then, on a loaded machine, a process under
wine64 ends at once without a line of output, which says nothing about the test. A test that printed
anything and failed fails at once, and one that fails silently twice fails too.
"""
import subprocess
import sys
import tempfile
import time


def run(command):
    """(exit status, whether it wrote anything) of one run. What it writes is passed on as it comes, so
    that a test ctest ends for taking too long still shows how far it got."""
    wrote = False
    # Read through an opening of its own: the process's writes keep their own place in the file.
    with tempfile.NamedTemporaryFile() as out, open(out.name, "rb") as written:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        while True:
            status = process.poll()
            chunk = written.read()
            if chunk:
                wrote = True
                sys.stdout.buffer.write(chunk)
                sys.stdout.flush()
            if status is not None:
                return status, wrote
            time.sleep(0.05)


def main():
    command = sys.argv[1:]
    if len(command) < 2:
        print("usage: run_under_wine64.py WINE64 PROGRAM [ARGUMENTS...]", file=sys.stderr)
        return 2
    status, wrote = run(command)
    if status != 0 and not wrote:
        print("run_under_wine64: the process ended with status %d without output; started once more" % status)
        sys.stdout.flush()
        status, wrote = run(command)
    # A process ended by a signal reports it as the shell would.
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
