"""Face mesh: the 468-point TF.js face mesh (192 x 192) wrapped into the
engine's contract, "input_12" [1,256,256,3] in 0..1 -> "Identity"
[1,1,1,1434]: 478 points (x, y, z) in the 256 frame.

The crop is resized to 192, the points scaled back by 256/192, and the ten
iris points the network does not give are placed at the centres of their
eye contours (ring and centre alike).
"""
import numpy as np

import tfjs_graph
from graph_parts import Graph, tensor_info

OUTER = 256
NET = 192
# Eye contours and the iris points that sit at their centres.
CONTOURS = [
    ([33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246], range(468, 473)),
    ([362, 382, 381, 380, 374, 373, 390, 249, 263, 466, 388, 387, 386, 385, 384, 398], range(473, 478)),
]


def mesh_points(g, model_json, nchw, extra=(), prefix="mesh_", batched=False):
    """The mesh network on `nchw` ([1,3,192,192], RGB 0..1) inside `g`: its
    468 points [468,3] in the 192 frame, and the tensors of `extra` outputs.
    A second mesh in the same graph needs a `prefix` of its own; `batched`
    takes [N,3,192,192] and gives [N,468,3]."""
    nhwc = g.op("Transpose", [nchw], "nhwc", perm=[0, 2, 3, 1])
    nodes, inits, _, outs = tfjs_graph.convert(model_json, prefix=prefix, input_name=nhwc,
                                               output_names=["output_mesh"] + list(extra))
    g.add(nodes, inits)
    points = g.op("Reshape", [outs["output_mesh"], g.ints([-1, 468, 3] if batched else [468, 3])], "points")
    return points, [outs[e] for e in extra]


def mesh_xy(g, model_json, nchw, prefix="mesh_"):
    """x and y of the mesh's points, [468,2] in the 192 frame."""
    points, _ = mesh_points(g, model_json, nchw, prefix=prefix)
    return g.slice(points, [0], [2], [1], "xy")


def build(model_json):
    g = Graph("fm_")
    nchw = g.op("Transpose", ["input_12"], "nchw", perm=[0, 3, 1, 2])
    points, _ = mesh_points(g, model_json, g.resize(nchw, [1, 3, NET, NET], "small"))
    points = g.op("Mul", [points, g.const(np.float32(OUTER / NET))], "points_256")
    parts = [points]
    for contour, iris in CONTOURS:
        ring = g.op("Gather", [points, g.ints(contour)], "contour", axis=0)
        centre = g.op("ReduceMean", [ring], "centre", axes=[0], keepdims=1)
        parts.append(g.op("Tile", [centre, g.ints([len(iris), 1])], "iris"))
    every = g.op("Concat", parts, "all", axis=0)
    g.op("Reshape", [every, g.ints([1, 1, 1, 1434])], out="Identity")
    return g.model("face_mesh", [tensor_info("input_12", [1, OUTER, OUTER, 3])],
                   [tensor_info("Identity", [1, 1, 1, 1434])])
