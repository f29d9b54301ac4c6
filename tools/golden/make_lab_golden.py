#!/usr/bin/python3
"""Computes the laboratory's storage gauge as the screen must draw it, from
the pictures the build generates (the gauge's back and bar) and the gauge's
rules:

- the back picture's top-left corner is at the style's
  "storage_progress_position" (both draw offsets are 0); the bar is its child
  at the same place, drawn after it;
- the bar shows its columns from its left edge up to
  right = trunc(((R - L) - 65) x fill + (L + 65)) (single precision, fill =
  collected / capacity held to 0..1), none when nothing is collected;
- under both lies the laboratory's opaque ground strip (its picture's
  top-left corner at GROUND), drawn before the screen;
- blending: src x a + dst x (1 - a) over the ground; texels map one to one.

Only AREA of the 1024 x 768 screen is compared.

Usage: make_lab_golden.py ASSETS COLLECTED CAPACITY prints the area as hex
(rrggbb per pixel, rows top-down); ASSETS is the folder the build lays the
generated pictures out in.
"""
import math
import struct
import sys
import zlib

AREA = (40, 688, 340, 768)  # left, top, right, bottom (exclusive)
POSITION = (40, 688)
LEAD = 65
BACK = "game/common/progress/storage_progress_back.png"
BAR = "game/common/progress/storage_progress_bar.png"
GROUND = (0, 688)
GROUND_PICTURE = "game/common/laboratory/scroll_center.png"


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def read_png(path):
    """8-bit RGBA or RGB, not interlaced: (width, height, rows of (r, g, b, a))."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or colour not in (2, 6):
        raise SystemExit("%s: only 8-bit RGB or RGBA pictures" % path)
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rows.append([tuple(line[x * channels:x * channels + channels]) + ((255,) if channels == 3 else ())
                     for x in range(width)])
    return width, height, rows


def bar_right(collected, capacity, left, right):
    if capacity == 0:
        fill = 1.0 if collected > 0 else 0.0
    else:
        fill = f32(f32(collected) / f32(capacity))
    fill = min(max(fill, 0.0), 1.0)
    if collected <= 0:
        return 0
    return math.trunc(f32(f32(f32((right - left) - LEAD) * fill) + f32(left + LEAD)))


def gauge(assets, collected, capacity):
    bw, bh, back = read_png(assets + "/" + BACK)
    rw, rh, bar = read_png(assets + "/" + BAR)
    cut = bar_right(collected, capacity, 0, rw)
    left, top, right, bottom = AREA
    out = [[[0, 0, 0] for _ in range(right - left)] for _ in range(bottom - top)]

    def draw(rows, w, h, columns, at=POSITION):
        for v in range(h):
            for u in range(min(w, columns)):
                x, y = at[0] + u, at[1] + v
                if not (left <= x < right and top <= y < bottom):
                    continue
                r, g, b, a = rows[v][u]
                px = out[y - top][x - left]
                for k, c in enumerate((r, g, b)):
                    px[k] = min(255, int(c * a / 255.0 + px[k] * (1.0 - a / 255.0) + 0.5))

    gw, gh, ground = read_png(assets + "/" + GROUND_PICTURE)
    draw(ground, gw, gh, gw, GROUND)
    draw(back, bw, bh, bw)
    draw(bar, rw, rh, cut)
    return out


def main():
    assets, collected, capacity = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    out = gauge(assets, collected, capacity)
    sys.stdout.write("".join("%02x%02x%02x" % tuple(px) for row in out for px in row) + "\n")


if __name__ == "__main__":
    main()
