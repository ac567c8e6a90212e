"""The face detector: BlazeFace (256 x 256, 896 anchors) wrapped into the
engine's detector contract: "input.1" [1,3,640,640] in -1..1, nine outputs
(scores, box distances and key-point offsets at strides 8, 16 and 32).

BlazeFace sees a face of about a tenth of its input or more, while a group
photo letterboxed to 640 holds faces of 20 pixels. So the 640 square runs
whole, as 2 x 2 tiles of 384 and as 3 x 3 tiles of 256, all in one batch.
A tile keeps only faces whose centre lies in its own share of the overlaps
and whose size suits its scale; the engine's suppression merges the rest.
Each kept detection is written into one row of the stride-8 outputs as
distances from that row's anchor (the engine decodes any row alike); rows
left over and the other strides score 0.
"""
import numpy as np
import onnx
from onnx import numpy_helper

from graph_parts import Graph, embed_onnx, tensor_info

SIDE = 640
NET = 256
ANCHORS = 896
# (tile side, starts along each axis, largest face side kept, in 640 pixels)
LEVELS = [(640, [0], None), (384, [0, 256], 170.0), (256, [0, 192, 384], 110.0)]
# BlazeFace's own cut (0.75) becomes the contract's usual 0.5.
SCORE_SHIFT = float(np.log(3.0))
# Mouth corners from the mouth centre, as a share of the eye distance (the
# usual five-point face template places them 0.41 of it to each side).
MOUTH_HALF_WIDTH = 0.41
OUTPUT_NAMES = ["score_8", "score_16", "score_32", "bbox_8", "bbox_16", "bbox_32", "kps_8", "kps_16", "kps_32"]


def tiles():
    out = []
    for side, starts, largest in LEVELS:
        overlap = (starts[0] + side - starts[1]) if len(starts) > 1 else 0
        for y0 in starts:
            for x0 in starts:
                def core(s0):
                    lo = 0.0 if s0 == 0 else s0 + overlap / 2.0
                    hi = float(SIDE) if s0 + side >= SIDE else s0 + side - overlap / 2.0
                    return lo, hi
                out.append((x0, y0, side, core(x0), core(y0), largest))
    return out


def blazeface_anchors():
    """Anchor centres in input pixels: 16 x 16 cells with 2 anchors, then
    8 x 8 cells with 6, in the network's row order."""
    pts = []
    for cells, per in ((16, 2), (8, 6)):
        for y in range(cells):
            for x in range(cells):
                for _ in range(per):
                    pts.append(((x + 0.5) / cells * NET, (y + 0.5) / cells * NET))
    return np.array(pts, np.float32)


def scrfd_anchor_centres(stride, rows):
    i = np.arange(rows)
    cell = i // 2
    per_row = SIDE // stride
    cx = (cell * stride) % SIDE
    cy = ((cell // per_row) * stride) % SIDE
    return cx.astype(np.float32), cy.astype(np.float32)


def batched_blazeface(path):
    """The BlazeFace model with its batch dimension left free."""
    model = onnx.load(path)
    g = model.graph
    inits = {i.name: i for i in g.initializer}
    extra_nodes = []
    for n in list(g.node):
        if n.op_type == "Reshape" and n.input[1] in inits:
            shape = numpy_helper.to_array(inits[n.input[1]]).copy()
            shape[0] = -1
            inits[n.input[1]].CopyFrom(numpy_helper.from_array(shape.astype(np.int64), n.input[1]))
        if n.op_type == "ConstantOfShape":
            shape = numpy_helper.to_array(inits[n.input[0]])
            concat = next(c for c in g.node if c.op_type == "Concat" and n.output[0] in c.input)
            source = concat.input[0]
            names = [n.output[0] + s for s in ("_shape", "_batch", "_rest", "_dims")]
            rest = numpy_helper.from_array(shape[1:].astype(np.int64), names[2])
            g.initializer.append(rest)
            extra_nodes.append((n, [
                onnx.helper.make_node("Shape", [source], [names[0]]),
                onnx.helper.make_node("Slice", [names[0], names[2] + "_s0", names[2] + "_s1"], [names[1]]),
                onnx.helper.make_node("Concat", [names[1], names[2]], [names[3]], axis=0)]))
            g.initializer.append(numpy_helper.from_array(np.array([0], np.int64), names[2] + "_s0"))
            g.initializer.append(numpy_helper.from_array(np.array([1], np.int64), names[2] + "_s1"))
            n.input[0] = names[3]
    for n, new in extra_nodes:
        at = list(g.node).index(n)
        for k, node in enumerate(new):
            g.node.insert(at + k, node)
    g.input[0].type.tensor_type.shape.dim[0].dim_param = "n"
    for o in g.output:
        o.type.tensor_type.shape.dim[0].dim_param = "n"
    return model


def build(blazeface_path, scratch_path):
    onnx.save(batched_blazeface(blazeface_path), scratch_path)
    g = Graph("fd_")
    # The net reads 0..1.
    crops = []
    for x0, y0, side, _, _, _ in tiles():
        c = g.slice("input.1", [y0, x0], [y0 + side, x0 + side], [2, 3], "tile")
        if side != NET:
            c = g.resize(c, [1, 3, NET, NET], "tile_small")
        crops.append(c)
    batch = g.op("Concat", crops, "tiles", axis=0)
    nhwc = g.op("Transpose", [batch], "tiles_nhwc", perm=[0, 2, 3, 1])
    outs = embed_onnx(scratch_path, "bf_", {"input:0": nhwc}, g)
    logits = g.op("Concat", [outs["Identity:0"], outs["Identity_1:0"]], "logits", axis=1)  # [T,896,1]
    regs = g.op("Concat", [outs["Identity_2:0"], outs["Identity_3:0"]], "regs", axis=1)    # [T,896,16]

    t = tiles()
    count = len(t) * ANCHORS
    anchors = blazeface_anchors()
    scale = np.array([s / NET for _, _, s, _, _, _ in t], np.float32).reshape(-1, 1, 1)
    off = np.array([[x0, y0] for x0, y0, _, _, _, _ in t], np.float32).reshape(-1, 1, 2)
    anchor_xy = np.tile(anchors.reshape(1, ANCHORS, 2), (1, 1, 1))

    # Centres, sizes and the six points in 640 pixels: [T,896,2] each.
    def pair(k):
        return g.slice(regs, [2 * k], [2 * k + 2], [2], "pair")

    def to_frame(v, with_anchor=True):
        if with_anchor:
            v = g.op("Add", [v, g.const(anchor_xy)], "at_anchor")
        v = g.op("Mul", [v, g.const(scale)], "scaled")
        return g.op("Add", [v, g.const(off)], "placed") if with_anchor else v

    centre = to_frame(pair(0))
    size = to_frame(pair(1), with_anchor=False)
    points = [to_frame(pair(2 + k)) for k in range(4)]  # eye, eye, nose, mouth centre
    half = g.op("Mul", [size, g.const(np.float32(0.5))], "half")
    top_left = g.op("Sub", [centre, half], "tl")
    bottom_right = g.op("Add", [centre, half], "br")
    eye_axis = g.op("Sub", [points[1], points[0]], "eye_axis")
    reach = g.op("Mul", [eye_axis, g.const(np.float32(MOUTH_HALF_WIDTH))], "reach")
    mouth_left = g.op("Sub", [points[3], reach], "mouth_l")
    mouth_right = g.op("Add", [points[3], reach], "mouth_r")

    # A tile's share: centre in its core, size within its scale's range.
    lo = np.array([[cx[0], cy[0]] for _, _, _, cx, cy, _ in t], np.float32).reshape(-1, 1, 2)
    hi = np.array([[cx[1], cy[1]] for _, _, _, cx, cy, _ in t], np.float32).reshape(-1, 1, 2)
    largest = np.array([m if m else 1e9 for _, _, _, _, _, m in t], np.float32).reshape(-1, 1, 1)
    inside = g.op("And", [g.op("GreaterOrEqual", [centre, g.const(lo)], "ge"),
                          g.op("Less", [centre, g.const(hi)], "lt")], "inside")
    inside = g.op("Cast", [inside], "inside_f", to=onnx.TensorProto.FLOAT)
    inside = g.op("ReduceMin", [inside], "inside_both", axes=[2], keepdims=1)
    longest = g.op("ReduceMax", [size], "longest", axes=[2], keepdims=1)
    fits = g.op("Cast", [g.op("Less", [longest, g.const(largest)], "fits_b")], "fits", to=onnx.TensorProto.FLOAT)
    clipped = g.op("Clip", [logits, g.const(np.float32(-100)), g.const(np.float32(100))], "clipped")
    shifted = g.op("Sub", [clipped, g.const(np.float32(SCORE_SHIFT))], "shifted")
    score = g.op("Mul", [g.op("Mul", [g.op("Sigmoid", [shifted], "prob"), inside], "in_share"), fits], "score")

    rows = 12800
    pad = rows - count
    if pad < 0:
        raise RuntimeError("too many tiles for the stride-8 rows")
    cx, cy = scrfd_anchor_centres(8, rows)
    anchor8 = np.stack([cx, cy], 1)

    def rows_of(v, width):
        flat = g.op("Reshape", [v, g.ints([count, width])], "flat")
        return g.op("Pad", [flat, g.ints([0, 0, pad, 0])], "padded")

    def distances(v, sign_first):
        # (anchor - v) / 8 for the box's top-left, (v - anchor) / 8 otherwise.
        a = g.const(anchor8)
        d = g.op("Sub", [a, v] if sign_first else [v, a], "dist")
        return g.op("Mul", [d, g.const(np.float32(1 / 8.0))], "per_stride")

    score8 = rows_of(score, 1)
    tl = distances(rows_of(top_left, 2), True)
    br = distances(rows_of(bottom_right, 2), False)
    box8 = g.op("Concat", [tl, br], "box8", axis=1)
    kps = [distances(rows_of(p, 2), False) for p in (points[0], points[1], points[2], mouth_left, mouth_right)]
    kps8 = g.op("Concat", kps, "kps8", axis=1)

    g.op("Identity", [score8], out="score_8")
    g.op("Identity", [box8], out="bbox_8")
    g.op("Identity", [kps8], out="kps_8")
    for stride in (16, 32):
        n = (SIDE // stride) ** 2 * 2
        for name, width in (("score", 1), ("bbox", 4), ("kps", 10)):
            g.op("Identity", [g.const(np.zeros((n, width), np.float32))], out="%s_%d" % (name, stride))
    shapes = {"score": 1, "bbox": 4, "kps": 10}
    outputs = [tensor_info(n, [(SIDE // int(n.split("_")[1])) ** 2 * 2, shapes[n.split("_")[0]]])
               for n in OUTPUT_NAMES]
    return g.model("face_detection", [tensor_info("input.1", [1, 3, SIDE, SIDE])], outputs)
