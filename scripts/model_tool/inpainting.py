"""Inpainting by a classical push-pull fill: "image" [1,3,512,512] in
0..1, "mask" [1,1,512,512] (above 0.5: fill) -> "output" [1,3,512,512] in
0..255.

The known pixels are averaged down a pyramid of 2 x 2 means to one pixel
(each level the mean of the known pixels under it), and pulled back up:
each level keeps its own mean where its pixels are known and takes the
coarser level's, enlarged, in the share that is not. A hole is so filled
smoothly from the colours around it; its texture is not made up. There are
no learned weights.
"""
import numpy as np

from graph_parts import Graph, tensor_info

SIDE = 512
LEVELS = 9  # 512 down to 1


def push_pull(g, colour, known, side, levels, below=None):
    """The push-pull fill of `colour` (already times `known`, NCHW with 3
    channels) over `levels` halvings of `side`; `below`, when given, is what
    the coarsest level takes where it knows nothing (at its size)."""
    colours, weights = [colour], [known]
    for level in range(1, levels + 1):
        colours.append(g.op("AveragePool", [colours[-1]], "c%d" % level, kernel_shape=[2, 2], strides=[2, 2]))
        weights.append(g.op("AveragePool", [weights[-1]], "k%d" % level, kernel_shape=[2, 2], strides=[2, 2]))

    def own(level):
        return g.op("Div", [colours[level], g.op("Max", [weights[level], g.const(np.float32(1e-6))])], "own%d" % level)

    one = g.const(np.float32(1))
    filled = own(levels) if below is None else below
    for level in range(levels if below is not None else levels - 1, -1, -1):
        up = filled if level == levels else g.resize(filled, [1, 3, side >> level, side >> level], "up%d" % level)
        k = weights[level]
        filled = g.op("Add", [g.op("Mul", [own(level), k]), g.op("Mul", [up, g.op("Sub", [one, k])])], "f%d" % level)
    return filled


def build():
    g = Graph("ip_")
    hole = g.op("Cast", [g.op("Greater", ["mask", g.const(np.float32(0.5))])], "hole", to=1)
    known = g.op("Sub", [g.const(np.float32(1)), hole], "known")
    filled = push_pull(g, g.op("Mul", ["image", known], "c0"), known, SIDE, LEVELS)
    g.op("Mul", [filled, g.const(np.float32(255))], out="output")
    return g.model("lama_inpaint", [tensor_info("image", [1, 3, SIDE, SIDE]), tensor_info("mask", [1, 1, SIDE, SIDE])],
                   [tensor_info("output", [1, 3, SIDE, SIDE])])
