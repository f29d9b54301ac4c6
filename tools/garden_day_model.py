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

The quest board's hand-in, instead, when the JSON has "rewards":
  rewards    the rewards flown by the board's NextQuest, in the quest's
             order: [start x, start y, target x, target y] each (the start is
             the centre of the reward's picture on the board, the target the
             reward's destination)
  dts        the effects timer's delta of each garden update after NextQuest
             (float32 values), the first update first

With one reward it flies at once; with two, the first at once and the second
0.7 s later; with any other number none flies. Each image waits out its
delay, then moves along the straight length S -> T at 1200 units a second;
the update in which it has covered the length is its landing, and its
registry deletes it in that update. The board hands the quest in at its first
update after the last image is gone. The board's update comes before the
garden's in a turn of the loop (the board is a child of the garden window:
it is made, and its timer armed, before the garden's own creation arms the
garden's timer, and a task list runs its tasks in the order they were
added), so the hand-in comes with the update after the last landing; with no
image it comes with the first update after NextQuest.

Output: "land K U" for each reward K (from 0) landing in update U (from 1),
then "handin U"; an image or hand-in still waiting after the last update
gives U = -1.

The ambience's first one-shots, instead, when the JSON has "ambience":
  ambience   {"seed": N, "npc": the garden's butterfly INI,
             "graph": their graph file, "fountain": the fountain's Lua
             file, "dts": [effects delta of each garden update]}: the game's
             generator seeded with N (the same as Python's random.seed(N))
             just before the garden opens, with a fountain below level 2

As the garden is made the generator serves, in this order: the garden's
butterflies (tools/garden_model/npc.py, on the same generator), the
fountain's three level pools as they are filled (a coin, one output, for
each value of each level's "production_time"), then the ambience's start,
which gives timers A and B each a float in [2, 5] (one output times
2.3283063671497593e-10, rounded to float, then scaled and rounded again).
Each garden update takes its effects delta from A, then from B; the update
in which a timer reaches 0 or below plays a one-shot. What the timer takes
next, and which one-shot plays, comes from the generator after the draws of
the garden's updates (butterflies, flower storage), which this model leaves
out: it gives the first one-shot of each timer only.

Output: "first A U" and "first B U", U the update (from 0) of the timer's
first one-shot (-1: none in the updates), then "clean 1" when the later of
the two comes less than 2 seconds after the earlier (no timer can have
played twice before both have played once: the first two one-shots are
these), else "clean 0".
"""
import json
import math
import os
import random
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "garden_model"))
from curve_model import f32, load_curves  # noqa: E402
from buds import GameRandom  # noqa: E402
from npc import Flock, read_graph, sections_of  # noqa: E402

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


SPEED = f32(1200.0)
SECOND_REWARD_DELAY = f32(0.7)


def length(x, y):
    return f32(math.sqrt(f32(f32(x * x) + f32(y * y))))


class Flight:
    """One flying reward image: its wait, then its way along S -> T."""

    def __init__(self, sx, sy, tx, ty, delay):
        dx, dy = f32(f32(tx) - f32(sx)), f32(f32(ty) - f32(sy))
        self.length = length(dx, dy)
        if self.length > 0:
            dx, dy = f32(dx / self.length), f32(dy / self.length)
        self.dx, self.dy = dx, dy
        self.delay = f32(delay)
        self.travelled = f32(0.0)

    def step(self, dt):
        """One update; True when the image has arrived."""
        self.delay = f32(self.delay - dt)
        if self.delay > 0:
            return False
        vx = f32(f32(self.dx * SPEED) * dt)
        vy = f32(f32(self.dy * SPEED) * dt)
        self.travelled = f32(self.travelled + length(vx, vy))
        return self.travelled >= self.length


def hand_in(spec):
    rewards = spec["rewards"]
    flights = []
    if len(rewards) in (1, 2):
        flights = [Flight(*r, delay=0.0 if k == 0 else SECOND_REWARD_DELAY) for k, r in enumerate(rewards)]
    landed = [-1] * len(flights)
    handin = -1
    for u, dt in enumerate((f32(v) for v in spec["dts"]), start=1):
        # The board first: it hands in once no image is left.
        if all(at >= 0 for at in landed):
            handin = u
            break
        for k, flight in enumerate(flights):
            if landed[k] < 0 and flight.step(dt):
                landed[k] = u
    return ["land %d %d" % (k, at) for k, at in enumerate(landed)] + ["handin %d" % handin]


class SeededRandom(GameRandom):
    """The game's generator seeded with one word by SeedArray: Python's
    random.seed of that word."""

    def __init__(self, seed):
        self.rng = random.Random(seed)


def fountain_values(path):
    """How many "production_time" values each level of a fountain's Lua
    file lists (a single number counts one)."""
    text = open(path, encoding="utf-8").read()
    counts = []
    for m in re.finditer(r"lvl_\d+\s*=\s*\{(.*?)\}\s*,?\s*\n", text):
        field = re.search(r"production_time\s*=\s*(\{[^}]*\}|[-\d.]+)", m.group(1) + "}")
        if not field:
            counts.append(1)
        elif field.group(1).startswith("{"):
            counts.append(len([v for v in field.group(1).strip("{}").split(",") if v.strip()]))
        else:
            counts.append(1)
    return counts


def ambience(spec):
    a = spec["ambience"]
    gen = SeededRandom(a["seed"])
    Flock(0, read_graph(a["graph"]), sections_of(a["npc"]), rng=gen)
    for count in fountain_values(a["fountain"]):
        for _ in range(count):
            gen.next()
    start = [f32(2.0 + (5.0 - 2.0) * f32(gen.next() * 2.3283063671497593e-10)) for _ in range(2)]
    timers = list(start)
    first = [-1, -1]
    for u, dt in enumerate(f32(v) for v in a["dts"]):
        for k in range(2):
            timers[k] = f32(timers[k] - dt)
            if timers[k] <= 0.0 and first[k] < 0:
                first[k] = u
    clean = max(start) < min(start) + 2.0
    return ["first A %d" % first[0], "first B %d" % first[1], "clean %d" % clean]


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        spec = json.load(f)
    if "ambience" in spec:
        print("\n".join(ambience(spec)))
    else:
        print("\n".join(hand_in(spec) if "rewards" in spec else run(spec)))
