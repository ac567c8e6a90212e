"""106 landmarks from the TF.js face mesh: "input" [1,3,192,192], BGR
0..255, the face aligned to the five-point template -> "output" [1,212],
x and y of each point, -1 the crop's left or top edge and +1 its right or
bottom edge.

The landmark crop frames the face as the mesh's own crop does (both are the
five-point template, scaled to 192), but tightly: the chin sits at its
bottom edge, and the mesh, given no room around the face, draws the oval
too small. The crop is therefore shrunk to SHRUNK in the middle of the
mesh's 192, its edge pixels repeated around it, and the points mapped back.
Each of the 106 points is a fixed blend of mesh points: the contour
resampled along the mesh's face oval, brows, eyes, nose and lips from their
mesh rings, the pupils at the centres of the eye rings.

Layout, image left and right as the crop shows them: 0 chin; 1 and 9-16,
2-8 the left side from the temple down, 17 and 25-32, 18-24 the right;
33-42 left eye (35 outer corner, 39 inner, 38 pupil); 43-51 left brow;
52-71 mouth (52 left corner, 61 right, 71 bottom of the lower lip); 72-86
nose (86 tip); 87-96 right eye (89 inner corner, 93 outer, 88 pupil);
97-105 right brow.
"""
import numpy as np

from face_mesh import mesh_xy
from graph_parts import Graph, tensor_info

SIDE = 192
MESH_POINTS = 468
# The side the crop is shrunk to inside the mesh's 192 and how the frame
# around it is filled; against face-api's 68 points on the six group
# photos, 160 with repeated edges lies closest (144 and 128, or a grey
# frame, lie further).
SHRUNK = 160
PAD_MODE = "edge"

# The face oval from the temple to the chin, one chain a side.
OVAL_LEFT = [127, 234, 93, 132, 58, 172, 136, 150, 149, 176, 148, 152]
OVAL_RIGHT = [356, 454, 323, 361, 288, 397, 365, 379, 378, 400, 377, 152]
# 106 indices of each side's 17 contour points, temple first, chin last.
CONTOUR_LEFT = [1, 9, 10, 11, 12, 13, 14, 15, 16, 2, 3, 4, 5, 6, 7, 8, 0]
CONTOUR_RIGHT = [17, 25, 26, 27, 28, 29, 30, 31, 32, 18, 19, 20, 21, 22, 23, 24, 0]

EYE_RING_LEFT = [33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246]
EYE_RING_RIGHT = [362, 382, 381, 380, 374, 373, 390, 249, 263, 466, 388, 387, 386, 385, 384, 398]

# 106 index -> mesh index, for the points that sit on one mesh point.
SINGLE = {
    # left eye: corners, lids
    35: 33, 39: 133, 33: 145, 40: 159, 34: 163, 41: 153, 36: 160, 37: 158, 42: 155,
    # right eye
    93: 263, 89: 362, 87: 374, 94: 386, 90: 380, 95: 385, 91: 387, 92: 373, 96: 390,
    # left brow: upper edge outer to inner, lower edge back
    43: 70, 44: 63, 45: 105, 46: 66, 47: 107, 48: 55, 49: 65, 50: 52, 51: 53,
    # right brow
    97: 300, 98: 293, 99: 334, 100: 296, 101: 336, 102: 285, 103: 295, 104: 282, 105: 283,
    # mouth: corners, upper outer, upper inner, lower outer, lower inner
    52: 61, 61: 291, 53: 40, 54: 37, 55: 0, 56: 267, 57: 270, 58: 82, 59: 13, 60: 312,
    62: 321, 63: 405, 64: 314, 65: 84, 66: 181, 67: 91, 68: 87, 69: 14, 70: 317, 71: 17,
    # nose: bridge, left wing, bottom, right wing, nostrils, tip
    72: 168, 73: 6, 74: 197, 75: 195, 76: 5, 77: 48, 78: 64, 79: 98, 80: 2,
    81: 327, 82: 294, 83: 278, 84: 97, 85: 326, 86: 1,
}
PUPILS = {38: EYE_RING_LEFT, 88: EYE_RING_RIGHT}


def resampled(chain, count):
    """Weights of `count` points spread evenly along `chain` by index (the
    oval's mesh points lie about evenly along it): [(mesh index, weight)]."""
    out = []
    for k in range(count):
        t = k * (len(chain) - 1) / (count - 1)
        i = min(int(np.floor(t)), len(chain) - 2)
        f = t - i
        out.append([(chain[i], 1.0 - f), (chain[i + 1], f)])
    return out


def correspondence():
    """For each of the 106 points, the mesh points it blends and their weights."""
    rows = [None] * 106
    for contour, chain in ((CONTOUR_LEFT, OVAL_LEFT), (CONTOUR_RIGHT, OVAL_RIGHT)):
        for index, blend in zip(contour, resampled(chain, len(contour))):
            rows[index] = [(m, w) for m, w in blend if w > 0]
    for index, mesh in SINGLE.items():
        rows[index] = [(mesh, 1.0)]
    for index, ring in PUPILS.items():
        rows[index] = [(m, 1.0 / len(ring)) for m in ring]
    missing = [i for i, r in enumerate(rows) if r is None]
    if missing:
        raise ValueError("106 points without a mesh source: %s" % missing)
    return rows


def weights():
    w = np.zeros((106, MESH_POINTS), np.float32)
    for i, row in enumerate(correspondence()):
        for m, v in row:
            w[i, m] += v
    return w


def build(model_json, shrunk=SHRUNK, pad_mode=PAD_MODE):
    g = Graph("lm_")
    rgb = g.op("Gather", ["input", g.ints([2, 1, 0])], "rgb", axis=1)
    unit = g.op("Mul", [rgb, g.const(np.float32(1 / 255))], "unit")
    # The mesh wants room around the face: the crop shrunk into the middle.
    small = g.resize(unit, [1, 3, shrunk, shrunk], "shrunk")
    lo = (SIDE - shrunk) // 2
    hi = SIDE - shrunk - lo
    framed = g.op("Pad", [small, g.ints([0, 0, lo, lo, 0, 0, hi, hi])], "framed", mode=pad_mode)
    xy = mesh_xy(g, model_json, framed)
    dense = g.op("MatMul", [g.const(weights()), xy], "dense")
    # Back into the crop's pixels, then to -1..1.
    k = shrunk / SIDE
    unit_xy = g.op("Sub", [g.op("Mul", [g.op("Sub", [dense, g.const(np.float32(lo))]), g.const(np.float32(2 / (SIDE * k)))]),
                           g.const(np.float32(1))])
    g.op("Reshape", [unit_xy, g.ints([1, 212])], out="output")
    return g.model("landmark_106", [tensor_info("input", [1, 3, SIDE, SIDE])], [tensor_info("output", [1, 212])])
