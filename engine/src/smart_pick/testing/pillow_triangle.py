#!/usr/bin/python3
"""Resizes a binary PPM with Pillow's triangle filter: pillow_triangle.py in.ppm out.ppm width height"""
import sys

from PIL import Image

src, dst, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
# BILINEAR is Pillow's triangle filter.
Image.open(src).convert("RGB").resize((width, height), Image.Resampling.BILINEAR).save(dst, "PPM")
