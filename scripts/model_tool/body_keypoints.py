"""Body keypoints: MoveNet Thunder (TF.js, 256 x 256, int32 bytes in) wrapped
into the engine's SimCC contract, "input" [1,3,256,192] ImageNet-normalised
-> "simcc_x" [1,17,384] and "simcc_y" [1,17,512] (two bins per pixel).

The engine's letterbox is kept: the 192-wide canvas is undone to bytes and
padded to the network's square. Each keypoint becomes a one-hot row at its
bin, valued by the keypoint's score.
"""
import numpy as np
from onnx import TensorProto

import tfjs_graph
from graph_parts import Graph, tensor_info

MEAN = np.array([123.675, 116.28, 103.53], np.float32).reshape(1, 3, 1, 1)
STD = np.array([58.395, 57.12, 57.375], np.float32).reshape(1, 3, 1, 1)
W, H, NET = 192, 256, 256
PAD = (NET - W) // 2


def build(model_json):
    g = Graph("bk_")
    bytes_ = g.op("Add", [g.op("Mul", ["input", g.const(STD)], "unscaled"), g.const(MEAN)], "bytes")
    square = g.op("Pad", [bytes_, g.ints([0, 0, 0, PAD, 0, 0, 0, PAD])], "square")
    nhwc = g.op("Transpose", [square], "nhwc", perm=[0, 2, 3, 1])
    clipped = g.op("Clip", [g.op("Round", [nhwc], "round"), g.const(np.float32(0)), g.const(np.float32(255))], "clip")
    ints = g.op("Cast", [clipped], "ints", to=TensorProto.INT32)
    nodes, inits, _, outs = tfjs_graph.convert(model_json, prefix="mv_", input_name=ints, output_names=["Identity:0"])
    g.add(nodes, inits)
    kp = g.op("Reshape", [outs["Identity:0"], g.ints([1, 17, 3])], "kp")
    y = g.slice(kp, [0], [1], [2], "y")
    x = g.slice(kp, [1], [2], [2], "x")
    score = g.slice(kp, [2], [3], [2], "score")
    for name, v, offset, bins in (("simcc_x", x, PAD, W * 2), ("simcc_y", y, 0, H * 2)):
        pixel = g.op("Sub", [g.op("Mul", [v, g.const(np.float32(NET))], name + "_px"), g.const(np.float32(offset))],
                     name + "_canvas")
        index = g.op("Round", [g.op("Mul", [pixel, g.const(np.float32(2))], name + "_half")], name + "_bin")
        hit = g.op("Equal", [g.const(np.arange(bins, dtype=np.float32).reshape(1, 1, bins)), index], name + "_hit")
        g.op("Mul", [g.op("Cast", [hit], name + "_one", to=TensorProto.FLOAT), score], out=name)
    return g.model("body_keypoints", [tensor_info("input", [1, 3, H, W])],
                   [tensor_info("simcc_x", [1, 17, W * 2]), tensor_info("simcc_y", [1, 17, H * 2])])
