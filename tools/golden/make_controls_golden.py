#!/usr/bin/env python3
"""Expected pictures of the control sampler's panel dropping in
(ControlsSample.PanelDropInMatchesTheCurve in
tests/game/framework/ui/controls_sample_test.cpp), placed by the sample
dialog curve evaluated in tools/golden/curve_model.py:
  - the picture is the dialog's top 560 x 290 (the dialog is 560 x 440,
    centred on the 800 x 600 screen at (120, 80)); text windows are hidden
    and the buttons lie below it;
  - the ground is the sampler's own backdrop (dialogs/art/backdrop.png, drawn
    from the screen's top-left corner), so the picture starts at its
    (120, 80);
  - the panel is 320 x 160, centred on the control position (280, 130) plus
    the "show" curve's (x, y) at the game time t (the curve is relative to
    the base position; each value truncated toward zero): its top-left
    corner is (120 + x, 50 + y); it draws panel.png at its own size and
    logo.png at (16, 56) inside it, blended by its alpha;
  - t is the float32 sum of the test's steps of game time: 250 ms, then
    150 ms, then 300 ms (0.25, 0.4 and 0.7 s: rising, past the overshoot,
    settled).
Run:
  /usr/bin/python3 tools/golden/make_controls_golden.py BUILD/bin/assets [out-folder]
"""
import math
import os
import struct
import sys
import zlib

from curve_model import f32, load_curves
from png_rgba import write_png

WIDTH, HEIGHT = 560, 290
DIALOG_LEFT, DIALOG_TOP = 120, 80
STEPS_MS = (250, 150, 300)
NAMES = ("controls_panel_250", "controls_panel_400", "controls_panel_700")


def read_png(path):
    """8-bit RGBA PNGs as make-sample-art writes them (every row filter 0)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4 + 1
    rows = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        if row[0] != 0:
            sys.exit("unexpected row filter in " + path)
        rows.append([tuple(row[1 + x * 4:5 + x * 4]) for x in range(width)])
    return width, height, rows


def draw(pixels, picture, left, top):
    w, h, rows = picture
    for y in range(h):
        for x in range(w):
            px, py = left + x, top + y
            if not (0 <= px < WIDTH and 0 <= py < HEIGHT):
                continue
            r, g, b, a = rows[y][x]
            d = pixels[py * WIDTH + px]
            mix = [(s * a + t * (255 - a) + 127) // 255 for s, t in zip((r, g, b), d[:3])]
            pixels[py * WIDTH + px] = (mix[0], mix[1], mix[2], 255)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    assets = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "golden")
    curves = load_curves(os.path.join(assets, "curves", "dlg_drop_down.xml"))
    panel = read_png(os.path.join(assets, "dialogs", "art", "panel.png"))
    logo = read_png(os.path.join(assets, "dialogs", "art", "logo.png"))
    bw, bh, rows = read_png(os.path.join(assets, "dialogs", "art", "backdrop.png"))
    ground = [tuple(rows[DIALOG_TOP + y][DIALOG_LEFT + x][:3]) + (255, )
              for y in range(HEIGHT) for x in range(WIDTH)]
    t = f32(0.0)
    for step, name in zip(STEPS_MS, NAMES):
        t = f32(t + f32(step / 1000.0))
        x = int(math.trunc(curves["show.x"].value(t)))
        y = int(math.trunc(curves["show.y"].value(t)))
        left, top = 120 + x, 50 + y
        pixels = list(ground)
        draw(pixels, panel, left, top)
        draw(pixels, logo, left + 16, top + 56)
        write_png(os.path.join(out, name + ".png"), WIDTH, HEIGHT, pixels)
        print("%s: t=%r panel at (%d, %d)" % (name, t, left, top))


if __name__ == "__main__":
    main()
