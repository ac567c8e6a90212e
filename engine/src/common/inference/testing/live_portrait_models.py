"""The seven expression-model stand-ins, with the tensor names and shapes the
engine binds; their values only follow the input so tests can tell runs apart.

live_portrait/ (a loadable set)
  appearance_feature_extractor.onnx  "img" [1,3,256,256] -> [1,32,16,64,64],
                                     every value the mean of the input
  motion_extractor.onnx   "img" [1,3,256,256] -> pitch, yaw, roll [1,66],
                          t [1,3], exp [1,63], scale [1,1], kp [1,63], each
                          a fixed linear map of the input's mean
  generator_fix_grid.onnx "feature_3d" [1,32,16,64,64], "kp_driving" [1,21,3],
                          "kp_source" [1,21,3] -> [1,3,512,512], every value
                          mean(feature) + 4 x (mean(kp_driving) - mean(kp_source))
  stitching.onnx          "input" [1,126] -> [1,65], linear
  stitching_eye.onnx      "input" [1,66] -> [1,63], linear
  stitching_lip.onnx      "input" [1,65] -> [1,63], linear
  landmark.onnx           "input" [1,3,224,224] -> [1,406]: 203 points on a
                          circle in the 0..1 crop frame
live_portrait_variants/ (each replaces one file of the set)
  appearance_2097151.onnx, appearance_2097153.onnx, generator_786433.onnx,
  generator_reordered.onnx (inputs declared kp_source, feature_3d, kp_driving),
  motion_exp62.onnx, stitching_eye_62.onnx, stitching_eye_65.onnx,
  stitching_lip_62.onnx, landmark_405_406.onnx, landmark_405.onnx
"""
import os

import numpy as np
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def const(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def ints(name, values):
    return numpy_helper.from_array(np.asarray(values, dtype=np.int64), name)


def mean_of(src, out):
    # [1, ...] -> [1, 1]
    return [helper.make_node("Flatten", [src], [out + "_flat"], axis=1),
            helper.make_node("ReduceMean", [out + "_flat"], [out], axes=[1], keepdims=1)]


def image_input(name, side):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, 3, side, side])


def out_info(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def appearance_model(count=32 * 16 * 64 * 64):
    shape = [1, 32, 16, 64, 64] if count == 32 * 16 * 64 * 64 else [1, count]
    nodes = mean_of("img", "m") + [helper.make_node("Expand", ["m", "shape"], ["feature"])]
    graph = helper.make_graph(nodes, "appearance", [image_input("img", 256)], [out_info("feature", shape)],
                              [ints("shape", shape)])
    return helper.make_model(graph, opset_imports=OPSET)


MOTION_OUTPUTS = [("pitch", 66, 0.0, 3.0), ("yaw", 66, 0.0, 3.0), ("roll", 66, 0.0, 3.0), ("t", 3, 0.0, 0.05),
                  ("exp", 63, 0.0, 0.02), ("scale", 1, 1.5, 0.0), ("kp", 63, 0.0, 0.3)]


def motion_model(exp_len=63):
    rng = np.random.default_rng(41)
    nodes = mean_of("img", "m")
    inits, outs = [], []
    for name, n, bias, spread in MOTION_OUTPUTS:
        if name == "exp":
            n = exp_len
        nodes += [helper.make_node("MatMul", ["m", name + "_w"], [name + "_mm"]),
                  helper.make_node("Add", [name + "_mm", name + "_b"], [name])]
        inits += [const(name + "_w", rng.standard_normal((1, n)) * spread),
                  const(name + "_b", bias + rng.standard_normal((1, n)) * spread)]
        outs.append(out_info(name, [1, n]))
    graph = helper.make_graph(nodes, "motion", [image_input("img", 256)], outs, inits)
    return helper.make_model(graph, opset_imports=OPSET)


def generator_model(count=3 * 512 * 512, order=("feature_3d", "kp_driving", "kp_source")):
    shape = [1, 3, 512, 512] if count == 3 * 512 * 512 else [1, count]
    shapes = {"feature_3d": [1, 32, 16, 64, 64], "kp_driving": [1, 21, 3], "kp_source": [1, 21, 3]}
    inputs = [helper.make_tensor_value_info(n, TensorProto.FLOAT, shapes[n]) for n in order]
    nodes = mean_of("feature_3d", "f") + mean_of("kp_driving", "d") + mean_of("kp_source", "s") + [
        helper.make_node("Sub", ["d", "s"], ["ds"]),
        helper.make_node("Mul", ["ds", "four"], ["ds4"]),
        helper.make_node("Add", ["f", "ds4"], ["v"]),
        helper.make_node("Expand", ["v", "shape"], ["out"]),
    ]
    graph = helper.make_graph(nodes, "generator", inputs, [out_info("out", shape)],
                              [const("four", 4.0), ints("shape", shape)])
    return helper.make_model(graph, opset_imports=OPSET)


def linear_model(name, in_len, out_len, seed, scale=0.01):
    rng = np.random.default_rng(seed)
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, in_len])
    nodes = [helper.make_node("MatMul", ["input", "w"], ["mm"]), helper.make_node("Add", ["mm", "b"], ["out"])]
    inits = [const("w", rng.standard_normal((in_len, out_len)) * scale),
             const("b", rng.standard_normal((1, out_len)) * scale)]
    graph = helper.make_graph(nodes, name, [x], [out_info("out", [1, out_len])], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def landmark_model(lengths=(406,)):
    nodes, inits, outs = mean_of("input", "m"), [], []
    for i, n in enumerate(lengths):
        angle = np.linspace(0, 2 * np.pi, n // 2 + 1)[: n // 2]
        pts = np.stack([0.5 + 0.3 * np.cos(angle), 0.5 + 0.3 * np.sin(angle)], axis=1).reshape(-1)
        pts = np.concatenate([pts, np.full(n - pts.size, 0.5)])
        name = "out%d" % i
        nodes += [helper.make_node("Mul", ["m", "z%d" % i], ["zm%d" % i]),
                  helper.make_node("Add", ["zm%d" % i, "p%d" % i], [name])]
        inits += [const("z%d" % i, np.zeros((1, n))), const("p%d" % i, pts.reshape(1, n))]
        outs.append(out_info(name, [1, n]))
    graph = helper.make_graph(nodes, "landmark", [image_input("input", 224)], outs, inits)
    return helper.make_model(graph, opset_imports=OPSET)


def save_live_portrait_models(out, save):
    lp = os.path.join(out, "live_portrait")
    var = os.path.join(out, "live_portrait_variants")
    os.makedirs(lp, exist_ok=True)
    os.makedirs(var, exist_ok=True)
    save(appearance_model(), os.path.join(lp, "appearance_feature_extractor.onnx"))
    save(motion_model(), os.path.join(lp, "motion_extractor.onnx"))
    save(generator_model(), os.path.join(lp, "generator_fix_grid.onnx"))
    save(linear_model("stitching", 126, 65, 51), os.path.join(lp, "stitching.onnx"))
    save(linear_model("stitching_eye", 66, 63, 52), os.path.join(lp, "stitching_eye.onnx"))
    save(linear_model("stitching_lip", 65, 63, 53), os.path.join(lp, "stitching_lip.onnx"))
    save(landmark_model(), os.path.join(lp, "landmark.onnx"))

    save(appearance_model(2097151), os.path.join(var, "appearance_2097151.onnx"))
    save(appearance_model(2097153), os.path.join(var, "appearance_2097153.onnx"))
    save(generator_model(786433), os.path.join(var, "generator_786433.onnx"))
    save(generator_model(order=("kp_source", "feature_3d", "kp_driving")),
         os.path.join(var, "generator_reordered.onnx"))
    save(motion_model(exp_len=62), os.path.join(var, "motion_exp62.onnx"))
    save(linear_model("stitching_eye", 66, 62, 52), os.path.join(var, "stitching_eye_62.onnx"))
    save(linear_model("stitching_eye", 66, 65, 52), os.path.join(var, "stitching_eye_65.onnx"))
    save(linear_model("stitching_lip", 65, 62, 53), os.path.join(var, "stitching_lip_62.onnx"))
    save(landmark_model((405, 406)), os.path.join(var, "landmark_405_406.onnx"))
    save(landmark_model((405,)), os.path.join(var, "landmark_405.onnx"))


# Benchmark set (live_portrait_models.py --bench <out_dir>): the same names
# and shapes, with convolution stacks of about the real networks' work, so
# network time weighs in an edit as it does with the real set.
def conv(nodes, inits, src, name, cin, cout, rng, stride=1, relu=True):
    inits.append(const(name + "_w", rng.standard_normal((cout, cin, 3, 3)) * (0.5 / np.sqrt(cin * 9))))
    inits.append(const(name + "_b", np.zeros(cout)))
    out = name if not relu else name + "_c"
    nodes.append(helper.make_node("Conv", [src, name + "_w", name + "_b"], [out], kernel_shape=[3, 3],
                                  pads=[1, 1, 1, 1], strides=[stride, stride]))
    if relu:
        nodes.append(helper.make_node("Relu", [out], [name]))
    return name


def upsample(nodes, inits, src, name):
    inits.append(const(name + "_s", [1, 1, 2, 2]))
    nodes.append(helper.make_node("Resize", [src, "", name + "_s"], [name], mode="nearest"))
    return name


def bench_appearance_model(rng):
    nodes, inits = [], []
    x = conv(nodes, inits, "img", "c1", 3, 64, rng, 2)       # 128
    x = conv(nodes, inits, x, "c2", 64, 128, rng, 2)         # 64
    x = conv(nodes, inits, x, "c3", 128, 256, rng)
    x = conv(nodes, inits, x, "c4", 256, 512, rng, relu=False)
    nodes.append(helper.make_node("Reshape", [x, "shape"], ["feature"]))
    inits.append(ints("shape", [1, 32, 16, 64, 64]))
    graph = helper.make_graph(nodes, "appearance", [image_input("img", 256)],
                              [out_info("feature", [1, 32, 16, 64, 64])], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def bench_motion_model(rng):
    nodes, inits = [], []
    x = conv(nodes, inits, "img", "c1", 3, 64, rng, 2)
    x = conv(nodes, inits, x, "c2", 64, 128, rng, 2)
    x = conv(nodes, inits, x, "c3", 128, 256, rng, 2)
    x = conv(nodes, inits, x, "c4", 256, 512, rng, 2)
    nodes.append(helper.make_node("GlobalAveragePool", [x], ["gap"]))
    nodes.append(helper.make_node("Flatten", ["gap"], ["m"], axis=1))
    outs = []
    for name, n, bias, spread in MOTION_OUTPUTS:
        nodes += [helper.make_node("MatMul", ["m", name + "_w"], [name + "_mm"]),
                  helper.make_node("Add", [name + "_mm", name + "_b"], [name])]
        inits += [const(name + "_w", rng.standard_normal((512, n)) * spread * 0.01),
                  const(name + "_b", bias + rng.standard_normal((1, n)) * spread)]
        outs.append(out_info(name, [1, n]))
    graph = helper.make_graph(nodes, "motion", [image_input("img", 256)], outs, inits)
    return helper.make_model(graph, opset_imports=OPSET)


def bench_generator_model(rng):
    shapes = {"feature_3d": [1, 32, 16, 64, 64], "kp_driving": [1, 21, 3], "kp_source": [1, 21, 3]}
    inputs = [helper.make_tensor_value_info(n, TensorProto.FLOAT, shapes[n]) for n in shapes]
    nodes = mean_of("kp_driving", "d") + mean_of("kp_source", "s") + [
        helper.make_node("Sub", ["d", "s"], ["ds2"]),
        helper.make_node("Reshape", ["ds2", "one4"], ["ds"]),
        helper.make_node("Reshape", ["feature_3d", "flat_shape"], ["f0"]),
        helper.make_node("Add", ["f0", "ds"], ["f"]),
    ]
    inits = [ints("one4", [1, 1, 1, 1]), ints("flat_shape", [1, 512, 64, 64])]
    x = conv(nodes, inits, "f", "g1", 512, 256, rng)
    x = upsample(nodes, inits, x, "u1")                     # 128
    x = conv(nodes, inits, x, "g2", 256, 128, rng)
    x = upsample(nodes, inits, x, "u2")                     # 256
    x = conv(nodes, inits, x, "g3", 128, 64, rng)
    x = upsample(nodes, inits, x, "u3")                     # 512
    x = conv(nodes, inits, x, "g4", 64, 3, rng, relu=False)
    nodes.append(helper.make_node("Sigmoid", [x], ["out"]))
    graph = helper.make_graph(nodes, "generator", inputs, [out_info("out", [1, 3, 512, 512])], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def save_live_portrait_bench_models(out, save):
    rng = np.random.default_rng(71)
    lp = os.path.join(out, "live_portrait_bench")
    os.makedirs(lp, exist_ok=True)
    save(bench_appearance_model(rng), os.path.join(lp, "appearance_feature_extractor.onnx"))
    save(bench_motion_model(rng), os.path.join(lp, "motion_extractor.onnx"))
    save(bench_generator_model(rng), os.path.join(lp, "generator_fix_grid.onnx"))
    save(linear_model("stitching", 126, 65, 51), os.path.join(lp, "stitching.onnx"))
    save(linear_model("stitching_eye", 66, 63, 52), os.path.join(lp, "stitching_eye.onnx"))
    save(linear_model("stitching_lip", 65, 63, 53), os.path.join(lp, "stitching_lip.onnx"))


if __name__ == "__main__":
    import sys

    import onnx

    def save_checked(model, path):
        model.ir_version = 8
        onnx.checker.check_model(model)
        tmp = "%s.%d.tmp" % (path, os.getpid())
        onnx.save(model, tmp)
        os.replace(tmp, path)

    if len(sys.argv) != 3 or sys.argv[1] != "--bench":
        sys.exit("usage: live_portrait_models.py --bench <out_dir>")
    save_live_portrait_bench_models(sys.argv[2], save_checked)
