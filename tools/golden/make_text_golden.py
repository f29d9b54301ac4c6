#!/usr/bin/python3
"""Writes the segments one line of text must become, computed from the layout
and coverage rules alone, for the text drawing test (tests/engine/ui).

The line is "W<u>ag</u>" in the fixture font of tests/engine/ui/text_fixture.h
(ascent 24, descent 8 font units; every glyph a filled box): size 10 gives
body 0.8 x 10 x 4 / 32 = 1 quarter pixel per font unit; the baseline lies
(top padding 6 + ascent 24) = 30 quarter pixels below the line top; the first
glyph's lead-in puts the line 4 x 0.25 + 0.5 = 1.5 px right of the box. The
text is drawn at (10, 20), so the line's origin is quarter pixel (46, 110).

Glyph boxes (font units, x from the pen, y from the baseline): "W" 16 x 24
(advance 16), "a" and "g" 14 x 16 (advance 16; "g" reaches 8 below). The
underline spans the run's advances (32) from 8 to 11 below the baseline.

Shapes are drawn in order (W, a, g, underline). Within a shape, each pixel's
coverage is the number of quarter-pixel cells the box covers; each row, top
to bottom, gives one segment per run of equal non-zero coverage, left to
right: x0, x1 (exclusive), row, level = coverage - 1.

Usage: make_text_golden.py [<source dir>]  (writes tests/golden/text_line_segments.txt)
"""
import os
import sys

ORIGIN_X, ORIGIN_Y = 46, 110
# (x0, y0, x1, y1) in quarter pixels relative to the origin, right/bottom exclusive.
BOXES = [
    (0, -24, 16, 0),        # W
    (16, -16, 30, 0),       # a
    (32, -16, 46, 8),       # g
    (16, 8, 48, 11),        # underline of "ag"
]


def floor4(v):
    return v // 4


def box_segments(box):
    x0, y0, x1, y1 = box
    cover = {}
    for y in range(y0 + ORIGIN_Y, y1 + ORIGIN_Y):
        for x in range(x0 + ORIGIN_X, x1 + ORIGIN_X):
            key = (floor4(x), floor4(y))
            cover[key] = cover.get(key, 0) + 1
    out = []
    for row in sorted({y for _, y in cover}):
        xs = sorted(x for x, y in cover if y == row)
        run_start, run_cover = None, 0
        for x in range(xs[0], xs[-1] + 2):
            c = cover.get((x, row), 0)
            if c != run_cover:
                if run_cover > 0:
                    out.append((run_start, x, row, run_cover - 1))
                run_start, run_cover = x, c
    return out


def segments():
    # Each glyph and the underline are drawn one after the other, each a
    # shape of its own, row by row from the top, left to right.
    out = []
    for box in BOXES:
        out.extend(box_segments(box))
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')
    path = os.path.join(root, 'tests', 'golden', 'text_line_segments.txt')
    with open(path, 'w') as f:
        f.write('# x0 x1 row level: "W<u>ag</u>" at (10, 20), made by tools/golden/make_text_golden.py\n')
        for s in segments():
            f.write('%d %d %d %d\n' % s)


if __name__ == '__main__':
    main()
