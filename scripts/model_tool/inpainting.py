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


def build():
    g = Graph("ip_")
    hole = g.op("Cast", [g.op("Greater", ["mask", g.const(np.float32(0.5))])], "hole", to=1)
    known = g.op("Sub", [g.const(np.float32(1)), hole], "known")
    colour = [g.op("Mul", ["image", known], "c0")]
    weight = [known]
    for level in range(1, LEVELS + 1):
        colour.append(g.op("AveragePool", [colour[-1]], "c%d" % level, kernel_shape=[2, 2], strides=[2, 2]))
        weight.append(g.op("AveragePool", [weight[-1]], "k%d" % level, kernel_shape=[2, 2], strides=[2, 2]))

    def own(level):
        return g.op("Div", [colour[level], g.op("Max", [weight[level], g.const(np.float32(1e-6))])], "own%d" % level)

    filled = own(LEVELS)
    for level in range(LEVELS - 1, -1, -1):
        side = SIDE >> level
        up = g.resize(filled, [1, 3, side, side], "up%d" % level)
        k = weight[level]
        filled = g.op("Add", [g.op("Mul", [own(level), k]),
                              g.op("Mul", [up, g.op("Sub", [g.const(np.float32(1)), k])])], "f%d" % level)
    g.op("Mul", [filled, g.const(np.float32(255))], out="output")
    return g.model("lama_inpaint", [tensor_info("image", [1, 3, SIDE, SIDE]), tensor_info("mask", [1, 1, SIDE, SIDE])],
                   [tensor_info("output", [1, 3, SIDE, SIDE])])
