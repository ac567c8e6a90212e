"""Face quality from real signals: "input" [1,3,112,112], the aligned face
chip as (v x 255 - 127.5) / 128 -> "output" [1,1] in 0..1.

The chip frames the face as the mesh's crop does, so the TF.js face mesh
reads it at 192. The score is the product of three factors:
- the mesh's own face flag: near 1 on a face, near 0 on anything else;
- sharpness: the mean Laplacian of the grey face over that of its copy
  blurred by a Gaussian of SIGMA, through a logistic step at SHARP_FROM
  (sharp faces of the group photos give 4.3 to 12, a copy blurred by 2.5
  pixels about 1.4);
- pose: 1 up to a yaw of 0.25, falling to 0 at 0.75, the yaw being how far
  the nose tip lies from the middle of the eye corners, over their distance.
"""
import numpy as np

from face_mesh import mesh_points
from graph_parts import Graph, tensor_info

SIDE = 112
NET = 192
SIGMA = 2.0
SHARP_FROM = 3.0
SHARP_GAIN = 3.0
# The face's inner square, rows then columns, where the Laplacian is read.
ROWS = (20, 100)
COLS = (16, 96)
EYE_CORNERS = (33, 263)
NOSE_TIP = 1


def gaussian(sigma):
    r = int(3 * sigma)
    t = np.arange(-r, r + 1, dtype=np.float64)
    g = np.exp(-t * t / (2 * sigma * sigma))
    return (g / g.sum()).astype(np.float32)


LAPLACIAN = np.array([[0, 1, 0], [1, -4, 1], [0, 1, 0]], np.float32)


def _filter(g, x, kernel, hint):
    r = kernel.shape[-1] // 2
    ry = kernel.shape[0] // 2 if kernel.ndim == 2 else 0
    padded = g.op("Pad", [x, g.ints([0, 0, ry, r, 0, 0, ry, r])], hint + "_pad", mode="edge")
    k = kernel if kernel.ndim == 2 else kernel[None, :]
    return g.op("Conv", [padded, g.const(k[None, None])], hint)


def _mean_abs_laplacian(g, grey, hint):
    lap = _filter(g, grey, LAPLACIAN, hint)
    inner = g.slice(lap, [ROWS[0], COLS[0]], [ROWS[1], COLS[1]], [2, 3], hint + "_inner")
    return g.op("ReduceMean", [g.op("Abs", [inner])], hint + "_mean", axes=[1, 2, 3], keepdims=0)


def build(model_json):
    g = Graph("fq_")
    grey = g.op("ReduceMean", ["input"], "grey", axes=[1], keepdims=1)
    g1 = gaussian(SIGMA)
    blurred = _filter(g, _filter(g, grey, g1, "blur_x"), g1[:, None], "blur_y")
    sharp = g.op("Div", [_mean_abs_laplacian(g, grey, "lap"),
                         g.op("Add", [_mean_abs_laplacian(g, blurred, "lap_blur"), g.const(np.float32(1e-4))])])
    sharp = g.op("Sigmoid", [g.op("Mul", [g.op("Sub", [sharp, g.const(np.float32(SHARP_FROM))]),
                                          g.const(np.float32(SHARP_GAIN))])], "sharp")

    unit = g.op("Add", [g.op("Mul", ["input", g.const(np.float32(128 / 255))]), g.const(np.float32(0.5))], "unit")
    points, (faceflag,) = mesh_points(g, model_json, g.resize(unit, [1, 3, NET, NET], "mesh_in"), ["output_faceflag"])
    flag = g.op("Reshape", [faceflag, g.ints([1])], "flag")
    x = g.slice(points, [0], [1], [1], "x")
    a, b = (g.op("Gather", [x, g.ints([i])], "corner", axis=0) for i in EYE_CORNERS)
    tip = g.op("Gather", [x, g.ints([NOSE_TIP])], "tip", axis=0)
    middle = g.op("Mul", [g.op("Add", [a, b]), g.const(np.float32(0.5))])
    width = g.op("Max", [g.op("Abs", [g.op("Sub", [b, a])]), g.const(np.float32(1e-3))])
    yaw = g.op("Div", [g.op("Abs", [g.op("Sub", [tip, middle])]), width], "yaw")
    pose = g.op("Clip", [g.op("Sub", [g.const(np.float32(1.5)), g.op("Mul", [yaw, g.const(np.float32(2))])]),
                         g.const(np.float32(0)), g.const(np.float32(1))], "pose")
    pose = g.op("Reshape", [pose, g.ints([1])], "pose_1")
    score = g.op("Mul", [g.op("Mul", [flag, sharp]), pose], "score")
    g.op("Reshape", [score, g.ints([1, 1])], out="output")
    return g.model("face_quality", [tensor_info("input", [1, 3, SIDE, SIDE])], [tensor_info("output", [1, 1])])
