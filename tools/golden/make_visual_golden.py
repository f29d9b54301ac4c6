#!/usr/bin/python3
"""Computes the picture the visuals golden test must draw: the panel of
assets/dialogs/visuals.lua (640 x 400) after its first tick, from the
generated pictures' pixels (tools/gen-visual-assets) and the placement rules
alone. With P the position, S the window size, T the texture size and C the
centre (halves exact, truncation toward zero):

- a button shows its state's 100 x 40 texture centred in its window, whose
  top-left is P - S/2;
- a picture drawn by its window: the window's top-left is P + T/2 - C - S/2
  and the texture point C lies on P (the sprite sits at S/2 - T/2 + C in the
  window with C as its image anchor);
- a picture in a holder: the sprite at P + T/2 - C in holder (screen)
  coordinates, so the texture's top-left is at P + T/2 - 2C there; the test
  draws the holder with its origin on the screen's, and the panel's top-left
  is at PANEL on the 800 x 600 screen;
- scale and rotation act about the sprite's position: output pixel (x, y)
  has its centre at (x + 0.5, y + 0.5); with d its offset from the sprite,
  the texture point is p = R^-1 (d) / scale + C; outside the texture nothing
  is drawn. Textures are filtered bilinearly with texel centres at whole
  coordinates plus 0.5 and the edges clamped, so a picture drawn at its own
  size (or turned by a quarter) shows its texels unchanged while one at
  twice its size blends neighbouring texels 3:1 along their borders. At 90
  degrees a picture point (px, py) goes to (-py, px);
- an animation frame's registration point is its top-left, placed on the
  sprite's position ("anim_pos", here the window's top-left);
- blend mode 0: src x a + dst x (1 - a); mode 2 (additive): dst + src x a,
  clamped; results rounded to whole values;
- the curve "slide" at 0.5 s moves its picture by 50.5 (truncated: 50)
  pixels to the right and gives it alpha 0.5.

Usage: make_visual_golden.py [<source dir>]  (writes tests/golden/visuals_dialog.png)
"""
import math
import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from png_rgba import write_png  # noqa: E402

ASSETS = runpy.run_path(os.path.join(HERE, "..", "gen-visual-assets", "gen-visual-assets"), run_name="assets")

W, H = 640, 400
PANEL = (80, 100)
BACKGROUND = (51, 102, 153)

# Button states of the test: btn_over hovered, btn_push pressed, the others as
# their on_create left them.
BUTTONS = [((70, 40), "normal"), ((190, 40), "over"), ((310, 40), "push"), ((430, 40), "disabled"),
           ((550, 40), "locked")]


def picture(name):
    if name == "pic64":
        return ASSETS["pic64"], (64, 32)
    if name == "pic65":
        return ASSETS["pic65"], (65, 33)
    if name == "checker":
        return ASSETS["checker"], (64, 64)
    raise KeyError(name)


def blend(px, rgb, a, mode):
    for k in range(3):
        v = px[k] + rgb[k] * a if mode == 2 else rgb[k] * a + px[k] * (1.0 - a)
        px[k] = min(255, int(v + 0.5))


def bilinear(pixel, tw, th, px, py):
    """The texture filtered at picture point (px, py)."""
    u, v = px - 0.5, py - 0.5
    x0, y0 = math.floor(u + 1e-9), math.floor(v + 1e-9)
    fx, fy = u - x0, v - y0
    if abs(fx) < 1e-6:
        fx = 0.0
    if abs(fy) < 1e-6:
        fy = 0.0

    def texel(i, j):
        return pixel(min(max(i, 0), tw - 1), min(max(j, 0), th - 1))

    a, b, c, d = texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1)
    return tuple((a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy for k in range(4))


def render():
    out = [[list(BACKGROUND) for _ in range(W)] for _ in range(H)]

    def draw(name, sprite, anchor, scale=1.0, degrees=0.0, alpha=1.0, mode=0, clip=None):
        """The picture with its point `anchor` on `sprite` (panel coordinates)."""
        pixel, (tw, th) = picture(name)
        r = math.radians(degrees)
        c, s = math.cos(r), math.sin(r)
        reach = int(math.hypot(tw, th) * scale) + 2
        sx, sy = sprite
        for y in range(int(sy) - reach, int(sy) + reach):
            for x in range(int(sx) - reach, int(sx) + reach):
                if not (0 <= x < W and 0 <= y < H):
                    continue
                if clip and not (clip[0] <= x < clip[2] and clip[1] <= y < clip[3]):
                    continue
                dx, dy = x + 0.5 - sx, y + 0.5 - sy
                # Inverse rotation, then scale.
                px = (dx * c + dy * s) / scale + anchor[0]
                py = (-dx * s + dy * c) / scale + anchor[1]
                if 0 <= px < tw and 0 <= py < th:
                    rr, gg, bb, aa = bilinear(pixel, tw, th, px, py)
                    blend(out[y][x], (rr, gg, bb), alpha * aa / 255.0, mode)

    def window_picture(name, P, C=None, S=None, **kw):
        _, (tw, th) = picture(name)
        if C is None:
            C = (tw // 2, th // 2)
        if S is None:
            S = (tw, th)
        corner = (P[0] + tw / 2 - C[0] - S[0] / 2, P[1] + th / 2 - C[1] - S[1] / 2)
        left, top = math.trunc(corner[0]), math.trunc(corner[1])
        shift = kw.pop("shift", 0)
        left += shift
        sprite = (left + S[0] / 2 - tw / 2 + C[0], top + S[1] / 2 - th / 2 + C[1])
        draw(name, sprite, C, clip=(left, top, left + S[0], top + S[1]), **kw)

    for (px, py), state in BUTTONS:
        pixel = ASSETS["button"](state)
        for j in range(40):
            for i in range(100):
                rr, gg, bb, aa = pixel(i, j)
                blend(out[py - 20 + j][px - 50 + i], (rr, gg, bb), aa / 255.0, 0)

    window_picture("pic64", (70, 140))
    window_picture("pic65", (180, 140), C=(10, 8))
    window_picture("pic64", (420, 150), S=(128, 64), scale=2.0)
    window_picture("pic64", (560, 150), S=(64, 64), degrees=90.0)
    # The animation's first frame fills its 24 x 24 window centred on (610, 150).
    for j in range(24):
        for i in range(24):
            blend(out[138 + j][598 + i], ASSETS["SPIN_COLOURS"][0], 1.0, 0)
    window_picture("checker", (100, 280))
    window_picture("pic65", (100, 280), mode=2)
    window_picture("pic64", (300, 280), alpha=0.5, shift=50)

    # The holder's picture: P = (340, 220) and C = (10, 8) in screen
    # coordinates, drawn unclipped by the test's holder layer.
    P, C = (340, 220), (10, 8)
    sprite = (P[0] + 32 - C[0] - PANEL[0], P[1] + 16 - C[1] - PANEL[1])
    draw("pic64", sprite, C)
    return out


def main():
    image = render()
    if len(sys.argv) > 1 and sys.argv[1] == "--print":
        print("".join("%02x%02x%02x" % tuple(p) for row in image for p in row))
        return
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..")
    write_png(os.path.join(root, "tests", "golden", "visuals_dialog.png"), W, H,
              [tuple(p) + (255,) for row in image for p in row])


if __name__ == "__main__":
    main()
