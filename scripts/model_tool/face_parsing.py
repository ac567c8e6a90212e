"""Face parsing from the TF.js face mesh: "input" [1,3,512,512], the face
aligned to the parsing template, normalised by the ImageNet mean and spread
-> "output" [1,19,512,512], one score a class (the engine takes the
largest): 0 background, 1 skin, 2 and 3 brows, 4 and 5 eyes, 10 nose, 11
mouth, 12 upper lip, 13 lower lip.

The parsing template is the five-point template scaled by 3.577 about the
crop's middle, so the mesh's own framing (the template with a fifth of room
around it) is a fixed square of the crop: cut, shrunk to the mesh's 192,
the mesh points mapped back. Each region is a ring of mesh points; a pixel
lies inside when it is on the inner side of every edge of the ring. Skin is
the face oval, the lips the outer lip ring split at the line between the
corners through the middle of the mouth, the mouth the inner lip ring.
Hair, ears, neck and the other classes have no source here and are never
given.
"""
import numpy as np

from face_mesh import mesh_xy
from graph_parts import IMAGENET_MEAN, IMAGENET_STD, Graph, from_imagenet, tensor_info

SIDE = 512
CLASSES = 19
MEAN, STD = IMAGENET_MEAN, IMAGENET_STD
# The mesh's square in the crop: the 112 template's square (56..456 at
# scale 3.577) grown by 1.2 about the middle.
CUT = (16, 496)
NET = 192

OVAL = [10, 338, 297, 332, 284, 251, 389, 356, 454, 323, 361, 288, 397, 365, 379, 378, 400, 377, 152, 148, 176,
        149, 150, 136, 172, 58, 132, 93, 234, 127, 162, 21, 54, 103, 67, 109]
# The arched brows in two convex halves each, outer and inner.
BROW_LEFT = [[70, 63, 105, 52, 53, 46], [105, 66, 107, 55, 65, 52]]
BROW_RIGHT = [[300, 293, 334, 282, 283, 276], [334, 296, 336, 285, 295, 282]]
EYE_LEFT = [33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246]
EYE_RIGHT = [362, 382, 381, 380, 374, 373, 390, 249, 263, 466, 388, 387, 386, 385, 384, 398]
OVAL, EYE_LEFT, EYE_RIGHT = [OVAL], [EYE_LEFT], [EYE_RIGHT]
NOSE = [[168, 278, 294, 327, 2, 98, 64, 48]]
LIPS_OUTER = [61, 185, 40, 39, 37, 0, 267, 269, 270, 409, 291, 375, 321, 405, 314, 17, 84, 181, 91, 146]
LIPS_INNER = [78, 191, 80, 81, 82, 13, 312, 311, 310, 415, 308, 324, 318, 402, 317, 14, 87, 178, 88, 95]
CORNERS = (61, 291)
MIDDLE = (13, 14)
# Class, its convex rings (a pixel inside any), priority (a larger one wins
# where regions meet).
REGIONS = [(1, OVAL, 1.0), (2, BROW_LEFT, 2.0), (3, BROW_RIGHT, 2.0), (4, EYE_LEFT, 3.0), (5, EYE_RIGHT, 3.0),
           (10, NOSE, 2.0), (11, [LIPS_INNER], 5.0)]
BACKGROUND = 0.5


def grid():
    ys, xs = np.mgrid[0:SIDE, 0:SIDE].astype(np.float32) + 0.5
    return np.stack([xs.ravel(), ys.ravel()], 1)  # [HW, 2]


def build(model_json):
    g = Graph("fp_")
    cut = g.slice(from_imagenet(g, "input"), [CUT[0], CUT[0]], [CUT[1], CUT[1]], [2, 3], "cut")
    xy = mesh_xy(g, model_json, g.resize(cut, [1, 3, NET, NET], "small"))
    k = (CUT[1] - CUT[0]) / NET
    xy = g.op("Add", [g.op("Mul", [xy, g.const(np.float32(k))]), g.const(np.float32(CUT[0]))], "xy512")
    pixels = g.const(grid(), "grid")

    def inside(ring, hint):
        """[HW, 1]: the least signed distance to the ring's edges, positive inside."""
        p = g.op("Gather", [xy, g.ints(ring)], hint, axis=0)
        q = g.op("Gather", [xy, g.ints(ring[1:] + ring[:1])], hint + "_next", axis=0)
        e = g.op("Sub", [q, p])
        ex, ey = g.slice(e, [0], [1], [1]), g.slice(e, [1], [2], [1])
        length = g.op("Sqrt", [g.op("Add", [g.op("Add", [g.op("Mul", [ex, ex]), g.op("Mul", [ey, ey])]),
                                            g.const(np.float32(1e-6))])])
        normal = g.op("Div", [g.op("Concat", [ey, g.op("Neg", [ex])], axis=1), length])  # [N, 2]
        # The ring's turning (shoelace) says which side is inside.
        px, py = g.slice(p, [0], [1], [1]), g.slice(p, [1], [2], [1])
        area = g.op("ReduceSum", [g.op("Sub", [g.op("Mul", [px, ey]), g.op("Mul", [py, ex])])], keepdims=1)
        normal = g.op("Mul", [normal, g.op("Neg", [g.op("Sign", [area])])])
        offset = g.op("ReduceSum", [g.op("Mul", [normal, p]), g.ints([1])], keepdims=0)  # [N]
        d = g.op("Sub", [g.op("MatMul", [pixels, g.op("Transpose", [normal], perm=[1, 0])]), offset])
        return g.op("ReduceMin", [d], hint + "_in", axes=[1], keepdims=1)

    def given(score, weight):
        return g.op("Mul", [g.op("Cast", [g.op("Greater", [score, g.const(np.float32(0))])], to=1),
                            g.const(np.float32(weight))])

    planes = {0: g.const(np.full((SIDE * SIDE, 1), BACKGROUND, np.float32), "background")}
    for cls, rings, weight in REGIONS:
        parts = [inside(ring, "r%d" % cls) for ring in rings]
        planes[cls] = given(parts[0] if len(parts) == 1 else g.op("Max", parts), weight)
    # The lips: inside the outer ring, on either side of the corners' line
    # moved to the middle of the mouth.
    lips = inside(LIPS_OUTER, "lips")
    a, b = (g.op("Gather", [xy, g.ints([i])], "corner", axis=0) for i in CORNERS)
    m = g.op("Mul", [g.op("Add", [g.op("Gather", [xy, g.ints([MIDDLE[0]])], axis=0),
                                  g.op("Gather", [xy, g.ints([MIDDLE[1]])], axis=0)]), g.const(np.float32(0.5))])
    e = g.op("Sub", [b, a])
    ex, ey = g.slice(e, [0], [1], [1]), g.slice(e, [1], [2], [1])
    down = g.op("Concat", [g.op("Neg", [ey]), ex], axis=1)  # points below the line, image y down
    side = g.op("Sub", [g.op("MatMul", [pixels, g.op("Transpose", [down], perm=[1, 0])]),
                        g.op("ReduceSum", [g.op("Mul", [down, m]), g.ints([1])], keepdims=0)])
    lip = given(lips, 4.0)
    planes[12] = g.op("Mul", [lip, g.op("Cast", [g.op("Less", [side, g.const(np.float32(0))])], to=1)])
    planes[13] = g.op("Mul", [lip, g.op("Cast", [g.op("Greater", [side, g.const(np.float32(0))])], to=1)])
    zero = g.const(np.zeros((SIDE * SIDE, 1), np.float32), "none")
    stacked = g.op("Concat", [planes.get(c, zero) for c in range(CLASSES)], "classes", axis=1)  # [HW, 19]
    g.op("Reshape", [g.op("Transpose", [stacked], perm=[1, 0]), g.ints([1, CLASSES, SIDE, SIDE])], out="output")
    return g.model("face_parsing", [tensor_info("input", [1, 3, SIDE, SIDE])],
                   [tensor_info("output", [1, CLASSES, SIDE, SIDE])])
