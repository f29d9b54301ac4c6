#!/usr/bin/python3
"""Computes a garden's exit gates as the garden must draw them, from the
pictures the build generates and the rules of the gates' drawing:

- every picture is centred on its point; the door stands at the gates'
  position, the valves and the gem holder at their points relative to the
  door, the gems at theirs relative to the holder;
- the order: the two valves (below the door), the door, the holder, then
  each placed gem over it (gem i shows at level L when i < L; lit glows are
  left out of the shots);
- open gates: the valves and the holder stand where their curves end (the
  "left", "right" and "holder" curves of the valve curve file, evaluated at
  their end with tools/golden/curve_model.py);
- blending: src x a + dst x (1 - a) over the black clear colour; texels map
  one to one.

The settings (positions, pictures, curve file and prefixes) are read from
the shipped INI, so that the model and the game read the same numbers.

Usage: make_gates_golden.py ASSETS GARDEN LEVEL OPEN prints AREA of the
screen as hex (rrggbb per pixel, rows top-down); ASSETS is the folder the
build lays the shipped and generated files out in; OPEN is 1 for the gates
after their curves, else 0.
"""
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from curve_model import load_curves  # noqa: E402
from make_barrel_golden import read_ini  # noqa: E402
from make_lab_golden import read_png  # noqa: E402

AREA = (380, 60, 580, 270)  # left, top, right, bottom (exclusive)


def point(text):
    x, y = (int(v) for v in text.split(","))
    return x, y


def end_point(curves, prefix, start):
    """Where the curves of the prefix leave a sprite: (x, y) at their end."""
    xs, ys = curves.get(prefix + ".x"), curves.get(prefix + ".y")
    if not xs or not ys:
        return start
    end = max(xs.keys[-1][0][0], ys.keys[-1][0][0])
    return (xs.value(end), ys.value(end))


def picture(assets, garden, level, is_open):
    s = read_ini(assets + "/config/world%d/gates.ini" % garden)["MAGIC_GATES"]
    left, top, right, bottom = AREA
    out = [[[0, 0, 0] for _ in range(right - left)] for _ in range(bottom - top)]

    def draw(name, cx, cy):
        if not name:
            return
        w, h, rows = read_png(assets + "/" + name + ".png")
        x0, y0 = int(cx) - w // 2, int(cy) - h // 2
        for v in range(h):
            for u in range(w):
                x, y = x0 + u, y0 + v
                if not (left <= x < right and top <= y < bottom):
                    continue
                r, g, b, a = rows[v][u]
                px = out[y - top][x - left]
                for k, c in enumerate((r, g, b)):
                    px[k] = min(255, int(c * a / 255.0 + px[k] * (1.0 - a / 255.0) + 0.5))

    door = point(s["position"])
    valves = [point(s["pos_left"]), point(s["pos_right"])]
    holder = point(s["pos_gem_holder"])
    if is_open:
        curves = load_curves(assets + "/" + s["crv_set_valves"])
        valves = [end_point(curves, s["crv_valve_left"], valves[0]),
                  end_point(curves, s["crv_valve_right"], valves[1])]
        holder = end_point(curves, s["crv_valve_gem_holder"], holder)
    for key, at in zip(("tex_left", "tex_right"), valves):
        draw(s.get(key, ""), door[0] + at[0], door[1] + at[1])
    draw(s.get("tex_door", ""), *door)
    hx, hy = door[0] + holder[0], door[1] + holder[1]
    draw(s.get("tex_gem_holder", ""), hx, hy)
    for i in range(1, min(level, 6)):
        gx, gy = point(s["pos_gem_%d" % i])
        draw(s.get("tex_gem_%d" % i, ""), hx + gx, hy + gy)
    return out


def main():
    assets, garden, level, is_open = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
    out = picture(assets, garden, level, is_open)
    sys.stdout.write("".join("%02x%02x%02x" % tuple(px) for row in out for px in row) + "\n")


if __name__ == "__main__":
    main()
