#!/usr/bin/env python3
"""Expected picture of the widget sampler without text
(SampleDialogGolden.PicturesAndStatesWithoutText in
tests/engine/ui/sample_dialog_golden_test.cpp), computed from the window
placement in assets/dialogs/widgets.lua, the button and slider state rules
and the pixels of the sampler's pictures as drawn at build time:
  - the ground is the root's clear colour (0, 0, 0.5) -> (0, 0, 127);
  - the logo is drawn at its own size at (16, 16);
  - the slider at (16, 170), 300 x 24: its upright rail pieces are turned for
    a horizontal rail (a picture row runs along x, picture column c lands on
    row (24 - 12) / 2 + 11 - c), top piece at x 0..7, the middle stretched
    over 8..291, the bottom piece at 292..299; the thumb (normal picture,
    the mouse is not over it) at 0.25 x (300 - 24) = 69;
  - a push button shows layer = state: "apply" held down shows its pressed
    picture, "close" its normal one, both 120 x 36 at (16, 340), (344, 340).
Pictures are blended over what lies beneath by their alpha.
Run:
  /usr/bin/python3 tools/golden/make_sample_dialog_golden.py BUILD/bin/assets/dialogs/art [out-folder]
"""
import os
import struct
import sys
import zlib

from png_rgba import write_png

WIDTH, HEIGHT = 480, 400


def read_png(path):
    """8-bit RGBA PNGs as make-sample-art writes them (every row filter 0)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG: " + path)
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 6:
                sys.exit("not 8-bit RGBA: " + path)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4 + 1
    pixels = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        if row[0] != 0:
            sys.exit("unexpected row filter in " + path)
        pixels.append([tuple(row[1 + x * 4:5 + x * 4]) for x in range(width)])
    return width, height, pixels




def blend(pixels, x, y, src):
    if not (0 <= x < WIDTH and 0 <= y < HEIGHT):
        return
    r, g, b, a = src
    d = pixels[y * WIDTH + x]
    mix = [(s * a + t * (255 - a) + 127) // 255 for s, t in zip((r, g, b), d[:3])]
    pixels[y * WIDTH + x] = (mix[0], mix[1], mix[2], 255)


def draw(pixels, picture, left, top):
    w, h, rows = picture
    for y in range(h):
        for x in range(w):
            blend(pixels, left + x, top + y, rows[y][x])


def rail_piece(pixels, picture, slider, along, length):
    """One upright rail piece turned onto a horizontal rail of height 24."""
    w, h, rows = picture
    cross = (24 - w) // 2
    for i in range(length):
        row = rows[min(h - 1, i * h // length)]
        for c in range(w):
            blend(pixels, slider[0] + along + i, slider[1] + 24 - cross - 1 - c, row[c])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    art = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "golden")
    pic = {n: read_png(os.path.join(art, n + ".png")) for n in (
        "logo", "rail_top", "rail_mid", "rail_bot", "thumb", "button_normal", "button_pressed")}
    pixels = [(0, 0, 127, 255)] * (WIDTH * HEIGHT)
    draw(pixels, pic["logo"], 16, 16)
    slider = (16, 170)
    top_len = pic["rail_top"][1]
    bottom_len = pic["rail_bot"][1]
    rail_piece(pixels, pic["rail_top"], slider, 0, top_len)
    rail_piece(pixels, pic["rail_mid"], slider, top_len, 300 - top_len - bottom_len)
    rail_piece(pixels, pic["rail_bot"], slider, 300 - bottom_len, bottom_len)
    draw(pixels, pic["thumb"], slider[0] + int(0.25 * (300 - 24)), slider[1])
    draw(pixels, pic["button_pressed"], 16, 340)
    draw(pixels, pic["button_normal"], 344, 340)
    write_png(os.path.join(out, "sample_dialog_no_text.png"), WIDTH, HEIGHT, pixels)


if __name__ == "__main__":
    main()
