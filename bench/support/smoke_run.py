#!/usr/bin/env python3
"""Runs one benchmark's smoke run and fails when it crashes, exits with an
error, or reports a case that failed for any reason but a missing anchor
(those say "skipped: ..."). Nothing is judged on time."""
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
if run.returncode != 0:
    print(f"[smoke] {os.path.basename(sys.argv[1])} exited with {run.returncode}")
    sys.exit(1)
if failed:
    print("[smoke] cases failed: " + "; ".join(failed))
    sys.exit(1)
print("[smoke] ran")
