#!/usr/bin/env python3
"""Expected decoder output for a PngSuite image, computed from its .sng text dump.

usage: sng_expect.py FILE.sng [--no-gamma]
Prints "WIDTH HEIGHT ALPHA GAMMA" and then one line with the hex of the image's pixels
as blue, green, red, alpha bytes, row by row. Transparency keys (tRNS) become alpha 0;
16-bit samples keep their high byte; when the file has a gAMA chunk the colour samples
are corrected for a display gamma of 2.2. ALPHA follows the engine's rule: 1 for colour
types with an alpha channel and for palettes with tRNS, else 0. GAMMA is 1 when a gamma
correction was applied (callers allow a rounding tolerance then).
"""
import re
import sys


def main():
    text = open(sys.argv[1]).read()
    width = int(re.search(r"width:\s*(\d+)", text).group(1))
    height = int(re.search(r"height:\s*(\d+)", text).group(1))
    depth = int(re.search(r"bitdepth:\s*(\d+)", text).group(1))
    using = re.search(r"using ([a-z ]+);", text).group(1).strip()
    gamma_match = None if "--no-gamma" in sys.argv else re.search(r"gAMA \{([0-9.]+)\}", text)
    file_gamma = float(gamma_match.group(1)) if gamma_match else None

    palette = [tuple(int(v) for v in m) for m in re.findall(r"\(\s*(\d+),\s*(\d+),\s*(\d+)\)", text.split("PLTE", 1)[1])] \
        if "PLTE" in text else []
    trns_block = re.search(r"tRNS \{([^}]*)\}", text)
    trns = trns_block.group(1) if trns_block else None

    rows = text.split("pixels hex", 1)[1].split("}", 1)[0].split("\n")
    rows = [r.replace(" ", "") for r in rows if r.strip()]
    assert len(rows) == height, (len(rows), height)

    channels = {"grayscale": 1, "grayscale alpha": 2, "color": 3, "color alpha": 4, "color palette": 1}[using]
    maxv = (1 << depth) - 1 if using != "color palette" else None

    def samples(row):
        if using == "color palette" and depth < 8:
            bits = bin(int(row, 16))[2:].zfill(len(row) * 4)
            return [int(bits[i:i + depth], 2) for i in range(0, width * depth, depth)]
        step = depth // 4
        return [int(row[i:i + step], 16) for i in range(0, len(row), step)]

    def to8(v):
        return v >> 8 if depth == 16 else v

    def corrected(v8, v_full, full_max):
        if file_gamma is None:
            return v8
        return int(round(255.0 * (v_full / full_max) ** (1.0 / (2.2 * file_gamma))))

    out = bytearray()
    for row in rows:
        s = samples(row)
        for x in range(width):
            if using == "color palette":
                index = s[x]
                r, g, b = palette[index]
                a = 255
                if trns is not None:
                    alphas = [int(v) for v in trns.split()]
                    a = alphas[index] if index < len(alphas) else 255
                r, g, b = (corrected(c, c, 255) for c in (r, g, b))
            else:
                px = s[x * channels:(x + 1) * channels]
                if using.startswith("grayscale"):
                    rgb_full = [px[0]] * 3
                else:
                    rgb_full = px[:3]
                a = to8(px[-1]) if using.endswith("alpha") else 255
                if trns is not None and not using.endswith("alpha"):
                    key = [int(v) for v in re.findall(r"\d+", trns)]
                    if (using == "grayscale" and px[0] == key[0]) or (using == "color" and px[:3] == key[:3]):
                        a = 0
                r, g, b = (corrected(to8(c), c, maxv) for c in rgb_full)
            out += bytes((b, g, r, a))

    has_alpha = 1 if using.endswith("alpha") or (using == "color palette" and trns is not None) else 0
    print(width, height, has_alpha, 1 if file_gamma is not None else 0)
    print(out.hex())


if __name__ == "__main__":
    main()
