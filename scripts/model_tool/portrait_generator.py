"""Skin smoothing as a soft-light layer: "input" [1,3,512,512], RGB in -1..1
-> "pred_mg" [1,3,512,512], the layer k (0.5 neutral) under which the
engine's soft-light blend 2ke + (1 - 2k)e^2 turns each channel e (0..1) of
the view into its smoothed self.

The smoothing is a guided filter from box means, guided by the view's luma:
over a box of RADIUS about each pixel the channel is fitted as a + b x luma;
where the luma varies little against EPS (pores, fine unevenness of the
skin) b is small and the box's mean takes over, where it varies much (the
rim of an eye, a brow's hairs, the lips' edge, the face's outline) b is
near 1 and the pixel keeps itself. Only skin-coloured boxes are smoothed
(their mean Cb and Cr in the skin's range, not dark): the whites and irises
of the eyes, brows, hair and the dark of the nostrils keep their detail.
There are no learned weights.
"""
import numpy as np

from blemish_detection import CB, CB_RANGE, CR, LUMA, box_mean, weighted
from graph_parts import Graph, tensor_info

SIDE = 512
RADIUS = 4  # a 9 x 9 box in the view: a face's pores are 1-3 view pixels
EPS = 0.03 ** 2  # luma variance at which half the detail is kept
# A box is skin from a Cr of SKIN_CR[0] to SKIN_CR[1] fully (BT.601, 0..1
# scale about 0), ramped over RAMP; lips are redder, so CR_TOP ends short.
SKIN_CR = (0.02, 0.06)
CR_TOP = (0.16, 0.2)
LUMA_FROM = (0.2, 0.3)  # dark boxes (brows, hair, nostrils) are left
LOW = 0.02  # e kept off 0 and 1, where the blend reaches nothing


def ramp(g, x, lo, hi, hint):
    """0 at lo, 1 at hi (either order), linear between."""
    scale = 1.0 / (hi - lo)
    t = g.op("Mul", [g.op("Sub", [x, g.const(np.float32(lo))]), g.const(np.float32(scale))])
    return g.op("Clip", [t, g.const(np.float32(0)), g.const(np.float32(1))], hint)


def build():
    g = Graph("pg_")
    k = 2 * RADIUS + 1
    e = g.op("Clip", [g.op("Mul", [g.op("Add", ["input", g.const(np.float32(1))]), g.const(np.float32(0.5))]),
                      g.const(np.float32(LOW)), g.const(np.float32(1 - LOW))], "e")
    luma = weighted(g, e, LUMA, "luma")
    mean_i = box_mean(g, luma, k, "mean_i", SIDE)
    var_i = g.op("Sub", [box_mean(g, g.op("Mul", [luma, luma]), k, "ii", SIDE), g.op("Mul", [mean_i, mean_i])], "var_i")
    mean_p = box_mean(g, e, k, "mean_p", SIDE)
    cov = g.op("Sub", [box_mean(g, g.op("Mul", [e, luma]), k, "ip", SIDE), g.op("Mul", [mean_p, mean_i])], "cov")
    b = g.op("Div", [cov, g.op("Add", [g.op("Relu", [var_i]), g.const(np.float32(EPS))])], "b")
    a = g.op("Sub", [mean_p, g.op("Mul", [b, mean_i])], "a")
    smooth = g.op("Add", [box_mean(g, a, k, "mean_a", SIDE), g.op("Mul", [box_mean(g, b, k, "mean_b", SIDE), luma])],
                  "smooth")
    # Skin: the box's mean colour in the skin's range.
    cb = box_mean(g, weighted(g, e, CB, "cb"), k, "mean_cb", SIDE)
    cr = box_mean(g, weighted(g, e, CR, "cr"), k, "mean_cr", SIDE)
    skin = g.op("Mul", [ramp(g, cr, *SKIN_CR, "cr_low"), ramp(g, cr, *CR_TOP[::-1], "cr_high")])
    skin = g.op("Mul", [skin, ramp(g, mean_i, *LUMA_FROM, "lit")])
    skin = g.op("Mul", [skin, ramp(g, cb, CB_RANGE[0] - 0.05, CB_RANGE[0], "cb_low")])
    skin = g.op("Mul", [skin, ramp(g, cb, CB_RANGE[1] + 0.05, CB_RANGE[1], "cb_high")], "skin")
    target = g.op("Add", [e, g.op("Mul", [skin, g.op("Sub", [smooth, e])])], "target")
    # The soft light's k that gives the target: (t - e^2) / (2e(1 - e)).
    square = g.op("Mul", [e, e])
    k_layer = g.op("Div", [g.op("Sub", [target, square]),
                           g.op("Mul", [g.const(np.float32(2)), g.op("Sub", [e, square])])])
    g.op("Clip", [k_layer, g.const(np.float32(0)), g.const(np.float32(1))], out="pred_mg")
    return g.model("portrait_generator", [tensor_info("input", [1, 3, SIDE, SIDE])],
                   [tensor_info("pred_mg", [1, 3, SIDE, SIDE])])
