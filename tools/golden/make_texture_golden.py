#!/usr/bin/python3
"""Writes the pictures of the masked-texture golden test and the image the
drawing must produce, computed here from the drawing rules alone:

- the mask's red channel is the picture's alpha;
- a quad anchored at its offset (flag 8) puts the picture's top-left corner at
  the position; without flag 8 the picture (or its source rectangle, flag 4)
  is centred on the position; flag 1 mirrors left-right, flag 2 top-bottom;
- the diffuse colour is the draw's colour times 255 and the alpha is
  trunc(alpha x 255); the texture is modulated by both;
- blend mode 0 draws src x a + dst x (1 - a), blend mode 2 draws
  dst + src x a (clamped), and -1 keeps the mode in force;
- pixel centres lie on integer coordinates and texels map one to one.

Usage: make_texture_golden.py [<source dir>]   (writes into tests/data/render and
tests/golden), or make_texture_golden.py --print to print the golden pixels as hex.
"""
import os
import struct
import sys
import zlib

W, H = 8, 6              # the picture
OUT_W, OUT_H = 64, 32    # the part of the back buffer compared
BACKGROUND = (51, 102, 153)
MASK_STEPS = (255, 255, 192, 128, 64, 0, 255, 32)


def picture(x, y):
    return (40 + 25 * x, 20 + 30 * y, 200 - 20 * x - 10 * y)


def mask_red(x, y):
    return MASK_STEPS[(x + y) % 8]


def png(width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


# The draws of the test, in order: position, offset, flags, source rectangle,
# colour, alpha, blend mode.
DRAWS = [
    dict(pos=(4, 4), offset=(0, 0), flags=8, rect=None, color=(1.0, 1.0, 1.0), alpha=1.0, blend=-1),
    dict(pos=(24, 8), offset=(2, 1), flags=8 | 1 | 2, rect=None, color=(1.0, 1.0, 1.0), alpha=1.0, blend=-1),
    dict(pos=(44, 16), offset=(0, 0), flags=4 | 1, rect=(2, 1, 8, 5), color=(1.0, 0.5, 0.25), alpha=0.5, blend=-1),
    dict(pos=(52, 20), offset=(0, 0), flags=8, rect=None, color=(1.0, 1.0, 1.0), alpha=1.0, blend=2),
]


def render():
    out = [[list(BACKGROUND) for _ in range(OUT_W)] for _ in range(OUT_H)]
    mode = 0  # the 2D block starts in blend mode 0
    for d in DRAWS:
        left, top, right, bottom = d["rect"] if d["flags"] & 4 else (0, 0, W, H)
        w, h = right - left, bottom - top
        if d["flags"] & 8:
            ox, oy = -d["offset"][0], -d["offset"][1]
        else:
            ox, oy = (left - right) * 0.5, (top - bottom) * 0.5
        x0, y0 = int(d["pos"][0] + ox), int(d["pos"][1] + oy)
        diffuse = [int(c * 255) for c in d["color"]]
        dalpha = int(d["alpha"] * 255)
        if d["blend"] != -1:
            mode = d["blend"]
        for j in range(h):
            for i in range(w):
                tx = left + (w - 1 - i if d["flags"] & 1 else i)
                ty = top + (h - 1 - j if d["flags"] & 2 else j)
                a = mask_red(tx, ty) / 255.0 * dalpha / 255.0
                src = [picture(tx, ty)[k] * diffuse[k] / 255.0 for k in range(3)]
                px = out[y0 + j][x0 + i]
                for k in range(3):
                    if mode == 2:
                        v = px[k] + src[k] * a
                    else:
                        v = src[k] * a + px[k] * (1.0 - a)
                    px[k] = min(255, int(v + 0.5))
    return out


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--print":
        image = render()
        print("".join("%02x%02x%02x" % tuple(p) for row in image for p in row))
        return
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    data = os.path.join(root, "tests", "data", "render")
    with open(os.path.join(data, "leaf.png"), "wb") as f:
        f.write(png(W, H, picture))
    with open(os.path.join(data, "leaf_mask.png"), "wb") as f:
        f.write(png(W, H, lambda x, y: (mask_red(x, y), 7, 250)))
    image = render()
    with open(os.path.join(root, "tests", "golden", "texture_masked_quads.png"), "wb") as f:
        f.write(png(OUT_W, OUT_H, lambda x, y: tuple(image[y][x])))


if __name__ == "__main__":
    main()
