#!/usr/bin/env python3
"""Runs commands several times with their output going to /dev/null (after
one warm-up run each) and prints, per command, the best and median wall time
in milliseconds and the largest resident memory of the process in MiB.
The commands take turns run by run, so that the load of the machine at a
moment weighs on each of them alike. Asserts nothing.

Usage: measure.py RUNS --case LABEL ENV_FILE COMMAND... [--case LABEL ENV_FILE COMMAND...]...
ENV_FILE: lines NAME=VALUE added to the environment ("-" for none)."""
import os
import statistics
import subprocess
import sys
import time


def run_once(cmd, env):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = (time.perf_counter() - start) * 1000.0
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    return elapsed, usage.ru_maxrss / 1024.0, code, err


def read_env(env_file):
    env = dict(os.environ)
    if env_file != "-":
        with open(env_file) as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                if name:
                    env[name] = value
    return env


def main():
    runs = int(sys.argv[1])
    cases = []
    for arg in sys.argv[2:]:
        if arg == "--case":
            cases.append([])
        else:
            cases[-1].append(arg)
    measured = []
    for label, env_file, *cmd in cases:
        env = read_env(env_file)
        _, _, code, err = run_once(cmd, env)  # warm-up
        if code != 0:
            print(f"{label:<34} failed ({code}): {err.strip()[:200]}")
            continue
        measured.append((label, cmd, env, [], []))
    for _ in range(runs):
        for label, cmd, env, times, peaks in measured:
            elapsed, rss, _, _ = run_once(cmd, env)
            times.append(elapsed)
            peaks.append(rss)
    for label, _, _, times, peaks in measured:
        if times:
            print(f"{label:<34} {min(times):9.0f} {statistics.median(times):9.0f} {max(peaks):9.1f}")


if __name__ == "__main__":
    main()
