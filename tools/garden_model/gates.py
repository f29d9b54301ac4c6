#!/usr/bin/env python3
"""A model of the garden gates' opening, for checking the game.

When the gates' level reaches 6 the opening starts: the gem timer starts
again (one interval of fx_delay milliseconds). At each frame of the
finished garden, while fewer than five gems are lit, the timer is checked
first: once it has run out the next gem lights and the timer starts again;
otherwise it advances by the frame time. The frame that lights the fifth
gem starts the three opening curves (left valve, right valve, gem holder)
of the valve curve file, and every frame from that one on advances them by
the frame time while one of them runs. When none runs any more the gates
are open: the opening sound plays in that frame (and, in the second
garden, the finish already came in the frame of the fifth gem). Times are
32-bit floats; the curves are evaluated by tools/golden/curve_model.py.

    gates.py SCENARIO     prints one line per frame

Scenario (JSON): {"ini": the gates' INI file, "assets": the folder the
INI's curve file is relative to, "garden": N, "dts": [seconds, ...]} (the
frames of the finished garden, from the first one on).
Lines: "FRAME GEMS OPEN SOUND FINISH LX LY RX RY HX HY": gems lit, the
gates open (0/1), the opening sound played in the frame, the finish step
came in the frame, and the left valve's, the right valve's and the holder's
positions relative to the door (as the curves leave them; the INI's points
before the curves start).
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden"))
from buds import f32  # noqa: E402
from curve_model import load_curves  # noqa: E402

GEMS = 5


def read_section(path, section):
    """The keys of one section of a game INI file ("//" comments)."""
    values, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("//", 1)[0].strip()
            if line.startswith("[") and line.endswith("]"):
                current = line[1:-1]
            elif "=" in line and current == section:
                key, value = line.split("=", 1)
                values[key.strip()] = value.strip()
    return values


def point(text):
    x, y = (f32(float(v)) for v in text.split(","))
    return [x, y]


class Animation:
    """One sprite's curve animation of a prefix: x and y over its time."""

    def __init__(self, curves, prefix):
        self.x = curves.get(prefix + ".x")
        self.y = curves.get(prefix + ".y")
        found = [c for c in (self.x, self.y) if c]
        self.start = min([0.0] + [c.keys[0][0][0] for c in found])
        self.end = max([0.0] + [c.keys[-1][0][0] for c in found])
        self.time = self.start
        self.running = bool(found) and self.time < self.end

    def advance(self, dt, at):
        self.time = f32(self.time + dt)
        if self.x and self.y:
            at[0], at[1] = self.x.value(self.time), self.y.value(self.time)
        if self.time >= self.end:
            self.running = False


class Gates:
    def __init__(self, ini, assets, garden):
        s = read_section(ini, "MAGIC_GATES")
        self.garden = garden
        self.delay = f32(float(s.get("fx_delay", "0")) / 1000.0)
        self.elapsed = 0.0
        self.gems = 0
        self.open = False
        self.valves = [point(s.get("pos_left", "0,0")), point(s.get("pos_right", "0,0")),
                       point(s.get("pos_gem_holder", "0,0"))]
        curve_file = s.get("crv_set_valves", "")
        curves = load_curves(os.path.join(assets, curve_file)) if curve_file else {}
        self.prefixes = [s.get("crv_valve_left", ""), s.get("crv_valve_right", ""),
                         s.get("crv_valve_gem_holder", "")]
        self.curves = curves
        self.animations = None
        self.done = False

    def update(self, dt):
        """One frame; returns (sound, finish) of the frame."""
        sound = finish = False
        if self.gems < GEMS:
            if self.elapsed >= self.delay:
                self.gems += 1
                self.elapsed = 0.0
                if self.gems == GEMS:
                    self.animations = [Animation(self.curves, p) for p in self.prefixes]
                    if self.garden == 2:
                        finish = True
            else:
                self.elapsed = f32(self.elapsed + dt)
        if self.gems == GEMS and self.animations is not None and not self.done:
            if any(a.running for a in self.animations):
                for a, at in zip(self.animations, self.valves):
                    if a.running:
                        a.advance(dt, at)
            if not any(a.running for a in self.animations):
                self.done = True
                sound = finish = True
        if finish:
            self.open = True
        return sound, finish


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        scenario = json.load(f)
    gates = Gates(scenario["ini"], scenario["assets"], scenario.get("garden", 1))
    out = []
    for frame, dt in enumerate(scenario["dts"], 1):
        sound, finish = gates.update(f32(dt))
        v = gates.valves
        out.append("%d %d %d %d %d %.6f %.6f %.6f %.6f %.6f %.6f" % (
            frame, gates.gems, gates.open, sound, finish, v[0][0], v[0][1], v[1][0], v[1][1], v[2][0], v[2][1]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
