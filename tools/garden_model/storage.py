#!/usr/bin/env python3
"""A model of the garden's flower storage, for checking the game.

The storage follows three kinds of game variables: its level ("lvl_storage",
1 to 3, each level with a capacity that it publishes as "storage_capacity"),
the number of buds stored ("bud_collected") and the kinds planted
("planted_camomile", "planted_cornflower", "planted_rose"). It shows the fill
as a counter bar (the right edge of the bar picture's source rectangle) and
as flower pictures on the points of the building: point i shows a flower
while i is between 1 and the fill's end (point 0 never does). Each flower
shown gets the picture of its kind (a template formatted with the grade 1)
and a turn drawn from the rotation range on the game's generator; flowers
already shown keep both until they are hidden. The kinds cycle through the
planted kinds (camomile alone when nothing is planted), each cycle in an
order shuffled with coin flips of the game's generator. The first bud stored
puts the first kind and grade of which exactly one bud is stored on point 1.

Where the game's description leaves a case open, the model does what the
game does:
- a capacity of 0 (or below) looks full while anything is stored and
  empty otherwise;
- a count below 0 shows no flower;
- kinds are chosen first when a fill finds none chosen yet;
- with fewer than two points no flower is ever shown (the bar still moves);
- a level outside 1..3 changes nothing.

Real numbers are 32-bit floats where the game keeps them so: the fill ratio,
the bar's span, the flowers' end and the turns in radians.

Used as a module (FlowerStorage, GameRandom) or run on an operation script:

    storage.py SCRIPT          prints the trace of every run in the script

Script lines:
    run SEED POINTS C1 C2 C3 L T R B DMIN DMAX
        a new storage: the generator seeded with SEED (single-word seeding),
        POINTS flower points, capacities C1..C3 of levels 1..3, the bar
        picture's rectangle (L, T, R, B) and the rotation range in degrees
    set NAME VALUE   the variable is set; a watched one notifies the storage
                     (also when the value does not change)
    end              prints "rng OUTPUT", the generator's next output
Trace: one line per "set", numbered from 1 in each run:
    TICK level=L capacity=C bar=RIGHT last=E upgrades=U kinds=K,K,...
         shown=I:PICTURE@TURN,...
with "bar=-" before the bar is first cut, TURN the turn in radians as
"%.6f". Every variable starts at 0 in a run, "storage_capacity" at -1.
"""
import collections
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from buds import GameRandom  # noqa: E402


def f32(x):
    """x rounded to a 32-bit float."""
    return struct.unpack('f', struct.pack('f', x))[0]


KINDS = ("camomile", "cornflower", "rose")
PLANTED = tuple("planted_" + k for k in KINDS)
WATCHED = ("lvl_storage", "bud_collected") + PLANTED


def format_grade(template, grade):
    """The template's one integer conversion ("%d", "%02d") filled in."""
    out, i = [], 0
    while i < len(template):
        c = template[i]
        if c != '%':
            out.append(c)
            i += 1
            continue
        j = i + 1
        while j < len(template) and template[j] in "0123456789-+ ":
            j += 1
        if j < len(template) and template[j] == '%':
            out.append('%')
        else:
            out.append(('%' + template[i + 1:j] + 'd') % grade)
        i = j + 1
    return ''.join(out)


class FlowerStorage:
    """The storage; variables is the shared dict of game variables."""

    def __init__(self, rng, variables, points, capacities, bar_rect, rotate_degrees, templates):
        self.rng = rng
        self.vars = variables
        self.n = points
        self.capacities = list(capacities)
        self.bar_rect = bar_rect
        self.rotation = tuple(f32(f32(d) * f32(math.pi) / 180.0) for d in rotate_degrees)
        self.templates = list(templates)
        self.level = 0
        self.kinds = []
        self.last = 0
        self.bar = None
        self.upgrades = 0
        self.visible = [False] * points
        self.picture = [""] * points
        self.turn = [0.0] * points

    def count(self, name):
        return self.vars.get(name, 0)

    def changed(self, name, old, new):
        """A notification of a watched variable."""
        if name == "lvl_storage" and new != self.level:
            self.set_level(new)
        if "planted" in name:
            self.choose_kinds()
            self.update_fill(self.count("bud_collected"))
        if name == "bud_collected":
            self.update_fill(new)

    def set_level(self, level):
        if level < 1 or level > 3:
            return
        if self.level != 0:
            self.upgrades += 1
        self.level = level
        self.vars["storage_capacity"] = self.capacities[level - 1]
        self.update_fill(self.count("bud_collected"))

    def update_fill(self, count):
        if self.level == 0:
            return
        capacity = self.capacities[self.level - 1]
        if capacity > 0:
            ratio = f32(f32(count) / f32(capacity))
        else:
            ratio = 1.0 if count > 0 else 0.0
        ratio = min(max(ratio, 0.0), 1.0)
        left, top, right, bottom = self.bar_rect
        edge = 0
        if count > 0:
            span = f32(f32(right - left - 30) * ratio)
            edge = math.trunc(f32(span + f32(left + 20)))
        if count == capacity and capacity > 0:
            edge = right
        self.bar = edge

        n = self.n
        if n < 2:
            return
        if len(self.kinds) != n:
            self.choose_kinds()
        end = int(math.ceil(f32(f32(n) * ratio)))
        if end >= n:
            end = n - 1
        if count == 1:
            done = False
            for k, kind in enumerate(KINDS):
                for grade in (1, 2, 3):
                    if self.count("%s_bud_%d" % (kind, grade)) == 1:
                        self.kinds[1] = format_grade(self.templates[k], grade)
                        done = True
                        break
                if done:
                    break
        low, high = self.rotation
        for i in range(self.last + 1, end + 1):
            self.picture[i] = format_grade(self.kinds[i], 1)
            self.visible[i] = True
            u = f32(self.rng.next() * 2.0 ** -32)
            self.turn[i] = f32(low + f32(f32(high - low) * u))
        for i in range(end + 1, n):
            self.visible[i] = False
        self.last = end

    def choose_kinds(self):
        eligible = [k for k in range(3) if self.count(PLANTED[k]) > 0] or [0]
        self.kinds = []
        queue = collections.deque()
        for _ in range(self.n):
            if not queue:
                for k in eligible:
                    if self.rng.next() * 2.0 ** -32 > 0.5:
                        queue.append(k)
                    else:
                        queue.appendleft(k)
            self.kinds.append(self.templates[queue.popleft()])

    def describe(self):
        shown = ["%d:%s@%.6f" % (i, self.picture[i], self.turn[i]) for i in range(self.n) if self.visible[i]]
        return "level=%d capacity=%d bar=%s last=%d upgrades=%d kinds=%s shown=%s" % (
            self.level, self.count("storage_capacity"), "-" if self.bar is None else self.bar,
            self.last, self.upgrades, ",".join(self.kinds), ",".join(shown))


TEMPLATES = ("game/garden_1/camomile/flower_%02d", "game/garden_1/cornflower/flower_%02d",
             "game/garden_1/rose/flower_%02d")


def run_script(lines, out):
    storage = rng = None
    variables = {}
    tick = 0
    for line in lines:
        words = line.split()
        if not words:
            continue
        op = words[0]
        if op == "run":
            seed, points, c1, c2, c3, left, top, right, bottom = (int(w) for w in words[1:10])
            low, high = float(words[10]), float(words[11])
            rng = GameRandom(seed)
            variables = {"storage_capacity": -1}
            storage = FlowerStorage(rng, variables, points, (c1, c2, c3), (left, top, right, bottom),
                                    (low, high), TEMPLATES)
            tick = 0
        elif op == "set":
            name, value = words[1], int(words[2])
            old = variables.get(name, 0)
            variables[name] = value
            if name in WATCHED:
                storage.changed(name, old, value)
            tick += 1
            out.write("%d %s\n" % (tick, storage.describe()))
        elif op == "end":
            out.write("rng %d\n" % rng.next())


def main():
    with open(sys.argv[1]) as f:
        run_script(f.read().splitlines(), sys.stdout)


if __name__ == "__main__":
    main()
