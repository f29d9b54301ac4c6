#!/usr/bin/python3
"""Computes the first scene of the first garden's story as the cutscene
window must draw it at a given stage time, from the pictures the build
generates, the scene's INI file and its curves, by these rules:

- the scene is a tree: every PICTURE_n of the stage file hangs below its
  "parent" (a section name in any letter case) or below the scene; siblings
  draw by layer (equal layers in file order), those of negative layer before
  their parent's picture, the others after it;
- an element's own transform is scale, then the position ("position",
  "scale", "alpha" of its section), replaced where its curves (prefix
  "curve_tag" in the stage's "curve_file", evaluated with
  tools/golden/curve_model.py at the stage time) give values: x and y
  together for the position, alpha in 0 ... 255, scale in percent ("scale"
  for a missing axis); a child's transform is its own followed by its
  parent's, its alpha its own times its parent's, "flip" mirrors it left to
  right;
- every picture is centred on its point; output pixel (x, y) is drawn when
  its centre (x + 0.5, y + 0.5) lies inside the picture's rectangle (left
  and top edges inside), and shows the picture filtered bilinearly at the
  matching picture point (texel centres at whole coordinates plus 0.5,
  edges clamped);
- blending: "additive" 1 is dst + src x a (clamped), else src x a +
  dst x (1 - a); every result rounded to a whole value; fragments whose
  alpha is below 1/255 leave the pixel alone;
- over everything the cover (section FADE of cutscenes/config.ini): its
  picture at its position with alpha (255 - f) / 255, f the stage's
  "curve_fade" at the stage time;
- the screen is cleared to black. Texts are left out: AREA ends above the
  caption and the buttons.

Rotations are not modelled (the scene has none; the script stops on one).

Usage: make_cutscene_golden.py ASSETS OUT SECONDS... writes
OUT/cutscene_stage1_<ms>.png (AREA of the screen, RGB) for each stage
time; ASSETS is the folder the build lays the shipped and generated files
out in.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from curve_model import load_curves  # noqa: E402
from make_barrel_golden import read_ini  # noqa: E402
from make_lab_golden import read_png as read_any_png  # noqa: E402

AREA = (140, 200, 700, 668)  # left, top, right, bottom (exclusive)
CUTSCENE = "CUTSCENE_1"


def pair(text, default):
    if not text:
        return default
    a, b = text.split(",")
    return (float(a), float(b))


def curve_values(curves, tag, t):
    """What the element's curves say at time t (only the keys they give)."""
    out = {}
    if not tag:
        return out

    def get(name):
        c = curves.get(tag + "." + name)
        return c.value(t) if c else None

    x, y = get("x"), get("y")
    if x is not None and y is not None:
        out["position"] = (x, y)
    a = get("alpha")
    if a is not None:
        out["alpha"] = a / 255.0
    sx, sy, s = get("scalex"), get("scaley"), get("scale")
    sx = sx if sx is not None else s
    sy = sy if sy is not None else s
    if sx is not None and sy is not None:
        out["scale"] = (sx / 100.0, sy / 100.0)
    r = get("rotation")
    if r is not None:
        out["rotation"] = r
    return out


PICTURES = {}


class Rows:
    """The rows of an unfiltered RGBA picture as lists of (r, g, b, a),
    each made when first asked for."""

    def __init__(self, raw, width, height):
        self.raw, self.width, self.made = raw, width, [None] * height

    def __getitem__(self, y):
        row = self.made[y]
        if row is None:
            start = y * (self.width * 4 + 1) + 1
            line = self.raw[start:start + self.width * 4]
            row = self.made[y] = list(zip(line[0::4], line[1::4], line[2::4], line[3::4]))
        return row


def read_png(path):
    """(width, height, rows of (r, g, b, a)); 8-bit RGBA pictures whose rows
    are all unfiltered are read directly, others by the general reader."""
    if path in PICTURES:
        return PICTURES[path]
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", data[pos + 8:pos + 21])
        elif kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    raw = zlib.decompress(idat)
    stride = width * 4 + 1
    if depth == 8 and colour == 6 and interlace == 0 and all(raw[y * stride] == 0 for y in range(height)):
        PICTURES[path] = (width, height, Rows(raw, width, height))
    else:
        PICTURES[path] = read_any_png(path)
    return PICTURES[path]


class Element:
    def __init__(self, section, keys, curves, t, order):
        self.section = section
        self.order = order
        self.layer = int(keys.get("layer", "0") or 0)
        self.picture = keys.get("picture", "")
        self.additive = keys.get("additive", "0") == "1"
        self.flip = keys.get("flip", "0") == "1"
        self.parent = keys.get("parent", "").lower()
        self.position = pair(keys.get("position"), (0.0, 0.0))
        self.scale = pair(keys.get("scale"), (1.0, 1.0))
        self.alpha = float(keys.get("alpha", "1") or 1)
        rotation = float(keys.get("rotation", "0") or 0)
        values = curve_values(curves, keys.get("curve_tag", ""), t)
        self.position = values.get("position", self.position)
        self.scale = values.get("scale", self.scale)
        self.alpha = values.get("alpha", self.alpha)
        rotation = values.get("rotation", rotation)
        if rotation != 0:
            raise SystemExit("%s: rotations are not modelled" % section)
        self.children = []


def bilinear_axis(p, size):
    """The two texel indices and the weight of the second for picture point p."""
    u = p - 0.5
    i = int(u // 1)
    f = u - i
    return max(0, min(size - 1, i)), max(0, min(size - 1, i + 1)), f


def draw_picture(out, rows, tw, th, sx, sy, ox, oy, alpha, additive, flip):
    """The picture with world transform p -> (p.x sx + ox, p.y sy + oy) of
    its centred coordinates, at the given alpha."""
    if alpha * 255.0 < 1.0:
        return  # no fragment would pass
    left, top, right, bottom = AREA
    x0w, x1w = ox - tw / 2.0 * abs(sx), ox + tw / 2.0 * abs(sx)
    y0w, y1w = oy - th / 2.0 * abs(sy), oy + th / 2.0 * abs(sy)
    cols = []
    for x in range(max(left, int(x0w) - 1), min(right, int(x1w) + 2)):
        c = x + 0.5
        if not (x0w <= c < x1w):
            continue
        u = (c - ox) / sx + tw / 2.0
        if flip:
            u = tw - u
        cols.append((x - left, bilinear_axis(u, tw)))
    for y in range(max(top, int(y0w) - 1), min(bottom, int(y1w) + 2)):
        c = y + 0.5
        if not (y0w <= c < y1w):
            continue
        v = (c - oy) / sy + th / 2.0
        j0, j1, fy = bilinear_axis(v, th)
        r0, r1 = rows[j0], rows[j1]
        line = out[y - top]
        for x, (i0, i1, fx) in cols:
            a, b, c2, d = r0[i0], r0[i1], r1[i0], r1[i1]
            if a == b == c2 == d:
                s = a
            else:
                s = [(a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c2[k] * (1 - fx) + d[k] * fx) * fy
                     for k in range(4)]
            sa = alpha * s[3] / 255.0
            if sa < 1.0 / 255.0:
                continue
            px = line[x]
            if additive:
                px[0] = min(255, int(px[0] + s[0] * sa + 0.5))
                px[1] = min(255, int(px[1] + s[1] * sa + 0.5))
                px[2] = min(255, int(px[2] + s[2] * sa + 0.5))
            else:
                keep = 1.0 - sa
                px[0] = int(s[0] * sa + px[0] * keep + 0.5)
                px[1] = int(s[1] * sa + px[1] * keep + 0.5)
                px[2] = int(s[2] * sa + px[2] * keep + 0.5)


def render(assets, t):
    config = read_ini(assets + "/cutscenes/config.ini")
    stage_file = config[CUTSCENE]["stage_1"]
    stage = read_ini(assets + "/" + stage_file)
    common = stage["COMMON"]
    curves = load_curves(assets + "/" + common["curve_file"])
    fade = curves[common["curve_fade"]].value(t)

    elements, n = {}, 1
    while "PICTURE_%d" % n in stage:
        section = "PICTURE_%d" % n
        elements[section.lower()] = Element(section, stage[section], curves, t, n)
        n += 1
    roots = []
    for e in sorted(elements.values(), key=lambda e: e.order):
        (elements[e.parent].children if e.parent else roots).append(e)

    left, top, right, bottom = AREA
    out = [[[0, 0, 0] for _ in range(right - left)] for _ in range(bottom - top)]

    def draw(e, psx, psy, pox, poy, palpha, pflip):
        sx, sy = e.scale[0] * psx, e.scale[1] * psy
        ox, oy = e.position[0] * psx + pox, e.position[1] * psy + poy
        alpha = e.alpha * palpha
        flip = e.flip != pflip
        kids = sorted(e.children, key=lambda k: (k.layer, k.order))
        for k in kids:
            if k.layer < 0:
                draw(k, sx, sy, ox, oy, alpha, flip)
        if e.picture:
            tw, th, rows = read_png(assets + "/" + e.picture + ".png")
            draw_picture(out, rows, tw, th, sx, sy, ox, oy, alpha, e.additive, flip)
        for k in kids:
            if k.layer >= 0:
                draw(k, sx, sy, ox, oy, alpha, flip)

    for e in sorted(roots, key=lambda e: (e.layer, e.order)):
        draw(e, 1.0, 1.0, 0.0, 0.0, 1.0, False)

    cover = config["FADE"]
    tw, th, rows = read_png(assets + "/" + cover["imageName"] + ".png")
    cx, cy = pair(cover.get("position"), (0.0, 0.0))
    draw_picture(out, rows, tw, th, 1.0, 1.0, cx, cy, (255.0 - fade) / 255.0, False, False)
    return out


def write_rgb_png(path, width, height, rows):
    """rows of [r, g, b] lists, top-down, as an 8-bit RGB picture."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw.extend(bytes(v for px in row for v in px))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


def main():
    assets, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    left, top, right, bottom = AREA
    for text in sys.argv[3:]:
        t = float(text)
        out = render(assets, t)
        write_rgb_png(os.path.join(folder, "cutscene_stage1_%d.png" % round(t * 1000)), right - left,
                      bottom - top, out)


if __name__ == "__main__":
    main()
