#!/usr/bin/env python3
"""Computes the pictures the garden effects golden test must draw
(tests/game/garden/effects/effects_golden_test.cpp), from the effect rules
alone: a flying coin with its additive trail, and the fire garden's falling
drop (curves/fx_g3_drops.xml, "drop") half way down, at two moments.

The scene, stepped as the garden screen steps its effects (every frame the
curve particles, then the flying images, then the trail copies, each kind
stepped and its finished members deleted):
- the drop: a 12x12 texture of one colour at (120, 60) plus the curves'
  offset, scaled by them (percent), its alpha theirs (/ 255), drawn normally;
- the coin: a 16x16 texture of one colour flying from (24, 136) to
  (180, 28) after a delay of 0.35 s, ending at half its size (fx_model);
- every trail copy: the coin's texture where the coin was a step before, at
  its rotation and scale, fading by 5 and shrinking by 1 per second, added
  to what lies below (additive alpha).
Frames of 10 ms; the pictures are taken after FRAMES[0] and FRAMES[1].

Drawing, from the renderer's rules: a sprite's picture is centred on its
position, scaled, then turned (a point (x, y) goes to (x sx cos r - y sy sin
r, x sx sin r + y sy cos r)) and moved, corners in float32; the vertex
alpha is the sprite's alpha x 255 truncated. A pixel (x, y) is covered when
its centre (x + 0.5, y + 0.5 in vertex coordinates) lies inside the quad,
the corners snapped to 1/256 of a pixel as the rasterizer does; a centre
exactly on an edge belongs to the quad on its left and top edges. The textures are of one colour, so a covered pixel takes that colour
blended over what is there (normal: src a + dst (1 - a); additive: dst +
src a, clamped), rounded to 8 bits. The layer draws in sprite layer order:
the drop (1), the trail copies (1999, oldest first), the coin (2000).

Usage: make_fx_golden.py [<golden folder>]   (writes fx_flight_41.png, fx_flight_47.png)
       make_fx_golden.py --print N            (the picture after N frames as hex)
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import curve_model  # noqa: E402
import fx_model as m  # noqa: E402
from png_rgba import write_png  # noqa: E402

f = m.f
WIDTH, HEIGHT = 200, 160
BACKGROUND = (51, 102, 153)
FRAMES = (41, 47)
DT = f(0.01)

COIN = {"size": (16, 16), "rgb": (236, 188, 52)}
DROP = {"size": (12, 12), "rgb": (250, 120, 40)}
COIN_FROM, COIN_TO, COIN_DELAY, COIN_END_SCALE = (24.0, 136.0), (180.0, 28.0), f(0.35), 0.5
DROP_AT = (120.0, 60.0)
CURVES = os.path.join(HERE, "..", "..", "assets", "curves", "fx_g3_drops.xml")


class Drop:
    def __init__(self):
        curves = curve_model.load_curves(CURVES)
        self.curves = {k: curves["drop." + k] for k in ("x", "y", "alpha", "scalex", "scaley")}
        self.start = min(c.keys[0][0][0] for c in self.curves.values())
        self.end = max(c.keys[-1][0][0] for c in self.curves.values())
        self.time = self.start
        self.running = True
        self.apply()

    def apply(self):
        v = {k: c.value(self.time) for k, c in self.curves.items()}
        self.alpha = f(v["alpha"] / 255.0)
        self.pos = (f(DROP_AT[0] + v["x"]), f(DROP_AT[1] + v["y"]))
        self.scale = (f(v["scalex"] / 100.0), f(v["scaley"] / 100.0))
        if self.time >= self.end:
            self.running = False

    def step(self, dt):
        if not self.running:
            return
        self.time = f(self.time + dt)
        self.apply()


class Copy:
    def __init__(self, pos, rotation, scale):
        self.pos, self.rotation, self.scale = pos, rotation, scale
        self.alpha = 1.0

    def step(self, dt):
        """False once it is gone."""
        self.alpha = f(self.alpha - f(5.0 * dt))
        self.scale = f(self.scale - f(1.0 * dt))
        return self.alpha > 0.0


def scene(frames):
    """[(texture, position, rotation, (sx, sy), alpha, additive)] in drawing order."""
    drop = Drop()
    coin = m.Flight("fly", COIN_FROM, COIN_TO, COIN_END_SCALE, 0.0, COIN_DELAY)
    coin_alive = True
    copies = []
    for _ in range(frames):
        drop.step(DT)
        if coin_alive:
            made = coin.step(DT)
            if made is not None:
                copies.append(Copy(*made))
            if coin.arrived:
                coin_alive = False
        copies = [c for c in copies if c.step(DT)]
    out = [(DROP, drop.pos, 0.0, drop.scale, drop.alpha, False)]
    out += [(COIN, c.pos, c.rotation, (c.scale, c.scale), c.alpha, True) for c in copies]
    if coin_alive:
        out.append((COIN, coin.pos, coin.rotation, (coin.scale, coin.scale), coin.alpha, False))
    return out


def corners(texture, pos, rotation, scale):
    """The quad's corners in vertex coordinates, float32 as the renderer makes them."""
    w, h = texture["size"]
    c, s = f(math.cos(rotation)), f(math.sin(rotation))
    m00, m01 = f(scale[0] * c), f(scale[0] * s)
    m10, m11 = f(scale[1] * -s), f(scale[1] * c)
    ox, oy = f(-w * 0.5), f(-h * 0.5)
    out = []
    for cx, cy in ((ox, oy), (f(ox + w), oy), (f(ox + w), f(oy + h)), (ox, f(oy + h))):
        out.append((f(f(f(cx * m00) + f(cy * m10)) + pos[0]), f(f(f(cx * m01) + f(cy * m11)) + pos[1])))
    return out


def covered(quad):
    """Pixels whose centres lie in the quad (snapped to 1/256), left and top edges in."""
    q = [(round(x * 256), round(y * 256)) for x, y in quad]
    area = sum(q[i][0] * q[(i + 1) % 4][1] - q[(i + 1) % 4][0] * q[i][1] for i in range(4))
    if area == 0:
        return
    if area < 0:
        q.reverse()
    edges = [(q[i], q[(i + 1) % 4]) for i in range(4)]
    xs = [p[0] for p in q]
    ys = [p[1] for p in q]
    for y in range(max(0, min(ys) // 256 - 1), min(HEIGHT, max(ys) // 256 + 2)):
        for x in range(max(0, min(xs) // 256 - 1), min(WIDTH, max(xs) // 256 + 2)):
            px, py = x * 256 + 128, y * 256 + 128
            inside = True
            for (ax, ay), (bx, by) in edges:
                dx, dy = bx - ax, by - ay
                e = dx * (py - ay) - dy * (px - ax)
                if e < 0 or (e == 0 and not (dy < 0 or (dy == 0 and dx > 0))):
                    inside = False
                    break
            if inside:
                yield x, y


def render(frames):
    px = [list(BACKGROUND) for _ in range(WIDTH * HEIGHT)]
    for texture, pos, rotation, scale, alpha, additive in scene(frames):
        a = math.trunc(alpha * 255.0)
        a = 0 if not a > 0 else min(255, a)
        if a == 0:
            continue
        for x, y in covered(corners(texture, pos, rotation, scale)):
            d = px[y * WIDTH + x]
            for k in range(3):
                s = texture["rgb"][k] * a / 255.0
                d[k] = min(255, int(d[k] + s + 0.5)) if additive else int(s + d[k] * (255 - a) / 255.0 + 0.5)
    return [tuple(c) + (255,) for c in px]


def main(argv):
    if len(argv) == 3 and argv[1] == "--print":
        print("".join("%02x%02x%02x" % p[:3] for p in render(int(argv[2]))))
        return 0
    out = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "tests", "golden")
    for frames in FRAMES:
        write_png(os.path.join(out, "fx_flight_%d.png" % frames), WIDTH, HEIGHT, render(frames))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
