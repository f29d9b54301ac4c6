#!/usr/bin/python3
"""Computes the image the cursor golden test must draw: the drawn cursor's five
looks over a checker, from the pictures' pixels (the cursors of
tools/gen-cursor-art, the placeholders of tools/make-placeholder-assets for
the action picture and the aura) and the drawing rules alone:

- a cursor picture's hot spot (8, 7) lies on the pointer: its top-left pixel
  is at pointer - (8, 7);
- an action picture lies beneath the cursor with its configured offset
  (assets/cursor/config.xml) on the pointer: top-left at pointer - offset;
- the aura's picture is centred on pointer + (6, 13) and added (blend mode 2:
  dst + src x a, clamped) after the cursor;
- the cursor and the action picture blend normally: src x a + dst x (1 - a);
- pixel centres lie on integer coordinates, texels map one to one.

Looks, left to right: the default arrow, the hover hand, the hover hand
pressed, the arrow carrying the "shovel" action picture, the arrow with the
might aura.

Usage: make_cursor_golden.py   (writes tests/golden/cursor_looks.png),
or make_cursor_golden.py --print to print the image as hex.
"""
import os
import runpy
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
CURSORS = runpy.run_path(os.path.join(ROOT, "tools", "gen-cursor-art", "gen-cursor-art"), run_name="art")
PLACEHOLDERS = runpy.run_path(os.path.join(ROOT, "tools", "make-placeholder-assets", "make-placeholder-assets"),
                              run_name="placeholders")

OUT_W, OUT_H = 240, 64
SQUARE = 8
LIGHT, DARK = (96, 144, 104), (56, 96, 64)
HOT = (8, 7)
AURA_SHIFT = (6, 13)

# The scene of tests/game/framework/cursor/cursor_golden_test.cpp: the
# pointer of each look.
POINTERS = [(20, 16), (68, 16), (116, 16), (164, 16), (212, 18)]
ACTION = "shovel"
AURA = "cursor/might_aura"


def cursor(name):
    return CURSORS["pictures"]()["cursor/%s.png" % name]


def placeholder(name, size=32):
    rows = PLACEHOLDERS["picture_rows"](size, size, name)
    return [[tuple(row[i * 4:i * 4 + 4]) for i in range(size)] for row in rows]


def action_cursor(name):
    root = ET.parse(os.path.join(ROOT, "assets", "cursor", "config.xml")).getroot()
    entry = root.find(name)
    numbers = [float(v) for v in entry.get("off", "").replace(",", " ").split()] + [0.0, 0.0]
    return entry.get("tex"), (numbers[0], numbers[1])


def put(out, picture, left, top, additive):
    for j, row in enumerate(picture):
        for i, (r, g, b, a) in enumerate(row):
            x, y = left + i, top + j
            if not (0 <= x < OUT_W and 0 <= y < OUT_H):
                continue
            px, k = out[y][x], a / 255.0
            for c, v in enumerate((r, g, b)):
                w = px[c] + v * k if additive else v * k + px[c] * (1.0 - k)
                px[c] = min(255, int(w + 0.5))


def render():
    out = [[list(LIGHT if (x // SQUARE + y // SQUARE) % 2 == 0 else DARK) for x in range(OUT_W)]
           for y in range(OUT_H)]
    arrow, hand, pressed = cursor("cursor"), cursor("cursor_on"), cursor("cursor_down")
    texture, offset = action_cursor(ACTION)
    looks = [[(arrow, None)], [(hand, None)], [(pressed, None)],
             [(placeholder(texture), "action"), (arrow, None)], [(arrow, None), (placeholder(AURA), "aura")]]
    for (px, py), layers in zip(POINTERS, looks):
        for picture, kind in layers:
            if kind == "action":
                put(out, picture, px - int(offset[0]), py - int(offset[1]), False)
            elif kind == "aura":
                size = len(picture)
                put(out, picture, px + AURA_SHIFT[0] - size // 2, py + AURA_SHIFT[1] - size // 2, True)
            else:
                put(out, picture, px - HOT[0], py - HOT[1], False)
    return out


def main():
    img = render()
    if len(sys.argv) > 1 and sys.argv[1] == "--print":
        sys.stdout.write("".join("%02x%02x%02x" % tuple(p) for row in img for p in row) + "\n")
        return
    sys.path.insert(0, HERE)
    from png_rgba import write_png
    write_png(os.path.join(ROOT, "tests", "golden", "cursor_looks.png"), OUT_W, OUT_H,
              [tuple(p) + (255,) for row in img for p in row])


if __name__ == "__main__":
    main()
