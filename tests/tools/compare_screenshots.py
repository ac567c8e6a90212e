#!/usr/bin/python3
"""Compares the walks' screenshots of two trees, pixel for pixel.

Each side is one or more folders of screenshots, each from one run of the
walks. Pictures are matched by their path below each folder. Where a side
has two runs, the pixels that differ between them are that tree's noise
(a clock, a random folder name, an endless animation): a difference
between the trees that lies only there (or within a few pixels of it) is
explained by it; one that reaches beyond it is a change to look at.

Prints one row per picture: whether each side's runs agree, whether the
trees agree, and the box of any difference beyond the noise; last, for a
side with two runs, how many pictures its runs took alike. With
--diffs DIR, writes for each such picture a copy with those pixels in red;
with --sides DIR, before, after and that copy side by side.

Exit code: 0 when every picture of both sides agrees, beyond the noise;
1 when one differs or is missing on one side; 2 when a folder cannot be
read.

Usage: compare_screenshots.py --before RUN [RUN] --after RUN [RUN]
                              [--diffs DIR] [--sides DIR] [--only-different]
"""

import argparse
import pathlib
import sys

import numpy as np
from PIL import Image
from scipy import ndimage

# How far from a noisy pixel a difference still counts as the same noise:
# antialiased text or a moved glyph spreads a few pixels.
NOISE_REACH_PX = 8


def pictures(folder):
    return {p.relative_to(folder).as_posix() for p in folder.rglob("*.png")}


def pixels(path):
    if not path.exists():
        return None
    with Image.open(path) as image:
        return np.asarray(image.convert("RGBA"))


def differing(a, b):
    """The mask of pixels that differ; None when the sizes differ."""
    if a.shape != b.shape:
        return None
    return np.any(a != b, axis=2)


def runs_agree(images):
    """'-' for a single run, 'yes', or how many pixels two runs differ in."""
    if len(images) < 2:
        return "-"
    mask = differing(images[0], images[1])
    if mask is None:
        return "size differs"
    return "yes" if not mask.any() else f"no ({int(mask.sum())} px)"


def noise_of(images):
    masks = [differing(images[0], other) for other in images[1:]]
    masks = [m for m in masks if m is not None and m.any()]
    if not masks:
        return None
    return ndimage.binary_dilation(np.logical_or.reduce(masks), iterations=NOISE_REACH_PX)


def verdict(before, after):
    """(text, mask of the difference beyond the noise or None, counts as a difference)."""
    cross = [differing(b, a) for b in before for a in after]
    if any(m is None for m in cross):
        return "size differs", None, True
    if any(not m.any() for m in cross):
        return "identical" if all(not m.any() for m in cross) else "identical in one pair of runs", None, False
    changed = np.logical_and.reduce(cross)
    for noise in (noise_of(before), noise_of(after)):
        if noise is not None and noise.shape == changed.shape:
            changed &= ~noise
    if not changed.any():
        return "differs only where its runs differ", None, False
    ys, xs = np.nonzero(changed)
    return f"DIFFERS: {int(changed.sum())} px in x {xs.min()}-{xs.max()}, y {ys.min()}-{ys.max()}", changed, True


def write_diff(path, image, mask):
    shown = image.copy()
    shown[..., :3] //= 3
    shown[mask] = (255, 0, 0, 255)
    path.parent.mkdir(parents=True, exist_ok=True)
    Image.fromarray(shown).save(path)


def write_sides(path, before, after, mask):
    """Before, after and the difference in red, side by side, for a person to look at."""
    shown = after.copy()
    shown[..., :3] //= 3
    shown[mask] = (255, 0, 0, 255)
    parts = [before, after, shown]
    height = max(p.shape[0] for p in parts)
    row = np.zeros((height, sum(p.shape[1] for p in parts) + 2 * 8, 4), dtype=np.uint8)
    row[..., 3] = 255
    x = 0
    for part in parts:
        row[: part.shape[0], x : x + part.shape[1]] = part
        x += part.shape[1] + 8
    path.parent.mkdir(parents=True, exist_ok=True)
    Image.fromarray(row).save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", type=pathlib.Path, nargs="+", required=True, metavar="RUN")
    parser.add_argument("--after", type=pathlib.Path, nargs="+", required=True, metavar="RUN")
    parser.add_argument("--diffs", type=pathlib.Path, help="folder for pictures of the differences")
    parser.add_argument("--sides", type=pathlib.Path,
                        help="folder for before, after and the differences side by side")
    parser.add_argument("--only-different", action="store_true", help="print no rows for agreeing pictures")
    args = parser.parse_args()
    for folder in args.before + args.after:
        if not folder.is_dir():
            print(f"not a folder: {folder}", file=sys.stderr)
            return 2

    names = set().union(*(pictures(f) for f in args.before + args.after))
    print("picture\tbefore runs agree\tafter runs agree\tbefore vs after")
    tally = {}
    # Per side: pictures its two runs took alike, of those both runs took.
    steady = {"before": [0, 0], "after": [0, 0]}
    failed = False
    for name in sorted(names):
        before = [p for p in (pixels(f / name) for f in args.before) if p is not None]
        after = [p for p in (pixels(f / name) for f in args.after) if p is not None]
        if not before or not after:
            text, mask, differs = ("only after" if after else "only before"), None, True
        else:
            text, mask, differs = verdict(before, after)
        failed |= differs
        for side, images in (("before", before), ("after", after)):
            if len(images) >= 2:
                steady[side][1] += 1
                steady[side][0] += runs_agree(images) == "yes"
        kind = text.split(":")[0]
        tally[kind] = tally.get(kind, 0) + 1
        if differs or not args.only_different:
            print(f"{name}\t{runs_agree(before)}\t{runs_agree(after)}\t{text}")
        if args.diffs and mask is not None:
            write_diff(args.diffs / name, after[0], mask)
        if args.sides and mask is not None:
            write_sides(args.sides / name, before[0], after[0], mask)
    print("; ".join(f"{kind} {count}" for kind, count in sorted(tally.items())))
    for side, (alike, both) in steady.items():
        if both:
            print(f"{side} runs agree on {alike} of {both} pictures")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
