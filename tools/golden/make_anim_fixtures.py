#!/usr/bin/python3
"""Animation files and the pictures they draw, all from one description.

The frame sheet is a grid of numbered solid cells: cell n is filled with its
own colour, shows its number in white, and has its registration point marked
by one black pixel. Its mask is opaque inside each cell and clear on the
cell's outer ring.

  make_anim_fixtures.py fixtures <folder>
      writes sheet.png, sheet_mask.png and the animation files the tests read:
        walker.xml / walker_anm.anm   the same description in both forms
        plain.xml / plain.anm         no script (the default one is made),
                                      the binary one in version 1
        pair.xml / pair.anm           one name in both forms, told apart by
                                      their sequence names
        notched.xml                   walker's frames and two more (a cell
                                      turned a quarter, one scaled and
                                      mirrored by its transform) over
                                      sheet_notched_mask.png: each cell's
                                      mask with a notch at its top left, so
                                      that no frame reads the same mirrored
                                      or turned
  make_anim_fixtures.py sheet <image.png> <mask.png>
      writes the sheet and its mask alone (the sample content's)
  make_anim_fixtures.py golden [<source dir>]
      writes tests/golden/anim_frames.png: frames 0 to 2 of walker drawn
      plain on the top row and mirrored left-right below, computed from
      the drawing rules:
        - without flag 8 the frame's registration point lands on the
          position; mirrored, it is measured from the frame's right edge;
        - the frame's transform acts before the position (its e, f move
          the frame in its own space);
        - the frame's rectangle of the sheet is drawn texel for texel,
          mirrored when flag 1 is set;
        - the alpha is trunc(frame alpha x 255) times the mask's alpha,
          blended as src x a + dst x (1 - a).
"""
import os
import struct
import sys
import zlib

SHEET_W, SHEET_H = 64, 32
CELL = 16
COLOURS = [(200, 40, 40), (40, 160, 60), (50, 70, 210), (220, 180, 30),
           (150, 60, 170), (30, 170, 170), (230, 110, 20), (120, 120, 120)]
# 3 x 5 digits.
DIGITS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
}

# The description. regx None: inherited from the previous frame (XML leaves
# it out); xform None: inherited likewise; xform "" on the first frame: none.
SCRIPT = "function DoAnim() delay(60); frames{1,2,3}; end"
FRAMES = [
    dict(name="stand", x=0, y=0, w=16, h=16, reg=(4, 12), alpha=None, xform=None,
         anchors=[("hand", 10, 5), ("foot", 3, 15)]),
    dict(name="step", x=16, y=0, w=16, h=16, reg=None, alpha=0.5, xform=None, anchors=[]),
    dict(name="leap", x=32, y=0, w=16, h=16, reg=(8, 8), alpha=None, xform="1 0 0 1 2 3",
         anchors=[("hand", 11, 6)]),
    dict(name="land", x=48, y=0, w=16, h=16, reg=(0, 0), alpha=None, xform=None, anchors=[]),
    dict(name="whole", x=0, y=0, w=0, h=0, reg=(2, 1), alpha=0.75, xform="2 0", anchors=[]),
]
IMAGE = dict(name="sheet.png", mask="sheet_mask.png", reg=(1, 2), w=SHEET_W, h=SHEET_H)
# The notched description's two frames past walker's: cell 5 turned a
# quarter about its middle, cell 6 mirrored left-right and twice as large by
# its own transform. The device blends neighbouring texels: turned a quarter,
# each pixel's middle lands on a texel's; at twice the size, a quarter texel
# from one, so an edge pixel takes 3/4 of its nearest texel's alpha and a
# corner's 9/16, clear of the half where the opaque threshold stands.
TURNED_FRAMES = [
    dict(name="turn", x=16, y=16, w=16, h=16, reg=(8, 8), alpha=None, xform="0 1 -1 0 0 0", anchors=[]),
    dict(name="flip", x=32, y=16, w=16, h=16, reg=(4, 12), alpha=None, xform="-2 0 0 2 0 0", anchors=[]),
]
NOTCHED_MASK = "sheet_notched_mask.png"
NO_TRANSFORM = -10000000.0


def cell_of(x, y):
    return (y // CELL) * (SHEET_W // CELL) + x // CELL


def registration_marks():
    """Sheet pixels marking the registration points of the cell frames."""
    marks = set()
    for f in resolved(FRAMES):
        if f["w"]:
            marks.add((f["x"] + f["reg"][0], f["y"] + f["reg"][1]))
    return marks


def sheet_pixel(x, y, marks=None):
    marks = registration_marks() if marks is None else marks
    n = cell_of(x, y)
    cx, cy = x % CELL, y % CELL
    if (x, y) in marks:
        return (0, 0, 0)
    digit = DIGITS[str(n % 8)]
    if 6 <= cx < 9 and 5 <= cy < 10 and digit[cy - 5][cx - 6] == "1":
        return (255, 255, 255)
    return COLOURS[n % len(COLOURS)]


def mask_alpha(x, y):
    cx, cy = x % CELL, y % CELL
    return 0 if cx in (0, CELL - 1) or cy in (0, CELL - 1) else 255


def notched_mask_alpha(x, y):
    """mask_alpha with each cell's inside cut at its top left, 5 wide and 3
    tall: the same neither mirrored either way nor turned."""
    cx, cy = x % CELL, y % CELL
    return 0 if 1 <= cx <= 5 and 1 <= cy <= 3 else mask_alpha(x, y)


def png(width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def parse_xform(text):
    values = [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]
    for i, token in enumerate(text.split()[:6]):
        values[i] = float(token)
    return values


def resolved(frames):
    """The frames as a reader sees them: inherited values filled in."""
    out = []
    reg, xform = (0, 0), [NO_TRANSFORM, 0.0, 0.0, 1.0, 0.0, 0.0]
    for f in frames:
        if f["reg"] is not None:
            reg = f["reg"]
        if f["xform"]:
            xform = parse_xform(f["xform"])
        g = dict(f)
        g["reg"] = reg
        g["xform"] = list(xform)
        g["alpha"] = 1.0 if f["alpha"] is None else f["alpha"]
        out.append(g)
    return out


# ---- the XML form ------------------------------------------------------------------

def xml_text(sequence, frames, script, mask=IMAGE["mask"]):
    import xml.etree.ElementTree as ET
    root = ET.Element("sequence", name=sequence, source="tools/golden/make_anim_fixtures.py")
    ET.SubElement(root, "img", regx=str(IMAGE["reg"][0]), regy=str(IMAGE["reg"][1]), w=str(IMAGE["w"]),
                  h=str(IMAGE["h"]), name=IMAGE["name"], mask=mask)
    framelist = ET.SubElement(root, "framelist")
    ET.SubElement(framelist, "note", text="other elements are skipped")
    for f in frames:
        e = ET.SubElement(framelist, "frame", x=str(f["x"]), y=str(f["y"]), w=str(f["w"]), h=str(f["h"]),
                          name=f["name"])
        if f["reg"] is not None:
            e.set("regx", str(f["reg"][0]))
            e.set("regy", str(f["reg"][1]))
        if f["alpha"] is not None:
            e.set("alpha", repr(f["alpha"]))
        if f["xform"]:
            e.set("xform", f["xform"])
        for name, ax, ay in f["anchors"]:
            ET.SubElement(e, "anchor", name=name, x=str(ax), y=str(ay))
    if script is not None:
        ET.SubElement(root, "script").text = script
    return ET.tostring(root, encoding="unicode")


# ---- the binary form ---------------------------------------------------------------

def anm_string(text):
    data = text.encode("utf-8")
    return struct.pack("<i", len(data)) + data


def anm_bytes(sequence, frames, script, version=2):
    out = b"ANIM" + struct.pack("<II", 0, version) + anm_string(sequence)
    out += anm_string("tools/golden/make_anim_fixtures.py")
    out += b"IMGN" + struct.pack("<4i", IMAGE["reg"][0], IMAGE["reg"][1], IMAGE["w"], IMAGE["h"])
    if version == 1:
        out += struct.pack("<4f", 0.25, 0.5, 0.75, 1.0)
    out += anm_string(IMAGE["name"]) + anm_string(IMAGE["mask"])
    out += b"FRMS" + struct.pack("<i", len(frames))
    for f in resolved(frames):
        out += struct.pack("<6i", f["reg"][0], f["reg"][1], f["x"], f["y"], f["w"], f["h"])
        if version > 1:
            out += struct.pack("<f", f["alpha"])
        out += struct.pack("<6f", *f["xform"])
        out += anm_string(f["name"])
        out += struct.pack("<i", len(f["anchors"]))
        for name, ax, ay in f["anchors"]:
            out += struct.pack("<ii", ax, ay) + anm_string(name)
    if script is not None:
        out += b"SCRP" + anm_string(script)
    return out


def write_mask(path, alpha):
    with open(path, "wb") as f:
        f.write(png(SHEET_W, SHEET_H, lambda x, y: (alpha(x, y), 0, 0)))


def write_sheet(image_path, mask_path):
    marks = registration_marks()
    with open(image_path, "wb") as f:
        f.write(png(SHEET_W, SHEET_H, lambda x, y: sheet_pixel(x, y, marks)))
    write_mask(mask_path, mask_alpha)


def write_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    write_sheet(os.path.join(folder, IMAGE["name"]), os.path.join(folder, IMAGE["mask"]))
    write_mask(os.path.join(folder, NOTCHED_MASK), notched_mask_alpha)
    plain_frames = [dict(f, alpha=None, xform=None) for f in FRAMES[:3]]
    files = {
        "walker.xml": xml_text("walker", FRAMES, SCRIPT).encode("utf-8"),
        "walker_anm.anm": anm_bytes("walker", FRAMES, SCRIPT),
        "plain.xml": xml_text("plain", plain_frames, None).encode("utf-8"),
        "plain.anm": anm_bytes("plain", plain_frames, None, version=1),
        "pair.xml": xml_text("pair-xml", FRAMES[:1], None).encode("utf-8"),
        "pair.anm": anm_bytes("pair-anm", FRAMES[:2], None),
        "notched.xml": xml_text("notched", FRAMES + TURNED_FRAMES, SCRIPT, NOTCHED_MASK).encode("utf-8"),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


# ---- the golden picture ------------------------------------------------------------

OUT_W, OUT_H = 128, 64
BACKGROUND = (30, 30, 40)
# Frame index and registration position of each draw, plain then mirrored.
DRAWS = [(i, (16 + 40 * i, 20), 0) for i in range(3)] + [(i, (16 + 40 * i, 52), 1) for i in range(3)]


def render():
    out = [[list(BACKGROUND) for _ in range(OUT_W)] for _ in range(OUT_H)]
    frames = resolved(FRAMES)
    marks = registration_marks()
    for index, (px, py), flags in DRAWS:
        f = frames[index]
        w, h = f["w"], f["h"]
        ox = (w - f["reg"][0]) if flags & 1 else f["reg"][0]
        oy = f["reg"][1]
        tx0 = ty0 = 0
        if f["xform"][0] != NO_TRANSFORM:
            tx0, ty0 = f["xform"][4], f["xform"][5]
        x0, y0 = int(px - ox + tx0), int(py - oy + ty0)
        dalpha = int(f["alpha"] * 255)
        for j in range(h):
            for i in range(w):
                sx = f["x"] + (w - 1 - i if flags & 1 else i)
                sy = f["y"] + j
                a = mask_alpha(sx, sy) / 255.0 * dalpha / 255.0
                src = sheet_pixel(sx, sy, marks)
                dst = out[y0 + j][x0 + i]
                for k in range(3):
                    dst[k] = min(255, int(src[k] * a + dst[k] * (1.0 - a) + 0.5))
    return out


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "fixtures":
        write_fixtures(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "sheet":
        write_sheet(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 2 and sys.argv[1] == "golden":
        root = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..")
        image = render()
        with open(os.path.join(root, "tests", "golden", "anim_frames.png"), "wb") as f:
            f.write(png(OUT_W, OUT_H, lambda x, y: tuple(image[y][x])))
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
