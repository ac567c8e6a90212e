"""Scene embedding from the photo's own colours and layout: "input"
[1,3,224,224], normalised by the ImageNet mean and spread -> "output"
[1,384], a unit vector.

The picture is shrunk to a thumbnail of 8 rows by 16 columns by block
means, its mean taken out per channel (so a brighter shot of one scene
stays near it) and the 384 values scaled to length 1. Photos of one scene
share colour layout and so lie close; there are no learned weights.
"""
import numpy as np

from graph_parts import Graph, tensor_info

SIDE = 224
ROWS, COLUMNS = 8, 16


def build():
    g = Graph("se_")
    thumb = g.op("AveragePool", ["input"], "thumb", kernel_shape=[SIDE // ROWS, SIDE // COLUMNS],
                 strides=[SIDE // ROWS, SIDE // COLUMNS])
    centred = g.op("Sub", [thumb, g.op("ReduceMean", [thumb], "channel_mean", axes=[2, 3], keepdims=1)], "centred")
    flat = g.op("Reshape", [centred, g.ints([1, 3 * ROWS * COLUMNS])], "flat")
    length = g.op("Sqrt", [g.op("ReduceSum", [g.op("Mul", [flat, flat]), g.ints([1])], keepdims=1)], "length")
    g.op("Div", [flat, g.op("Max", [length, g.const(np.float32(1e-6))])], out="output")
    return g.model("dinov2_scene", [tensor_info("input", [1, 3, SIDE, SIDE])],
                   [tensor_info("output", [1, 3 * ROWS * COLUMNS])])
