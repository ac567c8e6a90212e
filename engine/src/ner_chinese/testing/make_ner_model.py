#!/usr/bin/python3
"""Writes a small name model and its tokenizer.json into <out_dir>.

Labels per token: a begin-of-name character (张 李 王) gets label 1, a
continuing one (三 五 伟) label 2, a token right after the full-width colon
label 1 and a token right after 明 label 2; everything else label 0.

model.onnx          input_ids, attention_mask, token_type_ids int64[1,n]
                    -> logits float[1,n,9]
model_transposed.onnx  the same -> logits float[1,9,n]
model_rank2.onnx    the same -> logits float[n,9]
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

VOCAB = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "姓", "名", "：", "张", "三", "伟", "李", "王", "五", "是", "明", "亮",
         "的", "a", "##b"]
BEGIN = {"张", "李", "王"}
INSIDE = {"三", "五", "伟"}


def tables():
    own = np.zeros((len(VOCAB), 9), dtype=np.float32)
    after = np.zeros((len(VOCAB), 9), dtype=np.float32)
    for i, t in enumerate(VOCAB):
        own[i, 1 if t in BEGIN else 2 if t in INSIDE else 0] = 5.0
    after[VOCAB.index("："), 1] = 20.0
    after[VOCAB.index("明"), 2] = 20.0
    return own, after


def model(layout):
    ids = helper.make_tensor_value_info("input_ids", TensorProto.INT64, [1, "n"])
    mask = helper.make_tensor_value_info("attention_mask", TensorProto.INT64, [1, "n"])
    types = helper.make_tensor_value_info("token_type_ids", TensorProto.INT64, [1, "n"])
    own, after = tables()
    inits = [numpy_helper.from_array(own, "own"), numpy_helper.from_array(after, "after"),
             numpy_helper.from_array(np.array([[0]], dtype=np.int64), "zero"),
             numpy_helper.from_array(np.array([0], dtype=np.int64), "s0"),
             numpy_helper.from_array(np.array([-1], dtype=np.int64), "s1"),
             numpy_helper.from_array(np.array([1], dtype=np.int64), "ax1")]
    nodes = [
        helper.make_node("Slice", ["input_ids", "s0", "s1", "ax1"], ["head"]),
        helper.make_node("Concat", ["zero", "head"], ["prev"], axis=1),
        helper.make_node("Gather", ["own", "input_ids"], ["g_own"], axis=0),
        helper.make_node("Gather", ["after", "prev"], ["g_after"], axis=0),
        helper.make_node("Add", ["g_own", "g_after"], ["sum"]),
        # The mask and type inputs only have to be fed.
        helper.make_node("Cast", ["attention_mask"], ["mask_f"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["token_type_ids"], ["types_f"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["mask_f", "types_f"], ["zeros"]),
        helper.make_node("Unsqueeze", ["zeros", "ax2"], ["zeros3"]),
        helper.make_node("Add", ["sum", "zeros3"], ["nlx"]),
    ]
    inits.append(numpy_helper.from_array(np.array([2], dtype=np.int64), "ax2"))
    if layout == "nl":
        nodes.append(helper.make_node("Identity", ["nlx"], ["logits"]))
        shape = [1, "n", 9]
    elif layout == "ln":
        nodes.append(helper.make_node("Transpose", ["nlx"], ["logits"], perm=[0, 2, 1]))
        shape = [1, 9, "n"]
    else:
        nodes.append(helper.make_node("Squeeze", ["nlx", "s0"], ["logits"]))
        shape = ["n", 9]
    out = helper.make_tensor_value_info("logits", TensorProto.FLOAT, shape)
    graph = helper.make_graph(nodes, "ner", [ids, mask, types], [out], inits)
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    m.ir_version = 8
    onnx.checker.check_model(m)
    return m


def save(path, write):
    tmp = "%s.%d.tmp" % (path, os.getpid())
    write(tmp)
    os.replace(tmp, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    tokenizer = {
        "normalizer": {"type": "BertNormalizer", "clean_text": True, "handle_chinese_chars": True,
                       "strip_accents": None, "lowercase": True},
        "pre_tokenizer": {"type": "BertPreTokenizer"},
        "post_processor": {"type": "TemplateProcessing",
                           "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}},
                                      {"Sequence": {"id": "A", "type_id": 0}},
                                      {"SpecialToken": {"id": "[SEP]", "type_id": 0}}],
                           "special_tokens": {"[CLS]": {"id": "[CLS]", "ids": [2], "tokens": ["[CLS]"]},
                                              "[SEP]": {"id": "[SEP]", "ids": [3], "tokens": ["[SEP]"]}}},
        "model": {"type": "WordPiece", "unk_token": "[UNK]", "continuing_subword_prefix": "##",
                  "max_input_chars_per_word": 100, "vocab": {t: i for i, t in enumerate(VOCAB)}},
    }
    save(os.path.join(out, "tokenizer.json"),
         lambda p: open(p, "w", encoding="utf-8").write(json.dumps(tokenizer, ensure_ascii=False)))
    for name, layout in (("model.onnx", "nl"), ("model_transposed.onnx", "ln"), ("model_rank2.onnx", "r2")):
        save(os.path.join(out, name), lambda p, l=layout: onnx.save(model(l), p))


if __name__ == "__main__":
    main()
