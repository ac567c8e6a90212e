"""The person segmentation of the human models (`selfie`, TF.js, 256 x 256
RGB 0..1 -> the chance of a person at each pixel), embedded in a graph."""
import tfjs_graph

NET = 256
OUTPUT = "activation_10:0"


def person_chance(g, model_json, nchw, side, prefix="person_"):
    """The network on `nchw` ([1,3,H,W], RGB 0..1), resized to its 256 and
    back to side x side: [1,1,side,side] in 0..1."""
    small = g.resize(nchw, [1, 3, NET, NET], "person_in")
    nhwc = g.op("Transpose", [small], "person_nhwc", perm=[0, 2, 3, 1])
    nodes, inits, _, outs = tfjs_graph.convert(model_json, prefix=prefix, input_name=nhwc, output_names=[OUTPUT])
    g.add(nodes, inits)
    chance = g.op("Transpose", [outs[OUTPUT]], "person_nchw", perm=[0, 3, 1, 2])
    return g.resize(chance, [1, 1, side, side], "person")
