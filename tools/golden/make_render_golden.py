#!/usr/bin/env python3
"""Expected pictures for the display tests (tests/engine/render/golden_test.cpp).

Each picture is computed here from the drawing rules alone (blend equations,
texture addressing, the cursor's pre-multiplied arithmetic, fill values),
never from the engine's output. The scene constants below must match the
test's. Run:  /usr/bin/python3 tools/golden/make_render_golden.py [out-folder]
Writes RGBA PNG files (standard library only).
"""
import os
import sys

from png_rgba import write_png




def rnd(v):
    """Nearest 8-bit value, halves up, clamped."""
    return max(0, min(255, int(v + 0.5)))


# --- shared scene pieces -------------------------------------------------------

CHECK_A = (230, 200, 40)
CHECK_B = (30, 60, 120)


def checker(x, y):
    """The background: 4-pixel squares."""
    return CHECK_A if ((x // 4) + (y // 4)) % 2 == 0 else CHECK_B


def blend_source(x, y):
    """The 32 x 32 source picture of the blend scene: (r, g, b, a)."""
    return (y * 255 // 31, 160, 255 - y * 255 // 31, x * 255 // 31)


# --- blend modes ----------------------------------------------------------------
# Cells of 32 x 32 at (32 m, 32 row) for modes m = 0..4; row 0 plain, row 1 with
# "new_subtractive", row 2 with "new_render_blend". The source is drawn with
# point sampling, white vertices, full alpha, over the checker.

def blend_pixel(mode, new_subtractive, d, s):
    r, g, b, a8 = s
    a = a8 / 255.0
    src = (r, g, b)
    # The alpha the fragment carries: texture alpha, or the texture factor's 1.
    frag_alpha = 255 if (mode == 1 or (mode == 3 and new_subtractive)) else a8
    if frag_alpha < 1:  # alpha test: at least 1
        return d
    if mode == 0:
        return tuple(rnd(sc * a + dc * (1 - a)) for sc, dc in zip(src, d))
    if mode == 1:
        return src
    if mode == 2:
        return tuple(rnd(sc * a + dc) for sc, dc in zip(src, d))
    if mode == 3:
        return tuple(rnd(dc * (1 - sc / 255.0)) for sc, dc in zip(src, d))
    if mode == 4:
        return tuple(rnd(dc * sc / 255.0) for sc, dc in zip(src, d))
    raise ValueError(mode)


def blend_modes():
    w, h = 160, 96
    px = []
    for y in range(h):
        for x in range(w):
            mode, row = x // 32, y // 32
            d = checker(x, y)
            s = blend_source(x % 32, y % 32)
            c = blend_pixel(mode, row == 1, d, s)
            px.append(c + (255,))
    return w, h, px


# --- clip ---------------------------------------------------------------------------
# Region {80, 40, 320, 160} filled grey 0.25 (trunc(0.25 x 255) = 63); viewport {100, 50, 300, 150}; clip
# {130, 50, 300, 150}; a red quad at viewport (0, 10)-(60, 40) and a blue one at
# (150, 60)-(220, 90).

def clip_scene():
    ox, oy, w, h = 80, 40, 240, 120
    px = []
    for y in range(oy, oy + h):
        for x in range(ox, ox + w):
            c = (63, 63, 63)
            if 130 <= x < 160 and 60 <= y < 90:
                c = (255, 0, 0)
            if 250 <= x < 300 and 110 <= y < 140:
                c = (0, 0, 255)
            px.append(c + (255,))
    return w, h, px


# --- fills ----------------------------------------------------------------------------
# Region {0, 0, 128, 32} cleared black; colour (0.2, 0.4, 0.6, 0.5) filled at
# {4, 4, 60, 28} by a colour fill (outside a frame) and at {68, 4, 124, 28} by a
# quad (inside a frame). Both give each channel as trunc(channel x 255).

def fill_scene():
    w, h = 128, 32
    color = (int(0.2 * 255), int(0.4 * 255), int(0.6 * 255))
    px = []
    for y in range(h):
        for x in range(w):
            inside = 4 <= y < 28 and (4 <= x < 60 or 68 <= x < 124)
            px.append((color if inside else (0, 0, 0)) + (255,))
    return w, h, px


# --- render targets -----------------------------------------------------------------------
# Texture 64 x 32 with alpha, filled (0, 0, 1, 0.5) -> (0, 0, 255) alpha 127.
# Back buffer area filled grey 0.5 -> 127 (alpha 255) in a frame beforehand.
# In the target: an untextured quad (0,0)-(32,32) of red with alpha 127
# (diffuse 0x7FFF0000); in modes 4 also the gradient texture (alpha x*255/31,
# colour white) at (32,0)-(64,32) with vertex alpha 127. Rows of 32: modes
# 0, 1, 2, 3, 4, and 4 with "new_render_blend".

GREY = 127
QUAD_ALPHA = 127


def target_scene():
    w, h = 64, 32 * 6
    a = QUAD_ALPHA / 255.0
    px = []
    for row in range(6):
        mode = min(row, 4)
        new_render_blend = row == 5
        for y in range(32):
            for x in range(64):
                left = x < 32
                if mode in (0, 1):
                    d = (GREY, GREY, GREY)
                    da = 1.0
                elif mode in (2, 3):
                    d = (0, 0, 255)
                    da = 127 / 255.0
                if mode in (0, 1, 2, 3):
                    if left:
                        c = tuple(rnd(sc * a + dc * (1 - a)) for sc, dc in zip((255, 0, 0), d))
                        out_a = rnd(255 * (a * a + da * (1 - a)))
                    else:
                        c, out_a = d, rnd(255 * da)
                    if mode != 1:
                        out_a = 255
                    px.append(c + (out_a,))
                else:
                    # The mask: the source alpha lands in the colour, then in
                    # the texture's alpha; the texture's colour stays.
                    if left:
                        m = QUAD_ALPHA
                    else:
                        ta = (x - 32) * 255 // 31
                        m = rnd(ta * QUAD_ALPHA / 255.0) if new_render_blend else ta
                    px.append((0, 0, 255, m))
    return w, h, px


# --- texture addressing ---------------------------------------------------------------------
# A 4 x 4 texture, texel (i, j) = (60 i + 30, 60 j + 30, 200 - 40 i); three
# 32 x 32 quads drawn opaque with point sampling: at x 0 wrap with u, v 0..4,
# at x 40 mirror with u, v 0..4, at x 80 clamp with u, v -1..2.

def texel(i, j):
    return (60 * i + 30, 60 * j + 30, 200 - 40 * i)


def address(mode, p):
    """Texel index along one axis for pixel p of a 32-pixel quad."""
    if mode == "clamp":
        s = (-1 + (p + 0.5) / 32.0 * 3) * 4
        return max(0, min(3, int(s // 1)))
    s = (p + 0.5) / 2.0  # u 0..4 over 32 pixels, 4 texels per repeat
    if mode == "wrap":
        return int(s) % 4
    t = s % 8
    return int(t) if t < 4 else 7 - int(t)


def addressing_scene():
    w, h = 112, 32
    px = []
    for y in range(h):
        for x in range(w):
            c = (0, 0, 0)
            for ox, mode in ((0, "wrap"), (40, "mirror"), (80, "clamp")):
                if ox <= x < ox + 32:
                    c = texel(address(mode, x - ox), address(mode, y))
            px.append(c + (255,))
    return w, h, px


# --- the software cursor ------------------------------------------------------------------------
# Background: the checker over {0, 0, 96, 48}. Normal cursor: 16 x 16, hot
# spot (2, 2), at the pointer (20, 20): key colour where x > y, else a colour
# with arbitrary alpha (ignored). Second cursor: 16 x 16, hot spot (1, 3), at
# the pointer (60, 24): alpha per pixel.

def normal_cursor_pixel(x, y):
    """(r, g, b, a) of the normal cursor image."""
    if x > y:
        return (255, 0, 255, 255) if (x + y) % 3 else (240, 0, 250, 17)
    if x == 0 and y == 15:
        return (239, 0, 240, 0)  # red just below the key limit: opaque
    return (16 * x, 255 - 16 * y, 100, (x * 37 + y * 11) & 255)


def second_cursor_pixel(x, y):
    return (255, 16 * x, 16 * y, 0 if x < 2 else min(255, 16 * x + 15 - y))


def is_key(p):
    r, g, b, _ = p
    return r > 239 and g == 0 and b > 239


def cursor_scene(second):
    w, h = 96, 48
    px = [checker(x, y) + (255,) for y in range(h) for x in range(w)]
    if second:
        ox, oy = 60 - 1, 24 - 3
    else:
        ox, oy = 20 - 2, 20 - 2
    for cy in range(16):
        for cx in range(16):
            p = second_cursor_pixel(cx, cy) if second else normal_cursor_pixel(cx, cy)
            if second:
                a = p[3]
                if a == 0:
                    continue
            else:
                if is_key(p):
                    continue
                a = 255
            i = (oy + cy) * w + ox + cx
            d = px[i]
            px[i] = tuple((dc * (255 - a) + sc * a) >> 8 for dc, sc in zip(d[:3], p[:3])) + (255,)
    return w, h, px


# --- the built-in cursor ------------------------------------------------------------------------
# A blue background over {0, 0, 96, 64} and the engine's own arrow (drawn by
# tools/gen-cursor/gen_cursor.py) at the pointer (40, 30), hot spot (2, 2):
# its key colour is transparent, every other pixel opaque.

def builtin_cursor_scene():
    import importlib.util
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gen-cursor", "gen_cursor.py")
    spec = importlib.util.spec_from_file_location("gen_cursor", path)
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    w, h = 96, 64
    px = [(0, 0, 255, 255)] * (w * h)
    ox, oy = 40 - 2, 30 - 2
    for cy, row in enumerate(gen.pixels()):
        for cx, p in enumerate(row):
            x, y = ox + cx, oy + cy
            if is_key(p) or not (0 <= x < w and 0 <= y < h):
                continue
            i = y * w + x
            px[i] = tuple((dc * 0 + sc * 255) >> 8 for dc, sc in zip(px[i][:3], p[:3])) + (255,)
    return w, h, px


SCENES = {
    "render_blend_modes": blend_modes,
    "render_clip": clip_scene,
    "render_fill": fill_scene,
    "render_target_modes": target_scene,
    "render_addressing": addressing_scene,
    "render_cursor_normal": lambda: cursor_scene(False),
    "render_cursor_second": lambda: cursor_scene(True),
    "render_cursor_builtin": builtin_cursor_scene,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "golden")
    os.makedirs(out, exist_ok=True)
    for name, make in SCENES.items():
        w, h, px = make()
        write_png(os.path.join(out, name + ".png"), w, h, px)
        print("wrote", name, w, "x", h)


if __name__ == "__main__":
    main()
