#!/usr/bin/env python3
"""Expected pictures of the particle samples (tests/engine/particles/particle_golden_test.cpp).

Each sample runs in the model of particle_model.py (the same seed and steps
as the test: Update(0), then 16 ms steps and the remainder up to the time),
and its live particles are drawn here from the renderer's rules: a quad of
texture size x pScale around pPosition + the offset - 0.5, turned by pUp
(multiples of 90 degrees, so every quad is an axis-aligned rectangle), its
corners computed in float32 as the renderer does; a pixel is covered when
its centre (x + 0.5, y + 0.5 in vertex coordinates: the offset's -0.5 puts
a particle at an integer position on the middle of a pixel) lies inside,
left and top edges included;
the textures are solid white, so a covered pixel takes the particle's colour
(each channel x 255 truncated, saturated) blended over what is there:
normal blending or additive, rounded to 8 bits. Background opaque black.
Run:  /usr/bin/python3 tools/golden/make_particle_golden.py [out-folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import particle_model as m  # noqa: E402
from make_render_golden import write_png  # noqa: E402

SEED = 2026
WIDTH, HEIGHT = 200, 200
OFFSET = (100.0, 120.0)
TIMES = (0, 250, 1000)
CORNERS = [(-0.5, -0.5), (0.5, -0.5), (-0.5, 0.5), (0.5, 0.5)]
f = m.f


def byte(c):
    v = c * 255.0
    if v != v or v <= 0:
        return 0
    return min(255, int(v))


def quad(p, texture):
    """The covered rectangle [x0, x1) x [y0, y1) of a particle (float32 corners)."""
    sx = f(texture[0] * p[4])
    sy = f(texture[1] * p[4])
    cx = f(p[0] + f(OFFSET[0] - 0.5))
    cy = f(p[1] + f(OFFSET[1] - 0.5))
    ux, uy = p[2], p[3]
    xs, ys = [], []
    for fx, fy in CORNERS:
        xs.append(f(f(cx - f(f(fx * sx) * uy)) - f(f(fy * sy) * ux)))
        ys.append(f(f(cy - f(f(fy * sy) * uy)) + f(f(fx * sx) * ux)))
    return min(xs), max(xs), min(ys), max(ys)


def render(system):
    px = [(0, 0, 0)] * (WIDTH * HEIGHT)
    for i in system.live:
        p = system.run_of(i)
        r, g, b, a = (byte(c) for c in p[5:9])
        x0, x1, y0, y1 = quad(p, system.texture)
        for y in range(HEIGHT):
            if not (y0 <= y + 0.5 < y1):
                continue
            for x in range(WIDTH):
                if not (x0 <= x + 0.5 < x1):
                    continue
                d = px[y * WIDTH + x]
                if system.blend == 2:
                    out = tuple(min(255, int(s * a / 255.0 + dc + 0.5)) for s, dc in zip((r, g, b), d))
                else:
                    out = tuple(int(s * a / 255.0 + dc * (255 - a) / 255.0 + 0.5) for s, dc in zip((r, g, b), d))
                px[y * WIDTH + x] = out
    return [c + (255,) for c in px]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "tests",
                                                             "golden")
    for name in sorted(m.SAMPLES):
        for ms in TIMES:
            system = m.run(name, SEED, m.timeline(ms))
            write_png(os.path.join(out, "particles_%s_%d.png" % (name, ms)), WIDTH, HEIGHT, render(system))


if __name__ == "__main__":
    main()
