#!/usr/bin/python3
"""Writes a workbook for the roster's assist-naming import tests.

usage: make_assist_workbook.py SPEC.json OUT.xlsx
SPEC: {"sheets": [{"title": str, "rows": [[cell, ...], ...],
                   "pictures": [{"cell": "C2", "path": str}, ...]}]}
Pictures are placed the way the spreadsheet library anchors them.
"""
import json
import sys

import openpyxl
from openpyxl.drawing.image import Image


def main(spec_path, out_path):
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    book = openpyxl.Workbook()
    book.remove(book.active)
    for sheet in spec["sheets"]:
        ws = book.create_sheet(sheet["title"])
        for row in sheet.get("rows", []):
            ws.append(row)
        for picture in sheet.get("pictures", []):
            ws.add_image(Image(picture["path"]), picture["cell"])
    book.save(out_path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
