#!/usr/bin/python3
"""Writes a copy of a text-recognition model whose metadata key "character"
holds the dictionary file's text (the registry package ships the table as a
file beside the model instead).

usage: write_ocr_character_table.py <model.onnx> <dictionary.txt> <out.onnx>
"""
import os
import sys

import onnx
from onnx import helper


def main():
    model_path, table_path, out_path = sys.argv[1:4]
    model = onnx.load(model_path)
    with open(table_path, encoding="utf-8") as f:
        table = f.read()
    props = {p.key: p.value for p in model.metadata_props}
    props["character"] = table
    del model.metadata_props[:]
    helper.set_model_props(model, props)
    # Test programs run side by side: a reader never sees half a file.
    tmp = "%s.%d.tmp" % (out_path, os.getpid())
    onnx.save(model, tmp)
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main()
