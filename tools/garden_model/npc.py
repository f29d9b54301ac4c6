#!/usr/bin/env python3
"""A model of the garden's ambient butterflies, for checking the game.

Butterflies rest on the points of a navigation graph whose "area" is their
habitation area; a point's "free" flag is cleared while a butterfly owns it.
A butterfly flies from where it stands to a free point linked to its own
(any free point of its area when all its neighbours are taken) along the
polyline start -> top -> end, the top half-way between the ends at the
flight height, at a constant speed in three dimensions; it lands, sits for
its sit time (a pool of one value: each refill flips a coin of the game's
generator) and flies on. Picks are RandRange draws on the game's MT19937
(two outputs each). Real numbers are 32-bit floats, rounded after every
operation as the game computes them.

Where the game's description leaves a case open, the model does what the
game does:
- a section whose area has no free point left for its next butterfly makes
  no more butterflies;
- a butterfly that cannot fly (no free point, or a speed of 0 or less) sits
  another round;
- a flight height of 0 gives the shadow its ground look.

Used as a module (Flock) or run on a scenario file (JSON):

    npc.py SCENARIO           prints one line per butterfly per frame
    npc.py --replay SCENARIO  follows a flock seen in the game (below)

Scenario: {"seed": N, "points": [[x, y, area, [links...]], ...],
"sections": [{"count", "area", "speed", "height", "sit", "alpha_min",
"alpha_max", "scale_min", "scale_max"}, ...], "dts": [seconds, ...]}.
Lines: "FRAME INDEX STATE POINT SEGMENT SX SY ROTATION HX HY SCALE ALPHA"
(the butterfly sprite's position and rotation, its shadow's position,
scale and alpha), then "rng OUTPUT" with the generator's next output.

Replay: where the game's generator also serves other systems, the flock is
followed from a moment seen in the game, with the points the butterflies
chose as the game drew them; everything else (when each one takes off,
its flight, landing and sitting) the model predicts, and it checks that
every choice was one the rules allow (a free linked point when there is
one, else a free point of the area). Scenario: {"ini": the NPC INI file,
"graph": its graph file, "free": [0/1 per point], "start": [one state per
butterfly: {"state", "point", "segment", "path": [[x, y, z] x 3],
"flight": [x, y, z], "ground", "sprite", "shadow": [x, y], "rotation",
"scale", "alpha", "sit": [elapsed, duration]}], "choices": [[points chosen,
in order] per butterfly], "dts": [seconds, ...], "samples": [frames]}.
Lines: the frame line above for every butterfly at each sampled frame
(frame 0: the start), "illegal INDEX POINT FRAME" for a choice the rules
do not allow, "missing INDEX FRAME" when a butterfly takes off with no
choice left, and "used INDEX COUNT" with the choices each one made.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from buds import GameRandom, f32  # noqa: E402

TIME_EPSILON = f32(0.00001)
HALF_PI = f32(math.pi / 2)


class Point:
    def __init__(self, index, x, y, area, links):
        self.index = index
        self.x = f32(x)
        self.y = f32(y)
        self.area = area
        self.links = list(links)
        self.free = True


class SitPool:
    """A pool of the one sit time: SetSingle queues it, a refill flips a coin."""

    def __init__(self, rng, value):
        self.rng = rng
        self.value = f32(value)
        self.queue = [self.value]
        self.elapsed = 0.0
        self.duration = 0.0
        self.draw()

    def draw(self):
        if not self.queue:
            self.rng.coin()
            self.queue.append(self.value)
        self.elapsed = 0.0
        self.duration = self.queue.pop(0)

    def advance(self, dt):
        self.elapsed = f32(self.elapsed + dt)

    def expired(self):
        return self.duration <= self.elapsed


class Butterfly:
    def __init__(self, flock, section):
        self.read_section(flock, section)
        self.state = 0
        self.segment = 0
        self.sprite = [0.0, 0.0]
        self.rotation = 0.0
        self.shadow = [0.0, 0.0]
        self.shadow_scale = 1.0
        self.shadow_alpha = 1.0
        self.point = None
        free = self.free_points()
        if not free:
            return
        self.point = free[self.rng.rand_range(0, len(free) - 1)]
        self.point.free = False
        self.ground = (self.point.x, self.point.y)
        self.sprite = list(self.ground)
        self.shadow = list(self.ground)
        self.flight = (self.ground[0], self.ground[1], 0.0)
        self.path = [self.flight] * 3
        self.take_off()

    def read_section(self, flock, section):
        """The flock and the settings of the butterfly's section."""
        self.flock = flock
        self.rng = flock.rng
        self.area = section["area"]
        self.speed = f32(section["speed"])
        self.height = f32(section["height"])
        self.alpha = (f32(section["alpha_min"]), f32(section["alpha_max"]))
        self.scale = (f32(section["scale_min"]), f32(section["scale_max"]))
        self.sit = SitPool(self.rng, section["sit"])

    def free_points(self):
        return [p for p in self.flock.points if p.area == self.area and p.free]

    def allowed_points(self):
        """The free points linked to the butterfly's own, else the free points
        of its area."""
        points = self.flock.points
        linked = [points[i] for i in self.point.links if 0 <= i < len(points) and points[i].free]
        return linked or self.free_points()

    def fly_to(self, point):
        """Owns point and sets out for it from where the butterfly stands."""
        self.point.free = True
        self.point = point
        self.point.free = False
        start = (self.ground[0], self.ground[1], 0.0)
        end = (self.point.x, self.point.y, 0.0)
        top = (f32(f32(start[0] + end[0]) * 0.5), f32(f32(start[1] + end[1]) * 0.5), self.height)
        self.path = [start, top, end]
        self.flight = start

    def choose_next_point(self):
        candidates = self.allowed_points()
        if not candidates:
            return False
        self.fly_to(candidates[self.rng.rand_range(0, len(candidates) - 1)])
        return True

    def take_off(self):
        if self.speed > 0 and self.choose_next_point():
            self.state = 1
            self.segment = 0
            return
        self.state = 0
        self.sit.draw()

    def update(self, dt):
        if self.point is None:
            return
        if self.state == 0:
            self.sit.advance(dt)
            if self.sit.expired():
                self.take_off()
            return
        self.fly(dt)

    def land(self):
        self.state = 0
        self.sit.draw()
        self.shadow = list(self.ground)

    def fly(self, dt):
        if self.segment >= 2:
            self.land()
            return
        remaining = f32(dt)
        while remaining > TIME_EPSILON:
            nxt = self.path[self.segment + 1]
            f = self.flight
            d = (f32(nxt[0] - f[0]), f32(nxt[1] - f[1]), f32(nxt[2] - f[2]))
            length = f32(math.sqrt(f32(f32(f32(d[0] * d[0]) + f32(d[1] * d[1])) + f32(d[2] * d[2]))))
            step = f32(remaining * self.speed)
            if length > step:
                unit = [f32(c / length) for c in d]
                self.flight = tuple(f32(f[i] + f32(unit[i] * step)) for i in range(3))
                remaining = 0.0
            else:
                self.segment += 1
                self.flight = nxt
                if self.segment >= 2:
                    self.land()
                    return
                remaining = f32(remaining - f32(length / self.speed))
            if length > 0:
                self.rotation = f32(f32(math.atan2(d[1], d[0])) + HALF_PI)
        x, y, z = self.flight
        self.ground = (x, y)
        self.sprite = [x, f32(y - z)]
        self.shadow = [x, y]
        k = f32(z / self.height) if self.height != 0 else 0.0
        self.shadow_scale = f32(self.scale[0] + f32(f32(self.scale[1] - self.scale[0]) * k))
        self.shadow_alpha = f32(self.alpha[0] + f32(f32(self.alpha[1] - self.alpha[0]) * k))


class Flock:
    def __init__(self, seed, points, sections, rng=None):
        """rng: a generator shared with others (next, coin, rand_range);
        none: the flock's own, seeded with seed."""
        self.rng = rng if rng is not None else GameRandom(seed)
        self.points = [Point(i, *p) for i, p in enumerate(points)]
        self.butterflies = []
        for section in sections:
            made = 0
            while made < section["count"]:
                b = Butterfly(self, section)
                if b.point is None:
                    break
                self.butterflies.append(b)
                made += 1

    def update(self, dt):
        for b in self.butterflies:
            b.update(dt)


def read_ini(path):
    """Sections of a game INI file ("//" comments) as dicts, in file order."""
    sections, current = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("//", 1)[0].strip()
            if line.startswith("[") and line.endswith("]"):
                current = {}
                sections.append((line[1:-1], current))
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key.strip()] = value.strip()
    return sections


def read_graph(path):
    """The points of a graph file: [x, y, area, links] by index; each link
    joins both of its points, in file order."""
    import xml.etree.ElementTree as ET
    root = ET.parse(path).getroot()
    points = []
    for p in root.find("points"):
        props = p.find("properties")
        area = props.get("area", "") if props is not None else ""
        points.append([float(p.get("x")), float(p.get("y")), area, []])
    for link in root.find("links"):
        a, b = int(link.get("p1")[1:]), int(link.get("p2")[1:])
        points[a][3].append(b)
        points[b][3].append(a)
    return points


def sections_of(ini_path):
    """The butterfly sections in the order the game reads them."""
    sections = dict(read_ini(ini_path))
    pattern = sections.get("COMMON", {}).get("npc_handle", "NPC_%d")
    out, n = [], 1
    while (pattern % n) in sections:
        s = sections[pattern % n]
        num = lambda k: float(s.get(k, "0"))
        out.append({"count": int(num("count")), "area": s.get("habitation_area", ""),
                    "speed": num("speed"), "height": num("flight_height_max"), "sit": num("sit_time"),
                    "alpha_min": num("shadow_alpha_min"), "alpha_max": num("shadow_alpha_max"),
                    "scale_min": num("shadow_scale_min"), "scale_max": num("shadow_scale_max")})
        n += 1
    return out


class _NoDraws:
    """The generator of a replay: the sit pool's coin decides nothing."""

    def coin(self):
        return False


class ReplayButterfly(Butterfly):
    def __init__(self, flock, section, start, choices, index):
        self.read_section(flock, section)
        self.index = index
        self.sit.elapsed, self.sit.duration = (f32(v) for v in start["sit"])
        self.state = start["state"]
        self.segment = start["segment"]
        self.point = flock.points[start["point"]]
        self.path = [tuple(f32(c) for c in p) for p in start["path"]]
        self.flight = tuple(f32(c) for c in start["flight"])
        self.ground = tuple(f32(c) for c in start["ground"])
        self.sprite = [f32(c) for c in start["sprite"]]
        self.shadow = [f32(c) for c in start["shadow"]]
        self.rotation = f32(start["rotation"])
        self.shadow_scale = f32(start["scale"])
        self.shadow_alpha = f32(start["alpha"])
        self.choices = list(choices)
        self.used = 0

    def choose_next_point(self):
        candidates = self.allowed_points()
        if not candidates:
            return False
        if self.used >= len(self.choices):
            self.flock.notes.append("missing %d %d" % (self.index, self.flock.frame))
            return False
        chosen = self.flock.points[self.choices[self.used]]
        self.used += 1
        if chosen not in candidates:
            self.flock.notes.append("illegal %d %d %d" % (self.index, chosen.index, self.flock.frame))
        self.fly_to(chosen)
        return True


def frame_lines(frame, flock):
    """The frame line of every butterfly of the flock."""
    return ["%d %d %d %d %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f" % (
        frame, i, b.state, b.point.index, b.segment, b.sprite[0], b.sprite[1], b.rotation,
        b.shadow[0], b.shadow[1], b.shadow_scale, b.shadow_alpha) for i, b in enumerate(flock.butterflies)]


def replay(scenario):
    flock = Flock.__new__(Flock)
    flock.rng = _NoDraws()
    flock.points = [Point(i, *p) for i, p in enumerate(read_graph(scenario["graph"]))]
    for p, free in zip(flock.points, scenario["free"]):
        p.free = bool(free)
    flock.notes = []
    flock.frame = 0
    sections = []
    for section in sections_of(scenario["ini"]):
        sections += [section] * section["count"]
    flock.butterflies = [ReplayButterfly(flock, sections[i], start, scenario["choices"][i], i)
                         for i, start in enumerate(scenario["start"])]
    samples = set(scenario.get("samples", []))
    out = []

    if 0 in samples:
        out += frame_lines(0, flock)
    for frame, dt in enumerate(scenario["dts"], 1):
        flock.frame = frame
        flock.update(f32(dt))
        if frame in samples:
            out += frame_lines(frame, flock)
    out += flock.notes
    out += ["used %d %d" % (i, b.used) for i, b in enumerate(flock.butterflies)]
    return out


def main():
    if sys.argv[1] == "--replay":
        with open(sys.argv[2], encoding="utf-8") as f:
            sys.stdout.write("\n".join(replay(json.load(f))) + "\n")
        return
    with open(sys.argv[1], encoding="utf-8") as f:
        scenario = json.load(f)
    flock = Flock(scenario["seed"], scenario["points"], scenario["sections"])
    out = []

    out += frame_lines(0, flock)
    for frame, dt in enumerate(scenario["dts"], 1):
        flock.update(f32(dt))
        out += frame_lines(frame, flock)
    out.append("rng %d" % flock.rng.next())
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
