"""Face restoration from the ×4 enlargement network: "input" [1,3,512,512],
the aligned face in -1..1, and "weight" (double scalar, the fidelity 0..1)
-> "output" [1,3,512,512] in -1..1.

The face is shrunk to 128 by 4 x 4 means, enlarged back to 512 by the
network, and blended with the input: weight 1 gives the input back, weight
0 the network's face alone.
"""
import os

import numpy as np
from onnx import TensorProto

import super_resolution
from graph_parts import Graph, embed_onnx, save_atomically, tensor_info

SIDE = 512
SHRINK = 4


def build(model_json, scratch):
    save_atomically(super_resolution.build(model_json), scratch)
    g = Graph("fr_")
    unit = g.op("Mul", [g.op("Add", ["input", g.const(np.float32(1))]), g.const(np.float32(0.5))], "unit")
    small = g.op("AveragePool", [unit], "small", kernel_shape=[SHRINK, SHRINK], strides=[SHRINK, SHRINK])
    outs = embed_onnx(scratch, "x4_", {"input": small}, g)
    os.remove(scratch)
    big = g.op("Clip", [outs["output"], g.const(np.float32(0)), g.const(np.float32(1))], "big")
    restored = g.op("Sub", [g.op("Mul", [big, g.const(np.float32(2))]), g.const(np.float32(1))], "restored")
    w = g.op("Clip", [g.op("Cast", ["weight"], "w", to=TensorProto.FLOAT), g.const(np.float32(0)),
                      g.const(np.float32(1))], "w01")
    keep = g.op("Mul", ["input", w], "keep")
    made = g.op("Mul", [restored, g.op("Sub", [g.const(np.float32(1)), w])], "made")
    g.op("Add", [keep, made], out="output")
    return g.model("face_restoration", [tensor_info("input", [1, 3, SIDE, SIDE]), tensor_info("weight", [], TensorProto.DOUBLE)],
                   [tensor_info("output", [1, 3, SIDE, SIDE])])
