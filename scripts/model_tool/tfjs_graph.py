"""Converts a TF.js graph model (model.json and its weight files) into ONNX.

Covers the operations of the face and body networks the set-up converts:
convolutions (plain, fused, depthwise), pooling, element-wise arithmetic,
activations, padding, reshaping, concatenation, resizing, matmul, reductions
and gathers. Activations stay NHWC as in TF; each convolution and pooling is
wrapped in transposes, which ONNX Runtime folds away when it loads the model.
An operation outside that set stops the conversion with its name.
"""
import base64
import json
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13

_DTYPES = {"float32": np.float32, "int32": np.int32, "bool": np.bool_}
_TF_TYPES = {"DT_FLOAT": TensorProto.FLOAT, "DT_INT32": TensorProto.INT32, "DT_BOOL": TensorProto.BOOL}


class ConversionError(RuntimeError):
    pass


def load_weights(folder, manifest):
    weights = {}
    for group in manifest:
        blob = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        at = 0
        for w in group["weights"]:
            shape = [int(d) for d in w["shape"]]
            count = int(np.prod(shape)) if shape else 1
            q = w.get("quantization")
            if q:
                kind = {"float16": np.float16, "uint8": np.uint8, "uint16": np.uint16}[q["dtype"]]
                raw = np.frombuffer(blob, dtype=kind, count=count, offset=at)
                at += raw.nbytes
                if kind == np.float16:
                    values = raw.astype(np.float32)
                else:
                    values = raw.astype(np.float32) * q["scale"] + q["min"]
                values = values.astype(_DTYPES[q.get("original_dtype", w["dtype"])])
            else:
                kind = _DTYPES[w["dtype"]]
                values = np.frombuffer(blob, dtype=kind, count=count, offset=at).copy()
                at += values.nbytes
            weights[w["name"]] = values.reshape(shape)
    return weights


def _s(attr, key, default=None):
    v = attr.get(key)
    return base64.b64decode(v["s"]).decode() if v and "s" in v else default


def _ints(attr, key):
    v = attr.get(key, {}).get("list", {})
    return [int(i) for i in v.get("i", [])]


def _strings(attr, key):
    v = attr.get(key, {}).get("list", {})
    return [base64.b64decode(s).decode() for s in v.get("s", [])]


class _Builder:
    def __init__(self, prefix):
        self.prefix = prefix
        self.nodes = []
        self.inits = []
        self.count = 0
        self.consts = {}

    def name(self, hint):
        self.count += 1
        return "%s%s_%d" % (self.prefix, hint.replace("/", "_")[-40:], self.count)

    def const(self, value, hint="c"):
        n = self.name(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(value), n))
        return n

    def node(self, op, inputs, hint, **attrs):
        out = self.name(hint)
        self.nodes.append(helper.make_node(op, inputs, [out], **attrs))
        return out


def _same_or_valid(padding):
    if padding == "SAME":
        return {"auto_pad": "SAME_UPPER"}
    if padding == "VALID":
        return {"auto_pad": "VALID"}
    raise ConversionError("padding " + str(padding))


def convert(model_json, prefix="m_", input_name=None, output_names=None):
    """Returns (nodes, initialisers, input (name, dtype, shape), outputs {tf name: onnx name}).

    The graph's tensors get `prefix` so the result can be embedded in a
    wrapper graph; `input_name`, when given, is the name the placeholder reads.
    """
    folder = os.path.dirname(os.path.abspath(model_json))
    spec = json.load(open(model_json))
    weights = load_weights(folder, spec["weightsManifest"])
    graph = spec["modelTopology"]["node"]
    b = _Builder(prefix)
    tensors = {}   # tf tensor name -> onnx name
    constants = {}  # tf tensor name -> numpy value
    placeholder = None

    def value_of(ref):
        ref = ref.split(":")[0] if ref.endswith(":0") else ref
        return constants.get(ref)

    def tensor(ref):
        key = ref[:-2] if ref.endswith(":0") else ref
        if key in tensors:
            return tensors[key]
        if key in constants:
            tensors[key] = b.const(constants[key], key)
            return tensors[key]
        raise ConversionError("unknown tensor " + ref)

    def nchw(x):
        return b.node("Transpose", [x], "to_nchw", perm=[0, 3, 1, 2])

    def nhwc(x):
        return b.node("Transpose", [x], "to_nhwc", perm=[0, 2, 3, 1])

    for n in graph:
        op, name, attr = n["op"], n["name"], n.get("attr", {})
        ins = [i for i in n.get("input", []) if not i.startswith("^")]
        if op == "Const":
            if name not in weights:
                raise ConversionError("constant without weights: " + name)
            constants[name] = weights[name]
            continue
        if op == "Placeholder":
            dims = [int(d.get("size", -1)) for d in attr["shape"]["shape"].get("dim", [])]
            placeholder = (input_name or prefix + "input", _TF_TYPES[attr["dtype"]["type"]], dims)
            tensors[name] = placeholder[0]
            continue
        out = None
        if op in ("Identity", "StopGradient"):
            out = tensor(ins[0])
        elif op in ("_FusedConv2D", "Conv2D", "FusedDepthwiseConv2dNative", "DepthwiseConv2dNative"):
            depthwise = "Depthwise" in op
            if _s(attr, "data_format", "NHWC") != "NHWC":
                raise ConversionError(name + ": data format")
            w = value_of(ins[1])
            if w is None:
                raise ConversionError(name + ": filter is not a constant")
            kh, kw, cin, cout = w.shape
            if depthwise:
                filt = w.reshape(kh, kw, cin * cout, 1).transpose(2, 3, 0, 1)
                groups = cin
            else:
                filt = w.transpose(3, 2, 0, 1)
                groups = 1
            fused = _strings(attr, "fused_ops")
            conv_in = [nchw(tensor(ins[0])), b.const(filt.astype(np.float32), name + "_w")]
            if fused and fused[0] == "BiasAdd":
                conv_in.append(b.const(value_of(ins[2]).astype(np.float32), name + "_b"))
                fused = fused[1:]
            elif fused:
                raise ConversionError(name + ": fused " + ",".join(fused))
            strides = _ints(attr, "strides")[1:3] or [1, 1]
            dil = _ints(attr, "dilations")[1:3] or [1, 1]
            padding = _s(attr, "padding")
            if padding == "EXPLICIT":
                p = _ints(attr, "explicit_paddings")
                pads = {"pads": [p[2], p[4], p[3], p[5]]}
            else:
                pads = _same_or_valid(padding)
            y = b.node("Conv", conv_in, name, strides=strides, dilations=dil, group=groups, **pads)
            for f in fused:
                if f == "Relu":
                    y = b.node("Relu", [y], name + "_relu")
                elif f == "Relu6":
                    y = b.node("Clip", [y, b.const(np.float32(0)), b.const(np.float32(6))], name + "_relu6")
                elif f == "Prelu":
                    alpha = value_of(ins[3]).astype(np.float32).reshape(-1, 1, 1)
                    y = b.node("PRelu", [y, b.const(alpha, name + "_alpha")], name + "_prelu")
                else:
                    raise ConversionError(name + ": fused " + f)
            out = nhwc(y)
        elif op == "Conv2DBackpropInput":
            # A transposed convolution; the padding is that of the forward
            # convolution it undoes, so the output has the listed size.
            sizes, w = value_of(ins[0]), value_of(ins[1])
            if w is None or sizes is None or _s(attr, "data_format", "NHWC") != "NHWC":
                raise ConversionError(name + ": filter, sizes or data format")
            kh, kw = w.shape[:2]
            strides = _ints(attr, "strides")[1:3] or [1, 1]
            x = tensor(ins[2])
            pads = [0, 0, 0, 0]
            if _s(attr, "padding") == "SAME":
                for axis, (k, s, full) in enumerate(zip((kh, kw), strides, sizes[1:3])):
                    small = -(-int(full) // s)
                    total = max((small - 1) * s + k - int(full), 0)
                    pads[axis], pads[axis + 2] = total // 2, total - total // 2
            y = b.node("ConvTranspose", [nchw(x), b.const(w.transpose(3, 2, 0, 1).astype(np.float32), name + "_w")],
                       name, strides=strides, pads=pads)
            out = nhwc(y)
        elif op == "AddN":
            out = tensor(ins[0])
            for other in ins[1:]:
                out = b.node("Add", [out, tensor(other)], name)
        elif op in ("MaxPool", "AvgPool"):
            k = _ints(attr, "ksize")[1:3]
            s = _ints(attr, "strides")[1:3]
            y = b.node("MaxPool" if op == "MaxPool" else "AveragePool", [nchw(tensor(ins[0]))], name,
                       kernel_shape=k, strides=s, **_same_or_valid(_s(attr, "padding")))
            out = nhwc(y)
        elif op in ("Add", "AddV2", "Sub", "Mul", "RealDiv", "Maximum", "Minimum", "SquaredDifference", "FloorDiv",
                    "Greater", "Less", "Equal"):
            onnx_op = {"Add": "Add", "AddV2": "Add", "Sub": "Sub", "Mul": "Mul", "RealDiv": "Div",
                       "Maximum": "Max", "Minimum": "Min", "SquaredDifference": "Sub", "FloorDiv": "Div",
                       "Greater": "Greater", "Less": "Less", "Equal": "Equal"}[op]
            a, c = tensor(ins[0]), tensor(ins[1])
            out = b.node(onnx_op, [a, c], name)
            if op == "SquaredDifference":
                out = b.node("Mul", [out, out], name + "_sq")
            elif op == "FloorDiv" and attr.get("T", {}).get("type") == "DT_FLOAT":
                out = b.node("Floor", [out], name + "_floor")
        elif op in ("Relu", "Sigmoid", "Tanh", "Abs", "Sqrt", "Exp", "Neg", "Floor"):
            out = b.node(op, [tensor(ins[0])], name)
        elif op == "Relu6":
            out = b.node("Clip", [tensor(ins[0]), b.const(np.float32(0)), b.const(np.float32(6))], name)
        elif op == "Rsqrt":
            out = b.node("Reciprocal", [b.node("Sqrt", [tensor(ins[0])], name + "_sqrt")], name)
        elif op == "Square":
            x = tensor(ins[0])
            out = b.node("Mul", [x, x], name)
        elif op == "Prelu":
            out = b.node("PRelu", [tensor(ins[0]), tensor(ins[1])], name)
        elif op in ("Sum", "Mean", "Max"):
            axes = [int(a) for a in np.ravel(value_of(ins[1]))]
            keep = 1 if attr.get("keep_dims", {}).get("b") else 0
            onnx_op = {"Sum": "ReduceSum", "Mean": "ReduceMean", "Max": "ReduceMax"}[op]
            if onnx_op == "ReduceSum":
                out = b.node(onnx_op, [tensor(ins[0]), b.const(np.array(axes, np.int64))], name, keepdims=keep)
            else:
                out = b.node(onnx_op, [tensor(ins[0])], name, axes=axes, keepdims=keep)
        elif op == "Squeeze":
            axes = _ints(attr, "squeeze_dims")
            out = b.node("Squeeze", [tensor(ins[0]), b.const(np.array(axes, np.int64))], name)
        elif op == "ExpandDims":
            axis = int(np.ravel(value_of(ins[1]))[0])
            out = b.node("Unsqueeze", [tensor(ins[0]), b.const(np.array([axis], np.int64))], name)
        elif op == "Reshape":
            shape = value_of(ins[1])
            target = b.const(np.asarray(shape, np.int64)) if shape is not None else \
                b.node("Cast", [tensor(ins[1])], name + "_shape", to=TensorProto.INT64)
            out = b.node("Reshape", [tensor(ins[0]), target], name)
        elif op == "Pad":
            p = np.asarray(value_of(ins[1]), np.int64)
            pads = np.concatenate([p[:, 0], p[:, 1]])
            out = b.node("Pad", [tensor(ins[0]), b.const(pads)], name)
        elif op == "ConcatV2":
            axis = int(np.ravel(value_of(ins[-1]))[0])
            out = b.node("Concat", [tensor(i) for i in ins[:-1]], name, axis=axis)
        elif op == "Pack":
            axis = int(attr.get("axis", {}).get("i", 0))
            parts = [b.node("Unsqueeze", [tensor(i), b.const(np.array([axis], np.int64))], name + "_u")
                     for i in ins]
            out = b.node("Concat", parts, name, axis=axis)
        elif op == "Unpack":
            axis = int(attr.get("axis", {}).get("i", 0))
            num = int(attr["num"]["i"])
            x = tensor(ins[0])
            for k in range(num):
                part = b.node("Gather", [x, b.const(np.array(k, np.int64))], name + "_%d" % k, axis=axis)
                tensors["%s:%d" % (name, k) if k else name] = part
            continue
        elif op == "Cast":
            to = _TF_TYPES[attr["DstT"]["type"]]
            out = b.node("Cast", [tensor(ins[0])], name, to=to)
        elif op == "ArgMax":
            axis = int(np.ravel(value_of(ins[1]))[0])
            y = b.node("ArgMax", [tensor(ins[0])], name, axis=axis, keepdims=0)
            out = b.node("Cast", [y], name + "_i32", to=TensorProto.INT32)
        elif op == "GatherNd":
            idx = b.node("Cast", [tensor(ins[1])], name + "_idx", to=TensorProto.INT64)
            out = b.node("GatherND", [tensor(ins[0]), idx], name)
        elif op == "GatherV2":
            axis = int(np.ravel(value_of(ins[2]))[0])
            idx = b.node("Cast", [tensor(ins[1])], name + "_idx", to=TensorProto.INT64)
            out = b.node("Gather", [tensor(ins[0]), idx], name, axis=axis)
        elif op in ("ResizeBilinear", "ResizeNearestNeighbor"):
            size = [int(v) for v in np.ravel(value_of(ins[1]))]
            align = bool(attr.get("align_corners", {}).get("b"))
            half = bool(attr.get("half_pixel_centers", {}).get("b"))
            mode = "align_corners" if align else ("half_pixel" if half else "asymmetric")
            if op == "ResizeNearestNeighbor" and half:
                mode = "tf_half_pixel_for_nn"
            x = nchw(tensor(ins[0]))
            shape = b.node("Shape", [x], name + "_shape")
            lead = b.node("Slice", [shape, b.const(np.array([0], np.int64)), b.const(np.array([2], np.int64))],
                          name + "_lead")
            sizes = b.node("Concat", [lead, b.const(np.array(size, np.int64))], name + "_sizes", axis=0)
            kw = {"mode": "linear" if op == "ResizeBilinear" else "nearest", "coordinate_transformation_mode": mode}
            if op == "ResizeNearestNeighbor":
                kw["nearest_mode"] = "round_prefer_ceil" if align else "floor"
            y = b.node("Resize", [x, "", "", sizes], name, **kw)
            out = nhwc(y)
        elif op in ("MatMul", "BatchMatMul", "BatchMatMulV2"):
            a, c = tensor(ins[0]), tensor(ins[1])
            if attr.get("transpose_a", attr.get("adj_x", {})).get("b"):
                a = b.node("Transpose", [a], name + "_ta", perm=[1, 0])
            if attr.get("transpose_b", attr.get("adj_y", {})).get("b"):
                c = b.node("Transpose", [c], name + "_tb", perm=[1, 0])
            out = b.node("MatMul", [a, c], name)
        else:
            raise ConversionError("operation %s (%s) is not supported" % (op, name))
        tensors[name] = out

    if placeholder is None:
        raise ConversionError("no input")
    signature = spec.get("signature") or spec.get("userDefinedMetadata", {}).get("signature", {})
    wanted = output_names or list(signature.get("outputs", {}).keys())
    outputs = {}
    for w in wanted:
        ref = signature.get("outputs", {}).get(w, {}).get("name", w)
        outputs[w] = tensor(ref)
    return b.nodes, b.inits, placeholder, outputs


def standalone(model_json, output_names=None):
    """The converted model on its own, for the check against its source."""
    nodes, inits, (iname, itype, dims), outs = convert(model_json, input_name="input", output_names=output_names)
    dims = [d if d > 0 else "n" for d in dims]
    outputs = []
    for k, v in outs.items():
        safe = k.replace(":", "_")
        nodes.append(helper.make_node("Identity", [v], [safe]))
        outputs.append(helper.make_tensor_value_info(safe, TensorProto.FLOAT, None))
    graph = helper.make_graph(nodes, "converted", [helper.make_tensor_value_info(iname, itype, dims)], outputs, inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = 8
    return model
