"""Eye state from the eyelids of the TF.js iris network: "input"
[1,3,224,224], a square crop of one eye normalised by the ImageNet mean and
spread -> "output" [1,2], logits (closed, open).

The crop goes back to 0..1, is resized to the network's 64, and the
network's eye contour gives the lids: points 0 and 8 the corners, 1-7 the
lower lid, 9-15 the upper lid above them. The opening is the mean distance
between facing lid points over the distance between the corners; the
logits are -z/2 and z/2 with z = GAIN x (opening - OPEN_FROM), so the open
probability the engine's softmax reads is sigmoid(z).
"""
import numpy as np

import tfjs_graph
from graph_parts import IMAGENET_MEAN, IMAGENET_STD, Graph, from_imagenet, tensor_info

SIDE = 224
NET = 64
MEAN, STD = IMAGENET_MEAN, IMAGENET_STD
LOWER = list(range(1, 8))
UPPER = list(range(9, 16))
CORNERS = [0, 8]
# Calibrated on the eyes of the six group photos: open eyes, sharp or
# blurred, open at least 0.126 of their width, closed ones at most 0.10.
OPEN_FROM = 0.11
GAIN = 40.0
OUTPUT = "Identity:0"


def build(model_json):
    g = Graph("eye_")
    small = g.resize(from_imagenet(g, "input"), [1, 3, NET, NET], "small")
    nhwc = g.op("Transpose", [small], "nhwc", perm=[0, 2, 3, 1])
    nodes, inits, _, outs = tfjs_graph.convert(model_json, prefix="iris_", input_name=nhwc,
                                               output_names=[OUTPUT])
    g.add(nodes, inits)
    # 71 contour and brow points, then 5 of the iris.
    points = g.op("Reshape", [outs[OUTPUT], g.ints([76, 3])], "points")
    xy = g.slice(points, [0], [2], [1], "xy")

    def gather(indices, hint):
        return g.op("Gather", [xy, g.ints(indices)], hint, axis=0)

    def lengths(a, b):
        d = g.op("Sub", [a, b])
        return g.op("Sqrt", [g.op("ReduceSum", [g.op("Mul", [d, d]), g.ints([1])], keepdims=0)])

    lids = g.op("ReduceMean", [lengths(gather(LOWER, "lower"), gather(UPPER, "upper"))], axes=[0], keepdims=1)
    width = lengths(gather(CORNERS[:1], "corner_a"), gather(CORNERS[1:], "corner_b"))
    opening = g.op("Div", [lids, g.op("Max", [width, g.const(np.asarray([1e-3], np.float32))])], "opening")
    z = g.op("Mul", [g.op("Sub", [opening, g.const(np.asarray([OPEN_FROM], np.float32))]),
                     g.const(np.asarray([GAIN / 2], np.float32))], "half_z")
    both = g.op("Concat", [g.op("Neg", [z]), z], "both", axis=0)
    g.op("Reshape", [both, g.ints([1, 2])], out="output")
    return g.model("eye_classifier", [tensor_info("input", [1, 3, SIDE, SIDE])], [tensor_info("output", [1, 2])])
