"""The drawn pictures of the placeholder art: simple shapes a player can tell
apart (flowers by kind and level, each pest its own creature, the buildings,
potions and buttons), drawn with Pillow.

picture(name, w, h)          an RGBA image for a still texture of that name
cell(name, frame, w, h)      frame 0..3 of an animated texture's sheet

Every picture is drawn four times larger and scaled down, so edges are smooth;
nothing depends on the clock or on the machine, so two runs give the same
pixels. A name that no rule knows is drawn as a labelled box naming it.
"""
import hashlib
import math
import os
import re

from PIL import Image, ImageDraw, ImageFont



def scale_for(w, h):
    area = w * h
    return 4 if area <= 128 * 128 else 2 if area <= 320 * 320 else 1

# ---- colours --------------------------------------------------------------

INK = (40, 30, 24, 255)
LEAF = (70, 150, 60, 255)
LEAF_DARK = (40, 100, 40, 255)
STEM = (60, 130, 50, 255)
SOIL = (112, 78, 48, 255)
SOIL_DARK = (80, 54, 32, 255)
WOOD = (150, 100, 56, 255)
WOOD_DARK = (100, 64, 34, 255)
STONE = (150, 150, 150, 255)
STONE_DARK = (96, 96, 100, 255)
GOLD = (236, 190, 60, 255)
GOLD_DARK = (170, 120, 30, 255)
WATER = (70, 140, 230, 255)
WATER_LIGHT = (150, 200, 250, 255)
WHITE = (250, 250, 245, 255)
CLEAR = (0, 0, 0, 0)

# The three flowers of every garden and the button folders that sell them.
FLOWERS = {"camomile": 1, "cornflower": 2, "rose": 3}
FLOWER_OF_PLANT = {1: "camomile", 2: "cornflower", 3: "rose"}

POTION_COLOURS = [(236, 190, 60), (90, 190, 80), (70, 140, 230), (200, 70, 70), (160, 90, 200),
                  (240, 140, 40), (60, 190, 190), (230, 110, 170), (140, 140, 150)]
GEM_COLOURS = [(220, 50, 60), (60, 170, 230), (80, 200, 90), (240, 200, 50), (170, 80, 220)]


def name_hash(name):
    return hashlib.sha256(name.encode("utf-8")).digest()


def shade(colour, factor):
    """A colour made lighter (factor > 1) or darker (< 1), alpha kept."""
    r, g, b = colour[:3]
    a = colour[3] if len(colour) > 3 else 255
    if factor >= 1:
        t = factor - 1
        return (int(r + (255 - r) * t), int(g + (255 - g) * t), int(b + (255 - b) * t), a)
    return (int(r * factor), int(g * factor), int(b * factor), a)


def grey(colour):
    r, g, b = colour[:3]
    v = (r * 30 + g * 59 + b * 11) // 100
    v = 90 + v // 3
    return (v, v, v, colour[3] if len(colour) > 3 else 255)


def opaque(rgb):
    return tuple(rgb[:3]) + (255,)


# ---- the pen --------------------------------------------------------------

class Pen:
    """Draws on a supersampled canvas in the output picture's coordinates."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.s = scale_for(w, h)
        self.image = Image.new("RGBA", (w * self.s, h * self.s), CLEAR)
        self.draw = ImageDraw.Draw(self.image)

    def _p(self, x, y):
        return (x * self.s, y * self.s)

    def ellipse(self, cx, cy, rx, ry, fill=None, outline=None, width=1.0):
        box = [(cx - rx) * self.s, (cy - ry) * self.s, (cx + rx) * self.s - 1, (cy + ry) * self.s - 1]
        if box[2] <= box[0] or box[3] <= box[1]:
            return
        self.draw.ellipse(box, fill=fill, outline=outline, width=max(1, int(width * self.s)) if outline else 0)

    def circle(self, cx, cy, r, fill=None, outline=None, width=1.0):
        self.ellipse(cx, cy, r, r, fill, outline, width)

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=1.0, radius=0):
        box = [x0 * self.s, y0 * self.s, x1 * self.s - 1, y1 * self.s - 1]
        if box[2] <= box[0] or box[3] <= box[1]:
            return
        w = max(1, int(width * self.s)) if outline else 0
        if radius > 0:
            self.draw.rounded_rectangle(box, radius=radius * self.s, fill=fill, outline=outline, width=w)
        else:
            self.draw.rectangle(box, fill=fill, outline=outline, width=w)

    def polygon(self, points, fill=None, outline=None, width=1.0):
        pts = [self._p(x, y) for x, y in points]
        self.draw.polygon(pts, fill=fill)
        if outline:
            self.line(list(points) + [points[0]], outline, width)

    def line(self, points, colour, width=1.0):
        pts = [self._p(x, y) for x, y in points]
        self.draw.line(pts, fill=colour, width=max(1, int(width * self.s)), joint="curve")

    def arc(self, cx, cy, r, start, end, colour, width=1.0):
        box = [(cx - r) * self.s, (cy - r) * self.s, (cx + r) * self.s - 1, (cy + r) * self.s - 1]
        self.draw.arc(box, start, end, fill=colour, width=max(1, int(width * self.s)))

    def pieslice(self, cx, cy, r, start, end, fill):
        box = [(cx - r) * self.s, (cy - r) * self.s, (cx + r) * self.s - 1, (cy + r) * self.s - 1]
        self.draw.pieslice(box, start, end, fill=fill)

    def text(self, x, y, text, colour):
        """Bitmap text at real size (it is pasted after the scale-down)."""
        self.labels = getattr(self, "labels", [])
        self.labels.append((x, y, text, colour))

    def rotated(self, degrees):
        """Turns what is drawn so far about the middle (counter-clockwise)."""
        if degrees % 360:
            self.image = self.image.rotate(degrees, resample=Image.BICUBIC, center=(self.w * self.s / 2, self.h * self.s / 2))
            self.draw = ImageDraw.Draw(self.image)

    def result(self):
        image = self.image.resize((self.w, self.h), Image.BOX)
        labels = getattr(self, "labels", [])
        if labels:
            d = ImageDraw.Draw(image)
            for x, y, text, colour in labels:
                d.text((x, y), text, fill=colour, font=FONT)
        return image


FONT = ImageFont.load_default()


def text_size(text):
    box = FONT.getbbox(text)
    return box[2] - box[0], box[3] - box[1]


# ---- the labelled box ------------------------------------------------------

def tint(name):
    h = name_hash(name)
    return (64 + h[0] % 160, 64 + h[1] % 160, 64 + h[2] % 160, 255)


def wrap_words(text, width):
    """Lines of text no wider than width pixels, long words cut."""
    lines = []
    for word in text.split():
        while text_size(word)[0] > width and len(word) > 1:
            cut = len(word)
            while cut > 1 and text_size(word[:cut])[0] > width:
                cut -= 1
            lines.append(word[:cut])
            word = word[cut:]
        if lines and text_size(lines[-1] + " " + word)[0] <= width and not lines[-1].endswith("/"):
            lines[-1] += " " + word
        else:
            lines.append(word)
    return lines


def labelled_box(name, w, h, extra=""):
    """A framed box in the name's tint with the name written on it."""
    pen = Pen(w, h)
    base = tint(name)
    border = max(1, min(w, h) // 16)
    pen.rect(0, 0, w, h, fill=shade(base, 0.35))
    pen.rect(border, border, w - border, h - border, fill=shade(base, 1.55))
    parts = [p for p in name.split("/") if p]
    label = " ".join(parts[-2:]).replace("_", " ")
    if extra:
        label += " " + extra
    lines = wrap_words(label, max(1, w - 2 * border - 2))
    line_h = 11
    fit = max(0, (h - 2 * border) // line_h)
    if fit < len(lines):
        lines = lines[:fit]
    top = (h - len(lines) * line_h) // 2
    for i, line in enumerate(lines):
        tw = text_size(line)[0]
        pen.text(max(border + 1, (w - tw) // 2), top + i * line_h, line, (20, 20, 20, 255))
    return pen.result()


# ---- flowers and plants ----------------------------------------------------

def flower_head(pen, kind, cx, cy, r, level, glow=False):
    """A flower of a kind, its size and fullness growing with its level."""
    if glow:
        pen.circle(cx, cy, r + 3, fill=(255, 250, 170, 200))
    if kind == "camomile":
        petals = 8 + 2 * level
        for i in range(petals):
            a = 2 * math.pi * i / petals
            px, py = cx + math.cos(a) * r * 0.6, cy + math.sin(a) * r * 0.6
            pen.ellipse(px, py, r * 0.42, r * 0.42, fill=WHITE, outline=(170, 170, 160, 255), width=0.6)
        pen.circle(cx, cy, r * 0.42, fill=(245, 200, 40, 255), outline=(190, 140, 20, 255), width=0.8)
    elif kind == "cornflower":
        spikes = 10 + 2 * level
        pts = []
        for i in range(spikes * 2):
            a = math.pi * i / spikes
            rr = r if i % 2 == 0 else r * 0.55
            pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
        pen.polygon(pts, fill=(70, 100, 225, 255), outline=(30, 50, 140, 255), width=0.8)
        pen.circle(cx, cy, r * 0.3, fill=(40, 40, 120, 255))
    else:  # rose: a cup of petals, pointed at the top, between two leaves
        for side in (-1, 1):
            pen.polygon([(cx, cy + r * 0.5), (cx + side * r * 1.25, cy + r * 0.9), (cx + side * r * 0.5, cy + r * 1.0)],
                        fill=LEAF, outline=LEAF_DARK, width=0.6)
        cup = [(cx - r * 0.8, cy - r * 0.7), (cx - r * 0.4, cy - r * 0.25), (cx, cy - r * 0.85),
               (cx + r * 0.4, cy - r * 0.25), (cx + r * 0.8, cy - r * 0.7), (cx + r * 0.75, cy + r * 0.2),
               (cx + r * 0.35, cy + r * 0.7), (cx - r * 0.35, cy + r * 0.7), (cx - r * 0.75, cy + r * 0.2)]
        pen.polygon(cup, fill=(205, 40, 60, 255), outline=(120, 10, 30, 255), width=1)
        for k in range(level):
            rr = r * (0.5 - 0.14 * k)
            if rr > 1:
                pen.arc(cx, cy + r * 0.05, rr, 200 + 40 * k, 340 + 40 * k, (130, 10, 35, 255), 1.2)
    # The level as small pips under the flower.
    for i in range(level):
        x = cx + (i - (level - 1) / 2) * 5
        pen.circle(x, cy + r + 3, 1.6, fill=(250, 240, 120, 255), outline=INK, width=0.5)


def draw_bud(name, w, h, kind, level, glow):
    """A bud of a level: the three buds of a level-3 flower sit side by side
    on its stem without covering one another, so a bud is at most about 52
    px across."""
    pen = Pen(w, h)
    r = min(w, h) * (0.2 + 0.04 * level)
    flower_head(pen, kind, w / 2, h / 2 - 3, r, level, glow)
    return pen.result()


# ---- stems and where their buds grow ----------------------------------------

# The sample content's root (set by the tool). A stem's picture is centred on
# the plant's object point; the plant files (config/**/plant_*.ini) say where
# its buds grow: each level's "place_<n>_off" of the stem section naming the
# picture, from that point. The stem is drawn up to every one of them, so a
# bud grows at the end of a stalk; a picture no plant file names gets the
# places of a plain flower of its level.
CONTENT = []
# How far below the object point the stem stands in the soil of its bed.
STEM_FOOT = 30
DEFAULT_PLACES = {1: [(0, -60)], 2: [(-25, -66), (25, -50)], 3: [(0, -96), (-36, -52), (36, -52)]}


def read_ini_sections(path):
    """{SECTION: {key: value}} of an INI file ("//" and ";" start comments)."""
    sections, section = {}, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            text = line.strip()
            if not text or text.startswith("//") or text.startswith(";"):
                continue
            m = re.fullmatch(r"\[([^\]]+)\]", text)
            if m:
                section = sections.setdefault(m.group(1).strip().upper(), {})
            elif "=" in text and section is not None:
                key, value = text.split("=", 1)
                section[key.strip().lower()] = value.strip()
    return sections


_STEM_PLACES = {}


def stem_places(name):
    """The bud places the plant files give the stem picture of that name."""
    if not _STEM_PLACES and CONTENT:
        _STEM_PLACES[""] = []
        for folder, _, files in sorted(os.walk(os.path.join(CONTENT[0], "config"))):
            for file in sorted(files):
                if not re.fullmatch(r"plant_\w+\.ini", file):
                    continue
                for title, keys in read_ini_sections(os.path.join(folder, file)).items():
                    if not re.fullmatch(r"STEM_LEVEL_\d+", title) or not keys.get("tex_normal"):
                        continue
                    places = _STEM_PLACES.setdefault(keys["tex_normal"], [])
                    n = 1
                    while "place_%d_off" % n in keys:
                        try:
                            x, y = (int(round(float(v))) for v in keys["place_%d_off" % n].split(","))
                        except ValueError:
                            break
                        if (x, y) not in places:
                            places.append((x, y))
                        n += 1
    return _STEM_PLACES.get(name, [])


def bezier(a, c, b, steps=12):
    """Points of the quadratic curve from a to b pulled towards c."""
    pts = []
    for i in range(steps + 1):
        t = i / steps
        pts.append(((1 - t) ** 2 * a[0] + 2 * (1 - t) * t * c[0] + t * t * b[0],
                    (1 - t) ** 2 * a[1] + 2 * (1 - t) * t * c[1] + t * t * b[1]))
    return pts


def draw_stalks(pen, w, h, places, colour=STEM, calyx=None):
    """A stem standing in the soil below the middle of the picture, its main
    stalk up the middle to the highest place on it, a branch from it out to
    every other place, leaves on the main stalk and a small green cup at the
    end of every stalk, where the bud grows."""
    cx, cy = w / 2, h / 2
    foot = cy + STEM_FOOT
    ends = [(cx + x, cy + y) for x, y in places] or [(cx, cy - 40)]
    on_main = [e for e in ends if abs(e[0] - cx) <= 6]
    branches = [e for e in ends if e not in on_main]
    junctions = [min(foot - 18, y + 0.6 * abs(x - cx) + 10) for x, y in branches]
    top = min([y for _, y in on_main] + junctions)
    pen.line(bezier((cx, foot), (cx - 3, (foot + top) / 2), (cx, top)), colour, 3.0)
    for (x, y), jy in zip(branches, junctions):
        pen.line(bezier((cx, jy), (cx + (x - cx) * 0.25, y + (jy - y) * 0.2), (x, y)), colour, 2.2)
    low = max(junctions) if junctions else top
    leaves = 2 + len(ends)
    for i in range(leaves):
        y = foot - 8 - (foot - 8 - max(low, top + 10)) * i / max(1, leaves - 1) * 0.85
        side = -1 if i % 2 == 0 else 1
        pen.ellipse(cx + side * 8, y, 8, 3.4, fill=LEAF, outline=LEAF_DARK, width=0.6)
    for x, y in ends:
        if calyx:
            calyx(pen, x, y)
        else:
            pen.ellipse(x, y + 2, 5, 3.5, fill=LEAF, outline=LEAF_DARK, width=0.6)
    pen.ellipse(cx, foot + 1, 11, 3, fill=SOIL_DARK)


def draw_stem(name, w, h, level, kind=None):
    """A flower's stem, taller and leafier by level, up to its buds."""
    pen = Pen(w, h)
    draw_stalks(pen, w, h, stem_places(re.sub(r"_ic$", "", name)) or DEFAULT_PLACES.get(level, DEFAULT_PLACES[1]))
    return pen.result()


TOOL_PLANTS = {
    # plant: (bud colour, accent)
    "fertilizer": ((150, 100, 50), (110, 190, 70)),
    "magnet_plant": ((210, 50, 50), (200, 200, 210)),
    "might_plant": ((150, 70, 200), (250, 220, 90)),
    "butterfly_plant": ((240, 120, 190), (250, 230, 120)),
    "water_plant": ((70, 140, 230), (160, 210, 250)),
}


def tool_plant_bud(pen, plant, cx, cy, r):
    colour, accent = TOOL_PLANTS[plant]
    c = opaque(colour)
    a = opaque(accent)
    if plant == "fertilizer":
        # a sack of seeds tied at the top
        pen.polygon([(cx - r * 0.8, cy + r), (cx + r * 0.8, cy + r), (cx + r * 0.6, cy - r * 0.3),
                     (cx - r * 0.6, cy - r * 0.3)], fill=c, outline=INK, width=0.8)
        pen.ellipse(cx, cy - r * 0.5, r * 0.35, r * 0.3, fill=shade(c, 0.8), outline=INK, width=0.6)
        for dx, dy in ((-0.3, 0.3), (0.25, 0.5), (0, 0.1)):
            pen.circle(cx + dx * r, cy + dy * r, r * 0.12, fill=a)
    elif plant == "magnet_plant":
        pen.arc(cx, cy, r * 0.8, 180, 360, c, r * 0.45)
        pen.rect(cx - r * 1.0, cy, cx - r * 0.55, cy + r * 0.7, fill=c)
        pen.rect(cx + r * 0.55, cy, cx + r * 1.0, cy + r * 0.7, fill=c)
        pen.rect(cx - r * 1.0, cy + r * 0.7, cx - r * 0.55, cy + r, fill=a)
        pen.rect(cx + r * 0.55, cy + r * 0.7, cx + r * 1.0, cy + r, fill=a)
    elif plant == "might_plant":
        pts = []
        for i in range(10):
            ang = -math.pi / 2 + math.pi * i / 5
            rr = r if i % 2 == 0 else r * 0.45
            pts.append((cx + math.cos(ang) * rr, cy + math.sin(ang) * rr))
        pen.polygon(pts, fill=c, outline=INK, width=0.8)
        pen.circle(cx, cy, r * 0.25, fill=a)
    elif plant == "butterfly_plant":
        for side in (-1, 1):
            pen.ellipse(cx + side * r * 0.5, cy - r * 0.25, r * 0.5, r * 0.55, fill=c, outline=INK, width=0.6)
            pen.ellipse(cx + side * r * 0.4, cy + r * 0.45, r * 0.35, r * 0.35, fill=shade(c, 0.8), outline=INK,
                        width=0.6)
        pen.ellipse(cx, cy, r * 0.12, r * 0.7, fill=INK)
        pen.circle(cx, cy - r * 0.2, r * 0.15, fill=a)
    else:  # water plant: a drop
        pen.polygon([(cx, cy - r), (cx + r * 0.7, cy + r * 0.2), (cx - r * 0.7, cy + r * 0.2)], fill=c)
        pen.circle(cx, cy + r * 0.25, r * 0.7, fill=c, outline=None)
        pen.circle(cx - r * 0.25, cy + r * 0.1, r * 0.18, fill=a)


def draw_tool_plant(name, w, h, plant, part):
    pen = Pen(w, h)
    colour, accent = TOOL_PLANTS[plant]
    if part == "light":
        for k in range(6, 0, -1):
            pen.circle(w / 2, h / 2, min(w, h) / 2 * k / 6, fill=opaque(colour)[:3] + (20 + 10 * (6 - k),))
        return pen.result()
    if part == "stem":
        # The stem up to its bud's place; the water plant's is blue-green,
        # with a small drop where its water grows.
        water = plant == "water_plant"
        calyx = (lambda p, x, y: tool_plant_bud(p, plant, x, y, 7)) if water else None
        draw_stalks(pen, w, h, stem_places(name) or DEFAULT_PLACES[1], (60, 120, 140, 255) if water else STEM,
                    calyx)
        return pen.result()
    if part == "water":
        for i in range(3):
            tool_plant_bud(pen, "water_plant", w * (0.3 + 0.2 * i), h * (0.35 + 0.15 * (i % 2)), min(w, h) * 0.14)
        return pen.result()
    # bud, icon_quest
    tool_plant_bud(pen, plant, w / 2, h / 2, min(w, h) * 0.34)
    return pen.result()


# ---- pests -----------------------------------------------------------------

# The creature of each garden's pest folders.
PEST_KINDS = {
    (1, 1): "stag", (1, 2): "roundbeetle", (1, 3): "caterpillar",
    (2, 1): "scorpion", (2, 2): "snail", (2, 3): "caterpillar",
    (3, 1): "golem", (3, 2): "lizard", (3, 3): "caterpillar",
    (4, 1): "toad", (4, 2): "snail", (4, 3): "rat",
    (5, 1): "firefly", (5, 2): "spider", (5, 3): "caterpillar",
}
CATERPILLAR_COLOURS = {1: (150, 200, 60), 2: (60, 180, 170), 3: (230, 140, 50), 5: (170, 90, 200)}
SNAIL_COLOURS = {2: (90, 130, 220), 4: (190, 110, 200)}
# Facing: degrees turned counter-clockwise from facing up.
FACING = {"u": 0, "ur": -45, "r": -90, "dr": -135, "d": 180}


def legs(pen, cx, cy, pairs, span, length, phase, colour, width=1.2, spread=1.0):
    """Pairs of legs down the body's sides, swinging with the frame."""
    for i in range(pairs):
        y = cy - span / 2 + span * i / max(1, pairs - 1)
        swing = (phase if i % 2 == 0 else -phase) * 2.5
        for side in (-1, 1):
            knee = (cx + side * length * 0.6 * spread, y + swing * side * 0.3 - 1)
            foot = (cx + side * length * spread, y + swing * side + 2)
            pen.line([(cx, y), knee, foot], colour, width)


def draw_creature(pen, kind, garden, frame, action):
    """A pest facing up in a 64 x 64 cell, frame 0..3."""
    phase = (-1, 0, 1, 0)[frame % 4]
    bob = 0.6 * phase if action == "stand" else 0
    cx, cy = 32, 32 + bob
    if action == "attack":
        cy -= (0, 3, 6, 3)[frame % 4]
    if kind == "stag":
        legs(pen, cx, cy + 2, 3, 14, 14, phase, INK)
        pen.ellipse(cx, cy + 4, 9, 12, fill=(110, 60, 30, 255), outline=INK)
        pen.line([(cx, cy - 6), (cx, cy + 15)], INK, 0.8)
        pen.ellipse(cx, cy - 10, 6, 5, fill=(80, 40, 20, 255), outline=INK)
        jaw = 3 + (phase + 1) * 1.2 if action in ("eat", "attack") else 4
        for side in (-1, 1):
            pen.line([(cx + side * 3, cy - 13), (cx + side * (jaw + 3), cy - 20), (cx + side * 2, cy - 25)],
                     (90, 45, 20, 255), 2.2)
    elif kind == "roundbeetle":
        legs(pen, cx, cy + 2, 3, 12, 13, phase, INK)
        pen.circle(cx, cy + 3, 11, fill=(50, 160, 90, 255), outline=(20, 70, 40, 255), width=1.2)
        pen.line([(cx, cy - 7), (cx, cy + 14)], (20, 70, 40, 255), 1)
        pen.circle(cx - 4, cy, 2, fill=(150, 230, 170, 255))
        pen.ellipse(cx, cy - 10, 5, 4, fill=INK)
    elif kind == "caterpillar":
        colour = opaque(CATERPILLAR_COLOURS.get(garden, (150, 200, 60)))
        for i in range(5, 0, -1):
            x = cx + math.sin(i * 1.3 + frame * math.pi / 2) * 3
            pen.circle(x, cy - 12 + i * 6, 6, fill=colour if i % 2 else shade(colour, 0.85), outline=shade(colour, 0.5),
                       width=0.8)
        pen.circle(cx, cy - 14, 7, fill=shade(colour, 0.8), outline=shade(colour, 0.45), width=0.9)
        for side in (-1, 1):
            pen.circle(cx + side * 3, cy - 16, 1.8, fill=WHITE)
            pen.circle(cx + side * 3, cy - 16, 0.9, fill=INK)
            pen.line([(cx + side * 2, cy - 20), (cx + side * 5, cy - 25)], INK, 0.8)
    elif kind == "scorpion":
        body = (200, 120, 40, 255)
        legs(pen, cx, cy + 2, 4, 12, 14, phase, shade(body, 0.6), 1.1)
        pen.ellipse(cx, cy + 1, 8, 10, fill=body, outline=shade(body, 0.5))
        for i in range(4):
            pen.circle(cx + math.sin(i * 0.7) * 2 * i, cy + 12 + i * 4, 3.4 - i * 0.4, fill=body,
                       outline=shade(body, 0.5), width=0.6)
        pen.polygon([(cx + 7, cy + 26), (cx + 11, cy + 24), (cx + 8, cy + 29)], fill=INK)
        pinch = 1 + (phase + 1) * 0.8 if action in ("eat", "attack") else 1.5
        for side in (-1, 1):
            pen.line([(cx + side * 5, cy - 7), (cx + side * 10, cy - 14)], shade(body, 0.7), 2)
            pen.circle(cx + side * 11, cy - 18, 4, fill=body, outline=shade(body, 0.5), width=0.7)
            pen.line([(cx + side * 11, cy - 20), (cx + side * (11 + pinch), cy - 25)], shade(body, 0.5), 1.4)
    elif kind == "snail":
        colour = opaque(SNAIL_COLOURS.get(garden, (90, 130, 220)))
        stretch = phase * 1.5
        pen.ellipse(cx, cy - 4 - stretch, 6, 18 + stretch, fill=(200, 190, 150, 255), outline=(120, 110, 80, 255))
        for side in (-1, 1):
            pen.line([(cx + side * 2, cy - 18 - stretch), (cx + side * 5, cy - 25 - stretch)], (120, 110, 80, 255),
                     1.1)
            pen.circle(cx + side * 5, cy - 25 - stretch, 1.5, fill=INK)
        pen.circle(cx, cy + 6, 12, fill=colour, outline=shade(colour, 0.45), width=1.2)
        pen.arc(cx, cy + 6, 8, 0, 300, shade(colour, 0.45), 1.2)
        pen.arc(cx, cy + 6, 4, 90, 400, shade(colour, 0.45), 1.2)
    elif kind == "golem":
        rock = (130, 125, 120, 255)
        step = phase * 2
        pen.rect(cx - 10, cy + 8 + step, cx - 3, cy + 18 + step, fill=shade(rock, 0.8), outline=INK, radius=2)
        pen.rect(cx + 3, cy + 8 - step, cx + 10, cy + 18 - step, fill=shade(rock, 0.8), outline=INK, radius=2)
        pen.rect(cx - 13, cy - 8, cx + 13, cy + 11, fill=rock, outline=INK, width=1.2, radius=4)
        pen.rect(cx - 19, cy - 6 - step, cx - 13, cy + 8 - step, fill=shade(rock, 0.85), outline=INK, radius=2)
        pen.rect(cx + 13, cy - 6 + step, cx + 19, cy + 8 + step, fill=shade(rock, 0.85), outline=INK, radius=2)
        pen.rect(cx - 8, cy - 20, cx + 8, cy - 7, fill=shade(rock, 1.1), outline=INK, width=1.1, radius=3)
        for side in (-1, 1):
            pen.circle(cx + side * 3.5, cy - 14, 2, fill=(250, 150, 30, 255))
        pen.line([(cx - 6, cy - 1), (cx + 2, cy + 5)], shade(rock, 0.6), 0.8)
        if action == "burning":
            for i in range(5):
                fx = cx - 14 + i * 7
                fh = 8 + ((i + frame) % 3) * 3
                pen.polygon([(fx - 3, cy - 6), (fx + 3, cy - 6), (fx, cy - 6 - fh)], fill=(250, 120, 20, 220))
                pen.polygon([(fx - 1.5, cy - 6), (fx + 1.5, cy - 6), (fx, cy - 2 - fh * 0.7)],
                            fill=(255, 220, 60, 240))
    elif kind == "lizard":
        skin = (90, 170, 70, 255)
        sway = phase * 3
        pen.line([(cx, cy + 8), (cx + sway, cy + 18), (cx - sway, cy + 28)], skin, 3)
        for i, y in enumerate((cy - 6, cy + 6)):
            s = phase if i == 0 else -phase
            for side in (-1, 1):
                pen.line([(cx, y), (cx + side * 9, y - 3 + s * side * 2), (cx + side * 12, y - 7 + s * side * 3)],
                         shade(skin, 0.7), 1.8)
        pen.ellipse(cx, cy, 6, 12, fill=skin, outline=shade(skin, 0.5))
        pen.ellipse(cx, cy - 15, 5, 6, fill=skin, outline=shade(skin, 0.5))
        for side in (-1, 1):
            pen.circle(cx + side * 3, cy - 17, 1.4, fill=(250, 220, 40, 255))
        for y in (cy - 5, cy, cy + 5):
            pen.circle(cx, y, 1.5, fill=(230, 200, 60, 255))
    elif kind == "toad":
        skin = (130, 140, 60, 255)
        hop = (0, 2, 4, 2)[frame % 4] if action == "walk" else 0
        cy -= hop
        for side in (-1, 1):
            pen.ellipse(cx + side * 13, cy + 11, 6, 7, fill=shade(skin, 0.8), outline=INK, width=0.8)
            pen.ellipse(cx + side * 10, cy - 5, 4, 4, fill=shade(skin, 0.8), outline=INK, width=0.8)
        pen.ellipse(cx, cy + 3, 15, 13, fill=skin, outline=INK, width=1.1)
        for dx, dy in ((-6, 6), (5, 9), (0, 0), (8, 2)):
            pen.circle(cx + dx, cy + dy, 1.8, fill=shade(skin, 0.7))
        for side in (-1, 1):
            pen.circle(cx + side * 7, cy - 8, 4, fill=(220, 200, 60, 255), outline=INK, width=0.8)
            pen.ellipse(cx + side * 7, cy - 8, 1.2, 2.6, fill=INK)
        if action in ("eat", "attack") and frame % 2:
            pen.line([(cx, cy - 10), (cx, cy - 24)], (230, 90, 110, 255), 2)
    elif kind == "rat":
        fur = (130, 125, 130, 255)
        wag = phase * 4
        pen.line([(cx, cy + 12), (cx + wag, cy + 20), (cx - wag, cy + 28), (cx, cy + 31)], (230, 150, 160, 255), 1.4)
        legs(pen, cx, cy + 2, 2, 14, 11, phase, (230, 150, 160, 255), 1.3)
        pen.ellipse(cx, cy + 2, 9, 13, fill=fur, outline=shade(fur, 0.5))
        pen.polygon([(cx - 6, cy - 8), (cx + 6, cy - 8), (cx, cy - 22)], fill=fur, outline=shade(fur, 0.5), width=0.8)
        pen.circle(cx, cy - 22, 1.6, fill=(230, 120, 140, 255))
        for side in (-1, 1):
            pen.circle(cx + side * 6, cy - 11, 3.4, fill=(230, 170, 180, 255), outline=shade(fur, 0.5), width=0.7)
            pen.circle(cx + side * 2.5, cy - 15, 1.1, fill=INK)
    elif kind == "firefly":
        wing = 6 + (frame % 2) * 5
        for side in (-1, 1):
            pen.ellipse(cx + side * wing, cy - 2, wing, 5, fill=(220, 235, 255, 150), outline=(150, 170, 200, 200),
                        width=0.6)
        pen.circle(cx, cy + 10, 8 + (frame % 2), fill=(255, 240, 90, 120))
        pen.ellipse(cx, cy + 9, 5, 7, fill=(250, 230, 60, 255), outline=(170, 140, 20, 255))
        pen.ellipse(cx, cy - 2, 4.5, 6, fill=(70, 50, 40, 255))
        pen.circle(cx, cy - 10, 3.5, fill=(50, 35, 30, 255))
        for side in (-1, 1):
            pen.line([(cx + side, cy - 12), (cx + side * 5, cy - 18)], INK, 0.8)
    elif kind == "spider":
        for i in range(4):
            y = cy - 6 + i * 4
            swing = (phase if i % 2 == 0 else -phase) * 2
            for side in (-1, 1):
                pen.line([(cx, y), (cx + side * 11, y - 8 + swing * side), (cx + side * 18, y + 4 + i * 2 + swing)],
                         (30, 25, 30, 255), 1.4)
        pen.circle(cx, cy + 6, 9, fill=(40, 35, 45, 255), outline=(10, 10, 10, 255))
        pen.line([(cx - 3, cy + 4), (cx + 3, cy + 8)], (200, 40, 40, 255), 1.2)
        pen.line([(cx + 3, cy + 4), (cx - 3, cy + 8)], (200, 40, 40, 255), 1.2)
        pen.circle(cx, cy - 6, 5, fill=(55, 45, 55, 255), outline=(10, 10, 10, 255))
        for side in (-1, 1):
            pen.circle(cx + side * 2, cy - 8, 1.2, fill=(240, 60, 60, 255))


PEST_NAME = re.compile(r"game/garden_([1-5])/beetle/pest0([1-3])/([a-z_]+?)(?:_(u|ur|r|dr|d))?$")


def draw_pest_cell(name, frame, w, h):
    m = PEST_NAME.match(name)
    garden, folder, action, facing = int(m.group(1)), int(m.group(2)), m.group(3), m.group(4)
    kind = PEST_KINDS[(garden, folder)]
    if action.startswith("burning"):
        action = "burning"
    elif action.startswith("to_stand") or action == "stand":
        action = "stand"
    pen = Pen(64, 64)
    draw_creature(pen, kind, garden, frame, action)
    pen.rotated(FACING.get(facing or "d", 180))
    image = pen.result()
    return image if (w, h) == (64, 64) else image.resize((w, h), Image.BOX)


# ---- other animations -------------------------------------------------------

def draw_butterfly_cell(name, frame, w, h):
    pen = Pen(w, h)
    colour = opaque((240, 170, 40) if name.endswith("01") else (120, 170, 240))
    if "butterfly_plant" in name:
        colour = opaque(TOOL_PLANTS["butterfly_plant"][0])
    open_ = (1.0, 0.7, 0.4, 0.7)[frame % 4]
    cx, cy = w / 2, h / 2
    for side in (-1, 1):
        pen.ellipse(cx + side * 9 * open_, cy - 5, 9 * open_, 9, fill=colour, outline=INK, width=0.8)
        pen.ellipse(cx + side * 7 * open_, cy + 7, 6 * open_, 6, fill=shade(colour, 0.8), outline=INK, width=0.8)
        pen.circle(cx + side * 9 * open_, cy - 5, 2.5 * open_, fill=WHITE)
    pen.ellipse(cx, cy, 2, 11, fill=INK)
    for side in (-1, 1):
        pen.line([(cx, cy - 10), (cx + side * 5, cy - 17)], INK, 0.8)
    return pen.result()


def draw_eyes_cell(name, frame, w, h):
    pen = Pen(w, h)
    cx, cy = w / 2, h / 2
    pen.ellipse(cx, cy + 6, 26, 18, fill=(40, 90, 40, 255), outline=(20, 50, 20, 255))
    for dx, dy in ((-14, 0), (12, -4), (0, 14)):
        pen.circle(cx + dx, cy + 6 + dy, 10, fill=(50, 110, 50, 255))
    lid = (5, 3.5, 1, 3.5)[frame % 4]
    for side in (-1, 1):
        pen.ellipse(cx + side * 8, cy + 2, 6, lid, fill=(250, 230, 80, 255))
        pen.ellipse(cx + side * 8, cy + 2, 1.5, min(lid, 3), fill=INK)
    return pen.result()


def draw_ice_cell(name, frame, w, h):
    pen = Pen(w, h)
    grow = (frame + 1) / 4
    cx, cy = w / 2, h / 2
    r = 26 * grow
    pts = [(cx + math.cos(a) * r * (1 if i % 2 else 0.8), cy + math.sin(a) * r * (1 if i % 2 else 0.8))
           for i, a in enumerate(math.pi * k / 4 for k in range(8))]
    pen.polygon(pts, fill=(170, 220, 250, 150), outline=(90, 160, 220, 230), width=1.2)
    pen.line([(cx - r * 0.4, cy - r * 0.4), (cx - r * 0.1, cy - r * 0.6)], (255, 255, 255, 230), 1.2)
    return pen.result()


def draw_drop_cell(name, frame, w, h):
    pen = Pen(w, h)
    dy = (0, -3, -5, -3)[frame % 4]
    tool_plant_bud(pen, "water_plant", w / 2, h / 2 + dy, min(w, h) * 0.3)
    return pen.result()


def draw_timer_cell(name, frame, w, h):
    pen = Pen(w, h)
    colour = WATER if "water" in name else GOLD
    r = min(w, h) / 2 - 3
    pen.circle(w / 2, h / 2, r, fill=(40, 40, 50, 200), outline=WHITE, width=1.5)
    pen.pieslice(w / 2, h / 2, r - 2, -90, -90 + 90 * (frame + 1), colour)
    return pen.result()


def draw_poison_cell(name, frame, w, h):
    pen = Pen(w, h)
    for i in range(4):
        a = i * math.pi / 2 + frame * 0.4
        pen.circle(w / 2 + math.cos(a) * 7, h / 2 + math.sin(a) * 7, 8, fill=(120, 200, 80, 150))
    pen.circle(w / 2, h / 2, 6, fill=(90, 170, 60, 220))
    return pen.result()


# ---- buildings --------------------------------------------------------------

def draw_storage(name, w, h, level):
    """A barn: bigger, with more windows and a weathervane by level."""
    pen = Pen(w, h)
    body_w = w * (0.6 + 0.12 * level)
    x0, x1 = (w - body_w) / 2, (w + body_w) / 2
    roof = h * (0.42 - 0.06 * level)
    pen.rect(x0, roof, x1, h - 4, fill=(180, 60, 50, 255), outline=INK, width=1.5)
    for k in range(1, 6):
        x = x0 + body_w * k / 6
        pen.line([(x, roof + 2), (x, h - 5)], (140, 40, 35, 255), 1)
    pen.polygon([(x0 - 8, roof + 2), (w / 2, roof - h * 0.28), (x1 + 8, roof + 2)], fill=(90, 70, 60, 255),
                outline=INK, width=1.5)
    dw = body_w * 0.28
    pen.rect(w / 2 - dw / 2, h - 4 - h * 0.34, w / 2 + dw / 2, h - 4, fill=WOOD, outline=INK, width=1.2)
    pen.line([(w / 2 - dw / 2, h - 4 - h * 0.34), (w / 2 + dw / 2, h - 4)], WOOD_DARK, 1.5)
    pen.line([(w / 2 + dw / 2, h - 4 - h * 0.34), (w / 2 - dw / 2, h - 4)], WOOD_DARK, 1.5)
    for k in range(level):
        side = -1 if k % 2 == 0 else 1
        wx = w / 2 + side * body_w * (0.3 + 0.0 * k)
        wy = roof + 14 + (k // 2) * 24
        pen.rect(wx - 8, wy, wx + 8, wy + 14, fill=(250, 220, 120, 255), outline=INK, width=1)
    if level >= 3:
        pen.line([(w / 2, roof - h * 0.28), (w / 2, roof - h * 0.28 - 14)], INK, 1.2)
        pen.polygon([(w / 2, roof - h * 0.28 - 14), (w / 2 + 12, roof - h * 0.28 - 10), (w / 2, roof - h * 0.28 - 6)],
                    fill=GOLD)
    return pen.result()


def draw_barrel(name, w, h, open_):
    """The water barrel: its lid (or the water, open) at the top, and below
    it a body of staves tall enough for the whole water gauge, which the
    barrel draws over the staves between 0.2 and 0.92 of the height."""
    pen = Pen(w, h)
    pen.ellipse(w / 2, h * 0.55, w * 0.44, h * 0.43, fill=WOOD, outline=INK, width=1.4)
    pen.rect(w * 0.12, h * 0.12, w * 0.88, h * 0.95, fill=WOOD)
    for k in range(1, 5):
        x = w * (0.12 + 0.76 * k / 5)
        pen.line([(x, h * 0.12), (x, h * 0.95)], WOOD_DARK, 1)
    for y in (0.22, 0.88):
        pen.rect(w * 0.1, h * y - 3, w * 0.9, h * y + 3, fill=STONE_DARK, outline=INK, width=0.8)
    pen.ellipse(w / 2, h * 0.12, w * 0.38, h * 0.06, fill=WATER if open_ else WOOD_DARK, outline=INK, width=1.2)
    if open_:
        pen.ellipse(w / 2 - 6, h * 0.115, w * 0.12, h * 0.02, fill=WATER_LIGHT)
    return pen.result()


def draw_fountain(name, w, h, state):
    pen = Pen(w, h)
    cx = w / 2
    if state == "destroyed":
        pen.ellipse(cx, h * 0.8, w * 0.45, h * 0.14, fill=STONE_DARK, outline=INK)
        for dx, dy, s in ((-14, -6, 7), (10, -10, 9), (0, -2, 6), (18, 0, 5)):
            pen.polygon([(cx + dx - s, h * 0.8 + dy), (cx + dx, h * 0.8 + dy - s), (cx + dx + s, h * 0.8 + dy + 2)],
                        fill=STONE, outline=INK, width=0.8)
        pen.line([(cx - 10, h * 0.72), (cx - 2, h * 0.8), (cx - 8, h * 0.86)], INK, 1)
        return pen.result()
    pen.ellipse(cx, h * 0.8, w * 0.45, h * 0.15, fill=STONE, outline=INK, width=1.2)
    pen.ellipse(cx, h * 0.76, w * 0.36, h * 0.09, fill=WATER if state != "repaired" else STONE_DARK)
    pen.rect(cx - 4, h * 0.35, cx + 4, h * 0.75, fill=STONE, outline=INK)
    pen.ellipse(cx, h * 0.35, w * 0.2, h * 0.06, fill=STONE, outline=INK)
    if state in ("repaired_1", "icon_restored", "sprinkler"):
        pen.line([(cx, h * 0.33), (cx - w * 0.2, h * 0.1), (cx - w * 0.3, h * 0.7)], WATER_LIGHT, 2)
        pen.line([(cx, h * 0.33), (cx + w * 0.2, h * 0.1), (cx + w * 0.3, h * 0.7)], WATER_LIGHT, 2)
    return pen.result()


def draw_water_jet(name, w, h, level):
    pen = Pen(w, h)
    top = h * (0.9 - 0.16 * level)
    pen.polygon([(w / 2 - 3, h), (w / 2 + 3, h), (w / 2 + 1, top), (w / 2 - 1, top)], fill=(120, 180, 250, 200))
    for side in (-1, 1):
        pen.line([(w / 2, top), (w / 2 + side * w * 0.3, top + 8), (w / 2 + side * w * 0.4, h)], (160, 210, 255, 180),
                 1.5)
    return pen.result()


def draw_sprinkler(name, w, h, level):
    pen = Pen(w, h)
    pen.rect(w / 2 - 3, h * 0.5, w / 2 + 3, h - 2, fill=STONE_DARK, outline=INK)
    pen.circle(w / 2, h * 0.5, 6, fill=(190, 160, 60, 255), outline=INK)
    for k in range(level + 1):
        a = math.pi * (0.2 + 0.6 * k / max(1, level))
        pen.line([(w / 2, h * 0.5), (w / 2 - math.cos(a) * w * 0.4, h * 0.5 - math.sin(a) * h * 0.4)],
                 (140, 200, 255, 200), 1.5)
    return pen.result()


def crystal(pen, cx, cy, r, colour, cracked=False):
    pts = [(cx, cy - r), (cx + r * 0.55, cy - r * 0.2), (cx + r * 0.35, cy + r * 0.8), (cx - r * 0.35, cy + r * 0.8),
           (cx - r * 0.55, cy - r * 0.2)]
    if cracked:
        pen.polygon(pts[:3], fill=colour, outline=INK, width=1)
        pen.polygon([(x - 8, y + 10) for x, y in pts[2:] + [pts[0]]], fill=shade(colour, 0.8), outline=INK, width=1)
        return
    pen.polygon(pts, fill=colour, outline=INK, width=1.2)
    pen.line([(cx, cy - r), (cx, cy + r * 0.8)], shade(colour, 1.4), 1)
    pen.line([(cx - r * 0.55, cy - r * 0.2), (cx + r * 0.55, cy - r * 0.2)], shade(colour, 1.4), 1)


def draw_magic_object(name, w, h, state):
    pen = Pen(w, h)
    cx = w / 2
    pen.polygon([(cx - w * 0.3, h - 4), (cx + w * 0.3, h - 4), (cx + w * 0.18, h * 0.68), (cx - w * 0.18, h * 0.68)],
                fill=STONE, outline=INK, width=1.3)
    pen.rect(cx - w * 0.22, h * 0.62, cx + w * 0.22, h * 0.7, fill=STONE_DARK, outline=INK)
    colour = (160, 90, 220, 255)
    if state == "broken":
        crystal(pen, cx, h * 0.42, h * 0.2, grey(colour), cracked=True)
    else:
        if state == "upgraded":
            for k in range(4, 0, -1):
                pen.circle(cx, h * 0.36, h * 0.08 * k, fill=(240, 200, 255, 30))
        crystal(pen, cx, h * 0.36, h * 0.24, colour)
        if state == "upgraded":
            pen.ellipse(cx, h * 0.4, w * 0.38, h * 0.06, outline=GOLD, width=2)
    return pen.result()


def draw_door(name, w, h, garden, gate):
    pen = Pen(w, h)
    colour = {1: WOOD, 2: (120, 110, 100, 255), 3: (150, 80, 50, 255), 4: (90, 100, 130, 255),
              5: (170, 150, 90, 255)}[garden]
    pen.rect(0, h * 0.1, w * 0.12, h, fill=STONE, outline=INK, width=1.2)
    pen.rect(w * 0.88, h * 0.1, w, h, fill=STONE, outline=INK, width=1.2)
    if gate:
        pen.arc(w / 2, h * 0.35, w * 0.38, 180, 360, INK, 3)
        for k in range(7):
            x = w * (0.16 + 0.68 * k / 6)
            pen.line([(x, h * 0.2 + abs(k - 3) * 4), (x, h - 2)], (60, 60, 70, 255), 3)
            pen.polygon([(x - 3, h * 0.2 + abs(k - 3) * 4), (x + 3, h * 0.2 + abs(k - 3) * 4),
                         (x, h * 0.14 + abs(k - 3) * 4)], fill=(60, 60, 70, 255))
        pen.line([(w * 0.12, h * 0.55), (w * 0.88, h * 0.55)], (60, 60, 70, 255), 3)
    else:
        pen.ellipse(w / 2, h * 0.35, w * 0.38, h * 0.25, fill=colour, outline=INK, width=1.5)
        pen.rect(w * 0.12, h * 0.35, w * 0.88, h, fill=colour, outline=INK, width=1.5)
        pen.rect(w * 0.12 + 1.5, h * 0.34, w * 0.88 - 1.5, h * 0.37, fill=colour)
        for k in range(1, 5):
            x = w * (0.12 + 0.76 * k / 5)
            pen.line([(x, h * 0.15), (x, h - 2)], shade(colour, 0.65), 1.2)
        for y in (0.4, 0.8):
            pen.rect(w * 0.12, h * y - 4, w * 0.88, h * y + 4, fill=STONE_DARK, outline=INK)
        pen.circle(w * 0.7, h * 0.6, 5, fill=GOLD, outline=INK)
    return pen.result()


def draw_gem(name, w, h, index):
    pen = Pen(w, h)
    colour = opaque(GEM_COLOURS[(index - 1) % 5])
    r = min(w, h) / 2 - 1
    cx, cy = w / 2, h / 2
    pts = [(cx, cy - r), (cx + r, cy - r * 0.2), (cx + r * 0.6, cy + r), (cx - r * 0.6, cy + r), (cx - r, cy - r * 0.2)]
    pen.polygon(pts, fill=colour, outline=INK, width=0.7)
    pen.polygon([(cx, cy - r * 0.6), (cx + r * 0.4, cy - r * 0.1), (cx, cy + r * 0.2), (cx - r * 0.4, cy - r * 0.1)],
                fill=shade(colour, 1.4))
    return pen.result()


def draw_gate_panel(name, w, h, garden):
    pen = Pen(w, h)
    colour = {1: WOOD, 2: STONE, 3: (150, 80, 50, 255), 4: (90, 100, 130, 255), 5: (170, 150, 90, 255)}[garden]
    pen.rect(1, 1, w - 1, h - 1, fill=colour, outline=INK, width=1.5)
    vertical = h > w
    for k in range(1, 4):
        if vertical:
            x = w * k / 4
            pen.line([(x, 2), (x, h - 2)], shade(colour, 0.65), 1)
        else:
            y = h * k / 4
            pen.line([(2, y), (w - 2, y)], shade(colour, 0.65), 1)
    return pen.result()


def draw_bush(name, w, h):
    pen = Pen(w, h)
    for k in range(7):
        pen.circle(w * (0.08 + 0.14 * k), h * 0.6, h * 0.45, fill=LEAF if k % 2 else LEAF_DARK)
    return pen.result()


def draw_stones(name, w, h):
    pen = Pen(w, h)
    for k in range(6):
        pen.ellipse(w * (0.1 + 0.16 * k), h * 0.55, w * 0.09, h * 0.4, fill=STONE if k % 2 else STONE_DARK,
                    outline=INK, width=0.8)
    return pen.result()


def draw_bed(name, w, h):
    """The dug bed: a mound of soil with furrows."""
    pen = Pen(w, h)
    pen.ellipse(w / 2, h / 2, w / 2 - 2, h / 2 - 2, fill=SOIL, outline=SOIL_DARK, width=2)
    for k in range(-2, 3):
        y = h / 2 + k * h * 0.14
        half = math.sqrt(max(0.0, 1 - (k * 0.28) ** 2)) * (w / 2 - 14)
        pen.line([(w / 2 - half, y), (w / 2 + half, y)], SOIL_DARK, 2)
    return pen.result()


def draw_tree(name, w, h, index):
    pen = Pen(w, h)
    pen.rect(w / 2 - w * 0.06, h * 0.55, w / 2 + w * 0.06, h - 2, fill=WOOD_DARK, outline=INK)
    if index % 2:
        pen.circle(w / 2, h * 0.38, min(w, h) * 0.32, fill=LEAF, outline=LEAF_DARK, width=1.2)
        pen.circle(w / 2 - w * 0.15, h * 0.45, min(w, h) * 0.2, fill=shade(LEAF, 1.15), outline=LEAF_DARK)
    else:
        pen.polygon([(w / 2, h * 0.05), (w * 0.85, h * 0.6), (w * 0.15, h * 0.6)], fill=(40, 120, 70, 255),
                    outline=LEAF_DARK, width=1.2)
    return pen.result()


def draw_shadow(name, w, h):
    pen = Pen(w, h)
    pen.ellipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1, fill=(0, 0, 0, 90))
    return pen.result()


def draw_glow(name, w, h, colour=(255, 250, 200)):
    pen = Pen(w, h)
    for k in range(6, 0, -1):
        pen.circle(w / 2, h / 2, min(w, h) / 2 * k / 6, fill=tuple(colour) + (25 + 15 * (6 - k),))
    return pen.result()


def coin(pen, cx, cy, r):
    pen.circle(cx, cy, r, fill=GOLD, outline=GOLD_DARK, width=1.2)
    pen.circle(cx, cy, r * 0.65, outline=GOLD_DARK, width=0.8)
    pen.line([(cx, cy - r * 0.4), (cx, cy + r * 0.4)], GOLD_DARK, 1.2)


def draw_coin(name, w, h):
    pen = Pen(w, h)
    coin(pen, w / 2, h / 2, min(w, h) / 2 - 2)
    return pen.result()


def draw_lava(name, w, h):
    pen = Pen(w, h)
    pen.ellipse(w / 2, h / 2, w / 2 - 2, h / 2 - 6, fill=(220, 70, 20, 255), outline=(120, 30, 10, 255), width=2)
    pen.ellipse(w / 2 - 6, h / 2 - 3, w / 6, h / 10, fill=(255, 190, 60, 255))
    return pen.result()


# ---- potions ---------------------------------------------------------------

def bottle(pen, cx, cy, w, h, colour, outline=INK, fill_to=1.0):
    """A round bottle with a neck and cork, its liquid up to fill_to."""
    r = min(w * 0.45, h * 0.32)
    by = cy + h * 0.5 - r - 1
    pen.rect(cx - w * 0.14, cy - h * 0.45, cx + w * 0.14, by - r * 0.6, fill=(230, 240, 245, 200), outline=outline,
             width=1)
    pen.rect(cx - w * 0.17, cy - h * 0.5, cx + w * 0.17, cy - h * 0.4, fill=WOOD, outline=outline, width=0.8)
    pen.circle(cx, by, r, fill=(230, 240, 245, 200), outline=outline, width=1.2)
    if fill_to > 0:
        inner = r - 1.5
        pen.pieslice(cx, by, inner, -30 + 60 * (1 - fill_to), 210 - 60 * (1 - fill_to), colour)
    pen.circle(cx - r * 0.35, by - r * 0.35, r * 0.18, fill=(255, 255, 255, 200))


def draw_potion(name, w, h, index, state):
    pen = Pen(w, h)
    colour = opaque(POTION_COLOURS[(index - 1) % len(POTION_COLOURS)])
    if state in ("a", "over", "holder_a"):
        pen.circle(w / 2, h / 2, min(w, h) / 2 - 1, fill=(255, 250, 190, 110))
        colour = shade(colour, 1.2)
    elif state in ("push", "p"):
        colour = shade(colour, 0.75)
    elif state in ("d", "ghost"):
        colour = grey(colour)
    if state == "ghost":
        bottle(pen, w / 2, h / 2, w * 0.8, h * 0.85, (0, 0, 0, 0), outline=(150, 150, 150, 200), fill_to=0)
        return pen.result()
    bottle(pen, w / 2, h / 2, w * 0.8, h * 0.85, colour)
    if state == "locked":
        padlock(pen, w * 0.72, h * 0.72, min(w, h) * 0.18)
    return pen.result()


def padlock(pen, cx, cy, r):
    pen.arc(cx, cy - r * 0.5, r * 0.6, 180, 360, INK, max(1.0, r * 0.2))
    pen.rect(cx - r, cy - r * 0.5, cx + r, cy + r, fill=GOLD, outline=INK, width=1)
    pen.circle(cx, cy + r * 0.2, r * 0.2, fill=INK)


def draw_recipe_icon(name, w, h, kind, level):
    """A bud on a recipe line: the flower's head above one, two or three
    pips, its level, big enough to count at the line's 16 px."""
    pen = Pen(w, h)
    r = min(w, h * 0.66) * 0.42
    flower_head(pen, kind, w / 2, r + 0.5, r, 0)
    pip = h * 0.14
    for i in range(level):
        x = w / 2 + (i - (level - 1) / 2) * pip * 2.4
        pen.circle(x, h - pip - 0.5, pip, fill=(250, 230, 90, 255), outline=INK, width=0.8)
    return pen.result()


def draw_holder(name, w, h, lit):
    pen = Pen(w, h)
    pen.rect(2, h * 0.78, w - 2, h * 0.92, fill=WOOD if not lit else shade(WOOD, 1.3), outline=INK, width=1)
    pen.line([(w * 0.2, h * 0.92), (w * 0.3, h - 1)], WOOD_DARK, 2)
    pen.line([(w * 0.8, h * 0.92), (w * 0.7, h - 1)], WOOD_DARK, 2)
    return pen.result()


def draw_charge(name, w, h, n):
    pen = Pen(w, h)
    pen.circle(w / 2, h / 2, min(w, h) / 2 - 0.5, fill=(250, 220, 80, 255), outline=INK, width=0.7)
    return pen.result()


def draw_hider(name, w, h):
    pen = Pen(w, h)
    pen.polygon([(w * 0.2, h * 0.1), (w * 0.8, h * 0.1), (w * 0.95, h * 0.95), (w * 0.05, h * 0.95)],
                fill=(120, 60, 110, 255), outline=INK, width=1.2)
    pen.circle(w / 2, h * 0.55, min(w, h) * 0.12, fill=GOLD, outline=INK)
    return pen.result()


# ---- buttons ---------------------------------------------------------------

BUTTON_STATES = {"": 1.0, "a": 1.25, "p": 0.75, "d": None, "u": None}


def button_base(pen, w, h, state):
    base = (92, 140, 80, 255)
    if state in ("d", "u"):
        base = (120, 120, 120, 255)
    elif state == "a":
        base = shade(base, 1.25)
    elif state == "p":
        base = shade(base, 0.75)
    r = min(w, h) * 0.18
    pen.rect(1, 1, w - 1, h - 1, fill=base, outline=(30, 50, 30, 255), width=1.5, radius=r)
    pen.rect(4, 4, w - 4, h * 0.45, fill=shade(base, 1.15), radius=r * 0.6)
    return base


def finish_button(pen, w, h, state):
    if state == "u":
        padlock(pen, w * 0.75, h * 0.75, min(w, h) * 0.13)
    if state == "d":
        pen.rect(1, 1, w - 1, h - 1, fill=(80, 80, 80, 110), radius=min(w, h) * 0.18)


def draw_flower_button(name, w, h, kind, state):
    pen = Pen(w, h)
    button_base(pen, w, h, state)
    flower_head(pen, kind, w / 2, h / 2 - 2, min(w, h) * 0.26, 1)
    finish_button(pen, w, h, state)
    return pen.result()


def draw_tool_button(name, w, h, tool, state):
    pen = Pen(w, h)
    button_base(pen, w, h, state)
    cx, cy, r = w / 2, h / 2, min(w, h) * 0.28
    if tool in TOOL_PLANTS:
        tool_plant_bud(pen, tool, cx, cy, r)
    elif tool.startswith("potion_"):
        colour = opaque(POTION_COLOURS[int(tool[-1]) - 1])
        bottle(pen, cx, cy, w * 0.55, h * 0.7, colour)
    elif tool == "remove_weed":
        pen.line([(cx + r, cy - r), (cx - r * 0.2, cy + r * 0.2)], WOOD_DARK, 3)
        pen.polygon([(cx - r * 0.1, cy + r * 0.1), (cx - r * 0.9, cy + r * 0.4), (cx - r * 0.9, cy + r),
                     (cx - r * 0.4, cy + r * 0.9)], fill=STONE, outline=INK, width=1)
    elif tool == "laboratory":  # a flask over the cauldron's fire
        for k in range(3):
            x = cx + (k - 1) * r * 0.5
            pen.polygon([(x - r * 0.22, cy + r), (x, cy + r * 0.45), (x + r * 0.22, cy + r)],
                        fill=(250, 140, 30, 255))
        bottle(pen, cx, cy - r * 0.2, r * 1.4, r * 1.8, opaque(POTION_COLOURS[1]))
    elif tool == "sell_buds":  # a bud for a coin
        flower_head(pen, "camomile", cx - r * 0.35, cy - r * 0.3, r * 0.6, 1)
        coin(pen, cx + r * 0.4, cy + r * 0.4, r * 0.6)
    elif tool == "sell_all":  # sell every one: a heap of coins
        for dx, dy in ((-0.55, 0.35), (0.55, 0.35), (0.0, -0.35)):
            coin(pen, cx + dx * r, cy + dy * r, r * 0.7)
    else:  # sell: a coin
        coin(pen, cx, cy, r)
    finish_button(pen, w, h, state)
    return pen.result()


def draw_panel(name, w, h, colour=(246, 236, 206)):
    """An opaque card with a rim, for roll-over and dialog backgrounds."""
    pen = Pen(w, h)
    r = min(w, h) * 0.12
    pen.rect(0, 0, w, h, fill=(90, 60, 30, 255), radius=r)
    pen.rect(2, 2, w - 2, h - 2, fill=opaque(colour), radius=max(0, r - 2))
    return pen.result()


def draw_boiler(name, w, h):
    pen = Pen(w, h)
    for k in range(5):
        pen.polygon([(w * (0.3 + 0.1 * k), h * 0.98), (w * (0.34 + 0.1 * k), h * 0.8), (w * (0.38 + 0.1 * k), h * 0.98)],
                    fill=(250, 130 + 20 * (k % 2), 30, 255))
    pen.ellipse(w / 2, h * 0.55, w * 0.42, h * 0.32, fill=(50, 50, 60, 255), outline=INK, width=2)
    pen.ellipse(w / 2, h * 0.3, w * 0.42, h * 0.08, fill=(110, 200, 100, 255), outline=INK, width=2)
    for dx, r in ((-0.1, 6), (0.12, 4), (0.02, 5)):
        pen.circle(w * (0.5 + dx), h * 0.27 - r, r, outline=(200, 250, 190, 255), width=1.2)
    return pen.result()


def draw_quest_tag(name, w, h):
    """The mark of the potion the running quest asks for: a small note of
    the quest board, written on, with its red seal (no flask)."""
    pen = Pen(w, h)
    pen.rect(1.5, 1.5, w - 1.5, h - 1.5, fill=(244, 230, 190, 255), outline=WOOD_DARK, width=1.5, radius=2)
    for k in range(3):
        y = h * (0.34 + 0.2 * k)
        pen.line([(w * 0.2, y), (w * (0.72 - 0.12 * (k % 2)), y)], INK, 1.2)
    pen.circle(w * 0.78, h * 0.24, min(w, h) * 0.14, fill=(200, 50, 50, 255), outline=INK, width=0.8)
    return pen.result()


def draw_quest_glow(name, w, h):
    """Behind the potion the running quest asks for: a golden ring of light."""
    pen = Pen(w, h)
    r = min(w, h) / 2 - 1
    for k in range(5):
        pen.circle(w / 2, h / 2, r - k * 1.5, outline=(255, 214, 90, 60 + 35 * k), width=1.5)
    pen.circle(w / 2, h / 2, r * 0.55, fill=(255, 240, 170, 60))
    return pen.result()


def draw_lab_store(name, w, h, quarter):
    """The store's fill on the laboratory's bottom strip: a wicker basket
    with buds heaped in it, a quarter more of them each step."""
    pen = Pen(w, h)
    top = h * 0.45
    r = min(w, h) * 0.13
    # Row 0 peeks over the rim, each later row stands higher on the heap.
    heads = [(0.3, 0, "rose"), (0.7, 0, "camomile"), (0.5, 0, "cornflower"), (0.18, 0, "camomile"),
             (0.82, 0, "cornflower"), (0.4, 1, "camomile"), (0.62, 1, "rose"), (0.5, 2, "cornflower")]
    for cx, row, kind in heads[:2 * quarter]:
        flower_head(pen, kind, w * cx, top - r * (0.25 + 0.9 * row), r, 1)
    pen.polygon([(w * 0.08, top), (w * 0.92, top), (w * 0.8, h - 2), (w * 0.2, h - 2)], fill=WOOD,
                outline=INK, width=1.5)
    for k in range(1, 4):
        y = top + (h - 2 - top) * k / 4
        pen.line([(w * (0.08 + 0.12 * k / 4), y), (w * (0.92 - 0.12 * k / 4), y)], WOOD_DARK, 1.2)
    pen.rect(w * 0.05, top - 3, w * 0.95, top + 3, fill=shade(WOOD, 1.15), outline=INK, width=1, radius=3)
    return pen.result()


def draw_lab_back(name, w, h):
    pen = Pen(w, h)
    pen.rect(0, 0, w, h, fill=(92, 74, 62, 255))
    for row in range(0, h, 40):
        off = 0 if (row // 40) % 2 == 0 else 30
        for col in range(-60, w, 60):
            pen.rect(col + off + 1, row + 1, col + off + 59, row + 39, fill=(104, 86, 72, 255))
    for y in (h * 0.22, h * 0.45):
        pen.rect(w * 0.05, y, w * 0.95, y + 14, fill=WOOD, outline=INK, width=1.5)
    return pen.result()


def draw_scroll(name, w, h):
    pen = Pen(w, h)
    pen.rect(0, 0, w, h, fill=(236, 220, 176, 255), outline=(120, 90, 50, 255), width=2)
    return pen.result()


def draw_recipe_place(name, w, h):
    """A recipe line's ground: a near-black strip with a thin light rim, so
    that the bud's picture and its coloured count read on it."""
    pen = Pen(w, h)
    pen.rect(0, 0, w - 1, h - 1, fill=(16, 12, 10, 235), outline=(150, 130, 100, 255), width=1, radius=3)
    return pen.result()


def draw_gauge(name, w, h, bar):
    pen = Pen(w, h)
    if bar:
        # Gold for the storage, blue for water, red for anything else.
        fill = (240, 200, 80, 255) if "storage" in name else WATER if "water" in name else (220, 70, 80, 255)
        pen.rect(0, 0, w, h, fill=fill, outline=(120, 80, 20, 255), width=1, radius=min(w, h) * 0.25)
    else:
        pen.rect(0, 0, w, h, fill=(40, 34, 30, 230), outline=(200, 180, 140, 255), width=2, radius=min(w, h) * 0.25)
    return pen.result()


def draw_health_bar(name, w, h, bar):
    """A thin health bar: the back is a dark frame; the filling is a red strip
    in the middle rows (a quarter of the height clear above and below), so it
    lies inside the back's frame when both share their top edge."""
    pen = Pen(w, h)
    if bar:
        inset = h // 4
        pen.rect(0, inset, w, h - inset, fill=(220, 50, 50, 255), outline=(110, 20, 20, 255), width=1, radius=1)
    else:
        pen.rect(0, 0, w, h, fill=(30, 24, 22, 220), outline=(235, 225, 200, 255), width=1, radius=min(w, h) * 0.3)
    return pen.result()


def draw_life_bar(name, w, h, bar):
    """A flower's life bar. The flower draws its filling 8 px below the top of
    the back, from the back's left edge: the back's frame takes its lowest 10
    rows, and the filling is a red strip 2 px inside that frame on each side."""
    pen = Pen(w, h)
    if bar:
        pen.rect(2, 2, w - 2, h - 2, fill=(220, 50, 50, 255), outline=(110, 20, 20, 255), width=1, radius=1)
    else:
        pen.rect(0, h - 10, w, h, fill=(30, 24, 22, 220), outline=(235, 225, 200, 255), width=1, radius=3)
    return pen.result()


def draw_mark(name, w, h, ok):
    pen = Pen(w, h)
    if ok:
        pen.line([(w * 0.15, h * 0.55), (w * 0.4, h * 0.85), (w * 0.9, h * 0.15)], (40, 170, 60, 255), 2.2)
    else:
        pen.line([(w * 0.15, h * 0.15), (w * 0.85, h * 0.85)], (200, 40, 40, 255), 2.2)
        pen.line([(w * 0.85, h * 0.15), (w * 0.15, h * 0.85)], (200, 40, 40, 255), 2.2)
    return pen.result()


def draw_mirror(name, w, h):
    """The quest board: a framed board with lines of writing."""
    pen = Pen(w, h)
    pen.rect(2, 2, w - 2, h - 2, fill=(236, 220, 176, 255), outline=WOOD_DARK, width=3, radius=4)
    for k in range(4):
        y = h * (0.28 + 0.15 * k)
        pen.line([(w * 0.22, y), (w * (0.78 - 0.1 * (k % 2)), y)], INK, 1.5)
    pen.circle(w * 0.82, h * 0.2, min(w, h) * 0.1, fill=(200, 50, 50, 255))
    return pen.result()


def draw_cursor_tool(name, w, h, tool):
    """The picture under the pointer while a shop tool is in hand."""
    pen = Pen(w, h)
    cx, cy, r = w / 2, h / 2, min(w, h) * 0.4
    if tool == "shovel":
        pen.line([(cx + r * 0.9, cy - r * 0.9), (cx - r * 0.1, cy + r * 0.1)], WOOD_DARK, 2.5)
        pen.polygon([(cx, cy), (cx - r * 0.9, cy + r * 0.3), (cx - r * 0.9, cy + r * 0.9), (cx - r * 0.3, cy + r * 0.9)],
                    fill=STONE, outline=INK, width=1)
    elif tool == "water":
        tool_plant_bud(pen, "water_plant", cx, cy, r * 0.8)
    elif tool == "basket":
        pen.arc(cx, cy, r * 0.7, 180, 360, WOOD_DARK, 2)
        pen.polygon([(cx - r, cy), (cx + r, cy), (cx + r * 0.7, cy + r), (cx - r * 0.7, cy + r)], fill=WOOD,
                    outline=INK, width=1)
    elif tool == "poison":
        for i in range(4):
            a = i * math.pi / 2
            pen.circle(cx + math.cos(a) * r * 0.4, cy + math.sin(a) * r * 0.4, r * 0.5, fill=(120, 200, 80, 170))
    elif tool == "sell_plant":
        coin(pen, cx, cy, r * 0.8)
    elif tool.startswith("butterfly"):
        for side in (-1, 1):
            pen.ellipse(cx + side * r * 0.45, cy, r * 0.45, r * 0.6, fill=(240, 170, 40, 255), outline=INK, width=0.8)
        pen.ellipse(cx, cy, r * 0.1, r * 0.6, fill=INK)
        if tool.endswith("cross"):
            pen.line([(cx - r, cy - r), (cx + r, cy + r)], (200, 40, 40, 255), 2)
            pen.line([(cx + r, cy - r), (cx - r, cy + r)], (200, 40, 40, 255), 2)
    elif tool == "might_aura":
        return draw_glow(name, w, h, (250, 200, 90))
    else:  # eden: a seed in hand
        pen.ellipse(cx, cy, r * 0.45, r * 0.65, fill=(170, 120, 60, 255), outline=INK, width=1)
        pen.line([(cx, cy - r * 0.6), (cx + r * 0.3, cy - r)], STEM, 1.5)
    return pen.result()


def draw_upgrade_badge(name, w, h):
    """An upgrade on offer: a gold disc with a green arrow pointing up."""
    pen = Pen(w, h)
    r = min(w, h) / 2 - 2
    cx, cy = w / 2, h / 2
    pen.circle(cx, cy, r, fill=GOLD, outline=GOLD_DARK, width=2)
    pen.polygon([(cx, cy - r * 0.7), (cx + r * 0.6, cy), (cx + r * 0.25, cy), (cx + r * 0.25, cy + r * 0.65),
                 (cx - r * 0.25, cy + r * 0.65), (cx - r * 0.25, cy), (cx - r * 0.6, cy)], fill=(40, 150, 60, 255),
                outline=INK, width=1)
    return pen.result()


def draw_expert_badge(name, w, h):
    """The expert's badge: a blue rosette with a gold star, unlike the
    upgrade badge's arrow."""
    pen = Pen(w, h)
    r = min(w, h) / 2 - 2
    cx, cy = w / 2, h / 2
    pen.circle(cx, cy, r, fill=(60, 90, 170, 255), outline=INK, width=2)
    points = []
    for k in range(10):
        radius = r * (0.75 if k % 2 == 0 else 0.32)
        angle = math.pi * (k / 5.0 - 0.5)
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    pen.polygon(points, fill=GOLD, outline=GOLD_DARK, width=1)
    return pen.result()


def draw_gates_badge(name, w, h):
    """The open gates' badge: a green disc with a gateway and an arrow
    leading through it, unlike the upgrade badge's arrow up."""
    pen = Pen(w, h)
    r = min(w, h) / 2 - 2
    cx, cy = w / 2, h / 2
    pen.circle(cx, cy, r, fill=(60, 150, 80, 255), outline=INK, width=2)
    pen.rect(cx - r * 0.45, cy - r * 0.35, cx + r * 0.45, cy + r * 0.6, fill=(250, 244, 220, 255), outline=INK,
             width=1)
    pen.polygon([(cx - r * 0.3, cy - r * 0.05), (cx + r * 0.05, cy - r * 0.05), (cx + r * 0.05, cy - r * 0.25),
                 (cx + r * 0.35, cy + r * 0.12), (cx + r * 0.05, cy + r * 0.49), (cx + r * 0.05, cy + r * 0.29),
                 (cx - r * 0.3, cy + r * 0.29)], fill=(40, 120, 60, 255), outline=INK, width=1)
    return pen.result()


def draw_menu_button(name, w, h, state):
    """The garden's menu button: a rounded bar with three lines on it."""
    pen = Pen(w, h)
    base = button_base(pen, w, h, state)
    for k in range(3):
        y = h * (0.32 + 0.18 * k)
        pen.line([(w * 0.28, y), (w * 0.72, y)], shade(base, 0.35), max(1.5, h * 0.07))
    return pen.result()


# ---- the rules --------------------------------------------------------------

def flower_rule(m, w, h):
    kind, what, level, d = m.group(2), m.group(3), int(m.group(4)), m.group(5)
    if what == "stem":
        return draw_stem(m.group(0), w, h, level, kind)
    return draw_bud(m.group(0), w, h, kind, level, glow=bool(d))


def draw_quest_scroll(name, w, h):
    """The running quest's note beside the board: an unrolled sheet between
    two wooden rolls."""
    pen = Pen(w, h)
    roll = max(4.0, h * 0.12)
    pen.rect(w * 0.12, roll * 0.6, w * 0.88, h - roll * 0.6, fill=(244, 230, 190, 255), outline=(120, 90, 50, 255),
             width=1.5)
    for y in (roll * 0.6, h - roll * 0.6):
        pen.rect(w * 0.04, y - roll / 2, w * 0.96, y + roll / 2, fill=WOOD, outline=INK, width=1.2, radius=roll / 2)
    return pen.result()


def draw_reward(name, w, h, what):
    """A quest reward's icon on the board: a pile of coins, a water drop, or
    the glow behind a reward."""
    pen = Pen(w, h)
    if what == "1":
        r = min(w, h) * 0.2
        for k, (dx, dy) in enumerate(((-0.5, 0.45), (0.5, 0.45), (0.0, 0.1), (-0.2, -0.25), (0.25, -0.3))):
            cx, cy = w / 2 + dx * r * 1.6, h / 2 + dy * r * 2
            pen.circle(cx, cy, r, fill=GOLD, outline=INK, width=1.2)
            pen.circle(cx, cy, r * 0.55, outline=shade(GOLD, 0.7), width=1)
    elif what == "2":
        pen.polygon([(w / 2, h * 0.08), (w * 0.76, h * 0.55), (w * 0.24, h * 0.55)], fill=(70, 140, 230, 255))
        pen.circle(w / 2, h * 0.62, w * 0.27, fill=(70, 140, 230, 255), outline=(20, 50, 110, 255), width=1.5)
        pen.circle(w * 0.42, h * 0.55, w * 0.07, fill=(200, 230, 255, 255))
    else:
        return draw_glow(name, w, h, (255, 240, 150))
    return pen.result()


def draw_waterfall(name, w, h):
    """Falling water: deep blue at the sides, lighter down the middle, with
    streaks of foam. Every streak that runs off the bottom goes on from the
    top, so the picture repeats without a seam as it scrolls."""
    pen = Pen(w, h)
    bands = 8
    for k in range(bands):
        t = abs((k + 0.5) / bands - 0.5) * 2  # 0 in the middle, 1 at the sides
        colour = (int(110 - 50 * t), int(170 - 50 * t), int(240 - 30 * t), 235)
        pen.rect(w * k / bands, 0, w * (k + 1) / bands, h, fill=colour)
    for k in range(10):
        x = w * (k + 0.5) / 10
        foam = (200 + 5 * (k % 4), 230 + 6 * (k % 3), 255, 255)
        top = (k * 71) % h
        for dy in (0, -h):  # the streak and its continuation across the seam
            pen.line([(x, top + dy), (x, top + dy + h * 0.35)], foam, 1.2)
    return pen.result()


def draw_arch(name, w, h):
    """The stone the falls pour out of: an arch of grey stone in garden 2, a
    ledge of golden rock in garden 5, with a dark mouth where the water
    leaves it."""
    pen = Pen(w, h)
    golden = "garden_5" in name
    rock, dark = ((214, 172, 80, 255), (150, 110, 40, 255)) if golden else (STONE, STONE_DARK)
    pen.rect(0, h * 0.2, w * 0.22, h, fill=rock, outline=INK, width=1.2, radius=3)
    pen.rect(w * 0.78, h * 0.2, w, h, fill=rock, outline=INK, width=1.2, radius=3)
    pen.rect(0, 0, w, h * 0.4, fill=rock, outline=INK, width=1.2, radius=4)
    pen.ellipse(w / 2, h * 0.62, w * 0.3, h * 0.3, fill=(30, 40, 60, 255))
    for k in range(1, 3):
        pen.line([(0, h * (0.2 + 0.25 * k)), (w * 0.22, h * (0.2 + 0.25 * k))], dark, 1)
        pen.line([(w * 0.78, h * (0.2 + 0.25 * k)), (w, h * (0.2 + 0.25 * k))], dark, 1)
    return pen.result()


def draw_pool(name, w, h):
    """The pool at a fall's foot: blue water in a rim of stones, with a ring
    of foam where the water lands."""
    pen = Pen(w, h)
    pen.ellipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1, fill=STONE_DARK, outline=INK, width=1)
    pen.ellipse(w / 2, h / 2, w / 2 - 5, h / 2 - 4, fill=WATER)
    pen.ellipse(w / 2, h * 0.45, w * 0.22, h * 0.2, fill=WATER_LIGHT, outline=WHITE, width=1.5)
    return pen.result()


def draw_ruins(name, w, h):
    """Broken stones where the gates stood."""
    pen = Pen(w, h)
    for k, (x, y, s) in enumerate(((0.25, 0.7, 0.2), (0.55, 0.75, 0.25), (0.8, 0.72, 0.15), (0.45, 0.45, 0.15))):
        pen.polygon([(w * (x - s), h * (y + s * 0.6)), (w * (x + s), h * (y + s * 0.6)),
                     (w * (x + s * 0.7), h * (y - s)), (w * (x - s * 0.5), h * (y - s * 0.8))],
                    fill=shade(STONE, 1.0 - 0.1 * k), outline=INK, width=1.2)
    return pen.result()


def draw_ice_stem(name, w, h, level):
    """A stem gripped by ice: the stem with pale blue crystals over it."""
    image = draw_stem(name, w, h, level)
    pen = Pen(w, h)
    places = stem_places(re.sub(r"_ic$", "", name)) or DEFAULT_PLACES.get(level, DEFAULT_PLACES[1])
    top, foot = h / 2 + min(y for _, y in places), h / 2 + STEM_FOOT
    for k in range(5):
        cx, cy = w / 2 + (4 if k % 2 else -4), top + (foot - top) * (k + 0.5) / 5
        r = min(w, h) * 0.1
        pen.polygon([(cx, cy - r), (cx + r * 0.7, cy), (cx, cy + r), (cx - r * 0.7, cy)],
                    fill=(200, 235, 255, 210), outline=(110, 170, 220, 255), width=1)
    image.alpha_composite(pen.result())
    return image


def draw_lava_drop(name, w, h):
    pen = Pen(w, h)
    pen.polygon([(w / 2, h * 0.1), (w * 0.72, h * 0.58), (w * 0.28, h * 0.58)], fill=(240, 110, 30, 255))
    pen.circle(w / 2, h * 0.64, w * 0.24, fill=(240, 110, 30, 255), outline=(120, 30, 10, 255), width=1.5)
    pen.circle(w * 0.44, h * 0.58, w * 0.07, fill=(255, 220, 120, 255))
    return pen.result()


def draw_fill(name, w, h, colour):
    pen = Pen(w, h)
    pen.rect(0, 0, w, h, fill=colour)
    return pen.result()


RULES = [
    (r"game/garden_([1-5])/(camomile|cornflower|rose)/(stem|flower)_0([1-3])(_d)?$", flower_rule),
    (r"game/common/plants/(fertilizer|magnet_plant|might_plant|butterfly_plant|water_plant)/"
     r"(bud|light|stem|water|icon_quest)$",
     lambda m, w, h: draw_tool_plant(m.group(0), w, h, m.group(1), m.group(2))),
    (r"game/garden_[1-5]/garden_bed/digged$", lambda m, w, h: draw_bed(m.group(0), w, h)),
    (r"game/garden_[1-5]/storage/storage_([1-3])$", lambda m, w, h: draw_storage(m.group(0), w, h, int(m.group(1)))),
    (r"game/common/water_barrel/water_barrel(_open)?$",
     lambda m, w, h: draw_barrel(m.group(0), w, h, bool(m.group(1)))),
    (r"game/common/water_barrel/progress_water$", lambda m, w, h: draw_gauge(m.group(0), w, h, True)),
    (r"game/garden_[1-5]/fountain/(destroyed|repaired|repaired_1|icon_restored)$",
     lambda m, w, h: draw_fountain(m.group(0), w, h, m.group(1))),
    (r"game/garden_[1-5]/fountain/water_0([1-5])$",
     lambda m, w, h: draw_water_jet(m.group(0), w, h, int(m.group(1)))),
    (r"game/garden_[1-5]/fountain/sprinkler_([1-5])$",
     lambda m, w, h: draw_sprinkler(m.group(0), w, h, int(m.group(1)))),
    (r"game/garden_[1-5]/magic_object/(broken|restored|upgraded|icon_quest)$",
     lambda m, w, h: draw_magic_object(m.group(0), w, h, m.group(1))),
    (r"game/garden_[1-5]/magic_object/light$", lambda m, w, h: draw_glow(m.group(0), w, h, (230, 190, 255))),
    (r"game/garden_([1-5])/garden_gates/(door|gate)$",
     lambda m, w, h: draw_door(m.group(0), w, h, int(m.group(1)), m.group(2) == "gate")),
    (r"game/garden_[1-5]/garden_gates/gem_0([1-5])$", lambda m, w, h: draw_gem(m.group(0), w, h, int(m.group(1)))),
    (r"game/garden_([1-5])/garden_gates/open_[lrud]$",
     lambda m, w, h: draw_gate_panel(m.group(0), w, h, int(m.group(1)))),
    (r"game/garden_1/garden_gates/bush$", lambda m, w, h: draw_bush(m.group(0), w, h)),
    (r"game/garden_2/garden_gates/stone$", lambda m, w, h: draw_stones(m.group(0), w, h)),
    (r"game/common/gem/effect$", lambda m, w, h: draw_glow(m.group(0), w, h)),
    (r"game/garden_[1-5]/location/tree_0([1-9])$", lambda m, w, h: draw_tree(m.group(0), w, h, int(m.group(1)))),
    (r"game/garden_[1-5]/(location/butterfly_shadow|beetle/shadow)$", lambda m, w, h: draw_shadow(m.group(0), w, h)),
    (r"game/garden_[1-5]/beetle/aura$", lambda m, w, h: draw_glow(m.group(0), w, h, (250, 120, 60))),
    (r"game/garden_[1-5]/beetle/pest0[1-3]/icon_quest$",
     lambda m, w, h: draw_pest_cell(m.group(0).replace("icon_quest", "stand_d"), 1, w, h)),
    (r"game/garden_[1-5]/money$|game/common/laboratory/gold$", lambda m, w, h: draw_coin(m.group(0), w, h)),
    (r"game/garden_[1-5]/lava$", lambda m, w, h: draw_lava(m.group(0), w, h)),
    (r"game/garden_[1-5]/effects/particle_circle_plant_([1-3])$",
     lambda m, w, h: draw_glow(m.group(0), w, h, ((250, 250, 230), (120, 150, 250), (240, 80, 100))[int(m.group(1)) - 1])),
    (r"game/common/particle_white_circle$", lambda m, w, h: draw_glow(m.group(0), w, h, (255, 255, 255))),
    (r"game/common/magic_potions/potion_([1-3])(?:_(over|push))?$",
     lambda m, w, h: draw_potion(m.group(0), w, h, int(m.group(1)), m.group(2) or "")),
    (r"game/common/magic_potions/potion_ghost$", lambda m, w, h: draw_potion(m.group(0), w, h, 1, "ghost")),
    (r"game/common/magic_potions/charge_([1-3])$", lambda m, w, h: draw_charge(m.group(0), w, h, int(m.group(1)))),
    (r"game/garden_[1-5]/laboratory/potions/pot_0([1-9])(?:_(a))?$",
     lambda m, w, h: draw_potion(m.group(0), w, h, int(m.group(1)), m.group(2) or "")),
    (r"game/garden_[1-5]/laboratory/potions/pot_0[1-9]_holder(_a)?$",
     lambda m, w, h: draw_holder(m.group(0), w, h, bool(m.group(1)))),
    (r"game/garden_[1-5]/laboratory/potions/pot_0[1-9]_progress$", lambda m, w, h: draw_gauge(m.group(0), w, h, True)),
    (r"game/garden_[1-5]/laboratory/potions/potion_[1-9]_hider$", lambda m, w, h: draw_hider(m.group(0), w, h)),
    (r"game/garden_[1-5]/laboratory/potions_store/pot_0([1-9])(?:_(d|locked))?$",
     lambda m, w, h: draw_potion(m.group(0), w, h, int(m.group(1)), m.group(2) or "")),
    (r"game/common/laboratory/potion_support$", lambda m, w, h: draw_recipe_place(m.group(0), w, h)),
    (r"game/common/laboratory/recipe_(camomile|cornflower|rose)_bud_([1-3])$",
     lambda m, w, h: draw_recipe_icon(m.group(0), w, h, m.group(1), int(m.group(2)))),
    (r"game/common/laboratory/scroll_top$", lambda m, w, h: Pen(w, h).result()),
    (r"game/common/laboratory/potion_makeable$", lambda m, w, h: draw_potion(m.group(0), w, h, 2, "")),
    (r"game/common/laboratory/potion_quest_tag$", lambda m, w, h: draw_quest_tag(m.group(0), w, h)),
    (r"game/common/laboratory/recipe_quest$", lambda m, w, h: draw_quest_glow(m.group(0), w, h)),
    (r"game/common/laboratory/store_([1-4])$", lambda m, w, h: draw_lab_store(m.group(0), w, h, int(m.group(1)))),
    (r"game/common/laboratory/boiler$", lambda m, w, h: draw_boiler(m.group(0), w, h)),
    (r"game/common/laboratory/back$", lambda m, w, h: draw_lab_back(m.group(0), w, h)),
    (r"game/common/laboratory/(scroll_top|scroll_center|scroll_bottom|shelf_tab)$",
     lambda m, w, h: draw_scroll(m.group(0), w, h)),
    (r"game/common/laboratory/recipe_(pointer|cross)$",
     lambda m, w, h: draw_mark(m.group(0), w, h, m.group(1) == "pointer")),
    (r"game/common/progress/heart_(back|bar)(_eyes)?$",
     lambda m, w, h: draw_health_bar(m.group(0), w, h, m.group(1) == "bar")),
    (r"game/common/progress/life_(back|bar)$", lambda m, w, h: draw_life_bar(m.group(0), w, h, m.group(1) == "bar")),
    (r"game/common/progress/[a-z_]*(back)[a-z_]*$", lambda m, w, h: draw_gauge(m.group(0), w, h, False)),
    (r"game/common/progress/[a-z_]*(bar)[a-z_]*$", lambda m, w, h: draw_gauge(m.group(0), w, h, True)),
    (r"interface/game/pnl_actions/garden[1-5]/plant([1-3])/0[1-3](?:_(a|d|p|u))?$",
     lambda m, w, h: draw_flower_button(m.group(0), w, h, FLOWER_OF_PLANT[int(m.group(1))], m.group(2) or "")),
    (r"interface/game/pnl_actions/btn_(butterfly_plant|fertilizer|magnet_plant|might_plant|water_plant|potion_bugs|"
     r"potion_harvest|potion_water|remove_weed|sell_flower)/[a-z_0-9]*?(?:_(a|d|p|u))?$",
     lambda m, w, h: draw_tool_button(m.group(0), w, h, {"potion_harvest": "potion_1", "potion_bugs": "potion_2",
                                                           "potion_water": "potion_3"}.get(m.group(1), m.group(1)),
                                      m.group(2) or "")),
    (r"interface/game/btn_sell_flowers/button_sell(?:_(a|p))?$",
     lambda m, w, h: draw_tool_button(m.group(0), w, h, "sell_buds", m.group(1) or "")),
    (r"interface/game/btn_laboratory/lab(?:_(a|p))?$",
     lambda m, w, h: draw_tool_button(m.group(0), w, h, "laboratory", m.group(1) or "")),
    (r"game/common/laboratory/btn_sell/sell_all(?:_(a|p))?$",
     lambda m, w, h: draw_tool_button(m.group(0), w, h, "sell_all", m.group(1) or "")),
    (r"game/common/laboratory/btn_sell/sell_button(?:_(a|p))?$",
     lambda m, w, h: draw_tool_button(m.group(0), w, h, "sell", m.group(1) or "")),
    (r"cursor/(shovel|water|basket|poison|sell_plant|butterfly_cross|butterfly|might_aura|eden)[0-9]*(?:\.png)?$",
     lambda m, w, h: draw_cursor_tool(m.group(0), w, h, m.group(1))),
    (r"interface/game/pop_up_object/upgrade_badge$", lambda m, w, h: draw_upgrade_badge(m.group(0), w, h)),
    (r"interface/game/pop_up_object/expert_badge$", lambda m, w, h: draw_expert_badge(m.group(0), w, h)),
    (r"interface/game/pop_up_object/gates_badge$", lambda m, w, h: draw_gates_badge(m.group(0), w, h)),
    (r"buttons/menu_button_(up|rollover|down)(?:\.png)?$",
     lambda m, w, h: draw_menu_button(m.group(0), w, h, {"up": "", "rollover": "a", "down": "p"}[m.group(1)])),
    (r"interface/game/btn_quest/mirror$", lambda m, w, h: draw_mirror(m.group(0), w, h)),
    (r"interface/game/pnl_actions/(harvest_plants|mech_plants|potions)_back$",
     lambda m, w, h: draw_panel(m.group(0), w, h, (214, 196, 150))),
    (r"interface/game/(pop_up|pop_up_object)/(back|rollover_obj|rollover_water)$",
     lambda m, w, h: draw_panel(m.group(0), w, h)),
    (r"interface/game/pnl_quest_mirror/scroll_small$", lambda m, w, h: draw_quest_scroll(m.group(0), w, h)),
    (r"interface/game/pnl_quest_mirror/reward_(1|2|highlight)$",
     lambda m, w, h: draw_reward(m.group(0), w, h, m.group(1))),
    (r"game/garden_[1-5]/location/waterfall$", lambda m, w, h: draw_waterfall(m.group(0), w, h)),
    (r"game/garden_[1-5]/location/waterfall_gate$", lambda m, w, h: draw_arch(m.group(0), w, h)),
    (r"game/garden_[1-5]/location/waterfall_spray$", lambda m, w, h: draw_pool(m.group(0), w, h)),
    (r"game/garden_[1-5]/location/smoke$", lambda m, w, h: draw_glow(m.group(0), w, h, (235, 240, 245))),
    (r"game/garden_[1-5]/location/down_gate$", lambda m, w, h: draw_gate_panel(m.group(0), w, h, 2)),
    (r"game/garden_[1-5]/location/drop$", lambda m, w, h: draw_lava_drop(m.group(0), w, h)),
    (r"game/garden_[1-5]/garden_gates/ruins$", lambda m, w, h: draw_ruins(m.group(0), w, h)),
    (r"game/garden_[1-5]/(?:camomile|cornflower|rose)/stem_0([1-3])_ic$",
     lambda m, w, h: draw_ice_stem(m.group(0), w, h, int(m.group(1)))),
    (r"game/garden_[1-5]/(camomile|rose)/glow$", lambda m, w, h: draw_glow(m.group(0), w, h, (255, 230, 160))),
    (r"fx/(light|light_blue_dot|yellow_dot)$",
     lambda m, w, h: draw_glow(m.group(0), w, h, {"light": (255, 250, 220), "light_blue_dot": (150, 200, 255),
                                                   "yellow_dot": (255, 230, 90)}[m.group(1)])),
    (r"cutscenes/black$", lambda m, w, h: draw_fill(m.group(0), w, h, (0, 0, 0, 255))),
]
RULES = [(re.compile(p), f) for p, f in RULES]

CELL_RULES = [
    (re.compile(r"game/garden_[1-5]/beetle/pest0[1-3]/"), draw_pest_cell),
    (re.compile(r"game/garden_[1-5]/location/butterfly0[12]$|game/common/plants/butterfly_plant/butterfly$"),
     draw_butterfly_cell),
    (re.compile(r"game/garden_[1-5]/beetle/eyes$"), draw_eyes_cell),
    (re.compile(r"game/garden_[1-5]/beetle/ice$"), draw_ice_cell),
    (re.compile(r"game/common/plants/water_request$"), draw_drop_cell),
    (re.compile(r"game/common/progress/(recharge|water)_timer$|game/common/magic_potions/recharge$"), draw_timer_cell),
    (re.compile(r"cursor/cursor_poison_[2-5]$"), draw_poison_cell),
]


def known(name):
    """Whether a drawing rule knows the name (else it is a labelled box)."""
    if name.endswith(".png"):
        name = name[:-4]
    return any(p.match(name) for p, _ in RULES) or any(p.match(name) for p, _ in CELL_RULES)


def picture(name, w, h):
    if name.endswith(".png"):
        name = name[:-4]
    for pattern, rule in RULES:
        m = pattern.match(name)
        if m:
            return rule(m, w, h)
    return labelled_box(name, w, h)


def cell(name, frame, w, h):
    for pattern, rule in CELL_RULES:
        if pattern.match(name):
            return rule(name, frame, w, h)
    return labelled_box(name, w, h, str(frame + 1))
