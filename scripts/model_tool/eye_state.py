"""Eye state from the TF.js iris network: "input" [1,3,224,224], a square
crop of one eye normalised by the ImageNet mean and spread -> "output"
[1,2], logits (closed, open).

The crop goes back to 0..1 and is resized to the network's 64; the engine
cuts it about 1.55 eye widths wide around the eye, so an eye's corners lie
some 36 of those pixels apart. An open eye shows its iris: a dark disk, and
dark a little above, at and a little below the iris centre the network
gives. A shut one shows skin there, and at most a line of lashes, which
one row alone may cross but not all. So the grey is read on three short
rows, ROWS_Y about that centre (and beside it, SHIFT_X); each row's darkness is
1 - its mean over the skin's, the skin being the brightest of points
on the cheek below the eye and, capped near the cheek's, beside it, or the
brightest of the eye's own middle (its whites, or the lid over it) where
brighter; the eye's darkness is the smallest of the three. (The
network's lid points follow an eye's corners and lashes even when the lid
covers the iris, and read some open eyes under heavy make-up as shut: they
are not used.) An iris also has the white of the eye beside it: on the
darkest rows' shift each row's brightest point FLANK pixels out to one side
or the other, over the skin, stands FLANK_FROM above the row's mean, where
a lid's crease, its edge, hair or a lash line runs on as dark or as dull
as the middle. Only rows whose centre lies inside the eye's outline (the
network's lid points, between its corners) count: past a corner lies skin,
and a shadow there is no iris. z = GAIN x (darkness - SURE_FROM) where darker than any lid
reads, else GAIN x the lesser of (darkness - DARK_FROM) and (flank -
FLANK_FROM); or, where nothing in the
whole crop is dark (a patch of wall or a blown-out highlight a detector took
for a face, which has no brow, lid crease or lashes), GAIN x (PLAIN_FROM -
structure) when larger: the structure is 1 - the darkest 8 x 8 block's mean
over the skin's. A lid with no lash line, drawn from her own skin, still
sits among brows and lids, so it reads shut. The logits are -z/2 and z/2,
so the open probability the engine's softmax reads is sigmoid(z).
"""
import numpy as np
from onnx import helper

import tfjs_graph
from graph_parts import IMAGENET_MEAN, IMAGENET_STD, Graph, from_imagenet, tensor_info

SIDE = 224
NET = 64
MEAN, STD = IMAGENET_MEAN, IMAGENET_STD
IRIS = list(range(71, 76))
# In the 64 pixels: the rows' points around the iris centre, and the
# skin's points around the crop's centre, on the cheek below the eye and
# below any paint or lid over it.
# 3 pixels either side, not 3.5: a shut lid's crease above and its lash
# line below sat right on rows 3.5 away. The middle row too: where the network's centre sits on the lash line or
# the eye-liner below a shut lid, the rows either side of it may both be
# dark, but the lid under the centre is not.
ROWS_Y = [-3.0, 0.0, 3.0]
SKIN_TOP = 4
ROW_X = [-2.0, 0.0, 2.0]
SKIN = [(x, y) for y in (14.0, 18.0, 22.0) for x in (-12.0, -6.0, 0.0, 6.0, 12.0)]
# Points beside the eye count only up to BESIDE_CAP times the cheek's
# brightness: past its corners a wall or a shirt may be far brighter than
# any skin and read a shut lid as dark as an open eye, while make-up below
# an eye may leave the cheek a little darker than the temple.
BESIDE = [(x, y) for x in (-27.0, 27.0) for y in (0.0, 6.0)]
BESIDE_CAP = 1.1
# The eye's own middle, about the crop's centre, counts as skin where it is
# brighter: under black make-up the cheek below reads as dark as an open
# eye's iris, while its whites do not; over a shut eye these points lie on
# the lid.
MIDDLE = [(x, y) for x in (-16.0, -12.0, -8.0, -4.0, 0.0, 4.0, 8.0, 12.0, 16.0) for y in (-3.0, 0.0, 3.0)]
# The network's iris centre strays onto the white of a blurred eye or one
# under heavy make-up, so the rows are also read a little to either side
# and the darkest three count.
SHIFT_X = [-6.0, -3.0, 0.0, 3.0, 6.0]
# Calibrated on the eyes of the six group photos, open and painted shut
# (flat with a lash line, or with the skin of the cheek), and on a burst's
# front woman under black make-up: the darkest open eye that is not blown
# out reads 0.447, an open probability of 0.999; a lid over the iris mostly
# reads under 0.37, an open probability under 0.1, so the rule's closed
# probability above 0.9 holds. A lid among dark hair or eye-liner reads
# 0.41 to 0.54, and is told by what lies beside the rows (below).
DARK_FROM = 0.40
GAIN = 150.0
# On the same eyes a lid reads at most 0.54 dark, and where one read past
# 0.40 (its crease, its edge, hair or eye-liner under the iris centre) the
# rows' brighter side stands at most 0.07 above the rows; an open eye's
# white, 12 to 20 pixels from the iris centre in the 64, at least 0.12
# (under a strand of hair), most eyes' 0.2 and more. What is no eye at all
# (a shadow on a motorcycle a detector took for a face) has no white
# beside it either, and reads open only from 0.56 dark on: it read 0.58.
SURE_FROM = 0.56
FLANK = [float(x) for x in range(12, 21)]
FLANK_FROM = 0.095
# An iris lies between the eye's corners: the network's first 16 points
# outline the eye, and rows centred past them, or within a pixel of them,
# read as OUTSIDE, as no iris. Over a shut lid the points still follow its
# corners and lashes. A lid drawn from her skin carried the cheek's shadow onto
# the eye's corner, 0.426 dark with its own bright paint beside it; every
# open eye's darkest rows lie 3.3 pixels or more inside the outline.
OUTLINE = list(range(16))
OUTLINE_IN = 1.0
OUTSIDE = -1.0
# The eyes of the group photos' faces, open or painted shut, have a block
# at least 0.28 darker than the skin; a blown-out eye 0.12.
BLOCK = 8
PLAIN_FROM = 0.18
OUTPUT = "Identity:0"


def build(model_json):
    g = Graph("eye_")
    small = g.resize(from_imagenet(g, "input"), [1, 3, NET, NET], "small")
    nhwc = g.op("Transpose", [small], "nhwc", perm=[0, 2, 3, 1])
    nodes, inits, _, outs = tfjs_graph.convert(model_json, prefix="iris_", input_name=nhwc,
                                               output_names=[OUTPUT])
    g.add(nodes, inits)
    # 71 contour and brow points, then 5 of the iris.
    points = g.op("Reshape", [outs[OUTPUT], g.ints([76, 3])], "points")
    xy = g.slice(points, [0], [2], [1], "xy")

    def f32(value):
        return g.const(np.asarray(value, np.float32))

    grey = g.op("ReduceMean", [small], "grey", axes=[1], keepdims=1)

    def mean_of(values):
        return g.op("ReduceMean", [values], axes=[0], keepdims=1)

    def read(at, hint):  # [N,2] in the 64 pixels -> [N] grey, bilinear at pixel centres
        unit = g.op("Sub", [g.op("Mul", [at, f32(2.0 / NET)]), f32(1.0)])
        grid = g.op("Reshape", [unit, g.ints([1, 1, -1, 2])])
        got = g.op("GridSample", [grey, grid], hint, mode="bilinear", padding_mode="border", align_corners=0)
        return g.op("Reshape", [got, g.ints([-1])])

    centre = g.op("ReduceMean", [g.op("Gather", [xy, g.ints(IRIS)], axis=0)], "iris_centre", axes=[0], keepdims=1)
    def brightest_mean(points, hint):
        grey_at = read(f32(np.asarray(points, np.float32) + NET / 2), hint)
        top, order = g.name(hint + "_top"), g.name(hint + "_order")
        g.nodes.append(helper.make_node("TopK", [grey_at, g.ints([SKIN_TOP])], [top, order], axis=0))
        return mean_of(top)

    cheek = brightest_mean(SKIN, "skin")
    around = brightest_mean(SKIN + BESIDE, "skin_around")
    capped = g.op("Min", [around, g.op("Mul", [cheek, f32([BESIDE_CAP])])])
    middle = brightest_mean(MIDDLE, "skin_middle")
    skin = g.op("Max", [g.op("Max", [capped, middle]), f32([1e-3])], "skin_mean")

    def row_read(offsets, hint):
        return read(g.op("Add", [centre, f32(np.asarray(offsets, np.float32))]), hint)

    # The eye's outline, its corners' columns; rows whose centre lies past
    # them (or within OUTLINE_IN of them) read no iris.
    outline_x = g.slice(g.op("Gather", [xy, g.ints(OUTLINE)], axis=0), [0], [1], [1], "outline_x")
    inner = g.op("Add", [g.op("ReduceMin", [outline_x], axes=[0], keepdims=0), f32([OUTLINE_IN])], "outline_lo")
    outer = g.op("Sub", [g.op("ReduceMax", [outline_x], axes=[0], keepdims=0), f32([OUTLINE_IN])], "outline_hi")
    centre_x = g.op("Reshape", [g.slice(centre, [0], [1], [1]), g.ints([1])], "iris_centre_x")

    def shift(dx):  # (darkness, flank) of the rows at one shift
        at = g.op("Add", [centre_x, f32([dx])])
        within = g.op("And", [g.op("GreaterOrEqual", [at, inner]), g.op("LessOrEqual", [at, outer])], "within_outline")
        dark, flank = [], []
        for dy in ROWS_Y:
            row = mean_of(row_read([[x + dx, dy] for x in ROW_X], "row"))
            dark.append(g.op("Sub", [f32([1.0]), g.op("Div", [row, skin])]))
            sides = [g.op("ReduceMax", [row_read([[dx + sign * x, dy] for x in FLANK], "flank")], axes=[0], keepdims=1)
                     for sign in (-1.0, 1.0)]
            flank.append(g.op("Div", [g.op("Sub", [g.op("Max", sides), row]), skin]))
        return g.op("Where", [within, g.op("Min", dark), f32([OUTSIDE])]), g.op("Min", flank)

    shifts = [shift(dx) for dx in SHIFT_X]
    darks = g.op("Concat", [d for d, _ in shifts], "shift_darkness", axis=0)
    darkness = g.op("ReduceMax", [darks], "darkness", axes=[0], keepdims=1)
    # The flank of the darkest shift, the first of equals.
    darkest_shift = g.op("ArgMax", [darks], "darkest_shift", axis=0, keepdims=1)
    flank = g.op("Gather", [g.op("Concat", [f for _, f in shifts], axis=0), darkest_shift], "flank_contrast", axis=0)

    def scaled(v, start):
        return g.op("Mul", [g.op("Sub", [v, f32([start])]), f32([GAIN / 2])])

    z_iris = g.op("Max", [scaled(darkness, SURE_FROM),
                          g.op("Min", [scaled(darkness, DARK_FROM), scaled(flank, FLANK_FROM)])], "iris_z")
    blocks = g.op("AveragePool", [grey], "blocks", kernel_shape=[BLOCK, BLOCK], strides=[BLOCK, BLOCK])
    darkest = g.op("ReduceMin", [g.op("Reshape", [blocks, g.ints([-1])])], "darkest_block", axes=[0], keepdims=1)
    structure = g.op("Sub", [f32([1.0]), g.op("Div", [darkest, skin])], "structure")
    z_plain = g.op("Mul", [g.op("Sub", [f32([PLAIN_FROM]), structure]), f32([GAIN / 2])], "plain_z")
    z = g.op("Max", [z_iris, z_plain], "half_z")
    both = g.op("Concat", [g.op("Neg", [z]), z], "both", axis=0)
    g.op("Reshape", [both, g.ints([1, 2])], out="output")
    return g.model("eye_classifier", [tensor_info("input", [1, 3, SIDE, SIDE])], [tensor_info("output", [1, 2])],
                   opset=16)
