#!/usr/bin/python3
"""Computes the first potion slot of the first garden's laboratory as the
screen must draw it while the pointer rests on its button and the recipe
panels follow the pointer ("hint_group_lab" 2), from the pictures the build
generates and the slot's rules:

- the slot is "Slot1" of assets/scripts/laboratory_slots.lua, a 110 x 140
  window at (310, 96) of the screen; its recipe is 2 "camomile_bud_1" and
  1 "rose_bud_1" (config/world1/slots.xml);
- ingredients take places in descending order of bud name; one whose put-in
  count has reached its need takes no place. Places 1 and 2 stand at (0, 8)
  and (48, 8) of the slot, 3 to 7 in rows of two from (0, 92) down, 16
  apart, 48 to the right for the second of a row. A place in use shows its
  background with the bud's recipe icon
  ("game/common/laboratory/recipe_<bud>") on it at its top-left, shrunk to
  the background's height (a square picture
  of side S drawn at side H: each drawn pixel is the linear blend of the
  four texels around (i + 0.5) x S / H - 0.5, colour and alpha alike, edges
  clamped); its pointer (at (32, 0) of the
  place) shows when storage holds at least what is missing, its cross (the
  same point) when storage holds none. The other places are hidden, each
  with everything on it; a place's pictures are clipped to its background;
- the recipe's title scroll stands at (0, 70 x (3 - places used));
- the glow shows when every missing ingredient is held in full; no quest
  asks for the potion (its glow hidden); every flower level is open, so the
  button shows, here in its hover picture;
- the pointed slot shows its recipe and hides its potion picture;
- the progress window (12 x 100 at (96, 20)) centres its back picture in
  itself and shows the bottom part of its filling picture, whose top-left
  is the window's: rows from hidden = trunc(h - c x h) on (single
  precision, c = put / need summed over the recipe, h the picture's
  height), at their own place;
- pictures: a Bitmap's top-left is its window's; the glow (a visual
  picture) and the button are centred on (55, 60);
- z-order (back to front): the screen's backdrop (its top-left at the
  screen's), the potion picture, the recipe panel (its scroll, then places
  1 to 7, each: background, bud, pointer, cross), the glow, the quest glow,
  the progress, the button; every window is clipped to its own rectangle
  and its ancestors'; the texts of the places are hidden for the shot
  (the text tests cover their drawing);
- blending: src x a + dst x (1 - a) over black; texels map one to one.

Usage: make_lab_slot_golden.py ASSETS SHOT... prints for each SHOT the
compared area "left top right bottom" on one line and the area as hex
(rrggbb per pixel, rows top-down) on the next. SHOT is "short" (1 camomile
put in and 1 more held, no rose held) or "brewable" (nothing put in, 5
camomile and 3 rose held).
"""
import struct
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from make_lab_golden import read_png  # noqa: E402

SLOT = (310, 96, 420, 236)  # the compared area: the slot's screen rectangle
RECIPE = [("camomile_bud_1", 2), ("rose_bud_1", 1)]
BUD_PICTURES = {
    "camomile_bud_1": "game/common/laboratory/recipe_camomile_bud_1",
    "rose_bud_1": "game/common/laboratory/recipe_rose_bud_1",
}
SHOTS = {
    "short": {"put": {"camomile_bud_1": 1}, "held": {"camomile_bud_1": 1}},
    "brewable": {"put": {}, "held": {"camomile_bud_1": 5, "rose_bud_1": 3}},
}
LAB = "game/common/laboratory/"
POTION = "game/garden_1/laboratory/potions/pot_01"


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def place_origin(p):
    """A place's top-left in the recipe panel: a row of two above the
    button, the rest in rows of two below it."""
    if p <= 2:
        return (p - 1) * 48, 8
    return ((p - 3) % 2) * 48, 92 + ((p - 3) // 2) * 16


class Canvas:
    def __init__(self, area):
        self.area = area
        left, top, right, bottom = area
        self.px = [[[0, 0, 0] for _ in range(right - left)] for _ in range(bottom - top)]
        self.cache = {}

    def picture(self, assets, name):
        if name not in self.cache:
            self.cache[name] = read_png(assets + "/" + name + ".png")
        return self.cache[name]

    def shrunk(self, assets, name, side):
        """The picture drawn at side x side: each pixel filtered linearly
        between the four texels around the point under its centre."""
        key = (name, side)
        if key not in self.cache:
            w, h, rows = self.picture(assets, name)

            def texel(u, v):
                return rows[min(max(v, 0), h - 1)][min(max(u, 0), w - 1)]

            def sample(i, j):
                u, v = (i + 0.5) * w / side - 0.5, (j + 0.5) * h / side - 0.5
                u0, v0 = int(u // 1), int(v // 1)
                fu, fv = u - u0, v - v0
                corners = ((texel(u0, v0), (1 - fu) * (1 - fv)), (texel(u0 + 1, v0), fu * (1 - fv)),
                           (texel(u0, v0 + 1), (1 - fu) * fv), (texel(u0 + 1, v0 + 1), fu * fv))
                return tuple(int(sum(c[k] * wt for c, wt in corners) + 0.5) for k in range(4))
            out = [[sample(i, j) for i in range(side)] for j in range(side)]
            self.cache[key] = (side, side, out)
        return self.cache[key]

    def draw(self, assets, name, x0, y0, clip, first_row=0, side=None):
        """The picture's rows from first_row on, its top-left at (x0, y0)."""
        w, h, rows = self.picture(assets, name) if side is None else self.shrunk(assets, name, side)
        cl, ct, cr, cb = clip
        left, top, right, bottom = self.area
        cl, ct, cr, cb = max(cl, left), max(ct, top), min(cr, right), min(cb, bottom)
        for v in range(first_row, h):
            y = y0 + v
            if not ct <= y < cb:
                continue
            for u in range(w):
                x = x0 + u
                if not cl <= x < cr:
                    continue
                r, g, b, a = rows[v][u]
                out = self.px[y - top][x - left]
                for k, c in enumerate((r, g, b)):
                    out[k] = min(255, int(c * a / 255.0 + out[k] * (1.0 - a / 255.0) + 0.5))


def inside(clip, rect):
    return (max(clip[0], rect[0]), max(clip[1], rect[1]), min(clip[2], rect[2]), min(clip[3], rect[3]))


def slot_picture(assets, shot):
    put, held = SHOTS[shot]["put"], SHOTS[shot]["held"]
    canvas = Canvas(SLOT)
    screen = (0, 0, 1024, 768)
    canvas.draw(assets, LAB + "back", 0, 0, screen)

    sx, sy = SLOT[0], SLOT[1]
    slot_clip = inside(screen, SLOT)

    # The places in use, in descending order of bud name.
    used = []
    can_brew = True
    need_sum = put_sum = 0
    for bud, need in sorted(RECIPE, reverse=True):
        have_put = put.get(bud, 0)
        need_sum += need
        put_sum += have_put
        if have_put >= need:
            continue
        missing = need - have_put
        stock = held.get(bud, 0)
        if stock < missing:
            can_brew = False
        used.append((bud, stock >= missing, stock == 0))

    # The recipe panel (the potion picture under it is hidden).
    recipe_clip = inside(slot_clip, (sx, sy, sx + 110, sy + 140))
    canvas.draw(assets, LAB + "scroll_top", sx, sy + 70 * (3 - len(used)), recipe_clip)
    for p, (bud, enough, none) in enumerate(used, start=1):
        px, py = place_origin(p)
        x, y = sx + px, sy + py
        w, h, _ = canvas.picture(assets, LAB + "potion_support")
        place_clip = inside(recipe_clip, (x, y, x + w, y + h))
        canvas.draw(assets, LAB + "potion_support", x, y, place_clip)
        bw, bh, _ = canvas.picture(assets, BUD_PICTURES[bud])
        canvas.draw(assets, BUD_PICTURES[bud], x, y, place_clip, side=h if h < max(bw, bh) else None)
        if enough:
            canvas.draw(assets, LAB + "recipe_pointer", x + 32, y, place_clip)
        if none:
            canvas.draw(assets, LAB + "recipe_cross", x + 32, y, place_clip)

    if can_brew:
        canvas.draw(assets, LAB + "potion_makeable", sx + 55 - 32, sy + 60 - 32, slot_clip)

    # The progress: the back centred, the filling picture's lower rows.
    bx, by = sx + 96, sy + 20
    progress_clip = inside(slot_clip, (bx, by, bx + 12, by + 100))
    w, h, _ = canvas.picture(assets, POTION + "_progress")
    canvas.draw(assets, POTION + "_progress", bx + 6 - w // 2, by + 50 - h // 2, progress_clip)
    fill = f32(f32(put_sum) / f32(need_sum)) if need_sum else 0.0
    hidden = int(f32(f32(h) - f32(fill * h)))
    canvas.draw(assets, POTION + "_progress", bx, by, progress_clip, first_row=hidden)

    # The button, pointed at.
    w, h, _ = canvas.picture(assets, POTION + "_a")
    canvas.draw(assets, POTION + "_a", sx + 55 - w // 2, sy + 60 - h // 2, slot_clip)
    return canvas.px


def main():
    assets = sys.argv[1]
    for shot in sys.argv[2:]:
        out = slot_picture(assets, shot)
        sys.stdout.write("%d %d %d %d\n" % SLOT)
        sys.stdout.write("".join("%02x%02x%02x" % tuple(px) for row in out for px in row) + "\n")


if __name__ == "__main__":
    main()
