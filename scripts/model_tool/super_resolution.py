"""The enlargement networks from a Keras layers model of the kind the
esrgan-medium package ships (convolutions, ReLU, concatenations, sums and a
nearest up-sampling; pixels 0..255 in and out), as the engine's contract
wants them: "input" [1, 3, H, W] in 0..1, "output" [1, 3, f.H, f.W] in 0..1,
H and W free."""
import json
import os

import numpy as np
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def read_weights(model_json):
    with open(model_json) as f:
        model = json.load(f)
    folder = os.path.dirname(model_json)
    weights = {}
    for group in model["weightsManifest"]:
        data = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        at = 0
        for w in group["weights"]:
            if w["dtype"] != "float32" or "quantization" in w:
                raise ValueError("unsupported weight %s" % w["name"])
            n = int(np.prod(w["shape"])) if w["shape"] else 1
            weights[w["name"]] = np.frombuffer(data, np.float32, n, at).reshape(w["shape"])
            at += n * 4
    return model, weights


def build(model_json):
    model, weights = read_weights(model_json)
    config = model["modelTopology"]["model_config"]["config"]
    nodes, inits = [], []
    names = {}

    def const(name, array):
        inits.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def inbound(layer):
        return [names[n[0]] for n in layer["inbound_nodes"][0]]

    for layer in config["layers"]:
        kind, c, name = layer["class_name"], layer["config"], layer["name"]
        out = "t_" + name
        if kind == "InputLayer":
            nodes.append(helper.make_node("Mul", ["input", const("scale_in", np.float32(255.0))], [out]))
        elif kind == "Conv2D":
            if c["strides"] != [1, 1] or c["dilation_rate"] != [1, 1] or c.get("groups", 1) != 1:
                raise ValueError("unsupported convolution %s" % name)
            kh, kw = c["kernel_size"]
            pads = [kh // 2, kw // 2, kh // 2, kw // 2] if c["padding"] == "same" else [0, 0, 0, 0]
            kernel = weights[name + "/kernel"].transpose(3, 2, 0, 1).copy()
            ins = [inbound(layer)[0], const(name + "_w", kernel)]
            if c.get("use_bias", True):
                ins.append(const(name + "_b", weights[name + "/bias"].copy()))
            act = c.get("activation", "linear")
            conv_out = out if act == "linear" else out + "_pre"
            nodes.append(helper.make_node("Conv", ins, [conv_out], kernel_shape=[kh, kw], pads=pads))
            if act == "relu":
                nodes.append(helper.make_node("Relu", [conv_out], [out]))
            elif act != "linear":
                raise ValueError("unsupported activation %s" % act)
        elif kind == "Activation":
            if c["activation"] != "relu":
                raise ValueError("unsupported activation %s" % c["activation"])
            nodes.append(helper.make_node("Relu", inbound(layer), [out]))
        elif kind == "Concatenate":
            if c["axis"] not in (3, -1):
                raise ValueError("unsupported concatenation %s" % name)
            nodes.append(helper.make_node("Concat", inbound(layer), [out], axis=1))
        elif kind == "Add":
            nodes.append(helper.make_node("Sum", inbound(layer), [out]))
        elif kind == "UpSampling2D":
            if c.get("interpolation", "nearest") != "nearest":
                raise ValueError("unsupported up-sampling %s" % name)
            sh, sw = c["size"]
            scales = const(name + "_scales", np.array([1, 1, sh, sw], np.float32))
            nodes.append(helper.make_node("Resize", [inbound(layer)[0], "", scales], [out], mode="nearest",
                                          coordinate_transformation_mode="asymmetric", nearest_mode="floor"))
        else:
            raise ValueError("unsupported layer %s (%s)" % (name, kind))
        names[name] = out
    last = names[config["output_layers"][0][0]]
    nodes.append(helper.make_node("Mul", [last, const("scale_out", np.float32(1.0 / 255.0))], ["output"]))
    graph = helper.make_graph(nodes, "super_resolution", [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "h", "w"])],
                              [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "oh", "ow"])], inits)
    m = helper.make_model(graph, opset_imports=OPSET)
    m.ir_version = 8
    return m
