"""The face detector: BlazeFace (256 x 256, 896 anchors) wrapped into the
engine's detector contract: "input.1" [1,3,640,640] in -1..1, nine outputs
(scores, box distances and key-point offsets at strides 8, 16 and 32).

BlazeFace sees a face of about a tenth of its input or more, while a group
photo letterboxed to 640 holds faces of 20 pixels. So the 640 square runs
whole, as 2 x 2 tiles of 384, 3 x 3 of 256 and 4 x 4 of 192, each also mirrored
(the net is not mirror-symmetric; with both readings a face and its mirror
image get the same points), all in one batch.
A tile keeps only faces whose centre lies in its own share of the overlaps
and whose size suits its scale. The strongest candidates are then each
replaced by the score-weighted mean of those overlapping it, which steadies
boxes and points; the engine's suppression keeps one per face.
Each of the strongest is written into one row of the stride-8 outputs as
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
LEVELS = [(640, [0], None), (384, [0, 256], 170.0), (256, [0, 192, 384], 110.0), (192, [0, 149, 299, 448], 80.0)]
# BlazeFace's own cut (0.75) becomes the contract's usual 0.5.
SCORE_SHIFT = float(np.log(3.0))
# Mouth corners from the mouth centre, as a share of the eye distance (the
# usual five-point face template places them 0.41 of it to each side).
MOUTH_HALF_WIDTH = 0.41
# Candidates kept for blending (a group photo's faces give a few dozen each),
# the overlap that makes two of them one face, and the least score that
# weighs in.
KEPT = 512
BLEND_IOU = 0.3
BLEND_FLOOR = 0.25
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


def tile_units(g, source):
    """The tiles of the 640 square at BlazeFace's size, [T,3,256,256] in
    0..1."""
    crops = []
    for x0, y0, side, _, _, _ in tiles():
        c = g.slice(source, [y0, x0], [y0 + side, x0 + side], [2, 3], "tile")
        if side != NET:
            c = g.resize(c, [1, 3, NET, NET], "tile_small")
        crops.append(c)
    batch = g.op("Concat", crops, "tiles", axis=0)
    return g.op("Add", [g.op("Mul", [batch, g.const(np.float32(0.5))], "half_range"), g.const(np.float32(0.5))], "unit")


def with_mirrored(g, unit):
    """[2N,3,256,256]: the N tiles, then each mirrored."""
    mirrored = g.op("Slice", [unit, g.ints([-1]), g.ints([-(2 ** 62)]), g.ints([3]), g.ints([-1])], "mirrored")
    return g.op("Concat", [unit, mirrored], "both", axis=0)


def tile_batch(g, source):
    """The tiles of the 640 square as BlazeFace reads them, [2T,256,256,3]
    in 0..1: every tile, then every tile mirrored."""
    return g.op("Transpose", [with_mirrored(g, tile_units(g, source))], "tiles_nhwc", perm=[0, 2, 3, 1])


def blazeface_all_tiles(g, scratch_path, source):
    """BlazeFace's logits [2T,896,1] and regressions [2T,896,16] of every
    tile of the 640 square, then every tile mirrored, all in one batch."""
    outs = embed_onnx(scratch_path, "bf_", {"input:0": tile_batch(g, source)}, g)
    logits = g.op("Concat", [outs["Identity:0"], outs["Identity_1:0"]], "logits", axis=1)
    regs = g.op("Concat", [outs["Identity_2:0"], outs["Identity_3:0"]], "regs", axis=1)
    return logits, regs


# Tiles BlazeFace reads at a time (each with its mirror image) inside the
# skin segmentation.
SKIN_CHUNK = 5


def blazeface_per_chunk(g, scratch_path, source, chunk):
    """blazeface_all_tiles() `chunk` tiles at a time (a Scan), the same
    values: in one batch of sixty each of its first layers' maps is some
    90 MiB, and every layer streams from memory. The detector on its own
    ran about as fast either way on four threads and keeps its one batch;
    inside the skin segmentation, where the other work holds memory too,
    the chunks ran a fifth faster on one thread and a third on four, and
    the model's peak of live tensors fell from about 390 to 110 MiB."""
    count = len(tiles())
    assert count % chunk == 0
    net = onnx.load(scratch_path).graph
    body = onnx.helper.make_graph([], "blazeface_tiles", [], [])
    prefix = "bf_"

    def named(n):
        return prefix + n if n else n

    def add(op, inputs, out, **attrs):
        body.node.append(onnx.helper.make_node(op, inputs, [out], **attrs))
        return out

    def ints(values, name):
        body.initializer.append(numpy_helper.from_array(np.asarray(values, np.int64), prefix + name))
        return prefix + name
    for init in net.initializer:
        copy = onnx.TensorProto()
        copy.CopyFrom(init)
        copy.name = named(init.name)
        body.initializer.append(copy)
    # The network turns its NHWC input to NCHW first: it reads the NCHW
    # tiles (and their mirror images) as they are.
    turn = net.node[0]
    assert turn.op_type == "Transpose" and list(turn.input) == [net.input[0].name]
    assert list(turn.attribute[0].ints) == [0, 3, 1, 2]
    mirrored = add("Slice", [prefix + "tiles", ints([-1], "flip_from"), ints([-(2 ** 62)], "flip_to"),
                             ints([3], "flip_axis"), ints([-1], "flip_step")], prefix + "mirrored")
    add("Concat", [prefix + "tiles", mirrored], named(turn.output[0]), axis=0)
    for node in net.node[1:]:
        copy = onnx.NodeProto()
        copy.CopyFrom(node)
        del copy.input[:]
        del copy.output[:]
        copy.input.extend(named(i) for i in node.input)
        copy.output.extend(named(o) for o in node.output)
        copy.name = named(node.name or "node%d" % len(body.node))
        body.node.append(copy)
    body.input.append(tensor_info(prefix + "tiles", [chunk, 3, NET, NET]))
    halves = []
    for out in net.output:
        for half, (lo, hi) in (("plain", (0, chunk)), ("mirror", (chunk, 2 * chunk))):
            name = add("Slice", [named(out.name), ints([lo], "%s_%s_lo" % (out.name, half)),
                                 ints([hi], "%s_%s_hi" % (out.name, half)), ints([0], "%s_%s_axis" % (out.name, half))],
                       named("%s_%s" % (out.name, half)))
            body.output.append(onnx.helper.make_tensor_value_info(name, onnx.TensorProto.FLOAT, None))
            halves.append((out.name, half))
    stacked = [g.name("per_chunk") for _ in halves]
    chunks = g.op("Reshape", [tile_units(g, source), g.ints([-1, chunk, 3, NET, NET])], "chunks")
    g.nodes.append(onnx.helper.make_node("Scan", [chunks], stacked, body=body, num_scan_inputs=1))
    found = dict(zip(halves, stacked))

    def joined(a, b, width, hint):
        # [T/chunk,chunk,k,w] for each half, into every tile then every
        # mirror, the anchors of both outputs joined: [2T,896,w]
        rows = [g.op("Concat", [found[(a, half)], found[(b, half)]], hint + "_" + half, axis=2)
                for half in ("plain", "mirror")]
        return g.op("Reshape", [g.op("Concat", rows, hint + "_both", axis=0), g.ints([-1, ANCHORS, width])], hint)
    return joined("Identity:0", "Identity_1:0", 1, "logits"), joined("Identity_2:0", "Identity_3:0", 16, "regs")


def build(blazeface_path, scratch_path, chunk=None):
    """The detector; with `chunk`, BlazeFace runs that many tiles at a time
    (see blazeface_per_chunk), to the same outputs."""
    onnx.save(batched_blazeface(blazeface_path), scratch_path)
    g = Graph("fd_")
    if chunk:
        logits, regs = blazeface_per_chunk(g, scratch_path, "input.1", chunk)  # [2T,896,1], [2T,896,16]
    else:
        logits, regs = blazeface_all_tiles(g, scratch_path, "input.1")

    # Both halves of the batch share the tiles' placement; the mirrored half
    # reads x from the tile's right edge and swaps the eyes.
    t = tiles() * 2
    n = len(t) // 2
    count = len(t) * ANCHORS
    anchors = blazeface_anchors()
    mirror = np.array([0.0] * n + [1.0] * n, np.float32).reshape(-1, 1, 1)
    flip = np.concatenate([1 - 2 * mirror, np.ones_like(mirror)], 2)           # [2T,1,2]
    flip_off = np.concatenate([mirror * NET, np.zeros_like(mirror)], 2)
    scale = np.array([s / NET for _, _, s, _, _, _ in t], np.float32).reshape(-1, 1, 1)
    off = np.array([[x0, y0] for x0, y0, _, _, _, _ in t], np.float32).reshape(-1, 1, 2)

    # Centres, sizes and the points in 640 pixels: [2T,896,2] each.
    def pair(k):
        return g.slice(regs, [2 * k], [2 * k + 2], [2], "pair")

    def to_frame(v):
        local = g.op("Add", [v, g.const(anchors.reshape(1, ANCHORS, 2))], "at_anchor")
        local = g.op("Add", [g.op("Mul", [local, g.const(flip)], "flipped"), g.const(flip_off)], "unflipped")
        return g.op("Add", [g.op("Mul", [local, g.const(scale)], "scaled"), g.const(off)], "placed")

    centre = to_frame(pair(0))
    size = g.op("Mul", [pair(1), g.const(scale)], "size")
    first, second, nose, mouth = (to_frame(pair(2 + k)) for k in range(4))
    keep, swap = g.const(1 - mirror), g.const(mirror)

    def pick(a, b):
        return g.op("Add", [g.op("Mul", [a, keep], "keep"), g.op("Mul", [b, swap], "swap")], "eye")

    points = [pick(first, second), pick(second, first), nose, mouth]  # image-left eye first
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
    cx, cy = scrfd_anchor_centres(8, rows)
    anchor8 = np.stack([cx, cy], 1)[:KEPT]

    # Every candidate as one row: score, box corners, the five points.
    def flat(v, width):
        return g.op("Reshape", [v, g.ints([count, width])], "flat")

    scores = g.op("Reshape", [score, g.ints([count])], "scores")
    values = g.op("Concat", [flat(top_left, 2), flat(bottom_right, 2)] +
                  [flat(p, 2) for p in (points[0], points[1], points[2], mouth_left, mouth_right)], "values", axis=1)
    best, picked = g.op("TopK", [scores, g.ints([KEPT])], "best"), None
    g.nodes[-1].output.append(g.name("picked"))
    picked = g.nodes[-1].output[1]
    rows_kept = g.op("Gather", [values, picked], "kept", axis=0)  # [K,14]

    # Each kept candidate becomes the score-weighted mean of the candidates
    # overlapping it, which steadies its box and points between tiles.
    def column(k, hint):
        return g.slice(rows_kept, [k], [k + 1], [1], hint)

    x1, y1, x2, y2 = (column(k, n) for k, n in enumerate(("x1", "y1", "x2", "y2")))

    def across(v):
        return g.op("Transpose", [v], "across", perm=[1, 0])

    def overlap(lo, hi):
        d = g.op("Sub", [g.op("Min", [hi, across(hi)], "min_hi"), g.op("Max", [lo, across(lo)], "max_lo")], "span")
        return g.op("Relu", [d], "overlap")

    inter = g.op("Mul", [overlap(x1, x2), overlap(y1, y2)], "inter")
    area = g.op("Mul", [g.op("Sub", [x2, x1], "w"), g.op("Sub", [y2, y1], "h")], "area")
    union = g.op("Sub", [g.op("Add", [area, across(area)], "areas"), inter], "union")
    iou = g.op("Div", [inter, g.op("Max", [union, g.const(np.float32(1e-6))], "union_floor")], "iou")
    near = g.op("Cast", [g.op("Greater", [iou, g.const(np.float32(BLEND_IOU))], "near_b")], "near",
                to=onnx.TensorProto.FLOAT)
    strong = g.op("Mul", [best, g.op("Cast", [g.op("Greater", [best, g.const(np.float32(BLEND_FLOOR))], "strong_b")],
                                    "strong_f", to=onnx.TensorProto.FLOAT)], "strong")
    weights = g.op("Mul", [near, g.op("Unsqueeze", [strong, g.ints([0])], "weights_row")], "weights")
    total = g.op("ReduceSum", [weights, g.ints([1])], "total", keepdims=1)
    blended = g.op("Div", [g.op("MatMul", [weights, rows_kept], "weighted"),
                           g.op("Max", [total, g.const(np.float32(1e-6))], "total_floor")], "blended")
    # Candidates too weak to weigh in keep their own values.
    own = g.op("Cast", [g.op("Greater", [total, g.const(np.float32(0))], "own_b")], "own", to=onnx.TensorProto.FLOAT)
    mixed = g.op("Add", [g.op("Mul", [blended, own], "from_blend"),
                         g.op("Mul", [rows_kept, g.op("Sub", [g.const(np.float32(1)), own], "not_own")], "from_own")],
                 "mixed")

    def distances(v, sign_first):
        # (anchor - v) / 8 for the box's top-left, (v - anchor) / 8 otherwise.
        a = g.const(anchor8)
        d = g.op("Sub", [a, v] if sign_first else [v, a], "dist")
        return g.op("Mul", [d, g.const(np.float32(1 / 8.0))], "per_stride")

    def pad(v):
        return g.op("Pad", [v, g.ints([0, 0, rows - KEPT, 0])], "padded")

    pair_at = lambda k: g.slice(mixed, [2 * k], [2 * k + 2], [1], "pair_at")  # noqa: E731
    score8 = pad(g.op("Unsqueeze", [best, g.ints([1])], "score_col"))
    box8 = pad(g.op("Concat", [distances(pair_at(0), True), distances(pair_at(1), False)], "box8", axis=1))
    kps8 = pad(g.op("Concat", [distances(pair_at(2 + k), False) for k in range(5)], "kps8", axis=1))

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
