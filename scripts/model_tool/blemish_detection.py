"""Blemish detection by local contrast: "input" [1,3,768,768], RGB in
-1..1 -> "output" [1,1,768,768], logits of a blemish at each pixel.

A blemish is a small blob darker or redder than the skin all round it. At
each of five scales (inner boxes of 3 to 23 pixels, the size of acne, moles
and small marks in the detector's view) the inner box's mean luma (darker,
as a share of the luma there) and redness (red - green, above) are compared
with those of eight boxes as large, one step away along the axes and the
diagonals; the blob's contrast is the second smallest of the eight, so an
edge, a fold, a strand of hair, a finger's side or a strap (darker on three
sides, or as dark along its length both ways) scores nothing, and only a
compact blob does, even one whose eighth side is hair. Only skin-coloured surroundings count (Cb and Cr of the
box around in the skin range, not too dark).

The mask follows the blob's own outline: a scale's blob centres reach a
square of its spread, and within it only the pixels that stand off the
skin around them (their 3 x 3 mean against the eight boxes' mean, a share
EDGE of the blob's contrast) are flagged, so the soft edge is taken and
the skin beside it is not; the flagged pixels grow a few pixels further
into what stands off less, the spot's faint rim. The largest over the
scales is the score, kept
only where few pixels around are flagged (a blemish is small and stands
alone; hair and stubble do not); logits are GAIN x (score - 1). There are
no learned weights: eyes, brows, lips and nostrils are kept out by the
engine from the face parsing.
"""
import numpy as np
from onnx import helper, numpy_helper

from graph_parts import Graph, tensor_info

SIDE = 768
# (inner box side, step to the four side boxes, contrast wanted as a share
# of DARK and RED), in detector pixels: the large scales ask more, as soft
# shading (folds, the jaw's shadow) reaches them.
SCALES = [(3, 5, 1.0), (5, 8, 1.0), (9, 13, 1.25), (15, 21, 1.6), (23, 33, 1.8)]
# Contrast that scores 1: luma darker by the share DARK of the luma around
# (so a spot on dark skin counts as on light), redness above by RED (0..1).
DARK = 0.2
RED = 0.1
GAIN = 8.0
# A pixel of a blob's reach is flagged when it stands off the skin around it
# by this share of the contrast that makes a blob: its soft edge.
EDGE = 0.25
REACH_GAIN = 50.0
GROW = 7
GROW_FLOOR = 0.4
# Strips of rows the search's elementwise steps take at a time.
STRIPS = 8
# Boxes from this side on are summed rather than pooled.
SUMMED_FROM = 9
# The surroundings' mean Cb, Cr (BT.601, 0..1 scale about 0) and luma.
CB_RANGE = (-0.25, 0.12)  # cool light turns skin bluish
CR_RANGE = (0.01, 0.25)  # grey (0) is no skin
LUMA_FROM = 0.25
# A blemish is small: where more than CROWDED of the CROWD_BOX square about
# a pixel is flagged (hair, stubble, a patterned cloth, a lock of hair over
# the cheek), nothing is. A spot of 20 pixels with its rim takes about a
# tenth; a quarter took three spots of acne side by side for hair.
CROWD_BOX = 121
CROWDED = 0.45
LUMA = (0.299, 0.587, 0.114)
CB = (-0.168736, -0.331264, 0.5)
CR = (0.5, -0.418688, -0.081312)


def spread(inner):
    """The side of the square a scale's blob centres reach: three inner boxes
    across, so a blemish's soft edge is within it even when only its middle
    stands off enough to count; only the pixels in it that stand off the skin
    are flagged."""
    return 3 * inner + 2


def double(g, array):
    name = g.name("double")
    g.inits.append(numpy_helper.from_array(np.asarray(array, np.float64), name))
    return name


def row_sums(g, x, widest, hint, side=SIDE):
    """The running sum along the rows of a plane (in double), zeros before
    and after it for the widest box: zeros in front leave every partial sum
    as it was, so this one sum serves each summed box of the plane up to
    `widest`, each slicing its own ends from it."""
    h = widest // 2
    wide = g.op("Cast", [x], hint + "_wide", to=11)
    padded = g.op("Pad", [wide, g.ints([0, 0, 0, h + 1, 0, 0, 0, h])], hint + "_pad")
    return g.op("CumSum", [padded, g.ints([3])], hint + "_sum"), h


def box_mean(g, x, k, hint, side=SIDE, rows=None):
    """Mean over the k x k box about each pixel of a side x side plane, cut
    at the borders (the mean of the pixels inside), as two passes. A large
    box is a difference of running sums (in double, so the sums' rounding
    stays far below a level): a pool costs k a pixel each pass. `rows`, from
    row_sums() of x, is the row pass's running sum shared with other boxes."""
    h = k // 2
    if k < SUMMED_FROM:
        rows = g.op("AveragePool", [x], hint + "_r", kernel_shape=[1, k], pads=[0, h, 0, h], count_include_pad=0)
        return g.op("AveragePool", [rows], hint, kernel_shape=[k, 1], pads=[h, 0, h, 0], count_include_pad=0)
    inside = np.asarray([min(i + h, side - 1) - max(i - h, 0) + 1 for i in range(side)], np.float32)
    wide = None if rows else g.op("Cast", [x], hint + "_wide", to=11)
    for axis, shape in ((3, [1, 1, 1, side]), (2, [1, 1, side, 1])):
        if axis == 3 and rows:
            run, widest = rows
            assert widest >= h
            skip = widest - h
        else:
            pads = [0, 0, 0, 0, 0, 0, 0, 0]
            pads[axis], pads[4 + axis] = h + 1, h
            run = g.op("CumSum", [g.op("Pad", [wide, g.ints(pads)], hint + "_pad"), g.ints([axis])], hint + "_sum")
            skip = 0
        after = g.slice(run, [skip + k], [skip + k + side], [axis], hint + "_to")
        before = g.slice(run, [skip], [skip + side], [axis], hint + "_from")
        wide = g.op("Div", [g.op("Sub", [after, before]), double(g, inside.reshape(shape))], hint + "_m")
    return g.op("Cast", [wide], hint, to=1)


def pool_split(k):
    """(a, b, d) with d <= a and a + d * (b - 1) == k: a window of a, then b
    of those d apart, is the window of k at a + b comparisons a pixel."""
    return min(((a, b, d) for a in range(1, k + 1) for d in range(1, a + 1) for b in range(1, k + 1)
                if a + d * (b - 1) == k), key=lambda t: (t[0] + t[1], t[0]))


def box_max(g, x, k, hint, side=SIDE):
    """Max over the k x k box about each pixel as two passes, each a window
    of a then a dilated one of b: the reach's boxes are up to 71 wide, and a
    plain pool costs k a pixel. The edge repeated outside keeps each border
    window's max, as the border pixel is in it."""
    h = k // 2
    a, b, d = pool_split(k)
    out = x
    # Each pass pools along the rows with each row a channel of its own: so
    # the pools share the rows among the threads (a plane of one channel
    # runs on one), and a dilated pool down the columns runs many times
    # slower than along the rows. The columns are pooled as rows of the
    # plane turned over; a max is the same in whatever order it is taken.
    for turned in (False, True):
        if turned:
            out = g.op("Transpose", [g.op("Reshape", [out, g.ints([1, 1, side, side])])], hint + "_turn",
                       perm=[0, 1, 3, 2])
        out = g.op("Reshape", [out, g.ints([1, side, 1, side])], hint + "_rows")
        wide = g.op("Pad", [out, g.ints([0, 0, 0, h, 0, 0, 0, h])], hint + "_pad", mode="edge") if h else out
        out = g.op("MaxPool", [wide], hint + "_a", kernel_shape=[1, a])
        if b > 1:
            out = g.op("MaxPool", [out], hint + "_b", kernel_shape=[1, b], dilations=[1, d])
    back = g.op("Reshape", [out, g.ints([1, 1, side, side])], hint + "_plane")
    return g.op("Transpose", [back], hint, perm=[0, 1, 3, 2])


def shifted(g, x, dy, dx, hint, side=SIDE, mode="edge"):
    """out[y, x] = x[y + dy, x + dx] of a side x side plane; beyond it the
    edge repeated, or 0 with mode "constant"."""
    pad = max(abs(dy), abs(dx))
    padded = g.op("Pad", [x, g.ints([0, 0, pad, pad, 0, 0, pad, pad])], hint + "_pad", mode=mode)
    return g.slice(padded, [pad + dy, pad + dx], [pad + dy + side, pad + dx + side], [2, 3], hint)


def weighted(g, rgb, weights, hint):
    return g.op("Conv", [rgb, g.const(np.asarray(weights, np.float32).reshape(1, 3, 1, 1))], hint)


def inside(g, x, lo, hi, hint):
    above = g.op("Greater", [x, g.const(np.float32(lo))])
    below = g.op("Less", [x, g.const(np.float32(hi))])
    return g.op("And", [above, below], hint)


def second_smallest(g, planes, hint):
    """The second smallest of the planes at each pixel, by merging (least,
    second least) pairs: a sort of eight planes along a new axis cost a
    fifth of each run."""
    pairs = []
    for a, b in zip(planes[0::2], planes[1::2]):
        pairs.append((g.op("Min", [a, b]), g.op("Max", [a, b])))
    while len(pairs) > 1:
        merged = []
        for (a1, a2), (b1, b2) in zip(pairs[0::2], pairs[1::2]):
            second = g.op("Min", [g.op("Max", [a1, b1]), g.op("Min", [a2, b2])])
            merged.append((g.op("Min", [a1, b1]) if len(pairs) > 2 else None, second))
        pairs = merged
    return g.op("Identity", [pairs[0][1]], hint)


def directions(step):
    """The eight side boxes' offsets (dy, dx), `step` away along the axes
    and about as far along the diagonals."""
    d = max(1, int(round(step / 2 ** 0.5)))
    return [(0, step), (0, -step), (step, 0), (-step, 0), (d, d), (d, -d), (-d, d), (-d, -d)]


def contrast_of(g, sy, sr, my, mr, wanted, hint):
    """How far the luma my and redness mr stand off the surroundings' sy and
    sr: darker as a share of sy, redder, each against what scores 1."""
    dark = g.op("Div", [g.op("Relu", [g.op("Sub", [sy, my])]), g.op("Max", [sy, g.const(np.float32(LUMA_FROM))])])
    redder = g.op("Relu", [g.op("Sub", [mr, sr])])
    return g.op("Add", [g.op("Mul", [dark, g.const(np.float32(1 / (DARK * wanted)))]),
                        g.op("Mul", [redder, g.const(np.float32(1 / (RED * wanted)))])], hint)


def strip_search(tag, step, wanted):
    """The body of a scale's search on one strip of rows: from the inner
    box's luma and redness (a strip of them with `step` rows and columns
    more all round, the edge repeated), the 3 x 3 box's and the
    surroundings' Cb and Cr, the contrast of a blob where the skin allows
    one ("gated") and how far each pixel stands off ("stands"). Returns the
    graph and its inputs' names in order."""
    b = Graph("bd_%s_strip_" % tag)
    names = ["wide_y", "wide_red", "y3", "r3", "cb", "cr"]
    x = {n: b.prefix + n for n in names}
    rows = SIDE // STRIPS

    def at(wide, dy, dx, hint):
        return b.slice(wide, [step + dy, step + dx], [step + dy + rows, step + dx + SIDE], [0, 1], hint)
    my, mr = at(x["wide_y"], 0, 0, "my"), at(x["wide_red"], 0, 0, "mr")
    lumas = [at(x["wide_y"], dy, dx, "y%d" % n) for n, (dy, dx) in enumerate(directions(step))]
    reds = [at(x["wide_red"], dy, dx, "red%d" % n) for n, (dy, dx) in enumerate(directions(step))]
    sides = [contrast_of(b, sy, sr, my, mr, wanted, "c%d" % n) for n, (sy, sr) in enumerate(zip(lumas, reds))]
    lit = b.op("Greater", [b.op("Min", lumas, "dimmest"), b.const(np.float32(LUMA_FROM))])
    eighth = b.const(np.float32(1 / 8))
    ref_y = b.op("Mul", [b.op("Sum", lumas), eighth], "ref_y")
    ref_r = b.op("Mul", [b.op("Sum", reds), eighth], "ref_red")
    stands = contrast_of(b, ref_y, ref_r, x["y3"], x["r3"], wanted * EDGE, "stands")
    # The second smallest of the eight: one side may fall on hair or an
    # ear by the spot, but a line has two along it and an edge three.
    contrast = second_smallest(b, sides, "second")
    skin = b.op("And", [inside(b, x["cb"], *CB_RANGE, hint="cbin"), inside(b, x["cr"], *CR_RANGE, hint="crin")])
    skin = b.op("And", [skin, lit], "skin")
    gated = b.op("Where", [skin, contrast, b.const(np.float32(0))], "gated")
    strip = [rows, SIDE]
    wide = [rows + 2 * step, SIDE + 2 * step]
    graph = helper.make_graph(b.nodes, "search_" + tag, [tensor_info(x[n], wide if n.startswith("wide") else strip)
                                                         for n in names],
                              [tensor_info(gated, strip), tensor_info(stands, strip)], b.inits)
    return graph, names


def wide_strips(g, x, step, hint):
    """[STRIPS, rows + 2 step, SIDE + 2 step]: the strips of a plane, each
    with `step` rows and columns more all round, the edge repeated."""
    rows = SIDE // STRIPS
    padded = g.op("Pad", [x, g.ints([0, 0, step, step, 0, 0, step, step])], hint + "_pad", mode="edge")
    flat = g.op("Reshape", [padded, g.ints([SIDE + 2 * step, SIDE + 2 * step])], hint + "_flat")
    at = np.arange(STRIPS)[:, None] * rows + np.arange(rows + 2 * step)[None, :]
    return g.op("Gather", [flat, g.ints(at)], hint, axis=0)


def build():
    g = Graph("bd_")
    rgb = g.op("Mul", [g.op("Add", ["input", g.const(np.float32(1))]), g.const(np.float32(0.5))], "rgb")
    luma = weighted(g, rgb, LUMA, "luma")
    cb = weighted(g, rgb, CB, "cb")
    cr = weighted(g, rgb, CR, "cr")
    red = g.slice(rgb, [0], [1], [1], "r")
    green = g.slice(rgb, [1], [2], [1], "g")
    redness = g.op("Sub", [red, green], "redness")
    zero = g.const(np.float32(0))
    score, standing = None, None
    one = g.const(np.float32(1))
    y3 = box_mean(g, luma, 3, "y3")
    r3 = box_mean(g, redness, 3, "red3")
    widest_inner = max(inner for inner, _, _ in SCALES)
    widest_around = 2 * max(step for _, step, _ in SCALES) + 1
    luma_rows = row_sums(g, luma, widest_inner, "luma_rows")
    red_rows = row_sums(g, redness, widest_inner, "red_rows")
    cb_rows = row_sums(g, cb, widest_around, "cb_rows")
    cr_rows = row_sums(g, cr, widest_around, "cr_rows")
    for inner, step, wanted in SCALES:
        tag = "s%d" % inner
        my = box_mean(g, luma, inner, tag + "_y", rows=luma_rows)
        mr = box_mean(g, redness, inner, tag + "_red", rows=red_rows)
        around = 2 * step + 1
        cbm = box_mean(g, cb, around, tag + "_cb", rows=cb_rows)
        crm = box_mean(g, cr, around, tag + "_cr", rows=cr_rows)
        # The search's many elementwise steps go a strip of rows at a time
        # (a Scan), so their planes stay in the cache: on whole planes each
        # step streamed from memory.
        body, names = strip_search(tag, step, wanted)
        strips = [wide_strips(g, my, step, tag + "_wide_y"), wide_strips(g, mr, step, tag + "_wide_red")]
        strips += [g.op("Reshape", [plane, g.ints([STRIPS, SIDE // STRIPS, SIDE])], tag + "_strips_" + n)
                   for plane, n in zip([y3, r3, cbm, crm], names[2:])]
        gated, stands = g.name(tag + "_gated_strips"), g.name(tag + "_stands_strips")
        g.nodes.append(helper.make_node("Scan", strips, [gated, stands], body=body, num_scan_inputs=len(strips)))
        gated = g.op("Reshape", [gated, g.ints([1, 1, SIDE, SIDE])], tag + "_gated")
        stands = g.op("Reshape", [stands, g.ints([1, 1, SIDE, SIDE])], tag + "_stands")
        standing = stands if standing is None else g.op("Max", [standing, stands], tag + "_standing")
        h = spread(inner) // 2
        reach = box_max(g, gated, 2 * h + 1, tag + "_reach")
        # Only a blob's reach counts: 1 + REACH_GAIN x (reach - 1) falls off
        # fast below a blob's contrast, so a square of nearly-blobs is none.
        sure = g.op("Add", [g.op("Mul", [g.op("Sub", [reach, one]), g.const(np.float32(REACH_GAIN))]), one])
        # The outline is the blob's own: a pixel stands off by EDGE of the
        # strongest blob reaching it, so a nostril's reach does not take the
        # shadows and folds around it.
        own = g.op("Div", [stands, g.op("Max", [reach, one])], tag + "_own")
        outline = g.op("Min", [sure, own], tag + "_outline")
        # The largest over the scales, kept as it goes.
        score = outline if score is None else g.op("Max", [score, outline], tag + "_score")
    # Grown by GROW pixels into what stands off a little (GROW_FLOOR of the
    # edge's share), so the faint rim of a soft spot goes with it.
    near = box_max(g, score, GROW, "grow_reach")
    faint = g.op("Mul", [standing, g.const(np.float32(1 / GROW_FLOOR))], "faint")
    score = g.op("Max", [score, g.op("Min", [near, faint])], "grown")
    flagged = g.op("Cast", [g.op("Greater", [score, one])], "flagged", to=1)
    crowd = box_mean(g, flagged, CROWD_BOX, "crowd")
    alone = g.op("Not", [g.op("Greater", [crowd, g.const(np.float32(CROWDED))])], "alone")
    score = g.op("Where", [alone, score, zero], "score_alone")
    g.op("Mul", [g.op("Sub", [score, one]), g.const(np.float32(GAIN))], out="output")
    return g.model("blemish_detection", [tensor_info("input", [1, 3, SIDE, SIDE])],
                   [tensor_info("output", [1, 1, SIDE, SIDE])])
