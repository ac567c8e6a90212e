#!/usr/bin/python3
"""Writes the small ONNX models the inference tests load into <out_dir>.

double.onnx      input "input" float[1,3,4,4] -> output "output" = input * 2
conv.onnx        input "input" float[1,3,64,64] -> "output" float[1,8,64,64]
                 (3x3 convolution and ReLU, for the guarded-run benchmark)
ocr_rec.onnx     input "x" float[1,3,48,-1] -> "softmax" float, with the
                 character table in the metadata key "character"
corrupt.onnx     bytes that are not a model

Face analysis stand-ins (weights fixed, outputs follow the input so tests
can place faces):
face_detection.onnx      "input.1" float[1,3,640,640] -> nine outputs: scores
                         [12800,1] [3200,1] [800,1]: 0 at strides 8 and 16;
                         at stride 32 the cell mean of (red - max(green,
                         blue)) / 2 of the -1..1 input, two anchors per cell,
                         kept only in the first highest cell of its 3 x 3
                         neighbourhood (so one red square is one face).
                         Only saturated red passes 0.5 (pure red of byte value
                         v scores v / 255; white, grey, black and skin tones
                         0.2 or less), so a red square filling one 32-pixel
                         cell of the 640 frame is one face. Box distances
                         [N,4] of 1.0 (a 64-pixel box around the cell's
                         corner), key-point offsets [N,10]
face_detection_short.onnx  the same input, only the three score outputs
face_recognition.onnx    "input.1" float[1,3,112,112] -> "embedding" [1,512]
face_quality.onnx        "input" float[1,3,112,112] -> "output" [1,10] (softmax)
face_quality_single.onnx the same input -> "output" [1,1]
landmark_106.onnx        "input" float[1,3,192,192] -> "output" [1,212] in -1..1
landmark_106_bad.onnx    the same input -> "output" [1,213]
saliency.onnx            "input" float[1,3,320,320] -> "output" [1,1,320,320]
dinov2_scene.onnx        "input" float[1,3,224,224] -> "output" [1,384]
eye_classifier.onnx      "input" float[1,3,224,224] -> "output" [1,2]: logits
                         (closed, open) = (2, -2) x (mean blue - mean red) of
                         the normalised input, so a crop painted blue reads as
                         a closed eye and red or skin as an open one
eye_classifier_short.onnx  the same input -> "output" [1,1]
eye_classifier_green_fails.onnx  as eye_classifier.onnx, but a mostly green crop
                         gets "output" [1,1] (a face whose eyes cannot be judged)

Retouch stand-ins (outputs follow the red plane so tests can place blemishes):
flaw_detection.onnx        "input" float[1,3,768,768] -> "output" [1,1,768,768],
                           logits 20 x red - 18 (byte 255 gives 2, byte 242 about 0)
flaw_detection_short.onnx  the same input -> "output" [1,1,767,768]
flaw_inpainting.onnx       "image" float[1,3,576,576], "mask" [1,1,576,576] ->
                           "output" [1,3,576,576] = image + (1 - mask) x 0.5
flaw_inpainting_short.onnx the same inputs -> "output" [1,3,575,576]
portrait_generator.onnx    "input" float[1,3,512,512] -> "pred_mg" [1,3,256,256],
                           0.5 + 0.25 x the 2x2 mean of the input
portrait_generator_grey.onnx  the same input -> "pred_mg" [1,1,512,512] = 0.5 + 0.25 x red
portrait_generator_flat.onnx  the same input -> "pred_mg" [3,512,512]
Retouch face stand-ins:
face_mesh.onnx           "input_12" float[1,256,256,3] -> "Identity" [1,1,1,1434]:
                         a fixed open-eyed face in the aligned 256 frame
face_mesh_short.onnx     the same input -> [1,1,1,1404]
face_parsing.onnx        "input" float[1,3,512,512] -> "output" [1,19,512,512]:
                         red above mid-grey is skin (1), darker red is hair
                         (17), mid-grey ties go to background (0)
face_parsing_256.onnx    the same input -> [1,19,256,256]
face_parsing_brows.onnx  as face_parsing.onnx, with red and blue both high
                         the brow of class 2 and red and green both high
                         (yellow) that of class 3
skin_seg.onnx            "input" float[h,w,3] -> "output" [1,h,w] = red 0..255
skin_seg_u8.onnx         the same, as uint8
skin_seg_prob.onnx       the same, red / 510 (0..0.5)
skin_seg_i64.onnx        the same, as int64 (a type the engine refuses)
Retouch body stand-ins:
rtmpose.onnx             "input" float[1,3,256,192] -> "simcc_x" [1,17,384],
                         "simcc_y" [1,17,512]: a fixed standing person, every
                         keypoint's peak 0.9 at twice its canvas position
                         (BODY_CANVAS_POINTS), 0 elsewhere
rtmpose_rank2.onnx       the same input -> [17,384] and [17,512]
rtmpose_16.onnx          the same input -> [1,16,384] and [1,16,512]
fbbr.onnx                "image" float[1,3,256,256], "skeleton_map"
                         [1,13,256,256] -> "output" [1,256,256,2]:
                         dx = 0.01 x skeleton channel 12, dy = 0.01 x blue
Portrait-matting stand-ins (the subject is what is red):
birefnet_portrait_fp16.onnx  "input" float[1,3,1024,1024] -> "output" float16
                           [1,1,1024,1024], logits 4 x the normalised red plane
                           (byte 255 gives 9, byte 0 about -8.5)
birefnet_portrait_fp32.onnx  the same logits as float [1,1024,1024]
birefnet_portrait_rank2.onnx the same logits as float [1024,1024]
birefnet_portrait_i64.onnx   the same input -> int64 [1,1,1024,1024]
Face-restoration stand-ins:
codeformer.onnx            "input" float[1,3,512,512], "weight" double scalar ->
                           "output" [1,3,512,512] = input (+ 0 x weight)
codeformer_256.onnx        the same inputs -> [1,3,256,256], every second pixel
codeformer_flat.onnx       the same inputs -> [3,512,512]
codeformer_dark.onnx       the same inputs -> [1,3,512,512] = (input - 1) / 2, so
                           a pasted face shows as a darker patch
landmark_106_collapsed.onnx  the landmark input -> [1,212] of zeros: every
                           point of a face in one place, so no face aligns
landmark_106_green_collapses.onnx  as landmark_106.onnx, but a crop whose mean
                           green stands more than 64 above its mean red gets
                           zeros: a face set on green cannot be aligned while
                           the others of the same photo can
face_detection_fp16.onnx, landmark_106_fp16.onnx, face_parsing_fp16.onnx
                           the face stand-ins computed in half precision
                           behind float inputs and outputs, as the files the
                           restoration downloads under their _fp16 names
Super-resolution stand-ins (nearest enlargement, so tests know every pixel):
RealESRGAN_x2.onnx         "input" float[1,3,H,W] -> "output" [1,3,2H,2W]
RealESRGAN_x4.onnx         the same input -> [1,3,4H,4W]
RealESRGAN_x2_wide.onnx    the same input -> [1,3,2H,2W+2], two white columns
                           on the right
RealESRGAN_x2_same.onnx    the same input -> [1,3,H,W] (too small)
Inpainting stand-ins:
lama_fourier_fp32.onnx     "image" float[1,3,512,512], "mask" [1,1,512,512] ->
                           "output" [1,3,512,512] = image x 255 (+ 0 x mask)
lama_grey.onnx             the same inputs -> 128 everywhere, so a filled
                           region shows
lama_short.onnx            the same inputs -> [1,3,256,512] (too few values)
Expression-model stand-ins: live_portrait/ and live_portrait_variants/, see
live_portrait_models.py
What the online service stand-in serves for a retouch model with no made
form (still_*.onnx, no test's fixtures): see still_models.py
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from live_portrait_models import save_live_portrait_models  # noqa: E402
from still_models import save_still_models  # noqa: E402

OPSET = [helper.make_opsetid("", 13)]


def replace_atomically(path, write):
    # Test processes run this script side by side into one folder: a reader
    # must never see a half-written file.
    tmp = "%s.%d.tmp" % (path, os.getpid())
    write(tmp)
    os.replace(tmp, path)


def save(model, path):
    model.ir_version = 8
    onnx.checker.check_model(model)
    replace_atomically(path, lambda tmp: onnx.save(model, tmp))


def double_model():
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 4, 4])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, 4, 4])
    two = numpy_helper.from_array(np.array(2.0, dtype=np.float32), "two")
    node = helper.make_node("Mul", ["input", "two"], ["output"])
    graph = helper.make_graph([node], "double", [x], [y], [two])
    return helper.make_model(graph, opset_imports=OPSET)


def conv_model():
    rng = np.random.default_rng(7)
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 64, 64])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 8, 64, 64])
    w = numpy_helper.from_array(rng.standard_normal((8, 3, 3, 3)).astype(np.float32), "w")
    b = numpy_helper.from_array(rng.standard_normal(8).astype(np.float32), "b")
    conv = helper.make_node("Conv", ["input", "w", "b"], ["c"], pads=[1, 1, 1, 1])
    relu = helper.make_node("Relu", ["c"], ["output"])
    graph = helper.make_graph([conv, relu], "conv", [x], [y], [w, b])
    return helper.make_model(graph, opset_imports=OPSET)


def ocr_rec_model():
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, 48, "w"])
    y = helper.make_tensor_value_info("softmax", TensorProto.FLOAT, [1, 3, 48, "w"])
    node = helper.make_node("Softmax", ["x"], ["softmax"], axis=1)
    graph = helper.make_graph([node], "ocr_rec", [x], [y])
    model = helper.make_model(graph, opset_imports=OPSET)
    helper.set_model_props(model, {"character": "张\n王\n李"})
    return model


KPS_OFFSETS = [-0.5, -0.4, 0.5, -0.4, 0.0, 0.1, -0.35, 0.6, 0.35, 0.6]


def const(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def shape_const(name, values):
    return numpy_helper.from_array(np.asarray(values, dtype=np.int64), name)


def face_detection_model(full=True):
    x = helper.make_tensor_value_info("input.1", TensorProto.FLOAT, [1, 3, 640, 640])
    # An ordinary photo's warm tones must not read as faces: only red that
    # stands well above both other channels scores.
    nodes = [helper.make_node("Slice", ["input.1", "c0", "c1", "ax"], ["red"]),
             helper.make_node("Slice", ["input.1", "c1", "c2", "ax"], ["green"]),
             helper.make_node("Slice", ["input.1", "c2", "c3", "ax"], ["blue"]),
             helper.make_node("Max", ["green", "blue"], ["other"]),
             helper.make_node("Sub", ["red", "other"], ["redness"])]
    inits = [shape_const("c0", [0]), shape_const("c1", [1]), shape_const("c2", [2]), shape_const("c3", [3]),
             shape_const("ax", [1]), const("half", 0.5), const("floor", -2.0), const("nothing", 0.0)]
    outputs, boxes, kps = [], [], []
    for stride in (8, 16, 32):
        cells = (640 // stride) ** 2
        anchors = cells * 2
        p = f"s{stride}"
        if stride == 32:
            # A red square over several cells scores only in its first
            # highest cell (raster order): a real detector's neighbouring
            # anchors agree on one box, which the suppression then merges;
            # these fixed boxes would not overlap enough for that.
            nodes += [
                helper.make_node("AveragePool", ["redness"], [p + "_pool"], kernel_shape=[stride, stride],
                                 strides=[stride, stride]),
                helper.make_node("Mul", [p + "_pool", "half"], [p + "_all"]),
                helper.make_node("MaxPool", [p + "_all"], [p + "_max"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
                helper.make_node("Equal", [p + "_all", p + "_max"], [p + "_peak"]),
                helper.make_node("Pad", [p + "_all", p + "_pads", "floor"], [p + "_padded"]),
                helper.make_node("Slice", [p + "_padded", p + "_l0", p + "_l1", p + "_hw"], [p + "_left"]),
                helper.make_node("Slice", [p + "_padded", p + "_ul0", p + "_ul1", p + "_hw"], [p + "_upleft"]),
                helper.make_node("Slice", [p + "_padded", p + "_u0", p + "_u1", p + "_hw"], [p + "_up"]),
                helper.make_node("Slice", [p + "_padded", p + "_ur0", p + "_ur1", p + "_hw"], [p + "_upright"]),
                helper.make_node("Max", [p + "_left", p + "_upleft", p + "_up", p + "_upright"], [p + "_before"]),
                helper.make_node("Greater", [p + "_all", p + "_before"], [p + "_first"]),
                helper.make_node("And", [p + "_peak", p + "_first"], [p + "_keep"]),
                helper.make_node("Where", [p + "_keep", p + "_all", "nothing"], [p + "_v"]),
                helper.make_node("Reshape", [p + "_v", p + "_cells"], [p + "_col"]),
                helper.make_node("Concat", [p + "_col", p + "_col"], [p + "_pair"], axis=1),
                helper.make_node("Reshape", [p + "_pair", p + "_rows"], ["score_" + str(stride)]),
            ]
        else:
            # Finer levels find nothing, so one red cell of the coarsest
            # level is one face.
            nodes.append(helper.make_node("Identity", [p + "_score_c"], ["score_" + str(stride)]))
            inits.append(const(p + "_score_c", np.zeros((anchors, 1))))
        nodes += [
            helper.make_node("Identity", [p + "_box_c"], ["bbox_" + str(stride)]),
            helper.make_node("Identity", [p + "_kps_c"], ["kps_" + str(stride)]),
        ]
        if stride == 32:
            side = 640 // stride
            inits += [shape_const(p + "_cells", [cells, 1]), shape_const(p + "_rows", [anchors, 1]),
                      shape_const(p + "_pads", [0, 0, 1, 1, 0, 0, 1, 1]), shape_const(p + "_hw", [2, 3]),
                      shape_const(p + "_l0", [1, 0]), shape_const(p + "_l1", [side + 1, side]),
                      shape_const(p + "_ul0", [0, 0]), shape_const(p + "_ul1", [side, side]),
                      shape_const(p + "_u0", [0, 1]), shape_const(p + "_u1", [side, side + 1]),
                      shape_const(p + "_ur0", [0, 2]), shape_const(p + "_ur1", [side, side + 2])]
        inits += [const(p + "_box_c", np.ones((anchors, 4))),
                  const(p + "_kps_c", np.tile(np.asarray(KPS_OFFSETS), (anchors, 1)))]
        outputs.append(helper.make_tensor_value_info("score_" + str(stride), TensorProto.FLOAT, [anchors, 1]))
        boxes.append(helper.make_tensor_value_info("bbox_" + str(stride), TensorProto.FLOAT, [anchors, 4]))
        kps.append(helper.make_tensor_value_info("kps_" + str(stride), TensorProto.FLOAT, [anchors, 10]))
    graph_outputs = outputs + boxes + kps if full else outputs
    if not full:
        nodes = [n for n in nodes if not n.output[0].startswith(("bbox_", "kps_"))]
        inits = [i for i in inits if not (i.name.endswith("_box_c") or i.name.endswith("_kps_c"))]
    graph = helper.make_graph(nodes, "face_detection", [x], graph_outputs, inits)
    return helper.make_model(graph, opset_imports=OPSET)


def pooled_linear_model(name, side, in_name, out_name, out_len, seed, post=None, scale=0.5, bias_scale=0.1):
    """Average-pools the input to 8x8 per channel and maps the 192 values linearly."""
    rng = np.random.default_rng(seed)
    x = helper.make_tensor_value_info(in_name, TensorProto.FLOAT, [1, 3, side, side])
    y = helper.make_tensor_value_info(out_name, TensorProto.FLOAT, [1, out_len])
    k = side // 8
    linear_out = out_name if post is None else "lin"
    nodes = [
        helper.make_node("AveragePool", [in_name], ["pool"], kernel_shape=[k, k], strides=[k, k]),
        helper.make_node("Flatten", ["pool"], ["flat"], axis=1),
        helper.make_node("MatMul", ["flat", "w"], ["mm"]),
        helper.make_node("Add", ["mm", "b"], [linear_out]),
    ]
    if post is not None:
        nodes.append(helper.make_node(post, ["lin"], [out_name], **({"axis": 1} if post == "Softmax" else {})))
    inits = [const("w", rng.standard_normal((192, out_len)) * scale), const("b", rng.standard_normal(out_len) * bias_scale)]
    graph = helper.make_graph(nodes, name, [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def saliency_model():
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 320, 320])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, 320, 320])
    nodes = [helper.make_node("Slice", ["input", "c0", "c1", "ax"], ["red"]),
             helper.make_node("Sigmoid", ["red"], ["output"])]
    inits = [shape_const("c0", [0]), shape_const("c1", [1]), shape_const("ax", [1])]
    graph = helper.make_graph(nodes, "saliency", [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def red_plane(name):
    return ([helper.make_node("Slice", [name, "c0", "c1", "ax"], ["red"])],
            [shape_const("c0", [0]), shape_const("c1", [1]), shape_const("ax", [1])])


def flaw_detection_model(side=768):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 768, 768])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, side, 768])
    nodes, inits = red_plane("input")
    nodes += [helper.make_node("Mul", ["red", "gain"], ["scaled"]),
              helper.make_node("Add", ["scaled", "bias"], ["logits"])]
    inits += [const("gain", 20.0), const("bias", -18.0)]
    if side != 768:
        nodes.append(helper.make_node("Slice", ["logits", "s0", "s1", "s2"], ["output"]))
        inits += [shape_const("s0", [0]), shape_const("s1", [side]), shape_const("s2", [2])]
    else:
        nodes[-1].output[0] = "output"
    graph = helper.make_graph(nodes, "flaw_detection", [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def flaw_inpainting_model(side=576):
    image = helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 576, 576])
    mask = helper.make_tensor_value_info("mask", TensorProto.FLOAT, [1, 1, 576, 576])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, side, 576])
    nodes = [helper.make_node("Sub", ["one", "mask"], ["hole"]),
             helper.make_node("Mul", ["hole", "half"], ["fill"]),
             helper.make_node("Add", ["image", "fill"], ["full" if side != 576 else "output"])]
    inits = [const("one", 1.0), const("half", 0.5)]
    if side != 576:
        nodes.append(helper.make_node("Slice", ["full", "s0", "s1", "s2"], ["output"]))
        inits += [shape_const("s0", [0]), shape_const("s1", [side]), shape_const("s2", [2])]
    graph = helper.make_graph(nodes, "flaw_inpainting", [image, mask], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def portrait_generator_model(kind="colour"):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 512, 512])
    inits = [const("quarter", 0.25), const("half", 0.5)]
    if kind == "colour":
        shape = [1, 3, 256, 256]
        nodes = [helper.make_node("AveragePool", ["input"], ["src"], kernel_shape=[2, 2], strides=[2, 2])]
    elif kind == "grey":
        shape = [1, 1, 512, 512]
        nodes, more = red_plane("input")
        nodes[0].output[0] = "src"
        inits += more
    else:
        shape = [3, 512, 512]
        nodes = [helper.make_node("Squeeze", ["input", "axes"], ["src"])]
        inits.append(shape_const("axes", [0]))
    nodes += [helper.make_node("Mul", ["src", "quarter"], ["scaled"]),
              helper.make_node("Add", ["scaled", "half"], ["pred_mg"])]
    y = helper.make_tensor_value_info("pred_mg", TensorProto.FLOAT, shape)
    graph = helper.make_graph(nodes, "portrait_generator", [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def save_retouch_models(out):
    save(flaw_detection_model(), os.path.join(out, "flaw_detection.onnx"))
    save(flaw_detection_model(767), os.path.join(out, "flaw_detection_short.onnx"))
    save(flaw_inpainting_model(), os.path.join(out, "flaw_inpainting.onnx"))
    save(flaw_inpainting_model(575), os.path.join(out, "flaw_inpainting_short.onnx"))
    save(portrait_generator_model(), os.path.join(out, "portrait_generator.onnx"))
    save(portrait_generator_model("grey"), os.path.join(out, "portrait_generator_grey.onnx"))
    save(portrait_generator_model("flat"), os.path.join(out, "portrait_generator_flat.onnx"))
def face_mesh_points():
    """478 (x, y, z) points of an open-eyed face in the 256 frame."""
    pts = np.zeros((478, 3), dtype=np.float32)
    pts[:, 0], pts[:, 1] = 128.0, 150.0
    first_contour = [362, 382, 381, 380, 374, 373, 390, 249, 263, 466, 388, 387, 386, 385, 384, 398]
    second_contour = [33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246]
    for contour, iris, cx in ((first_contour, [474, 475, 476, 477, 473], 168.0),
                              (second_contour, [469, 470, 471, 472, 468], 88.0)):
        for k, idx in enumerate(contour):
            t = np.pi * k / 8
            pts[idx, 0], pts[idx, 1] = cx + 20 * np.cos(t), 118 + 9 * np.sin(t)
        for k, idx in enumerate(iris[:4]):
            t = np.pi * k / 2
            pts[idx, 0], pts[idx, 1] = cx + 7 * np.cos(t), 118 + 7 * np.sin(t)
        pts[iris[4], 0], pts[iris[4], 1] = cx, 118
    return pts.reshape(-1)


def face_mesh_model(count):
    x = helper.make_tensor_value_info("input_12", TensorProto.FLOAT, [1, 256, 256, 3])
    y = helper.make_tensor_value_info("Identity", TensorProto.FLOAT, [1, 1, 1, count])
    values = face_mesh_points()
    values = np.resize(values, count)
    nodes = [helper.make_node("ReduceMean", ["input_12"], ["mean"], keepdims=0),
             helper.make_node("Mul", ["mean", "zero"], ["nil"]),
             helper.make_node("Add", ["points", "nil"], ["Identity"])]
    inits = [const("zero", 0.0), const("points", values.reshape(1, 1, 1, count))]
    graph = helper.make_graph(nodes, "face_mesh", [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def face_parsing_model(side, brows=False):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 512, 512])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 19, side, side])
    w = np.zeros((19, 3, 1, 1), dtype=np.float32)
    b = np.full(19, -10.0, dtype=np.float32)
    b[0] = 0.0
    w[1, 0, 0, 0], b[1] = 1.0, 0.0
    w[17, 0, 0, 0], b[17] = -1.0, -0.5
    if brows:
        # Above the skin's red only where the second channel is near full too.
        w[2, 0, 0, 0], w[2, 2, 0, 0], b[2] = 1.0, 1.0, -2.2
        w[3, 0, 0, 0], w[3, 1, 0, 0], b[3] = 1.0, 1.0, -2.2
    out = "output" if side == 512 else "full"
    nodes = [helper.make_node("Conv", ["input", "w", "b"], [out])]
    if side != 512:
        k = 512 // side
        nodes.append(helper.make_node("AveragePool", ["full"], ["output"], kernel_shape=[k, k], strides=[k, k]))
    graph = helper.make_graph(nodes, "face_parsing", [x], [y], [const("w", w), const("b", b)])
    return helper.make_model(graph, opset_imports=OPSET)


def skin_seg_model(kind):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, ["h", "w", 3])
    elem = {"f32": TensorProto.FLOAT, "prob": TensorProto.FLOAT, "u8": TensorProto.UINT8,
            "i64": TensorProto.INT64}[kind]
    y = helper.make_tensor_value_info("output", elem, [1, "h", "w"])
    nodes = [helper.make_node("Slice", ["input", "c0", "c1", "ax"], ["red"]),
             helper.make_node("Transpose", ["red"], ["chw"], perm=[2, 0, 1])]
    inits = [shape_const("c0", [0]), shape_const("c1", [1]), shape_const("ax", [2])]
    if kind == "prob":
        nodes.append(helper.make_node("Mul", ["chw", "k"], ["output"]))
        inits.append(const("k", 1.0 / 510.0))
    elif kind == "f32":
        nodes.append(helper.make_node("Identity", ["chw"], ["output"]))
    else:
        nodes.append(helper.make_node("Cast", ["chw"], ["output"], to=elem))
    graph = helper.make_graph(nodes, "skin_seg", [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def save_retouch_face_models(out):
    save(face_mesh_model(1434), os.path.join(out, "face_mesh.onnx"))
    save(face_mesh_model(1404), os.path.join(out, "face_mesh_short.onnx"))
    save(face_parsing_model(512), os.path.join(out, "face_parsing.onnx"))
    save(face_parsing_model(256), os.path.join(out, "face_parsing_256.onnx"))
    save(face_parsing_model(512, brows=True), os.path.join(out, "face_parsing_brows.onnx"))
    for kind, name in (("f32", "skin_seg"), ("u8", "skin_seg_u8"), ("prob", "skin_seg_prob"),
                       ("i64", "skin_seg_i64")):
        save(skin_seg_model(kind), os.path.join(out, name + ".onnx"))


# (x, y) in the 192 x 256 canvas, in keypoint order.
BODY_CANVAS_POINTS = [(96, 40), (90, 35), (102, 35), (84, 38), (108, 38), (120, 70), (72, 70),
                      (130, 110), (62, 110), (135, 150), (57, 150), (110, 150), (82, 150),
                      (112, 195), (80, 195), (112, 240), (80, 240)]


def rtmpose_model(rows=17, rank=3):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 256, 192])
    lead = [1] if rank == 3 else []
    nodes = [helper.make_node("ReduceMean", ["input"], ["mean"], keepdims=0),
             helper.make_node("Mul", ["mean", "zero"], ["nil"])]
    inits = [const("zero", 0.0)]
    outputs = []
    for name, axis, bins in (("simcc_x", 0, 384), ("simcc_y", 1, 512)):
        peaks = np.zeros((rows, bins), dtype=np.float32)
        for k in range(rows):
            peaks[k, 2 * BODY_CANVAS_POINTS[k][axis]] = 0.9
        nodes.append(helper.make_node("Add", [name + "_c", "nil"], [name]))
        inits.append(const(name + "_c", peaks.reshape(lead + [rows, bins])))
        outputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, lead + [rows, bins]))
    graph = helper.make_graph(nodes, "rtmpose", [x], outputs, inits)
    return helper.make_model(graph, opset_imports=OPSET)


def fbbr_model():
    image = helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 256, 256])
    skeleton = helper.make_tensor_value_info("skeleton_map", TensorProto.FLOAT, [1, 13, 256, 256])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 256, 256, 2])
    nodes = [helper.make_node("Slice", ["skeleton_map", "c12", "c13", "ax"], ["limbs"]),
             helper.make_node("Slice", ["image", "c0", "c1", "ax"], ["blue"]),
             helper.make_node("Concat", ["limbs", "blue"], ["pair"], axis=1),
             helper.make_node("Mul", ["pair", "k"], ["scaled"]),
             helper.make_node("Transpose", ["scaled"], ["output"], perm=[0, 2, 3, 1])]
    inits = [shape_const("c12", [12]), shape_const("c13", [13]), shape_const("c0", [0]),
             shape_const("c1", [1]), shape_const("ax", [1]), const("k", 0.01)]
    graph = helper.make_graph(nodes, "fbbr", [image, skeleton], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def save_retouch_body_models(out):
    save(rtmpose_model(), os.path.join(out, "rtmpose.onnx"))
    save(rtmpose_model(rank=2), os.path.join(out, "rtmpose_rank2.onnx"))
    save(rtmpose_model(rows=16), os.path.join(out, "rtmpose_16.onnx"))
    save(fbbr_model(), os.path.join(out, "fbbr.onnx"))


def eye_classifier_model(outputs=2, green_fails=False):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 224, 224])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, "n" if green_fails else outputs])
    weights = np.array([[-2.0, 2.0], [0.0, 0.0], [2.0, -2.0]], dtype=np.float32)[:, :outputs]
    nodes = [helper.make_node("ReduceMean", ["input"], ["mean"], axes=[2, 3], keepdims=0),
             helper.make_node("MatMul", ["mean", "w"], ["logits" if green_fails else "output"])]
    inits = [const("w", weights)]
    if green_fails:
        # Mostly green crops (normalised green above 1) get one value only.
        nodes += [helper.make_node("Slice", ["mean", "g0", "g1", "g_axis"], ["green"]),
                  helper.make_node("Greater", ["green", "one"], ["is_green"]),
                  helper.make_node("Cast", ["is_green"], ["drop"], to=TensorProto.INT64),
                  helper.make_node("Reshape", ["drop", "g_axis"], ["drop_1d"]),
                  helper.make_node("Sub", ["two", "drop_1d"], ["keep"]),
                  helper.make_node("Slice", ["logits", "zero_i", "keep", "g_axis"], ["output"])]
        inits += [shape_const("g0", [1]), shape_const("g1", [2]), shape_const("g_axis", [1]),
                  shape_const("two", [2]), shape_const("zero_i", [0]), const("one", 1.0)]
    graph = helper.make_graph(nodes, "eye_classifier", [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def save_face_models(out):
    save(face_detection_model(), os.path.join(out, "face_detection.onnx"))
    save(face_detection_model(full=False), os.path.join(out, "face_detection_short.onnx"))
    save(pooled_linear_model("face_recognition", 112, "input.1", "embedding", 512, 11),
         os.path.join(out, "face_recognition.onnx"))
    save(pooled_linear_model("face_quality", 112, "input", "output", 10, 12, "Softmax"),
         os.path.join(out, "face_quality.onnx"))
    save(pooled_linear_model("face_quality", 112, "input", "output", 1, 13),
         os.path.join(out, "face_quality_single.onnx"))
    # The landmark model reads raw 0..255 values: small weights keep tanh off its limits.
    save(pooled_linear_model("landmark_106", 192, "input", "output", 212, 14, "Tanh", 0.0002),
         os.path.join(out, "landmark_106.onnx"))
    save(pooled_linear_model("landmark_106", 192, "input", "output", 213, 15, "Tanh", 0.0002),
         os.path.join(out, "landmark_106_bad.onnx"))
    save(saliency_model(), os.path.join(out, "saliency.onnx"))
    save(pooled_linear_model("dinov2_scene", 224, "input", "output", 384, 14),
         os.path.join(out, "dinov2_scene.onnx"))
    save(eye_classifier_model(), os.path.join(out, "eye_classifier.onnx"))
    save(eye_classifier_model(1), os.path.join(out, "eye_classifier_short.onnx"))
    save(eye_classifier_model(green_fails=True), os.path.join(out, "eye_classifier_green_fails.onnx"))


def portrait_matting_model(kind="fp16"):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 1024, 1024])
    out_type = {"fp16": TensorProto.FLOAT16, "i64": TensorProto.INT64}.get(kind, TensorProto.FLOAT)
    out_shape = {"fp32": [1, 1024, 1024], "rank2": [1024, 1024]}.get(kind, [1, 1, 1024, 1024])
    y = helper.make_tensor_value_info("output", out_type, out_shape)
    nodes, inits = red_plane("input")
    nodes.append(helper.make_node("Mul", ["red", "gain"], ["logits"]))
    inits.append(const("gain", 4.0))
    if kind in ("fp16", "i64"):
        nodes.append(helper.make_node("Cast", ["logits"], ["output"], to=out_type))
    else:
        nodes.append(helper.make_node("Reshape", ["logits", "shape"], ["output"]))
        inits.append(shape_const("shape", out_shape))
    graph = helper.make_graph(nodes, "portrait_matting", [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def save_portrait_matting_models(out):
    for kind in ("fp16", "fp32", "rank2", "i64"):
        save(portrait_matting_model(kind), os.path.join(out, "birefnet_portrait_%s.onnx" % kind))


def codeformer_model(kind="identity"):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 512, 512])
    weight = helper.make_tensor_value_info("weight", TensorProto.DOUBLE, [])
    out_shape = {"256": [1, 3, 256, 256], "flat": [3, 512, 512]}.get(kind, [1, 3, 512, 512])
    last = "output" if kind == "identity" else "restored"
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, out_shape)
    # The weight reaches the output (times 0) so the runtime keeps both inputs.
    nodes = [helper.make_node("Cast", ["weight"], ["w32"], to=TensorProto.FLOAT),
             helper.make_node("Mul", ["w32", "zero"], ["w0"]),
             helper.make_node("Add", ["input", "w0"], [last])]
    inits = [const("zero", 0.0)]
    if kind == "256":
        nodes.append(helper.make_node("Slice", ["restored", "s0", "s1", "s_axes", "s_steps"], ["output"]))
        inits += [shape_const("s0", [0, 0]), shape_const("s1", [512, 512]), shape_const("s_axes", [2, 3]),
                  shape_const("s_steps", [2, 2])]
    elif kind == "dark":
        nodes += [helper.make_node("Sub", ["restored", "one"], ["shifted"]),
                  helper.make_node("Mul", ["shifted", "half"], ["output"])]
        inits += [const("one", 1.0), const("half", 0.5)]
    elif kind == "flat":
        nodes.append(helper.make_node("Squeeze", ["restored", "sq_axes"], ["output"]))
        inits.append(shape_const("sq_axes", [0]))
    graph = helper.make_graph(nodes, "codeformer", [x, weight], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def half_inside(model):
    """The same graph computed in float16: float weights stored as float16,
    a cast after each float input and before each float output."""
    graph = model.graph
    for init in graph.initializer:
        if init.data_type == TensorProto.FLOAT:
            init.CopyFrom(numpy_helper.from_array(numpy_helper.to_array(init).astype(np.float16), init.name))
    casts_in, casts_out = [], []
    for x in graph.input:
        if x.type.tensor_type.elem_type == TensorProto.FLOAT:
            for node in graph.node:
                node.input[:] = [x.name + "_h" if i == x.name else i for i in node.input]
            casts_in.append(helper.make_node("Cast", [x.name], [x.name + "_h"], to=TensorProto.FLOAT16))
    for y in graph.output:
        if y.type.tensor_type.elem_type == TensorProto.FLOAT:
            for node in graph.node:
                node.output[:] = [y.name + "_h" if o == y.name else o for o in node.output]
                node.input[:] = [y.name + "_h" if i == y.name else i for i in node.input]
            casts_out.append(helper.make_node("Cast", [y.name + "_h"], [y.name], to=TensorProto.FLOAT))
    nodes = casts_in + list(graph.node) + casts_out
    del graph.node[:]
    graph.node.extend(nodes)
    del graph.value_info[:]
    return model


def green_collapsing_landmark_model():
    model = pooled_linear_model("landmark_106", 192, "input", "points", 212, 14, "Tanh", 0.0002)
    graph = model.graph
    # The input is BGR in 0..255: channel 1 is green, channel 2 red.
    graph.node.extend([
        helper.make_node("ReduceMean", ["input"], ["means"], axes=[2, 3], keepdims=0),
        helper.make_node("Slice", ["means", "g0", "g1", "c_axis"], ["green"]),
        helper.make_node("Slice", ["means", "g1", "r1", "c_axis"], ["red"]),
        helper.make_node("Sub", ["green", "red"], ["greenness"]),
        helper.make_node("Greater", ["greenness", "limit"], ["collapses"]),
        helper.make_node("Not", ["collapses"], ["kept"]),
        helper.make_node("Cast", ["kept"], ["gate"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["points", "gate"], ["output"]),
    ])
    graph.initializer.extend([shape_const("g0", [1]), shape_const("g1", [2]), shape_const("r1", [3]),
                              shape_const("c_axis", [1]), const("limit", 64.0)])
    del graph.output[:]
    graph.output.extend([helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 212])])
    return model


def save_face_restoration_models(out):
    save(half_inside(face_detection_model()), os.path.join(out, "face_detection_fp16.onnx"))
    save(half_inside(pooled_linear_model("landmark_106", 192, "input", "output", 212, 14, "Tanh", 0.0002)),
         os.path.join(out, "landmark_106_fp16.onnx"))
    save(half_inside(face_parsing_model(512)), os.path.join(out, "face_parsing_fp16.onnx"))
    save(pooled_linear_model("landmark_106", 192, "input", "output", 212, 14, "Tanh", 0.0, 0.0),
         os.path.join(out, "landmark_106_collapsed.onnx"))
    save(green_collapsing_landmark_model(), os.path.join(out, "landmark_106_green_collapses.onnx"))
    save(codeformer_model(), os.path.join(out, "codeformer.onnx"))
    save(codeformer_model("256"), os.path.join(out, "codeformer_256.onnx"))
    save(codeformer_model("flat"), os.path.join(out, "codeformer_flat.onnx"))
    save(codeformer_model("dark"), os.path.join(out, "codeformer_dark.onnx"))


def super_resolution_model(factor, kind="nearest"):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "h", "w"])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "oh", "ow"])
    scale = 1.0 if kind == "same" else float(factor)
    last = "output" if kind != "wide" else "big"
    nodes = [helper.make_node("Resize", ["input", "", "scales"], [last], mode="nearest",
                              coordinate_transformation_mode="asymmetric", nearest_mode="floor")]
    inits = [numpy_helper.from_array(np.array([1, 1, scale, scale], np.float32), "scales")]
    if kind == "wide":
        nodes.append(helper.make_node("Pad", ["big", "pads", "white"], ["output"]))
        inits += [shape_const("pads", [0, 0, 0, 0, 0, 0, 0, 2]), const("white", 1.0)]
    graph = helper.make_graph(nodes, "super_resolution", [x], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def lama_model(kind="identity"):
    image = helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 512, 512])
    mask = helper.make_tensor_value_info("mask", TensorProto.FLOAT, [1, 1, 512, 512])
    out_shape = [1, 3, 256, 512] if kind == "short" else [1, 3, 512, 512]
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, out_shape)
    # The mask reaches the output (times 0) so the runtime keeps both inputs.
    nodes = [helper.make_node("Mul", ["mask", "zero"], ["m0"]),
             helper.make_node("Mul", ["image", "gain"], ["scaled"]),
             helper.make_node("Add", ["scaled", "m0"], ["filled" if kind != "identity" else "output"])]
    inits = [const("zero", 0.0), const("gain", 0.0 if kind == "grey" else 255.0)]
    if kind == "grey":
        nodes.append(helper.make_node("Add", ["filled", "grey"], ["output"]))
        inits.append(const("grey", 128.0))
    elif kind == "short":
        nodes.append(helper.make_node("Slice", ["filled", "s0", "s1", "s_axes"], ["output"]))
        inits += [shape_const("s0", [0]), shape_const("s1", [256]), shape_const("s_axes", [2])]
    graph = helper.make_graph(nodes, "lama_inpaint", [image, mask], [y], inits)
    return helper.make_model(graph, opset_imports=OPSET)


def save_super_resolution_and_inpaint_models(out):
    save(super_resolution_model(2), os.path.join(out, "RealESRGAN_x2.onnx"))
    save(super_resolution_model(4), os.path.join(out, "RealESRGAN_x4.onnx"))
    save(super_resolution_model(2, "wide"), os.path.join(out, "RealESRGAN_x2_wide.onnx"))
    save(super_resolution_model(2, "same"), os.path.join(out, "RealESRGAN_x2_same.onnx"))
    save(lama_model(), os.path.join(out, "lama_fourier_fp32.onnx"))
    save(lama_model("grey"), os.path.join(out, "lama_grey.onnx"))
    save(lama_model("short"), os.path.join(out, "lama_short.onnx"))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    save(double_model(), os.path.join(out, "double.onnx"))
    save(conv_model(), os.path.join(out, "conv.onnx"))
    save(ocr_rec_model(), os.path.join(out, "ocr_rec.onnx"))
    save_face_models(out)
    save_retouch_models(out)
    save_retouch_face_models(out)
    save_retouch_body_models(out)
    save_live_portrait_models(out, save)
    save_portrait_matting_models(out)
    save_face_restoration_models(out)
    save_super_resolution_and_inpaint_models(out)
    save_still_models(out, save)

    def write_corrupt(tmp):
        with open(tmp, "wb") as f:
            f.write(b"\x08\x07this is not a protobuf model\xff\xff\xff")

    replace_atomically(os.path.join(out, "corrupt.onnx"), write_corrupt)


if __name__ == "__main__":
    main()
