"""face-api's 68-point landmark network as ONNX, kept in bare/ as an
independent reference for the tests of the 106 points: "input"
[1,3,112,112], RGB 0..255, a face square -> "output" [1,136], x and y of
each point in 0..1 of the square.

The network is four dense blocks of separable convolutions (the first
halving the size in each block), a 7 x 7 mean and one fully connected
layer; its weights come quantised to bytes in the package's manifest.
"""
import json
import os

import numpy as np

from graph_parts import Graph, tensor_info

MEAN_RGB = [122.782, 117.001, 104.298]
MANIFEST = "face_landmark_68_model-weights_manifest.json"


def read_weights(model_dir):
    """{name: float32 array} from the manifest and its shards."""
    manifest = json.load(open(os.path.join(model_dir, MANIFEST)))
    out = {}
    for group in manifest:
        data = b"".join(open(os.path.join(model_dir, p), "rb").read() for p in group["paths"])
        at = 0
        for w in group["weights"]:
            count = int(np.prod(w["shape"])) if w["shape"] else 1
            q = w.get("quantization")
            if q:
                raw = np.frombuffer(data, np.uint8 if q["dtype"] == "uint8" else np.uint16, count, at)
                at += raw.nbytes
                value = raw.astype(np.float32) * q["scale"] + q["min"]
            else:
                value = np.frombuffer(data, np.float32, count, at)
                at += value.nbytes
            out[w["name"]] = value.reshape(w["shape"]).astype(np.float32)
    return out


def build(model_dir):
    w = read_weights(model_dir)
    g = Graph("l68_")

    def conv(x, name, stride):
        k = w[name + "/filters"].transpose(3, 2, 0, 1).copy()
        return g.op("Conv", [x, g.const(k), g.const(w[name + "/bias"])], "conv", strides=[stride, stride],
                    auto_pad="SAME_UPPER")

    def separable(x, name, stride):
        depth = w[name + "/depthwise_filter"]  # [3, 3, C, 1]
        channels = depth.shape[2]
        dk = depth.transpose(2, 3, 0, 1).copy()
        d = g.op("Conv", [x, g.const(dk)], "depthwise", strides=[stride, stride], group=channels,
                 auto_pad="SAME_UPPER")
        pk = w[name + "/pointwise_filter"].transpose(3, 2, 0, 1).copy()
        return g.op("Conv", [d, g.const(pk), g.const(w[name + "/bias"])], "pointwise")

    def dense(x, block, first):
        out1 = g.op("Relu", [conv(x, block + "/conv0", 2) if first else separable(x, block + "/conv0", 2)])
        out2 = separable(out1, block + "/conv1", 1)
        in3 = g.op("Relu", [g.op("Add", [out1, out2])])
        out3 = separable(in3, block + "/conv2", 1)
        in4 = g.op("Relu", [g.op("Add", [out1, g.op("Add", [out2, out3])])])
        out4 = separable(in4, block + "/conv3", 1)
        return g.op("Relu", [g.op("Add", [out1, g.op("Add", [out2, g.op("Add", [out3, out4])])])])

    x = g.op("Div", [g.op("Sub", ["input", g.const(np.asarray(MEAN_RGB, np.float32).reshape(1, 3, 1, 1))]),
                     g.const(np.float32(255))], "normalised")
    for i, block in enumerate(["dense0", "dense1", "dense2", "dense3"]):
        x = dense(x, block, i == 0)
    pooled = g.op("AveragePool", [x], "pooled", kernel_shape=[7, 7], strides=[2, 2])
    flat = g.op("Reshape", [pooled, g.ints([1, 256])], "flat")
    g.op("Add", [g.op("MatMul", [flat, g.const(w["fc/weights"])]), g.const(w["fc/bias"])], out="output")
    return g.model("landmarks_68", [tensor_info("input", [1, 3, 112, 112])], [tensor_info("output", [1, 136])])
