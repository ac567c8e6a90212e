"""Small helpers for writing ONNX graphs by hand."""
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13


class Graph:
    def __init__(self, prefix="w_"):
        self.prefix = prefix
        self.nodes = []
        self.inits = []
        self.count = 0

    def name(self, hint):
        self.count += 1
        return "%s%s_%d" % (self.prefix, hint, self.count)

    def const(self, value, hint="c", dtype=None):
        n = self.name(hint)
        array = np.asarray(value, dtype=dtype) if dtype is not None else np.asarray(value)
        if array.dtype == np.float64:
            array = array.astype(np.float32)
        self.inits.append(numpy_helper.from_array(array, n))
        return n

    def ints(self, values, hint="i"):
        return self.const(np.asarray(values, np.int64), hint)

    def op(self, op_type, inputs, hint=None, out=None, **attrs):
        out = out or self.name(hint or op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
        return out

    def slice(self, x, starts, ends, axes, hint="slice"):
        return self.op("Slice", [x, self.ints(starts), self.ints(ends), self.ints(axes)], hint)

    def resize(self, x, sizes, hint="resize", mode="linear"):
        # NCHW input; half-pixel sampling as TF's resize with half-pixel centres.
        empty = self.const(np.zeros(0, np.float32), "empty")
        return self.op("Resize", [x, empty, empty, self.ints(sizes)], hint, mode=mode,
                       coordinate_transformation_mode="half_pixel")

    def add(self, nodes, inits):
        self.nodes.extend(nodes)
        self.inits.extend(inits)

    def model(self, name, inputs, outputs, opset=OPSET):
        graph = helper.make_graph(self.nodes, name, inputs, outputs, self.inits)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)])
        model.ir_version = 8
        return model


IMAGENET_MEAN = [0.485, 0.456, 0.406]
IMAGENET_STD = [0.229, 0.224, 0.225]


def from_imagenet(g, x):
    """NCHW normalised by the ImageNet mean and spread, back to 0..1."""
    spread = g.const(np.asarray(IMAGENET_STD, np.float32).reshape(1, 3, 1, 1))
    mean = g.const(np.asarray(IMAGENET_MEAN, np.float32).reshape(1, 3, 1, 1))
    return g.op("Add", [g.op("Mul", [x, spread]), mean], "unit")


def tensor_info(name, shape, elem=TensorProto.FLOAT):
    return helper.make_tensor_value_info(name, elem, shape)


def embed_onnx(path, prefix, inputs, graph):
    """Nodes and initialisers of the model at `path`, every name prefixed so
    several models fit in one graph; its graph inputs are fed from `inputs`
    (graph input name -> tensor name). Returns {output name: tensor name}."""
    model = onnx.load(path)
    init_names = {i.name for i in model.graph.initializer}
    rename = dict(inputs)

    def r(n):
        if not n:
            return n
        return rename.get(n, prefix + n)

    for init in model.graph.initializer:
        copy = onnx.TensorProto()
        copy.CopyFrom(init)
        copy.name = prefix + init.name
        graph.inits.append(copy)
    for node in model.graph.node:
        copy = onnx.NodeProto()
        copy.CopyFrom(node)
        del copy.input[:]
        del copy.output[:]
        copy.input.extend(r(i) for i in node.input)
        copy.output.extend(r(o) for o in node.output)
        copy.name = prefix + (node.name or "node%d" % len(graph.nodes))
        graph.nodes.append(copy)
    del init_names
    return {o.name: r(o.name) for o in model.graph.output}


def save_atomically(model, path, check=True):
    import os
    if check:
        onnx.checker.check_model(model)
    tmp = "%s.%d.tmp" % (path, os.getpid())
    onnx.save(model, tmp)
    os.replace(tmp, path)
