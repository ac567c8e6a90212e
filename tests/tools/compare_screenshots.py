#!/usr/bin/python3
"""Compares two folders of screenshots picture by picture, pixel for pixel.

Pictures are matched by their path below each folder. Prints one row per
picture: identical, differing (how many pixels, in which box), a different
size, or missing on one side. With --diffs DIR, writes for each differing
picture a copy with the differing pixels in red, for a person to look at.

Exit code: 0 when every picture is identical and both folders hold the same
ones, 1 otherwise, 2 when a folder cannot be read.

Usage: compare_screenshots.py BEFORE AFTER [--diffs DIR] [--only-different]
"""

import argparse
import pathlib
import sys

import numpy as np
from PIL import Image


def pictures(folder):
    return {p.relative_to(folder).as_posix(): p for p in folder.rglob("*.png")}


def pixels(path):
    with Image.open(path) as image:
        return np.asarray(image.convert("RGBA"))


def compare(a, b):
    """Returns (row text, differing mask or None); identical gives an empty text."""
    if a.shape != b.shape:
        return f"size {a.shape[1]}x{a.shape[0]} vs {b.shape[1]}x{b.shape[0]}", None
    mask = np.any(a != b, axis=2)
    count = int(mask.sum())
    if count == 0:
        return "", None
    ys, xs = np.nonzero(mask)
    box = f"x {xs.min()}-{xs.max()}, y {ys.min()}-{ys.max()}"
    return f"{count} px differ ({100.0 * count / mask.size:.3f}%) in {box}", mask


def write_diff(path, a, mask):
    shown = a.copy()
    shown[..., :3] //= 3
    shown[mask] = (255, 0, 0, 255)
    path.parent.mkdir(parents=True, exist_ok=True)
    Image.fromarray(shown).save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before", type=pathlib.Path)
    parser.add_argument("after", type=pathlib.Path)
    parser.add_argument("--diffs", type=pathlib.Path, help="folder for pictures of the differences")
    parser.add_argument("--only-different", action="store_true", help="print no rows for identical pictures")
    args = parser.parse_args()
    for folder in (args.before, args.after):
        if not folder.is_dir():
            print(f"not a folder: {folder}", file=sys.stderr)
            return 2

    left, right = pictures(args.before), pictures(args.after)
    counts = {"identical": 0, "differing": 0, "missing": 0}
    for name in sorted(left.keys() | right.keys()):
        if name not in left or name not in right:
            counts["missing"] += 1
            print(f"{name}\tonly in {args.before if name in left else args.after}")
            continue
        a, b = pixels(left[name]), pixels(right[name])
        text, mask = compare(a, b)
        if not text:
            counts["identical"] += 1
            if not args.only_different:
                print(f"{name}\tidentical")
            continue
        counts["differing"] += 1
        print(f"{name}\t{text}")
        if args.diffs and mask is not None:
            write_diff(args.diffs / name, a, mask)

    print(f"identical {counts['identical']}, differing {counts['differing']}, on one side only {counts['missing']}")
    return 0 if counts["differing"] == 0 and counts["missing"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
