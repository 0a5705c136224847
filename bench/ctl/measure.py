#!/usr/bin/env python3
"""Runs a command several times with its output going to /dev/null (after one
warm-up run) and prints the best and median wall time in milliseconds and
the largest resident memory of the process in MiB. Asserts nothing.

Usage: measure.py LABEL RUNS ENV_FILE -- COMMAND...
ENV_FILE: lines NAME=VALUE added to the environment ("-" for none)."""
import os
import statistics
import subprocess
import sys
import time


def run_once(cmd, env):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = (time.perf_counter() - start) * 1000.0
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    return elapsed, usage.ru_maxrss / 1024.0, code, err


def main():
    label, runs, env_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    cmd = sys.argv[sys.argv.index("--") + 1:]
    env = dict(os.environ)
    if env_file != "-":
        with open(env_file) as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                if name:
                    env[name] = value
    elapsed, rss, code, err = run_once(cmd, env)  # warm-up
    if code != 0:
        print(f"{label:<34} failed ({code}): {err.strip()[:200]}")
        return
    times, peaks = [], []
    for _ in range(runs):
        elapsed, rss, code, err = run_once(cmd, env)
        times.append(elapsed)
        peaks.append(rss)
    print(f"{label:<34} {min(times):9.0f} {statistics.median(times):9.0f} {max(peaks):9.1f}")


if __name__ == "__main__":
    main()
