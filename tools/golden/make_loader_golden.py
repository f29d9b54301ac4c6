#!/usr/bin/python3
"""Computes the pictures the loading-screen golden test must draw, from the
placeholder sheets (the functions of tools/make-placeholder-assets) and the
drawing rules alone:

- the loading dialog (assets/dialogs/loading.lua) is a 400 x 120 window; its
  progress picture (twenty 128 x 16 frames of a bar filling up) has its
  top-left corner at (96, 52) and its icon (the first 64 x 64 cell of the
  running icon: the manual clock never moves it) at (288, 28), both
  in the window (animated sprites are placed by their top-left corner); the
  frame shown is trunc(20 x percent / 100), and after the hide the last one
  (19);
- the progress bar window is 40 x 200: its back picture centred on the
  window, the filling picture's top-left at (0, 0) showing only its rows
  from hidden = int(200 - fraction x 200) down, in place;
- blending: src x a + dst x (1 - a) over the ground colour; texels map one
  to one.

Usage: make_loader_golden.py [<source dir>] writes tests/golden/loader_*.png
and progress_bar_*.png; make_loader_golden.py --print NAME prints one picture
as hex (rrggbb per pixel, rows top-down).
"""
import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PLACEHOLDERS = runpy.run_path(os.path.join(HERE, "..", "make-placeholder-assets", "make-placeholder-assets"),
                              run_name="placeholders")
PNG = runpy.run_path(os.path.join(HERE, "png_rgba.py"))

GROUND = (40, 60, 50)

LOADER_W, LOADER_H = 400, 120
PROGRESS_AT = (96, 52)
ICON_AT = (288, 28)
ICON = "interface/loader_screen/run_d"
FRAMES = 20
# Percentages of the meter, and "hidden" for after the hide.
LOADER_STATES = [("loader_0", 0), ("loader_25", 25), ("loader_50", 50), ("loader_75", 75),
                 ("loader_hidden", None)]

BAR_W, BAR_H = 40, 200
BAR_BACK = "game/common/progress/flower_back"
BAR_FILL = "game/common/progress/flower_bar"
BAR_STATES = [("progress_bar_0", 0.0), ("progress_bar_25", 0.25), ("progress_bar_50", 0.5),
              ("progress_bar_100", 1.0)]


def blank(w, h):
    return [[list(GROUND) for _ in range(w)] for _ in range(h)]


def put(out, x, y, rgba):
    r, g, b, a = rgba
    a = a / 255.0
    px = out[y][x]
    for k, v in enumerate((r, g, b)):
        px[k] = min(255, int(v * a + px[k] * (1.0 - a) + 0.5))


def draw_rows(out, rows, left, top, first_row=0):
    """Rows of RGBA bytes, from first_row on, with their top-left at (left, top + first_row)."""
    for j in range(first_row, len(rows)):
        row = rows[j]
        for i in range(len(row) // 4):
            put(out, left + i, top + j, tuple(row[i * 4:i * 4 + 4]))


def loader(percent):
    out = blank(LOADER_W, LOADER_H)
    frame = FRAMES - 1 if percent is None else FRAMES * percent // 100
    rows = PLACEHOLDERS["progress_frame_rows"](frame, FRAMES, 128, 16)
    draw_rows(out, rows, PROGRESS_AT[0], PROGRESS_AT[1])
    cell = PLACEHOLDERS["cell_rows"](ICON, 1)
    draw_rows(out, cell, ICON_AT[0], ICON_AT[1])
    return out


def bar(fraction):
    out = blank(BAR_W, BAR_H)
    draw_rows(out, PLACEHOLDERS["picture_rows"](BAR_W, BAR_H, BAR_BACK), 0, 0)
    hidden = int(BAR_H - fraction * BAR_H)
    draw_rows(out, PLACEHOLDERS["picture_rows"](BAR_W, BAR_H, BAR_FILL), 0, 0, hidden)
    return out


def pictures():
    made = {name: loader(p) for name, p in LOADER_STATES}
    made.update({name: bar(f) for name, f in BAR_STATES})
    return made


def main():
    made = pictures()
    if len(sys.argv) > 2 and sys.argv[1] == "--print":
        image = made[sys.argv[2]]
        print("".join("%02x%02x%02x" % tuple(p) for row in image for p in row))
        return
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..")
    for name, image in made.items():
        h, w = len(image), len(image[0])
        PNG["write_png"](os.path.join(root, "tests", "golden", name + ".png"), w, h,
                         [tuple(p) + (255,) for row in image for p in row])


if __name__ == "__main__":
    main()
