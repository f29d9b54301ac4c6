#!/usr/bin/env python3
"""A model of the garden's pest schedule: the plan of one day, for checking
the game.

The plan reads the garden's schedule INI (wave interval and first wave,
pests per wave by plant count, nine weights per pest type by the most
advanced flower) and its wave curves "1", "2", ...; wave slots run from
the first wave while they lie inside the day, each slot with a curve drawn
from the game's generator (never the previous slot's, each curve once per
cycle); every slot releases `quantity` pests at the slot time plus the
curve's value at evenly spread points of its extent, each of a type drawn
with one single-precision real of the generator against the normalised
weights. Game variables are reduced to those the plan reads.

Usage:

    spawn.py CASES        prints the plan of every case of the file

A case file holds blocks:
    case NAME
    seed N                          the generator (single-word seeding)
    var NAME VALUE                  a game variable (curr_garden, day_elapsed,
                                    plant_count, <flower>_top_level)
    day SECONDS                     the day's length (a float32 value)
    ini BYTES                       the schedule INI: the next BYTES bytes
    curves BYTES                    the wave curve file: the next BYTES bytes
    end                             plans the day
For every case the output has "case NAME", "plan N", N lines "TYPE TIMEBITS"
(the time's float32 bits in hex) in timeline order, then "rng OUTPUT": the
generator's next output after the plan.
"""
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "golden"))
import buds  # noqa: E402  (the game's generator)
import curve_model  # noqa: E402  (curves as the engine evaluates them)

f32 = buds.f32
TYPES = 4
COLUMNS = 9
MAX_SLOTS = 1000
MAX_ARRIVALS = 1000
INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1

NUMBER = re.compile(r"[+\-0-9.Ee]+")
REAL_PREFIX = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")


def to_float(text):
    """A text read as a real number, as the C library's atof reads it, then
    rounded to float32 (0 for no number)."""
    text = text.lstrip(" \t\r\n\v\f")
    m = REAL_PREFIX.match(text)
    if not m:
        return 0.0
    return f32(float(m.group(0)))


def figure(text, low, high, default):
    """A balance figure: the whole text a finite number from low to high
    (compared as a double), rounded to float32; else the default."""
    if not text or not REAL_PREFIX.fullmatch(text):
        return default
    v = float(text)
    if v != v or abs(v) == float("inf") or not low <= v <= high:
        return default
    return f32(v)


def to_int(text):
    """A text read as a decimal integer (sign and digits), held to 32 bits."""
    m = re.match(r"[ \t\r\n\v\f]*([+-]?)(\d*)", text)
    digits = m.group(2)
    value = int(digits) if digits else 0
    if m.group(1) == "-":
        value = -value
    return max(INT_MIN, min(INT_MAX, value))


def trunc(v):
    """A real truncated to a 32-bit integer (saturated; NaN gives 0)."""
    if v != v:
        return 0
    if v <= INT_MIN:
        return INT_MIN
    if v >= INT_MAX:
        return INT_MAX
    return int(v)


class Scanner:
    """The numbers of a text: runs of "+-0123456789.Ee", each read as atof."""

    def __init__(self, text):
        self.runs = NUMBER.findall(text)

    def next_float(self, default):
        return to_float(self.runs.pop(0)) if self.runs else default


def parse_ini(text):
    """Sections of "key = value" lines ("//" starts a comment line); blanks
    inside a value are dropped, as the game's INI reader drops them; an
    empty value counts as absent."""
    sections, current = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("//"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1].strip(), {})
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            current.setdefault(key.strip(), re.sub(r"[ \t]", "", value))
    return sections


def value(ini, section, key, default=""):
    v = ini.get(section, {}).get(key, "")
    return v if v else default


def load_curves(data):
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "spawn-model-%d.xml" % os.getpid())
    with open(path, "wb") as f:
        f.write(data)
    try:
        return curve_model.load_curves(path)
    except (ET.ParseError, ValueError, AttributeError, IndexError):
        return {}
    finally:
        os.remove(path)


def column(v):
    level = lambda name: max(0, min(3, v.get(name, 0)))
    if level("rose_top_level"):
        return level("rose_top_level") + 5
    if level("cornflower_top_level"):
        return level("cornflower_top_level") + 2
    if level("camomile_top_level"):
        return level("camomile_top_level") - 1
    return 0


def plan(rng, v, day, ini, curves):
    """The day's timeline as (type, time) pairs."""
    timeline = []
    garden = v.get("curr_garden", 0)
    elapsed = v.get("day_elapsed", 0)
    if garden == 1 and elapsed <= 1:
        return timeline
    col = column(v)
    weights = [0.0] * (TYPES + 1)
    total = 0.0
    for t in range(1, TYPES + 1):
        s = Scanner(value(ini, "PROBABILITY", "type_%d" % t))
        row = [s.next_float(0.0) for _ in range(COLUMNS)]
        w = row[col]
        # A negative weight, or one past a float, weighs 0.
        weights[t] = w if w == w and abs(w) != float("inf") and w >= 0.0 else 0.0
        total = f32(total + weights[t])
    if total == 0.0 or total != total or abs(total) == float("inf"):
        return timeline
    for t in range(1, TYPES + 1):
        weights[t] = min(1.0, max(0.0, f32(weights[t] / total)))

    wave = []
    while str(len(wave) + 1) in curves:
        wave.append(curves[str(len(wave) + 1)])
    if not wave:
        return timeline

    # A wave interval from 0.0001 to 86400 s (else 10), the first wave from
    # 0 to 86400 s (else 3).
    interval = figure(value(ini, "TIME", "interval"), 0.0001, 86400.0, 10.0)
    first = figure(value(ini, "TIME", "first"), 0.0, 86400.0, 3.0)
    if garden == 1 and elapsed == 2:
        timeline.append((1, 10.0))
        first = f32(2.0 * day)

    slots = []
    used, previous = [False] * len(wave), -1
    s = first
    while s < day:
        if len(slots) == MAX_SLOTS:
            break
        if len(wave) == 1:
            index = 0
        else:
            if all(used):
                used = [False] * len(wave)
            while True:
                index = rng.next() % len(wave)
                if not used[index] and index != previous:
                    break
            used[index] = True
            previous = index
        slots.append((s, wave[index]))
        s = f32(s + interval)

    plants = v.get("plant_count", 0) or 1
    quantity, band = 0, 1
    while True:
        r = value(ini, "NUM_QUANTITY", "range_%d" % band)
        if not r:
            break
        sc = Scanner(r)
        lo, hi = trunc(sc.next_float(0.0)), trunc(sc.next_float(0.0))
        if lo <= plants <= hi:
            quantity = to_int(value(ini, "NUM_QUANTITY", "quantity_%d" % band))
            break
        band += 1
    if quantity <= 0:
        return timeline

    arrivals = 0
    for s, curve in slots:
        start, end = curve.samples[0][0], curve.samples[-1][0]
        step = f32(f32(end - start) / float(quantity))
        for k in range(quantity):
            if arrivals == MAX_ARRIVALS:
                return timeline
            arrivals += 1
            time = f32(s + curve.value(f32(float(k) * step)))
            r = f32(rng.next() / 4294967296.0)
            kind, below = 0, 0.0
            for t in range(1, TYPES + 1):
                if weights[t] > 0.0:
                    if below <= r <= f32(below + weights[t]):
                        kind = t
                        break
                    kind = t
                below = f32(below + weights[t])
            if time >= 0.0:
                timeline.append((kind, time))
    return timeline


def bits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


def run(data):
    out, pos = [], 0
    name, seed, v, day, ini, curves = "", 0, {}, 0.0, {}, {}

    def line():
        nonlocal pos
        end = data.index(b"\n", pos)
        text = data[pos:end].decode("utf-8")
        pos = end + 1
        return text

    while pos < len(data):
        words = line().split(" ", 2)
        if words[0] == "case":
            name, seed, v, day, ini, curves = words[1], 0, {}, 0.0, {}, {}
        elif words[0] == "seed":
            seed = int(words[1])
        elif words[0] == "var":
            v[words[1]] = int(words[2])
        elif words[0] == "day":
            day = f32(float(words[1]))
        elif words[0] in ("ini", "curves"):
            size = int(words[1])
            chunk = data[pos:pos + size]
            pos += size
            if words[0] == "ini":
                ini = parse_ini(chunk.decode("utf-8", "replace"))
            else:
                curves = load_curves(chunk)
        elif words[0] == "end":
            rng = buds.GameRandom(seed)
            timeline = plan(rng, v, day, ini, curves)
            timeline = sorted(timeline, key=lambda e: e[1])  # stable
            out.append("case %s" % name)
            out.append("plan %d" % len(timeline))
            out.extend("%d %s" % (t, bits(time)) for t, time in timeline)
            out.append("rng %d" % rng.next())
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        sys.stdout.write(run(f.read()))
