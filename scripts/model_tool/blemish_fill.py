"""Blemish fill from the skin around it: "image" [1,3,576,576] in -1..1
(the window with its blemishes weighted down), "mask" [1,1,576,576] (1:
keep the pixel, less: a blemish reaches it) -> "output" [1,3,576,576] in
-1..1.

Only the pixels kept whole are known. Their colours are averaged down a
pyramid of 2 x 2 means (576 to 9, then the window's mean) and pulled back
up, each level keeping its own mean where its pixels are known and the
coarser level's where not, so a blemish takes the colours of the skin
around it (the push-pull fill). That fill is then relaxed SMOOTHING times
toward the 3 x 3 mean of itself over the unknown pixels, the known kept, so
the skin's shading runs on across the hole (a gradient or a soft fold
through it stays) instead of a flat mean of the pyramid's cell. The skin's grain is then put back: the fine
detail of known skin (the pixel less its 7 x 7 known mean) is taken from
TEXTURE_STEP pixels to the left, right, above or below, the first of those
that is known, limited to TEXTURE_LIMIT, so the fill is not a flat patch.
Known pixels come back as they went in. There are no learned weights.
"""
import numpy as np

from blemish_detection import box_mean, shifted
from graph_parts import Graph, tensor_info
from inpainting import push_pull

SIDE = 576
LEVELS = 6  # 576 down to 9
KNOWN_FROM = 0.999
DETAIL_BOX = 7
TEXTURE_STEP = 24
TEXTURE_LIMIT = 0.06  # of the -1..1 scale, about 8 levels
SMOOTHING = 24


def known_mean(g, colour, weight, k, hint):
    """Mean of the known pixels in the k x k box (cut at the borders)."""
    return g.op("Div", [box_mean(g, colour, k, hint + "_c"),
                        g.op("Max", [box_mean(g, weight, k, hint + "_w"), g.const(np.float32(1e-6))])], hint)


def window_mean(g, colour, known):
    """The window's mean of its known pixels, at the pyramid's last size."""
    eps = g.const(np.float32(1e-6))
    total = g.op("ReduceSum", [colour, g.ints([2, 3])], "total", keepdims=1)
    count = g.op("ReduceSum", [known, g.ints([2, 3])], "count", keepdims=1)
    mean = g.op("Div", [total, g.op("Max", [count, eps])], "window_mean")
    return g.op("Expand", [mean, g.ints([1, 3, SIDE >> LEVELS, SIDE >> LEVELS])], "top")


def build():
    g = Graph("bf_")
    known = g.op("Cast", [g.op("Greater", ["mask", g.const(np.float32(KNOWN_FROM))])], "known", to=1)
    colour = g.op("Mul", ["image", known], "colour")
    smooth = push_pull(g, colour, known, SIDE, LEVELS, window_mean(g, colour, known))
    unknown = g.op("Sub", [g.const(np.float32(1)), known], "unknown")
    for n in range(SMOOTHING):
        relaxed = g.op("Mul", [box_mean(g, smooth, 3, "relax%d" % n), unknown])
        smooth = g.op("Add", [colour, relaxed], "smooth%d" % n)

    detail = g.op("Mul", [g.op("Sub", ["image", known_mean(g, colour, known, DETAIL_BOX, "near")]), known], "detail")
    limit = g.const(np.float32(TEXTURE_LIMIT))
    detail = g.op("Min", [g.op("Max", [detail, g.op("Neg", [limit])]), limit], "detail_cut")
    grain = g.op("Mul", [smooth, g.const(np.float32(0))], "grain0")
    # Left, right, above, below: the first that is known. Each Where
    # overrides the ones before it, so they are taken in reverse.
    for n, (dy, dx) in enumerate(reversed(((0, -TEXTURE_STEP), (0, TEXTURE_STEP), (-TEXTURE_STEP, 0),
                                           (TEXTURE_STEP, 0)))):
        there = g.op("Greater", [shifted(g, known, dy, dx, "k_at%d" % n, SIDE, "constant"), g.const(np.float32(0.5))])
        grain = g.op("Where", [there, shifted(g, detail, dy, dx, "d_at%d" % n, SIDE, "constant"), grain],
                     "grain%d" % (n + 1))
    fill = g.op("Add", [smooth, grain], "fill")
    g.op("Where", [g.op("Greater", [known, g.const(np.float32(0.5))]), "image", fill], out="output")
    return g.model("blemish_fill", [tensor_info("image", [1, 3, SIDE, SIDE]), tensor_info("mask", [1, 1, SIDE, SIDE])],
                   [tensor_info("output", [1, 3, SIDE, SIDE])])
