#!/usr/bin/python3
"""Computes the water barrel as the garden must draw it, from the pictures
the build generates (the barrel closed and open, the gauge) and the rules of
the barrel's drawing:

- the barrel picture is centred on the barrel's position, the closed one or
  (lid open) the open one;
- the gauge picture of height H is cut at cut = trunc(H - f x H), f = water /
  capacity held to 0..1: the rows from cut down to H show, their bottom
  centre on the point position + gauge offset + (0, H div 2), so the gauge
  rises from a fixed bottom; it is drawn after the barrel;
- blending: src x a + dst x (1 - a) over the black clear colour; texels map
  one to one.

The barrel's settings (position, gauge offset, picture names) are read from
the shipped INI, so that the model and the game read the same numbers.

Usage: make_barrel_golden.py ASSETS WATER CAPACITY OPEN prints AREA of the
screen as hex (rrggbb per pixel, rows top-down); ASSETS is the folder the
build lays the shipped and generated files out in; OPEN is 1 for the open
lid, else 0.
"""
import math
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from make_lab_golden import read_png  # noqa: E402

AREA = (900, 470, 1024, 620)  # left, top, right, bottom (exclusive)
INI = "config/common/waterbarrel.ini"


def point(text):
    x, y = (int(v) for v in text.split(","))
    return x, y


def read_ini(path):
    """Sections of "key = value" lines; "//" starts a comment."""
    sections, current = {}, None
    with open(path) as f:
        for line in f:
            line = line.split("//", 1)[0].strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key.strip()] = value.strip()
    return sections


def settings(assets):
    ini = read_ini(assets + "/" + INI)
    return {
        "position": point(ini["GRAPHICS"]["position"]),
        "offset": point(ini["GRAPHICS"]["progress_off"]),
        "closed": ini["LEVEL_1"]["tex_normal"],
        "open": ini["LEVEL_1"]["tex_open_normal"],
        "gauge": ini["LEVEL_1"]["tex_progress"],
    }


def cut_row(water, capacity, height):
    f = water / capacity if capacity > 0 else 0.0
    f = min(max(f, 0.0), 1.0)
    return math.trunc(height - f * height)


def picture(assets, water, capacity, lid_open):
    s = settings(assets)
    left, top, right, bottom = AREA
    out = [[[0, 0, 0] for _ in range(right - left)] for _ in range(bottom - top)]

    def draw(rows, w, first_row, x0, y0):
        for v in range(first_row, len(rows)):
            for u in range(w):
                x, y = x0 + u, y0 + v - first_row
                if not (left <= x < right and top <= y < bottom):
                    continue
                r, g, b, a = rows[v][u]
                px = out[y - top][x - left]
                for k, c in enumerate((r, g, b)):
                    px[k] = min(255, int(c * a / 255.0 + px[k] * (1.0 - a / 255.0) + 0.5))

    px, py = s["position"]
    bw, bh, body = read_png(assets + "/" + s["open" if lid_open else "closed"] + ".png")
    draw(body, bw, 0, px - bw // 2, py - bh // 2)
    gw, gh, gauge = read_png(assets + "/" + s["gauge"] + ".png")
    cut = cut_row(water, capacity, gh)
    anchor_x = px + s["offset"][0]
    anchor_y = py + s["offset"][1] + gh // 2
    draw(gauge, gw, cut, anchor_x - gw // 2, anchor_y - (gh - cut))
    return out


def main():
    assets, water, capacity, lid_open = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
    out = picture(assets, water, capacity, lid_open)
    sys.stdout.write("".join("%02x%02x%02x" % tuple(px) for row in out for px in row) + "\n")


if __name__ == "__main__":
    main()
