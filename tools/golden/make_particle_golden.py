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
The sparkle sample's frame sheet is solid white too, drawn with the setting
"animatedparticles" on.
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


def quad(p, texture, frames=None):
    """The covered rectangle [x0, x1) x [y0, y1) of a particle (float32 corners).

    With frames (an animated texture drawn with "animatedparticles"), the
    quad takes frame trunc(pFrame)'s size, and moves so that the frame's
    registration point stays where frame 0's would be (frames of other sizes
    centred on frame 0)."""
    ox = f(OFFSET[0] - 0.5)
    oy = f(OFFSET[1] - 0.5)
    if frames:
        x, y, w, h, gx, gy = frames[int(p[9])]
        w0, h0, gx0, gy0 = frames[0][2], frames[0][3], frames[0][4], frames[0][5]
        scale = p[4]
        ox = f(f(ox + f(float(gx0 - gx) * scale)) + f(float(int((w - w0) / 2)) * scale))
        oy = f(f(oy + f(float(gy0 - gy) * scale)) + f(float(int((h - h0) / 2)) * scale))
        texture = (w, h)
    sx = f(texture[0] * p[4])
    sy = f(texture[1] * p[4])
    cx = f(p[0] + ox)
    cy = f(p[1] + oy)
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
        x0, x1, y0, y1 = quad(p, system.texture, getattr(system, "frames", None))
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
