#!/usr/bin/env python3
"""Expected pixels of the social module's pictures in a frame
(tests/engine/services/social/social_golden_test.cpp), computed from the
picture files themselves, decoded by djpeg, and the drawing rules:

  cover  a picture window (FBUI_Image) scales its picture by the larger of
         box width / picture width and box height / picture height, so that
         it covers the box, and centres it on the box's middle; the box
         clips it;
  fit    the friend feed draws its picture with its top-left corner at the
         box's corner, at scale 1 unless the picture is larger than the box,
         then at the smaller of the two ratios;
  alpha  the picture is blended over the ground: a x picture + (1 - a) x ground.

The pictures are four flat quadrants (tools/social-pictures). Texture
filtering blurs the seams between quadrants and the picture's edges, so the
expected image marks the pixels within two pixels of a seam or an edge as
"not checked" (alpha 0); every other pixel of a box is the blended colour of
the quadrant it lies in, read from the decoded picture at the quadrant's
middle. Pixels outside the boxes are not checked either.

usage: make_social_golden.py PICTURES_DIR OUT.png WIDTH HEIGHT GROUND BOX...
  GROUND  r,g,b of what lies beneath the pictures
  BOX     name:mode:x:y:w:h:alpha (x, y: the box's top-left corner in the
          image; mode cover or fit; name: the picture file without ".jpg")
"""
import subprocess
import sys

from png_rgba import write_png

MARGIN = 2  # pixels left unchecked either side of a seam or an edge


def decode(path):
    """(width, height, rgb rows) of a JPEG, decoded by djpeg."""
    data = subprocess.run(["djpeg", "-pnm", path], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("unexpected djpeg output for " + path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def place(mode, box_w, box_h, pw, ph):
    """(scale, left, top) of the picture relative to the box's corner."""
    if mode == "cover":
        scale = max(box_w / pw, box_h / ph)
        return scale, box_w / 2 - pw * scale / 2, box_h / 2 - ph * scale / 2
    sx, sy = box_w / pw, box_h / ph
    scale = min(sx, sy) if sx < 1 or sy < 1 else 1.0
    return scale, 0.0, 0.0


def near(value, edges):
    return any(abs(value - e) < MARGIN for e in edges)


def main():
    if len(sys.argv) < 7:
        print(__doc__, file=sys.stderr)
        return 2
    folder, out = sys.argv[1], sys.argv[2]
    width, height = int(sys.argv[3]), int(sys.argv[4])
    ground = tuple(int(v) for v in sys.argv[5].split(","))
    image = [(0, 0, 0, 0)] * (width * height)
    for spec in sys.argv[6:]:
        name, mode, bx, by, bw, bh, alpha = spec.split(":")
        bx, by, bw, bh, alpha = int(bx), int(by), int(bw), int(bh), float(alpha)
        pw, ph, rows = decode("%s/%s.jpg" % (folder, name))
        scale, left, top = place(mode, bw, bh, pw, ph)
        # Quadrant seams and picture edges in box coordinates.
        xs = [left, left + pw / 2 * scale, left + pw * scale]
        ys = [top, top + ph / 2 * scale, top + ph * scale]
        quadrant = {(qx, qy): rows[ph // 4 + qy * (ph // 2)][pw // 4 + qx * (pw // 2)]
                    for qx in (0, 1) for qy in (0, 1)}
        for y in range(bh):
            for x in range(bw):
                cx, cy = x + 0.5, y + 0.5  # the pixel's middle
                if near(cx, xs + [0, bw]) or near(cy, ys + [0, bh]):
                    continue
                if not (xs[0] <= cx <= xs[2] and ys[0] <= cy <= ys[2]):
                    continue  # the box beyond the picture shows the ground
                colour = quadrant[(int(cx >= xs[1]), int(cy >= ys[1]))]
                mixed = tuple(int(alpha * c + (1 - alpha) * g + 0.5) for c, g in zip(colour, ground))
                if 0 <= bx + x < width and 0 <= by + y < height:
                    image[(by + y) * width + bx + x] = mixed + (255,)
    write_png(out, width, height, image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
