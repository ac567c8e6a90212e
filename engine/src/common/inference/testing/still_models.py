"""What the online service stand-in serves for a retouch model that no
real weights serve and the set-up made no form of: each has the contract
the engine expects and leaves the photo's pixels unchanged. No test loads
them as fixtures; the tests' own models follow the input so tests can place
effects, and are never served.

still_flaw_detection.onnx   "input" float[1,3,768,768] -> "output"
                            [1,1,768,768] logits of -20: no blemish anywhere
still_flaw_inpainting.onnx  "image" float[1,3,576,576], "mask" [1,1,576,576]
                            -> "output" [1,3,576,576] = image (+ 0 x mask)
still_portrait_generator.onnx  "input" float[1,3,512,512] -> "pred_mg"
                            [1,3,256,256] of 0.5, the soft-light layer that
                            keeps every pixel
still_fbbr.onnx             "image" float[1,3,256,256], "skeleton_map"
                            [1,13,256,256] -> "output" [1,256,256,2] of 0:
                            no body moves
"""
import os

import numpy as np
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def _const(name, value):
    return numpy_helper.from_array(np.asarray(value, np.float32), name)


def _ints(name, values):
    return numpy_helper.from_array(np.asarray(values, np.int64), name)


def _filled(inputs, source, shape, value, out_name, name):
    """`out_name` of `shape` holding `value`, tied to `source` (times 0) so
    the graph reads its input."""
    nodes = [helper.make_node("ReduceMean", [source], ["mean"], keepdims=0),
             helper.make_node("Mul", ["mean", "zero"], ["nil"]),
             helper.make_node("Add", ["value", "nil"], ["scalar"]),
             helper.make_node("Expand", ["scalar", "shape"], [out_name])]
    inits = [_const("zero", 0.0), _const("value", value), _ints("shape", shape)]
    y = helper.make_tensor_value_info(out_name, TensorProto.FLOAT, shape)
    return helper.make_model(helper.make_graph(nodes, name, inputs, [y], inits), opset_imports=OPSET)


def _input(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def still_flaw_detection():
    return _filled([_input("input", [1, 3, 768, 768])], "input", [1, 1, 768, 768], -20.0, "output", "flaw_detection")


def still_flaw_inpainting():
    image, mask = _input("image", [1, 3, 576, 576]), _input("mask", [1, 1, 576, 576])
    y = _input("output", [1, 3, 576, 576])
    nodes = [helper.make_node("Mul", ["mask", "zero"], ["nil"]), helper.make_node("Add", ["image", "nil"], ["output"])]
    graph = helper.make_graph(nodes, "flaw_inpainting", [image, mask], [y], [_const("zero", 0.0)])
    return helper.make_model(graph, opset_imports=OPSET)


def still_portrait_generator():
    return _filled([_input("input", [1, 3, 512, 512])], "input", [1, 3, 256, 256], 0.5, "pred_mg", "portrait_generator")


def still_fbbr():
    inputs = [_input("image", [1, 3, 256, 256]), _input("skeleton_map", [1, 13, 256, 256])]
    return _filled(inputs, "image", [1, 256, 256, 2], 0.0, "output", "fbbr")


def save_still_models(out, save):
    for name, make in (("still_flaw_detection", still_flaw_detection), ("still_flaw_inpainting", still_flaw_inpainting),
                       ("still_portrait_generator", still_portrait_generator), ("still_fbbr", still_fbbr)):
        save(make(), os.path.join(out, name + ".onnx"))
