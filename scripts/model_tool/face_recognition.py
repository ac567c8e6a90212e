"""Face recognition: the MobileFaceNet of the TF.js package ("mobileface",
256 values), converted and wrapped into the engine's contract, "input.1"
[n,3,112,112] in -1..1 -> "embedding" [n,512].

The network reads NHWC bytes 0..255. Each chip runs with its mirror image
and the two unit vectors are summed (the usual flip averaging), so a face
and its mirror image give one embedding. The result is made unit length
again and padded with zeros to 512, which leaves every cosine unchanged.
"""
import numpy as np

import tfjs_graph
from graph_parts import Graph, tensor_info

WIDTH = 512
FEATURES = 256
OUTPUT = "batchnorm0/add_1:0"


def unit(g, x, hint):
    sq = g.op("ReduceSum", [g.op("Mul", [x, x], hint + "_sq"), g.ints([1])], hint + "_sum", keepdims=1)
    norm = g.op("Sqrt", [g.op("Max", [sq, g.const(np.float32(1e-12))], hint + "_floor")], hint + "_norm")
    return g.op("Div", [x, norm], hint)


def build(model_json):
    g = Graph("fr_")
    bytes_ = g.op("Add", [g.op("Mul", ["input.1", g.const(np.float32(127.5))], "scaled"), g.const(np.float32(127.5))],
                  "bytes")
    nhwc = g.op("Transpose", [bytes_], "nhwc", perm=[0, 2, 3, 1])
    mirrored = g.op("Slice", [nhwc, g.ints([-1]), g.ints([-(2 ** 62)]), g.ints([2]), g.ints([-1])], "mirrored")
    both = g.op("Concat", [nhwc, mirrored], "both", axis=0)
    nodes, inits, _, outs = tfjs_graph.convert(model_json, prefix="mf_", input_name=both, output_names=[OUTPUT])
    g.add(nodes, inits)
    features = unit(g, outs[OUTPUT], "features")
    n = g.op("Shape", ["input.1"], "shape")
    n = g.slice(n, [0], [1], [0], "count")
    halves = g.op("Reshape", [features, g.op("Concat", [g.ints([2]), n, g.ints([FEATURES])], "halves_shape", axis=0)],
                  "halves")
    summed = unit(g, g.op("ReduceSum", [halves, g.ints([0])], "summed", keepdims=0), "unit")
    g.op("Pad", [summed, g.ints([0, 0, 0, WIDTH - FEATURES])], out="embedding")
    return g.model("face_recognition", [tensor_info("input.1", ["n", 3, 112, 112])],
                   [tensor_info("embedding", ["n", WIDTH])])
