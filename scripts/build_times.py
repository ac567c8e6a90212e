#!/usr/bin/env python3
"""Where a build's time went, from the .ninja_log of a build folder.

Prints the total of all steps (the time one core would need), the time per
target and kind of step (compile, link, other), and the slowest steps.
Usage: scripts/build_times.py [build folder] [number of slowest steps]
"""
import collections
import os
import re
import sys


def read_log(path):
    steps = {}
    runs = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 4:
                continue
            start, end, output = int(parts[0]), int(parts[1]), parts[3]
            # A step of several outputs (a custom command named both by a
            # relative and an absolute path) has a line for each: count it once.
            run = (start, end, parts[4] if len(parts) > 4 else output)
            if runs.get(run, output) != output:
                continue
            runs[run] = output
            steps[output] = (start, end)  # a later line replaces an earlier run
    return steps


def target_of(output):
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    if m:
        return m.group(1)
    return os.path.basename(output)


def kind_of(output):
    if output.endswith((".o", ".gch")):
        return "compile"
    if re.search(r"(\.so(\.\d+)*|\.a|/[^./]+)$", output) and "CMakeFiles" not in output:
        return "link"
    return "other"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    steps = read_log(os.path.join(build, ".ninja_log"))
    if not steps:
        print("no steps in", build)
        return 1
    total = sum(e - s for s, e in steps.values())
    wall = max(e for _, e in steps.values()) - min(s for s, _ in steps.values())
    print(f"steps: {len(steps)}  sum of step times: {total / 1000:.0f} s  wall: {wall / 1000:.0f} s")
    by_kind = collections.Counter()
    by_target = collections.Counter()
    for out, (s, e) in steps.items():
        by_kind[kind_of(out)] += e - s
        by_target[target_of(out)] += e - s
    for kind, ms in by_kind.most_common():
        print(f"  {kind:8s} {ms / 1000:8.0f} s  {100 * ms / total:5.1f} %")
    print("per target:")
    for target, ms in by_target.most_common(top):
        print(f"  {ms / 1000:8.1f} s  {target}")
    print("slowest steps:")
    for out, (s, e) in sorted(steps.items(), key=lambda kv: kv[1][0] - kv[1][1])[:top]:
        print(f"  {(e - s) / 1000:8.1f} s  {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
