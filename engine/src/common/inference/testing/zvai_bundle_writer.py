#!/usr/bin/python3
"""Writes a model bundle in the engine's zvai.bin format (a test tool).

usage: zvai_bundle_writer.py LAYOUT.json OUT

LAYOUT: {"key": "<32 ASCII characters>",
       "entries": [{"path": "a/b.onnx", "file": "/abs/path"} or
                   {"path": "x.json", "text": "..."}],
       optional, to write broken bundles on purpose:
       "magic": "ZVAI", "version": 2, "count": <header entry count>,
       "toc_extra": <bytes appended to the plain table>,
       "offset_shift": <added to every table offset>}
"""
import json
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

TOC_LABEL = b"ZVAI-TOC-V2"


def main():
    spec = json.load(open(sys.argv[1], encoding="utf-8"))
    aes = AESGCM(spec["key"].encode("ascii"))
    blobs = []
    for e in spec["entries"]:
        data = open(e["file"], "rb").read() if "file" in e else e.get("text", "").encode("utf-8")
        nonce = os.urandom(12)
        aad = e["path"].replace("\\", "/").encode("utf-8")
        blobs.append((e["path"].encode("utf-8"), nonce + aes.encrypt(nonce, data, aad)))

    toc_plain_len = sum(2 + len(p) + 12 for p, _ in blobs) + spec.get("toc_extra", 0)
    data_start = 28 + toc_plain_len + 16
    toc = b""
    offset = data_start
    for path, record in blobs:
        toc += struct.pack("<H", len(path)) + path
        toc += struct.pack("<QI", offset + spec.get("offset_shift", 0), len(record) - 12)
        offset += len(record)
    toc += b"\0" * spec.get("toc_extra", 0)
    toc_nonce = os.urandom(12)
    toc_cipher = aes.encrypt(toc_nonce, toc, TOC_LABEL)

    header = spec.get("magic", "ZVAI").encode("ascii")
    header += struct.pack("<II", spec.get("version", 2), spec.get("count", len(blobs)))
    header += toc_nonce + struct.pack("<I", len(toc_cipher))
    with open(sys.argv[2], "wb") as f:
        f.write(header + toc_cipher)
        for _, record in blobs:
            f.write(record)


if __name__ == "__main__":
    main()
