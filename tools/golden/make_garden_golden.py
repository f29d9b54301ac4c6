#!/usr/bin/python3
"""Computes the picture the garden screen golden test must draw, from its
scene (the constants below, which the test shares) and the drawing rules:

- the garden screen draws the world's layers in order, back (1) before
  terrain (2) before night (5); within a layer sprites go by their layer
  number, then in the order they were added; then the screen's child
  windows; then the layer "interface_post_draw" above them (the day's dial,
  then its hand);
- a textured sprite is centred on its position; an animated sprite's frame
  puts its registration point on the position; a picture window (Bitmap)
  has its image's top-left at the window's top-left;
- the night overlay's alpha is the night curve's value at its start divided
  by 255;
- blending: src x a + dst x (1 - a), rounded once per drawn layer; every
  picture here is one opaque colour (the night's alpha is the sprite's);
  texels map one to one.

Only the area AREA of the 1024 x 768 screen is compared.

Usage: make_garden_golden.py [<source dir>] writes tests/golden/garden_screen.png;
make_garden_golden.py --print prints it as hex (rrggbb per pixel, rows top-down).
"""
import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PNG = runpy.run_path(os.path.join(HERE, "png_rgba.py"))

AREA = (160, 380, 1000, 720)  # left, top, right, bottom (exclusive)

# The scene: colours are opaque RGB.
BACK_TOP, BACK_BOTTOM = (0x40, 0x70, 0x4C), (0x5A, 0x8A, 0x40)  # the halves of the 1024 x 768 ground
BEDS = [(300, 500), (520, 500), (740, 500)]
BED_SIZE, BED_COLOUR = (100, 60), (0x7A, 0x50, 0x30)
STONE_AT, STONE_SIZE, STONE_COLOUR = (200, 600), (48, 48), (0x88, 0x88, 0x88)  # the environment's sprite
NIGHT_COLOUR, NIGHT_ALPHA = (0x10, 0x18, 0x40), 64  # curve value at the start, 0..255
POPUP_AT, POPUP_SIZE, POPUP_COLOUR = (600, 620), (120, 40), (0xE0, 0xD8, 0xB0)
DIAL_AT, DIAL_SIZE, DIAL_REG, DIAL_COLOUR = (900, 640), (64, 64), (32, 32), (0xE8, 0xBC, 0x40)
HAND_SIZE, HAND_COLOUR = (8, 40), (0x28, 0x1C, 0x10)


def scene():
    left, top, right, bottom = AREA
    w, h = right - left, bottom - top
    out = [[list(BACK_TOP if top + j < 384 else BACK_BOTTOM) for i in range(w)] for j in range(h)]

    def fill(x0, y0, size, colour, alpha=255):
        a = alpha / 255.0
        for y in range(max(y0, top), min(y0 + size[1], bottom)):
            for x in range(max(x0, left), min(x0 + size[0], right)):
                px = out[y - top][x - left]
                for k in range(3):
                    px[k] = min(255, int(colour[k] * a + px[k] * (1.0 - a) + 0.5))

    def centred(at, size):
        return at[0] - size[0] // 2, at[1] - size[1] // 2

    # terrain: the beds (sprite layer 1), then the stone (layer 2)
    for bed in BEDS:
        fill(*centred(bed, BED_SIZE), BED_SIZE, BED_COLOUR)
    fill(*centred(STONE_AT, STONE_SIZE), STONE_SIZE, STONE_COLOUR)
    # night, over the whole screen
    fill(0, 0, (1024, 768), NIGHT_COLOUR, NIGHT_ALPHA)
    # the pop-up window
    fill(POPUP_AT[0], POPUP_AT[1], POPUP_SIZE, POPUP_COLOUR)
    # interface_post_draw: the dial, then its hand
    fill(DIAL_AT[0] - DIAL_REG[0], DIAL_AT[1] - DIAL_REG[1], DIAL_SIZE, DIAL_COLOUR)
    fill(*centred(DIAL_AT, HAND_SIZE), HAND_SIZE, HAND_COLOUR)
    return w, h, out


def main():
    w, h, out = scene()
    if len(sys.argv) > 1 and sys.argv[1] == "--print":
        sys.stdout.write("".join("%02x%02x%02x" % tuple(px) for row in out for px in row) + "\n")
        return
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..")
    pixels = [tuple(px) + (255,) for row in out for px in row]
    PNG["write_png"](os.path.join(source, "tests", "golden", "garden_screen.png"), w, h, pixels)


if __name__ == "__main__":
    main()
