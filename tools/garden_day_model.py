"""A garden day as the day cycle runs it, update by update, with every
operation rounded to float32 (standard library only).

Input (a JSON file named by the first argument):
  duration   the day timer's duration in seconds (the day's length)
  tick       the last-seconds countdown before the day (0 in a new garden)
  night      path of the garden's night curve file, or null for none
  steps      the game timer's delta of each update, in milliseconds
  dts        instead of steps: each update's delta in seconds, as the game
             timer gave it (a float32 value)

Each update of a running day: the timer and the arrow move on (a full turn per
day, held at one turn); the night starts to fall backwards once the dawn has
finished and no more than the night's length is left, and moves on; between
5 and 0.8 seconds left the countdown runs down and ticks once a second; the
day ends at the update whose elapsed time reaches the duration.

Output: one line per update, "i arrow alpha sound ended", where alpha is the
night overlay's alpha ("-" when the curve gives none) and sound and ended
are 0 or 1. The run stops after the update that ends the day.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden"))
from curve_model import f32, load_curves  # noqa: E402

TURN = f32(2.0 * math.pi)
NO_START, NO_END = 1000000.0, -1000000.0


class Night:
    """The night's curve animation: alpha and scale of the prefix "night"."""

    def __init__(self, path):
        curves = load_curves(path) if path else {}
        self.alpha = curves.get("night.alpha")
        parts = [c for name, c in curves.items() if name.startswith("night.")]
        self.start = min([c.samples[0][0] for c in parts], default=NO_START)
        self.end = max([c.samples[-1][0] for c in parts], default=NO_END)
        # The night's length is the end of the whole file's curves.
        ends = [c.samples[-1][0] for c in curves.values()]
        self.length = max(ends) if ends and max(ends) > 0 else 0.0
        self.direction, self.time = 1, self.start

    def begin(self, backwards):
        self.direction = -1 if backwards else 1
        self.time = self.end if backwards else self.start

    def finished(self):
        return self.time >= self.end if self.direction > 0 else self.time <= self.start

    def advance(self, dt):
        self.time = f32(self.time + f32(self.direction * dt))

    def value(self):
        return None if self.alpha is None else f32(self.alpha.value(self.time) / f32(255.0))


def run(spec):
    duration = f32(spec["duration"])
    tick = f32(spec.get("tick", 0.0))
    night = Night(spec.get("night"))
    night.begin(False)  # the dawn starts with the day
    elapsed = f32(0.0)
    lines = []
    dts = [f32(v) for v in spec["dts"]] if "dts" in spec else [f32(ms / 1000.0) for ms in spec["steps"]]
    for i, dt in enumerate(dts):
        elapsed = f32(elapsed + dt)
        arrow = f32(min(f32(elapsed / duration), f32(1.0)) * TURN) if duration > 0 else TURN
        remaining = f32(duration - elapsed)
        if night.finished() and remaining <= night.length:
            night.begin(True)
        night.advance(dt)
        sound = 0
        if f32(0.8) < remaining < f32(5.0):
            tick = f32(tick - dt)
            if tick <= 0:
                sound, tick = 1, f32(1.0)
        ended = 1 if duration <= elapsed else 0
        alpha = night.value()
        lines.append("%d %.7g %s %d %d" % (i, arrow, "-" if alpha is None else "%.7g" % alpha, sound, ended))
        if ended:
            break
    return lines


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        print("\n".join(run(json.load(f))))
