#!/usr/bin/python3
"""Computes the magic object at level 3 as the garden must draw it, from the
pictures the build generates and the rules of the object's drawing:

- every picture is centred on its sprite's position (texels map one to one);
- the body (the level's picture) is centred on the object's position and is
  drawn first (the background layer);
- the slot sprites (ghosts, previews) are children of a picture-less sprite
  at the object's position: a slot's sprite stands at the position plus the
  level's slot offset; a preview is the chosen potion's picture drawn with
  the alpha of its pulse at time 0 ("highlight_1" and "highlight_2" of the
  ghost curves);
- an installed potion's picture stands at the slot's point (plus its own
  offset), above the slot sprites; its n charge icons stand at the potion's
  position plus off_odd_1..n when n is even, off_even_1..n when n is odd,
  above the potion;
- blending: src x a x alpha + dst x (1 - a x alpha) over the black clear
  colour.

Settings (positions, offsets, picture names) are read from the shipped INI,
so that the model and the game read the same numbers.

Usage: make_magic_golden.py ASSETS SHOT prints AREA of the screen as hex
(rrggbb per pixel, rows top-down); SHOT is "potions" (slot 1 the harvest
potion with 3 charges, slot 2 the bugs potion with 2) or "preview" (both
slots empty while the bugs potion is being bought).
"""
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from make_barrel_golden import point, read_ini  # noqa: E402
from make_lab_golden import read_png  # noqa: E402

AREA = (30, 360, 170, 520)  # left, top, right, bottom (exclusive)
INI = "config/world1/magic_object.ini"
# The pulses' alpha at time 0 (curves/magic_object_ghost.xml), 0..255.
PREVIEW_ALPHA = (110, 240)


def picture(assets, shot):
    ini = read_ini(assets + "/" + INI)
    left, top, right, bottom = AREA
    out = [[[0, 0, 0] for _ in range(right - left)] for _ in range(bottom - top)]

    def draw(name, cx, cy, alpha=255):
        w, h, rows = read_png(assets + "/" + name + ".png")
        x0, y0 = cx - w // 2, cy - h // 2
        for v in range(h):
            for u in range(w):
                x, y = x0 + u, y0 + v
                if not (left <= x < right and top <= y < bottom):
                    continue
                r, g, b, a = rows[v][u]
                f = a / 255.0 * alpha / 255.0
                px = out[y - top][x - left]
                for k, c in enumerate((r, g, b)):
                    px[k] = min(255, int(c * f + px[k] * (1.0 - f) + 0.5))

    px, py = point(ini["GRAPHICS"]["position"])
    level = ini["LEVEL_3"]
    draw(level["tex_normal"], px, py)
    slots = [point(level["off_slot_1"]), point(level["off_slot_2"])]
    if shot == "preview":
        for s, (ox, oy) in enumerate(slots):
            draw("game/common/magic_potions/potion_2", px + ox, py + oy, PREVIEW_ALPHA[s])
        return out
    potions = [(1, 3), (2, 2)]  # (kind, charges) in slots 1 and 2
    placed = []
    for (kind, charges), (ox, oy) in zip(potions, slots):
        section = ini["POTION_%d" % kind]
        offset = point(section.get("offset", "0,0"))
        at = (px + ox + offset[0], py + oy + offset[1])
        draw(section["tex_normal"], *at)
        placed.append((section, charges, at))
    for section, charges, at in placed:
        row = "off_odd_%d" if charges % 2 == 0 else "off_even_%d"
        for i in range(1, charges + 1):
            dx, dy = point(section.get(row % i, "0,0"))
            draw(section["tex_charge"], at[0] + dx, at[1] + dy)
    return out


def main():
    out = picture(sys.argv[1], sys.argv[2])
    sys.stdout.write("".join("%02x%02x%02x" % tuple(px) for row in out for px in row) + "\n")


if __name__ == "__main__":
    main()
