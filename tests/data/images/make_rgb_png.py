#!/usr/bin/env python3
"""Writes a plain RGB PNG test card: red 77, green 12 * y, blue 8 * x.

usage: make_rgb_png.py OUT WIDTH HEIGHT
"""
import struct
import sys
import zlib

out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
raw = b"".join(b"\0" + b"".join(bytes((77, (12 * y) & 255, (8 * x) & 255)) for x in range(width))
               for y in range(height))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


with open(out, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
