"""The appearance and generator networks of expression editing, made so
the edit gives the source face back: no real weights exist for them.

appearance: "img" [1,3,256,256] in 0..1 -> "feature" [1,32,16,64,64], the
  picture itself folded into the feature volume (4 x 4 blocks to channels,
  the rest zero);
generator: "feature_3d" [1,32,16,64,64], "kp_driving", "kp_source" [1,21,3]
  -> "out" [1,3,512,512] in 0..1, the picture unfolded and enlarged to 512.
The key points do not move it, so a replacement shows the donor's own face,
aligned, and an expression edit changes nothing.
"""
import numpy as np

from graph_parts import Graph, tensor_info

SIDE = 256
BLOCK = 4
CELLS = SIDE // BLOCK  # 64
FOLDED = 3 * BLOCK * BLOCK  # 48 of the 512 channels
FEATURE = [1, 32, 16, CELLS, CELLS]


def appearance():
    g = Graph("ap_")
    folded = g.op("SpaceToDepth", ["img"], "folded", blocksize=BLOCK)
    padded = g.op("Pad", [folded, g.ints([0, 0, 0, 0, 0, 32 * 16 - FOLDED, 0, 0])], "padded")
    g.op("Reshape", [padded, g.ints(FEATURE)], out="feature")
    return g.model("appearance", [tensor_info("img", [1, 3, SIDE, SIDE])], [tensor_info("feature", FEATURE)])


def generator():
    g = Graph("gn_")
    flat = g.op("Reshape", ["feature_3d", g.ints([1, 32 * 16, CELLS, CELLS])], "flat")
    folded = g.slice(flat, [0], [FOLDED], [1], "folded")
    picture = g.op("DepthToSpace", [folded], "picture", blocksize=BLOCK, mode="DCR")
    big = g.resize(picture, [1, 3, 2 * SIDE, 2 * SIDE], "big")
    # The key points reach the output times 0, so the runtime keeps the inputs.
    unused = g.op("Mul", [g.op("ReduceSum", [g.op("Add", ["kp_driving", "kp_source"]), g.ints([1, 2])], keepdims=1),
                          g.const(np.float32(0))], "unused")
    g.op("Add", [big, g.op("Reshape", [unused, g.ints([1, 1, 1, 1])])], out="out")
    kp = [1, 21, 3]
    return g.model("generator", [tensor_info("feature_3d", FEATURE), tensor_info("kp_driving", kp),
                                 tensor_info("kp_source", kp)], [tensor_info("out", [1, 3, 2 * SIDE, 2 * SIDE])])
