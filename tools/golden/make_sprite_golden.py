#!/usr/bin/python3
"""Computes the image the sprite golden test must draw, from the sample
pictures' pixels (the functions of tools/gen-sprite-assets) and the drawing
rules alone:

- a texture scroller's quad has its top-left corner at its position and its
  size in pixels; the texel under output pixel (i, j) of the quad is
  ((offset.x + i) mod width, (offset.y + j) mod height): the texture repeats;
  the scroller blends normally with its alpha;
- a sprite's picture (or its source rectangle) is centred on the sprite's
  position; mirrored left-right, the texel column is counted from the right;
- the sprite's transform is scale, then rotation, then position, with a point
  (x, y) of the picture going to (x cos r - y sin r, x sin r + y cos r): at
  90 degrees, output offset (dx, dy) from the centre shows picture point
  (dy, -dx), so the picture's left edge lies at the top;
- an atlas frame "cellN.png" is the 16x16 cell at (16 (N mod 4), 16 (N div 4))
  of atlas.png;
- blend mode 0: src x a + dst x (1 - a); mode 2: dst + src x a, clamped;
- pixel centres lie on integer coordinates, texels map one to one.

Usage: make_sprite_golden.py [<source dir>]   (writes tests/golden/sprite_scene.png),
or make_sprite_golden.py --print to print the image as hex.
"""
import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = runpy.run_path(os.path.join(HERE, "..", "gen-sprite-assets", "gen-sprite-assets"), run_name="assets")

OUT_W, OUT_H = 160, 64
BACKGROUND = (51, 102, 153)

# The scene of tests/game/framework/sprites/sprite_golden_test.cpp.
# Scrollers: position, size, offset as set (wrapped into the 64x64 tile).
SCROLLERS = [((0, 0), (40, 40), (10, 20)), ((44, 0), (40, 40), (-6, 40))]
# Atlas frames: frame number, centre.
FRAMES = [(5, (100, 12)), (2, (124, 12))]
# A source rectangle of atlas.png crossing four cells, mirrored and turned.
PART = (8, 8, 40, 24)
MIRRORED_AT = (104, 40)
TURNED_AT = (140, 44)
# The dot drawn additively over a corner of the first scroller.
DOT_AT = (40, 40)


def blend(px, rgb, a, mode):
    for k in range(3):
        v = px[k] + rgb[k] * a if mode == 2 else rgb[k] * a + px[k] * (1.0 - a)
        px[k] = min(255, int(v + 0.5))


def render():
    out = [[list(BACKGROUND) for _ in range(OUT_W)] for _ in range(OUT_H)]
    clouds, atlas, dot = ASSETS["clouds"], ASSETS["atlas"], ASSETS["dot"]

    for (px0, py0), (w, h), (ox, oy) in SCROLLERS:
        for j in range(h):
            for i in range(w):
                r, g, b, a = clouds((ox + i) % 64, (oy + j) % 64)
                blend(out[py0 + j][px0 + i], (r, g, b), a / 255.0, 0)

    def put(x, y, texel, mode=0):
        r, g, b, a = texel
        blend(out[y][x], (r, g, b), a / 255.0, mode)

    for n, (cx, cy) in FRAMES:
        left, top = 16 * (n % 4), 16 * (n // 4)
        for j in range(16):
            for i in range(16):
                put(cx - 8 + i, cy - 8 + j, atlas(left + i, top + j))

    left, top, right, bottom = PART
    w, h = right - left, bottom - top
    cx, cy = MIRRORED_AT
    for j in range(h):
        for i in range(w):
            put(cx - w // 2 + i, cy - h // 2 + j, atlas(left + w - 1 - i, top + j))

    # Turned 90 degrees: output pixel centre (dx, dy) from the sprite's centre
    # shows the picture point (dy, -dx) from the picture's centre.
    cx, cy = TURNED_AT
    for dy in range(-w // 2, w // 2):
        for dx in range(-h // 2, h // 2):
            px, py = dy + 0.5, -(dx + 0.5)
            put(cx + dx, cy + dy, atlas(left + int(px + w / 2), top + int(py + h / 2)))

    cx, cy = DOT_AT
    for j in range(16):
        for i in range(16):
            put(cx - 8 + i, cy - 8 + j, dot(i, j), mode=2)
    return out


def main():
    image = render()
    if len(sys.argv) > 1 and sys.argv[1] == "--print":
        print("".join("%02x%02x%02x" % tuple(p) for row in image for p in row))
        return
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..")
    data = ASSETS["png"](OUT_W, OUT_H, lambda x, y: tuple(image[y][x]) + (255,))
    with open(os.path.join(root, "tests", "golden", "sprite_scene.png"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
