"""Skin segmentation of the whole photo: "input" [h,w,3], RGB 0..255 (the
photo with its long side at 800) -> "output" [1,256,256], the chance of
skin at each cell of a 256 x 256 grid over the photo (the engine resizes the
map to the photo).

Face skin comes from the face mesh: the made detector finds the faces (the
photo letterboxed to 640 at the top left), the strongest SIX that
suppression keeps and that score above a half are each cut square as the
mesh frames a face (from the eyes and the mouth), and the inside of the
mesh's face oval, less brows, eyes and lips, is skin. Skin elsewhere (neck,
arms, hands) is the person segmentation's person (`selfie`) times a colour
model seeded from that face skin: a Gaussian in Cb and Cr of the face skin
cells. A photo without a found face has no skin.
"""
import numpy as np

from face_mesh import mesh_points
from face_parsing import BROW_LEFT, BROW_RIGHT, CHROMA, EYE_LEFT, EYE_RIGHT, LIPS_OUTER, OVAL
from graph_parts import Graph, embed_onnx, tensor_info
from person_segmentation import person_chance

GRID = 256
# The cells' rows, taken this many blocks at a time for the rings.
CELL_BLOCKS = 4
DETECTOR = 640
FACES = 6
FACE_FROM = 0.5
SUPPRESS_IOU = 0.3
MESH = 192
# The mesh's framing in the five-point template of 112 (its square grown by
# 1.2 about the middle): the eyes' and the mouth's middles, the distances
# that give the scale (eye to eye, eyes to mouth), and the square's side.
TEMPLATE_EYES = (55.9132, 51.5989)
TEMPLATE_MOUTH = (56.1396, 92.2848)
TEMPLATE_EYE_GAP = 35.2377
TEMPLATE_EYE_MOUTH = 40.6862
TEMPLATE_CENTRE = (56.0, 56.0)
TEMPLATE_SIDE = 112 * 1.2
# Skin colour weight exp(-d^2 / (2 s^2)), d in spreads of the face skin's
# luma, Cb and Cr (luma keeps most brown hair out; chroma alone does not).
COLOUR_SPREAD = 1.5
YCC = [[0.299, CHROMA[0][0], CHROMA[0][1]], [0.587, CHROMA[1][0], CHROMA[1][1]], [0.114, CHROMA[2][0], CHROMA[2][1]]]
# Regions cut out of the oval.
NOT_SKIN = [BROW_LEFT, BROW_RIGHT, EYE_LEFT, EYE_RIGHT, [LIPS_OUTER]]


def letterboxed(g, nchw, h, w):
    """The photo at the detector's 640, top left, in -1..1; and 640 over
    the long side."""
    scale = g.op("Div", [g.const(np.float32(DETECTOR)), g.op("Max", [h, w])], "scale")

    def side(v):
        return g.op("Cast", [g.op("Floor", [g.op("Add", [g.op("Mul", [v, scale]), g.const(np.float32(0.5))])])],
                    to=7)
    nh, nw = side(h), side(w)
    sizes = g.op("Concat", [g.ints([1, 3]), nh, nw], axis=0)
    empty = g.const(np.zeros(0, np.float32), "empty")
    small = g.op("Resize", [nchw, empty, empty, sizes], "det_in", mode="linear",
                 coordinate_transformation_mode="half_pixel")
    norm = g.op("Div", [g.op("Sub", [g.op("Mul", [small, g.const(np.float32(255))]), g.const(np.float32(127.5))]),
                        g.const(np.float32(128))])
    full = g.ints([DETECTOR])
    pads = g.op("Concat", [g.ints([0, 0, 0, 0, 0, 0]), g.op("Sub", [full, nh]), g.op("Sub", [full, nw])], axis=0)
    return g.op("Pad", [norm, pads], "letterboxed"), scale


def faces(g, detector, boxed, scale):
    """Rows of the strongest faces: five points [F,5,2] in photo pixels and
    whether each is a face [F]."""
    outs = embed_onnx(detector, "det_", {"input.1": boxed}, g)
    score, box, kps = outs["score_8"], outs["bbox_8"], outs["kps_8"]
    rows = 12800
    i = np.arange(rows)
    cell = i // 2
    anchors = np.stack([(cell * 8) % DETECTOR, ((cell // (DETECTOR // 8)) * 8) % DETECTOR], 1).astype(np.float32)
    anchor = g.const(anchors, "anchors")  # [rows, 2]
    eight = g.const(np.float32(8))
    near = g.op("Sub", [anchor, g.op("Mul", [g.slice(box, [0], [2], [1]), eight])])
    far = g.op("Add", [anchor, g.op("Mul", [g.slice(box, [2], [4], [1]), eight])])
    yx = g.op("Concat", [g.slice(near, [1], [2], [1]), g.slice(near, [0], [1], [1]),
                         g.slice(far, [1], [2], [1]), g.slice(far, [0], [1], [1])], axis=1)
    flat = g.op("Reshape", [score, g.ints([1, 1, rows])])
    kept = g.op("NonMaxSuppression", [g.op("Unsqueeze", [yx, g.ints([0])]), flat, g.ints([FACES]),
                                      g.const(np.asarray([SUPPRESS_IOU], np.float32))], "kept")
    picked = g.op("Reshape", [g.slice(kept, [2], [3], [1]), g.ints([-1])])
    # Fewer rows than FACES never happen with 12800 candidates; the best
    # repeated keeps the shape fixed all the same.
    picked = g.slice(g.op("Concat", [picked, g.op("Tile", [g.slice(picked, [0], [1], [0]), g.ints([FACES])])],
                          axis=0), [0], [FACES], [0], "picked")
    is_face = g.op("Greater", [g.op("Reshape", [g.op("Gather", [score, picked], axis=0), g.ints([FACES])]),
                               g.const(np.float32(FACE_FROM))], "is_face")
    # Points are offsets from the row's anchor in strides of 8.
    offsets = g.op("Reshape", [g.op("Gather", [kps, picked], axis=0), g.ints([FACES, 5, 2])])
    points = g.op("Add", [g.op("Mul", [offsets, eight]),
                          g.op("Unsqueeze", [g.op("Gather", [anchor, picked], axis=0), g.ints([1])])])
    return g.op("Div", [points, scale], "five"), is_face


def mesh_squares(g, five):
    """[F,1] left, top and side of each face's mesh square, in photo pixels."""
    def pt(k):
        return g.op("Reshape", [g.slice(five, [k], [k + 1], [1]), g.ints([FACES, 2])])
    eyes = g.op("Mul", [g.op("Add", [pt(0), pt(1)]), g.const(np.float32(0.5))])
    mouth = g.op("Mul", [g.op("Add", [pt(3), pt(4)]), g.const(np.float32(0.5))])

    def length(v):
        return g.op("Sqrt", [g.op("ReduceSum", [g.op("Mul", [v, v]), g.ints([1])], keepdims=1)])
    gap, drop = length(g.op("Sub", [pt(1), pt(0)])), length(g.op("Sub", [mouth, eyes]))
    k = g.op("Mul", [g.op("Add", [g.op("Div", [gap, g.const(np.float32(TEMPLATE_EYE_GAP))]),
                                  g.op("Div", [drop, g.const(np.float32(TEMPLATE_EYE_MOUTH))])]),
                     g.const(np.float32(0.5))])  # [F,1] template units to pixels
    down = (TEMPLATE_CENTRE[1] - TEMPLATE_EYES[1]) / (TEMPLATE_MOUTH[1] - TEMPLATE_EYES[1])
    centre = g.op("Add", [eyes, g.op("Mul", [g.op("Sub", [mouth, eyes]), g.const(np.float32(down))])])
    side = g.op("Mul", [k, g.const(np.float32(TEMPLATE_SIDE))])
    corner = g.op("Sub", [centre, g.op("Mul", [side, g.const(np.float32(0.5))])])
    return g.slice(corner, [0], [1], [1]), g.slice(corner, [1], [2], [1]), side


def mesh_of_faces(g, model_json, nchw, h, w, x0, y0, side):
    """The mesh on each face's square: [F,468,2] in photo pixels."""
    steps = g.const(((np.arange(MESH) + 0.5) / MESH).astype(np.float32).reshape(1, MESH))

    def along(origin, extent):  # [F,MESH] normalised for the sampler
        at = g.op("Add", [origin, g.op("Mul", [side, steps])])
        return g.op("Sub", [g.op("Div", [g.op("Mul", [at, g.const(np.float32(2))]), extent]), g.const(np.float32(1))])
    gx = g.op("Unsqueeze", [along(x0, w), g.ints([1, 3])])  # [F,1,MESH,1]
    gy = g.op("Unsqueeze", [along(y0, h), g.ints([2, 3])])  # [F,MESH,1,1]
    shape = g.ints([FACES, MESH, MESH, 1])
    grid = g.op("Concat", [g.op("Expand", [gx, shape]), g.op("Expand", [gy, shape])], "grid", axis=3)
    photos = g.op("Expand", [nchw, g.op("Concat", [g.ints([FACES]), g.slice(g.op("Shape", [nchw]), [1], [4], [0])],
                                        axis=0)])
    crops = g.op("GridSample", [photos, grid], "crops", mode="bilinear", padding_mode="border", align_corners=0)
    points, _ = mesh_points(g, model_json, crops, prefix="mesh_", batched=True)
    xy = g.slice(points, [0], [2], [2])
    scale = g.op("Unsqueeze", [g.op("Div", [side, g.const(np.float32(MESH))]), g.ints([2])])
    origin = g.op("Unsqueeze", [g.op("Concat", [x0, y0], axis=1), g.ints([1])])
    return g.op("Add", [g.op("Mul", [xy, scale]), origin], "mesh_xy")


def inside(g, xy, ring, cells):
    """[P,F]: each cell's least signed distance into the ring of each face;
    `cells` are the cells' blocks of rows ([P/B,2] each)."""
    e_count = len(ring)
    p = g.op("Gather", [xy, g.ints(ring)], "ring", axis=1)
    q = g.op("Gather", [xy, g.ints(ring[1:] + ring[:1])], "ring_next", axis=1)
    e = g.op("Sub", [q, p])
    ex, ey = g.slice(e, [0], [1], [2]), g.slice(e, [1], [2], [2])
    length = g.op("Sqrt", [g.op("Add", [g.op("Add", [g.op("Mul", [ex, ex]), g.op("Mul", [ey, ey])]),
                                        g.const(np.float32(1e-6))])])
    normal = g.op("Div", [g.op("Concat", [ey, g.op("Neg", [ex])], axis=2), length])  # [F,E,2]
    px, py = g.slice(p, [0], [1], [2]), g.slice(p, [1], [2], [2])
    area = g.op("ReduceSum", [g.op("Sub", [g.op("Mul", [px, ey]), g.op("Mul", [py, ex])]), g.ints([1, 2])],
                keepdims=1)
    normal = g.op("Mul", [normal, g.op("Neg", [g.op("Sign", [area])])])
    offset = g.op("Reshape", [g.op("ReduceSum", [g.op("Mul", [normal, p]), g.ints([2])], keepdims=0),
                              g.ints([FACES * e_count])])
    across = g.op("Transpose", [g.op("Reshape", [normal, g.ints([-1, 2])])], perm=[1, 0])
    # A block of rows at a time: every cell's distance to every edge of
    # every face at once is some 50 MiB, streamed from memory three times.
    least = []
    for block in cells:
        d = g.op("Sub", [g.op("MatMul", [block, across]), offset])
        least.append(g.op("ReduceMin", [g.op("Reshape", [d, g.ints([-1, FACES, e_count])])], axes=[2], keepdims=0))
    return g.op("Concat", least, axis=0)


def build(detector, mesh_json, person_json):
    g = Graph("sk_")
    shape = g.op("Cast", [g.op("Shape", ["input"])], to=1)
    h, w = g.slice(shape, [0], [1], [0], "h"), g.slice(shape, [1], [2], [0], "w")
    nchw = g.op("Transpose", [g.op("Unsqueeze", [g.op("Div", ["input", g.const(np.float32(255))]), g.ints([0])])],
                "photo", perm=[0, 3, 1, 2])
    boxed, scale = letterboxed(g, nchw, h, w)
    five, is_face = faces(g, detector, boxed, scale)
    x0, y0, side = mesh_squares(g, five)
    xy = mesh_of_faces(g, mesh_json, nchw, h, w, x0, y0, side)
    unit = ((np.mgrid[0:GRID, 0:GRID][::-1].reshape(2, -1).T + 0.5) / GRID).astype(np.float32)  # [P,2] x, y
    size = g.op("Concat", [w, h], axis=0)
    cells = [g.op("Mul", [g.const(part, "cells"), size], "cells_px") for part in np.split(unit, CELL_BLOCKS)]
    zero = g.const(np.float32(0))
    skin = g.op("And", [g.op("Greater", [inside(g, xy, OVAL[0], cells), zero]),
                        g.op("Unsqueeze", [is_face, g.ints([0])])])
    for rings in NOT_SKIN:
        parts = [inside(g, xy, r, cells) for r in rings]
        d = parts[0] if len(parts) == 1 else g.op("Max", parts)
        skin = g.op("And", [skin, g.op("Not", [g.op("Greater", [d, zero])])])
    face_skin = g.op("Cast", [g.op("ReduceMax", [g.op("Cast", [skin], to=1)], axes=[1], keepdims=1)], "face_skin",
                     to=1)  # [P,1]
    small = g.resize(nchw, [1, 3, GRID, GRID], "grid_rgb")
    rgb = g.op("Transpose", [g.op("Reshape", [small, g.ints([3, GRID * GRID])])], perm=[1, 0])
    chroma = g.op("MatMul", [rgb, g.const(np.asarray(YCC, np.float32))], "ycc")
    total = g.op("Add", [g.op("ReduceSum", [face_skin, g.ints([0])], keepdims=1), g.const(np.float32(1e-6))])
    mean = g.op("Div", [g.op("ReduceSum", [g.op("Mul", [chroma, face_skin]), g.ints([0])], keepdims=1), total])
    off = g.op("Sub", [chroma, mean])
    var = g.op("Add", [g.op("Div", [g.op("ReduceSum", [g.op("Mul", [g.op("Mul", [off, off]), face_skin]),
                                                       g.ints([0])], keepdims=1), total]), g.const(np.float32(1e-5))])
    far = g.op("ReduceSum", [g.op("Div", [g.op("Mul", [off, off]), var]), g.ints([1])], keepdims=1)
    colour = g.op("Exp", [g.op("Mul", [far, g.const(np.float32(-0.5 / COLOUR_SPREAD ** 2))])], "colour")
    # No face, no seed: the colour of nothing.
    seeded = g.op("Cast", [g.op("Greater", [total, g.const(np.float32(0.5))])], to=1)
    person = g.op("Reshape", [person_chance(g, person_json, nchw, GRID), g.ints([GRID * GRID, 1])])
    other = g.op("Mul", [g.op("Mul", [person, colour]), seeded])
    g.op("Reshape", [g.op("Max", [face_skin, other]), g.ints([1, GRID, GRID])], out="output")
    return g.model("skin_segmentation", [tensor_info("input", ["h", "w", 3])],
                   [tensor_info("output", [1, GRID, GRID])], opset=16)
