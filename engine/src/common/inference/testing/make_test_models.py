#!/usr/bin/python3
"""Writes the small ONNX models the inference tests load into <out_dir>.

double.onnx      input "input" float[1,3,4,4] -> output "output" = input * 2
conv.onnx        input "input" float[1,3,64,64] -> "output" float[1,8,64,64]
                 (3x3 convolution and ReLU, for the guarded-run benchmark)
ocr_rec.onnx     input "x" float[1,3,48,-1] -> "softmax" float, with the
                 character table in the metadata key "character"
corrupt.onnx     bytes that are not a model
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def save(model, path):
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


def double_model():
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 4, 4])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, 4, 4])
    two = numpy_helper.from_array(np.array(2.0, dtype=np.float32), "two")
    node = helper.make_node("Mul", ["input", "two"], ["output"])
    graph = helper.make_graph([node], "double", [x], [y], [two])
    return helper.make_model(graph, opset_imports=OPSET)


def conv_model():
    rng = np.random.default_rng(7)
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 64, 64])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 8, 64, 64])
    w = numpy_helper.from_array(rng.standard_normal((8, 3, 3, 3)).astype(np.float32), "w")
    b = numpy_helper.from_array(rng.standard_normal(8).astype(np.float32), "b")
    conv = helper.make_node("Conv", ["input", "w", "b"], ["c"], pads=[1, 1, 1, 1])
    relu = helper.make_node("Relu", ["c"], ["output"])
    graph = helper.make_graph([conv, relu], "conv", [x], [y], [w, b])
    return helper.make_model(graph, opset_imports=OPSET)


def ocr_rec_model():
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, 48, "w"])
    y = helper.make_tensor_value_info("softmax", TensorProto.FLOAT, [1, 3, 48, "w"])
    node = helper.make_node("Softmax", ["x"], ["softmax"], axis=1)
    graph = helper.make_graph([node], "ocr_rec", [x], [y])
    model = helper.make_model(graph, opset_imports=OPSET)
    helper.set_model_props(model, {"character": "张\n王\n李"})
    return model


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    save(double_model(), os.path.join(out, "double.onnx"))
    save(conv_model(), os.path.join(out, "conv.onnx"))
    save(ocr_rec_model(), os.path.join(out, "ocr_rec.onnx"))
    with open(os.path.join(out, "corrupt.onnx"), "wb") as f:
        f.write(b"\x08\x07this is not a protobuf model\xff\xff\xff")


if __name__ == "__main__":
    main()
