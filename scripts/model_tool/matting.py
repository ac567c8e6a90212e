"""Portrait matting from the saliency network: u2netp wrapped into the
matting contract, [1,3,1024,1024] ImageNet-normalised -> [1,1,1024,1024]
logits. The input is resized to the network's 320, its first map (already
a probability) is resized back to 1024 and turned into logits.
"""
import numpy as np

from graph_parts import Graph, embed_onnx, tensor_info

SIDE = 1024
NET = 320
EDGE = 1e-6


def build(u2netp_path):
    g = Graph("pm_")
    small = g.resize("input", [1, 3, NET, NET], "small")
    outs = embed_onnx(u2netp_path, "u2_", {"input.1": small}, g)
    first = list(outs.values())[0]
    big = g.resize(first, [1, 1, SIDE, SIDE], "big")
    p = g.op("Clip", [big, g.const(np.float32(EDGE)), g.const(np.float32(1 - EDGE))], "p")
    q = g.op("Sub", [g.const(np.float32(1)), p], "q")
    g.op("Sub", [g.op("Log", [p], "log_p"), g.op("Log", [q], "log_q")], out="output")
    # u2netp's own operators are of opset 11.
    return g.model("portrait_matting", [tensor_info("input", [1, 3, SIDE, SIDE])],
                   [tensor_info("output", [1, 1, SIDE, SIDE])], opset=11)
