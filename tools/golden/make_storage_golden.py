#!/usr/bin/python3
"""Computes the flower storage as the garden must draw it, from the pictures
the build generates (the storage's building, the camomile flowers, the
counter's back and bar) and the storage's drawing rules:

- the building picture is centred on the storage's position ([GRAPHICS]
  position); it is in the world's layer "back", drawn first;
- the flower on point i (relative to the position, [PROGRESS] points) is
  centred there; the flowers shown are 1 to end, with ratio = count /
  capacity (single precision, at most 1; a capacity of 0 counts as full
  while anything is stored), end = ceil(n x ratio) held to 1..n - 1 (0 when
  nothing is stored), n the number of points. Nothing is planted, so every
  flower is the camomile template formatted with 1, except flower 1, which
  shows the grade of the first bud stored (a shown flower keeps its picture,
  and the fills are drawn in rising order from the first bud on). The turn
  range is 0, so texels map one to one; later flowers cover earlier ones;
- the counter's back picture has its top-left corner at [FLOWER_COUNTER]
  gfx_position, the bar its child at the same corner, drawn after it, with
  its columns from 0 up to right = trunc((R - L - 30) x ratio + (L + 20))
  (single precision; 0 when nothing is stored; R when the count equals the
  capacity), (L, T, R, B) = (0, 0, width, height) of the bar picture. The
  counter is in two layers ("buildings" after the flowers, "interface"
  last), so it is drawn twice;
- blending: src x a + dst x (1 - a) over the black clear colour.

Usage: make_storage_golden.py INI ASSETS CAPACITY GRADE COUNT... prints, for
each count, the compared area "left top right bottom" on one line, then the
area as hex (rrggbb per pixel, rows top-down) on the next; INI is the
storage's graphics INI, ASSETS the folder the build lays the generated
pictures out in, GRADE the grade of the first bud (0: none).
"""
import functools
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_lab_golden import f32, read_png  # noqa: E402

SCREEN = (1024, 768)


def read_ini(path):
    sections, current = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("//"):
                continue
            if line.startswith("["):
                current = sections.setdefault(line[1:line.index("]")], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key.strip()] = value.replace(" ", "").replace("\t", "")
    return sections


@functools.lru_cache(maxsize=None)
def read_cached(path):
    return read_png(path)


def pair(text):
    x, y = text.split(",")
    return int(x), int(y)


def storage_picture(ini_path, assets, count, capacity, grade):
    ini = read_ini(ini_path)
    position = pair(ini["GRAPHICS"]["position"])
    points = [pair(p) for p in ini["PROGRESS"]["points"].split(";")]
    template = ini["PROGRESS"]["tex_plant_1"]
    gauge = pair(ini["FLOWER_COUNTER"]["gfx_position"])

    def picture(name):
        return read_cached(os.path.join(assets, name + ".png"))

    building = picture(ini["LEVEL_1"]["tex_normal"])
    back = picture(ini["FLOWER_COUNTER"]["tex_back"])
    bar = picture(ini["FLOWER_COUNTER"]["tex_bar"])

    if capacity > 0:
        ratio = f32(f32(count) / f32(capacity))
    else:
        ratio = 1.0 if count > 0 else 0.0
    ratio = min(ratio, 1.0)
    bar_width = bar[0]
    right = 0
    if count > 0:
        right = math.trunc(f32(f32(f32(bar_width - 30) * ratio) + f32(20)))
    if count == capacity and capacity > 0:
        right = bar_width
    n = len(points)
    end = min(int(math.ceil(f32(f32(n) * ratio))), n - 1)
    end = max(end, 0)

    draws = [(building, position[0] - building[0] // 2, position[1] - building[1] // 2, building[0])]
    for i in range(1, end + 1):
        name = template % (grade if i == 1 and grade else 1)
        flower = picture(name)
        x, y = position[0] + points[i][0], position[1] + points[i][1]
        draws.append((flower, x - flower[0] // 2, y - flower[1] // 2, flower[0]))
    for _ in range(2):
        draws.append((back, gauge[0], gauge[1], back[0]))
        draws.append((bar, gauge[0], gauge[1], right))

    left = min(d[1] for d in draws)
    top = min(d[2] for d in draws)
    right_edge = max(d[1] + d[0][0] for d in draws)
    bottom = max(d[2] + d[0][1] for d in draws)
    area = (max(left, 0), max(top, 0), min(right_edge, SCREEN[0]), min(bottom, SCREEN[1]))
    # Every possible fill covers the same area: the building, every point's
    # flower and the counter.
    fw, fh, _ = picture(template % 1)
    for p in points:
        fx, fy = position[0] + p[0] - fw // 2, position[1] + p[1] - fh // 2
        area = (min(area[0], max(fx, 0)), min(area[1], max(fy, 0)), max(area[2], min(fx + fw, SCREEN[0])),
                max(area[3], min(fy + fh, SCREEN[1])))
    al, at, ar, ab = area
    out = [[[0, 0, 0] for _ in range(ar - al)] for _ in range(ab - at)]
    for (w, h, rows), x0, y0, columns in draws:
        for v in range(max(0, at - y0), min(h, ab - y0)):
            line, src = out[v + y0 - at], rows[v]
            for u in range(max(0, al - x0), min(w, columns, ar - x0)):
                r, g, b, a = src[u]
                if a == 255:
                    line[u + x0 - al] = [r, g, b]
                elif a:
                    px = line[u + x0 - al]
                    for k, c in enumerate((r, g, b)):
                        px[k] = min(255, int(c * a / 255.0 + px[k] * (1.0 - a / 255.0) + 0.5))
    return area, out


def main():
    ini, assets = sys.argv[1], sys.argv[2]
    capacity, grade = int(sys.argv[3]), int(sys.argv[4])
    for count in sys.argv[5:]:
        area, out = storage_picture(ini, assets, int(count), capacity, grade)
        sys.stdout.write("%d %d %d %d\n" % area)
        sys.stdout.write("".join("%02x%02x%02x" % tuple(px) for row in out for px in row) + "\n")


if __name__ == "__main__":
    main()
