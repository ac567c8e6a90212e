#!/usr/bin/env python3
"""Runs one benchmark's smoke run and fails when it crashes, exits with an
error, or reports a case that failed for any reason but a missing anchor
(those say "skipped: ..."), or prints a "[ratio]" line the benchmark
table cannot read. Nothing is judged on time."""
import os
import re
import subprocess
import sys

env = dict(os.environ, ZV_BENCH_SMOKE="1")
run = subprocess.run(sys.argv[1:], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                     errors="replace")
sys.stdout.write(run.stdout)
failed = [m.group(1) for m in re.finditer(r"ERROR OCCURRED: '(.*)'", run.stdout)
          if not m.group(1).startswith("skipped")]
# What scripts/bench reads: "[ratio]", the case, the ratio, the goal and
# whether it is met, tab-separated, on a line of its own.
RATIO_LINE = re.compile(r"\[ratio\]\t[^\t]+\t(-?[0-9]+\.[0-9]+|-?nan|-?inf)\t(-|[<>]= [0-9.]+)\t(-|met|MISSED|n/a.*)")
garbled = [line for line in run.stdout.splitlines() if "[ratio]" in line and not RATIO_LINE.fullmatch(line)]
if run.returncode != 0:
    print(f"[smoke] {os.path.basename(sys.argv[1])} exited with {run.returncode}")
    sys.exit(1)
if failed:
    print("[smoke] cases failed: " + "; ".join(failed))
    sys.exit(1)
if garbled:
    print("[smoke] ratio lines the table cannot read: " + " | ".join(garbled[:3]))
    sys.exit(1)
print("[smoke] ran")
