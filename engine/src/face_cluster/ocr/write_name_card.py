#!/usr/bin/python3
"""Writes a name card for the text-recognition tests: dark lines of text
on a plain light background, rendered with Noto CJK.

usage: write_name_card.py <out.png> <line> [<line> ...]
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def main():
    out, lines = sys.argv[1], sys.argv[2:]
    font = ImageFont.truetype(FONT, 56)
    image = Image.new("RGB", (900, 120 + 110 * len(lines)), (246, 244, 236))
    draw = ImageDraw.Draw(image)
    for i, line in enumerate(lines):
        draw.text((80, 60 + 110 * i), line, font=font, fill=(25, 25, 30))
    tmp = "%s.%d.tmp.png" % (out, os.getpid())
    image.save(tmp)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
