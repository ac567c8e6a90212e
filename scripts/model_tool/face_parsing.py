"""Face parsing from the TF.js face mesh: "input" [1,3,512,512], the face
aligned to the parsing template, normalised by the ImageNet mean and spread
-> "output" [1,19,512,512], one score a class (the engine takes the
largest): 0 background, 1 skin, 2 and 3 brows, 4 and 5 eyes, 10 nose, 11
mouth, 12 upper lip, 13 lower lip, 17 hair.

The parsing template is the five-point template scaled by 3.577 about the
crop's middle, so the mesh's own framing (the template with a fifth of room
around it) is a fixed square of the crop: cut, shrunk to the mesh's 192,
the mesh points mapped back. Each region is a ring of mesh points; a pixel
lies inside when it is on the inner side of every edge of the ring. Skin is
the face oval, the lips the outer lip ring split at the line between the
corners through the middle of the mouth, the mouth the inner lip ring.

The engine parses each face twice: in this framing, and in the hair
framing, the same template at 0.6 of the size about (256, 267.5), so the
hair fits around the face. The mesh runs on both framings' squares and the
one whose eyes lie nearer that framing's distance is kept.
Hair (17) is the person segmentation's person (`selfie` of the same
package) around and above the face oval: outside the oval, within HAIR_REACH
of its width from it and above the mouth's line; between that line and the
eyes', where the ears are, only what is not of the face skin's colour (a
Gaussian in Cb and Cr of the skin pixels). Blond and brown hair share the
skin's chroma, so above the eyes the colour does not decide. Ears, neck,
clothes and the other classes have no source here and are never given.
"""
import numpy as np

from face_mesh import mesh_xy
from graph_parts import IMAGENET_MEAN, IMAGENET_STD, Graph, from_imagenet, tensor_info
from person_segmentation import person_chance

SIDE = 512
CLASSES = 19
MEAN, STD = IMAGENET_MEAN, IMAGENET_STD
# The mesh's square in the crop: the 112 template's square (56..456 at
# scale 3.577) grown by 1.2 about the middle.
CUT = (16, 496)
# The same square in the hair framing, (x0, y0, side).
HAIR_CUT = (112, 117, 288)
# The mesh's eye corners' distance on each framing's own square, about 180
# here and 0.6 of it in the hair framing; the framing whose mesh lies
# nearer its own (in ratio) is the crop's. On the other framing's square
# the mesh stretches or squeezes the face towards its own framing, so
# neither distance alone tells them apart.
FRAMING_EYES = (180.0, 108.0)
NET = 192
# The pixels' rows, taken this many blocks at a time for the rings.
PIXEL_BLOCKS = 8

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
EYE_CORNERS = (33, 263)
HAIR = 17
HAIR_WEIGHT = 0.75
# Hair reaches this share of the oval's width out from it.
HAIR_REACH = 0.6
# Skin colour: within this many spreads of the face skin's Cb and Cr.
SKIN_SPREADS = 3.0
PERSON_FROM = 0.5
# Cb and Cr from RGB 0..1.
CHROMA = [[-0.168736, 0.5], [-0.331264, -0.418688], [0.5, -0.081312]]


def grid():
    ys, xs = np.mgrid[0:SIDE, 0:SIDE].astype(np.float32) + 0.5
    return np.stack([xs.ravel(), ys.ravel()], 1)  # [HW, 2]


def framed_mesh(g, model_json, unit):
    """The mesh's points [468,2] in the 512 frame, from the square of the
    framing the crop has."""
    def on(x0, y0, side, prefix):
        cut = g.slice(unit, [y0, x0], [y0 + side, x0 + side], [2, 3], "cut")
        xy = mesh_xy(g, model_json, g.resize(cut, [1, 3, NET, NET], "small"), prefix)
        return g.op("Add", [g.op("Mul", [xy, g.const(np.float32(side / NET))]),
                            g.const(np.asarray([x0, y0], np.float32))], "xy512")
    face = on(CUT[0], CUT[0], CUT[1] - CUT[0], "mesh_")
    hair = on(*HAIR_CUT, "hairmesh_")

    def off(xy, expected):
        corners = g.op("Gather", [xy, g.ints(list(EYE_CORNERS))], "corners", axis=0)
        d = g.op("Sub", [g.slice(corners, [1], [2], [0]), g.slice(corners, [0], [1], [0])])
        eyes = g.op("Sqrt", [g.op("Add", [g.op("ReduceSum", [g.op("Mul", [d, d])], keepdims=0),
                                          g.const(np.float32(1e-6))])])
        return g.op("Abs", [g.op("Log", [g.op("Div", [eyes, g.const(np.float32(expected))])])], "framing_off")
    is_hair = g.op("Less", [off(hair, FRAMING_EYES[1]), off(face, FRAMING_EYES[0])])
    return g.op("Where", [is_hair, hair, face], "xy")


def build(model_json, person_json):
    g = Graph("fp_")
    unit = from_imagenet(g, "input")
    xy = framed_mesh(g, model_json, unit)
    pixels = g.const(grid(), "grid")
    blocks = [g.const(part, "grid_rows") for part in np.split(grid(), PIXEL_BLOCKS)]

    def inside(ring, hint):
        """[HW]: the least signed distance to the ring's edges, positive inside."""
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
        across = g.op("Transpose", [normal], perm=[1, 0])
        # A block of rows at a time: the distances to every edge of every
        # pixel at once are tens of MiB, streamed from memory three times.
        least = [g.op("ReduceMin", [g.op("Sub", [g.op("MatMul", [block, across]), offset])], hint + "_least",
                      axes=[1], keepdims=0) for block in blocks]
        return g.op("Concat", least, hint + "_in", axis=0)

    def given(score, weight):
        return g.op("Mul", [g.op("Cast", [g.op("Greater", [score, g.const(np.float32(0))])], to=1),
                            g.const(np.float32(weight))])

    # Each plane is one row [HW]: as a column [HW,1] each elementwise step
    # ran about ten times slower, and the classes needed a transpose.
    planes = {0: g.const(np.full(SIDE * SIDE, BACKGROUND, np.float32), "background")}
    inner = {}
    for cls, rings, weight in REGIONS:
        parts = [inside(ring, "r%d" % cls) for ring in rings]
        inner[cls] = parts[0] if len(parts) == 1 else g.op("Max", parts)
        planes[cls] = given(inner[cls], weight)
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
    side = g.op("Reshape", [side, g.ints([SIDE * SIDE])], "side")
    lip = given(lips, 4.0)
    planes[12] = g.op("Mul", [lip, g.op("Cast", [g.op("Less", [side, g.const(np.float32(0))])], to=1)])
    planes[13] = g.op("Mul", [lip, g.op("Cast", [g.op("Greater", [side, g.const(np.float32(0))])], to=1)])
    planes[HAIR] = hair_plane(g, model_json=person_json, unit=unit, xy=xy, pixels=pixels, oval=inner[1],
                              features=[inner[c] for c in (2, 3, 4, 5)] + [lips], below=side)
    zero = g.const(np.zeros(SIDE * SIDE, np.float32), "none")
    stacked = g.op("Concat", [planes.get(c, zero) for c in range(CLASSES)], "classes", axis=0)  # [19 HW]
    g.op("Reshape", [stacked, g.ints([1, CLASSES, SIDE, SIDE])], out="output")
    return g.model("face_parsing", [tensor_info("input", [1, 3, SIDE, SIDE])],
                   [tensor_info("output", [1, CLASSES, SIDE, SIDE])])


def skin_colour_far(g, rgb, skin):
    """[HW]: the squared distance of each pixel's Cb and Cr from the mean
    of the `skin` pixels ([HW,1] weights), in spreads of theirs."""
    chroma = g.op("MatMul", [rgb, g.const(np.asarray(CHROMA, np.float32))], "chroma")  # [HW,2]
    total = g.op("Add", [g.op("ReduceSum", [skin, g.ints([0])], keepdims=1), g.const(np.float32(1e-6))])
    mean = g.op("Div", [g.op("ReduceSum", [g.op("Mul", [chroma, skin]), g.ints([0])], keepdims=1), total])
    off = g.op("Sub", [chroma, mean])
    var = g.op("Div", [g.op("ReduceSum", [g.op("Mul", [g.op("Mul", [off, off]), skin]), g.ints([0])], keepdims=1),
                       total])
    var = g.op("Add", [var, g.const(np.float32(1e-5))])
    return g.op("ReduceSum", [g.op("Div", [g.op("Mul", [off, off]), var]), g.ints([1])], "far", keepdims=0)


def hair_plane(g, model_json, unit, xy, pixels, oval, features, below):
    """HAIR_WEIGHT where the person segmentation's person lies around and
    above the oval, 0 elsewhere; between the eyes' and the mouth's lines,
    where the ears are, only what is not of the skin's colour. `oval` and
    `features` are signed distances into their rings, `below` that below
    the mouth's line ([HW] each)."""
    person = g.op("Reshape", [person_chance(g, model_json, unit, SIDE), g.ints([SIDE * SIDE])], "person_flat")
    rgb = g.op("Transpose", [g.op("Reshape", [unit, g.ints([3, SIDE * SIDE])])], "rgb", perm=[1, 0])
    zero = g.const(np.float32(0))
    skin = g.op("Greater", [oval, zero])
    for f in features:
        skin = g.op("And", [skin, g.op("Not", [g.op("Greater", [f, zero])])])
    far = skin_colour_far(g, rgb, g.op("Reshape", [g.op("Cast", [skin], to=1), g.ints([SIDE * SIDE, 1])]))
    ring = g.op("Gather", [xy, g.ints(OVAL[0])], "oval_pts", axis=0)
    width = g.op("Sub", [g.op("ReduceMax", [ring], axes=[0], keepdims=0), g.op("ReduceMin", [ring], axes=[0], keepdims=0)])
    reach = g.op("Mul", [g.slice(width, [0], [1], [0]), g.const(np.float32(-HAIR_REACH))])
    above = g.op("Less", [below, zero])
    a, b = (g.op("Gather", [xy, g.ints([i])], "eye_corner", axis=0) for i in EYE_CORNERS)
    e = g.op("Sub", [b, a])
    down = g.op("Concat", [g.op("Neg", [g.slice(e, [1], [2], [1])]), g.slice(e, [0], [1], [1])], axis=1)
    eyes = g.op("Mul", [g.op("Add", [a, b]), g.const(np.float32(0.5))])
    across = g.op("Reshape", [g.op("MatMul", [pixels, g.op("Transpose", [down], perm=[1, 0])]), g.ints([SIDE * SIDE])])
    above_eyes = g.op("Less", [across,
                               g.op("ReduceSum", [g.op("Mul", [down, eyes]), g.ints([1])], keepdims=0)])
    not_skin = g.op("Or", [above_eyes, g.op("Greater", [far, g.const(np.float32(SKIN_SPREADS ** 2))])])
    hair = g.op("Greater", [person, g.const(np.float32(PERSON_FROM))])
    for cond in (g.op("Less", [oval, zero]), g.op("Greater", [oval, reach]), above,
                 not_skin):
        hair = g.op("And", [hair, cond])
    return g.op("Mul", [g.op("Cast", [hair], to=1), g.const(np.float32(HAIR_WEIGHT))], "hair")
