#!/usr/bin/env python3
"""Expected picture of the window-tree drawing test (WindowGolden in
tests/engine/ui/window_draw_test.cpp), computed from the drawing rules alone:
a window draws in its screen rectangle clipped by every ancestor, children
over their parent, the debug outline last; a fill colour channel becomes
trunc(value * 255). The scene constants below must match the test's. Run:
  /usr/bin/python3 tools/golden/make_window_golden.py [out-folder]
Writes an RGBA PNG (standard library only).
"""
import math
import os
import sys

from png_rgba import write_png

WIDTH, HEIGHT = 160, 120




def byte(v):
    return max(0, min(255, math.trunc(v * 255.0)))


def colour(r, g, b):
    return (byte(r), byte(g), byte(b), 255)


def intersect(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def fill(pixels, rect, clip, c):
    l, t, r, b = intersect(rect, clip)
    for y in range(max(t, 0), min(b, HEIGHT)):
        for x in range(max(l, 0), min(r, WIDTH)):
            pixels[y * WIDTH + x] = c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "golden")
    screen = (0, 0, WIDTH, HEIGHT)
    pixels = [(0, 0, 0, 255)] * (WIDTH * HEIGHT)
    # The root screen clears to (0, 0, 0.5).
    fill(pixels, screen, screen, colour(0, 0, 0.5))
    # The dialog at (20, 30), 100 x 60, grey.
    dialog = (20, 30, 120, 90)
    fill(pixels, dialog, screen, colour(0.5, 0.5, 0.5))
    # Its panel at (90, 10) inside it, 40 x 20, clipped by the dialog.
    panel = (dialog[0] + 90, dialog[1] + 10, dialog[0] + 130, dialog[1] + 30)
    fill(pixels, panel, intersect(dialog, screen), colour(1, 0.25, 0))
    # The outline: 2-pixel yellow strips inside the dialog's rectangle.
    yellow = colour(1, 1, 0)
    l, t, r, b = dialog
    for strip in ((l, t, r, t + 2), (r - 2, t, r, b), (l, b - 2, r, b), (l, t, l + 2, b)):
        fill(pixels, strip, screen, yellow)
    write_png(os.path.join(out, "window_root_dialog_outline.png"), WIDTH, HEIGHT, pixels)


if __name__ == "__main__":
    main()
