#!/usr/bin/env python3
"""A model of the bud places of a planted flower, for checking the game.

Each bud place holds the buds of a plant's bud list, shows at most one at a
time, shuffles which comes next with coin flips of the game's generator,
and times the wait between two buds with a shuffled pool of harvest times
per level (float seconds, as the game keeps them).

Used as a module (the whole-day model builds on BudPlace and GameRandom) or
run on an operation script:

    buds.py SCRIPT        prints the trace of every run in the script

Script lines (numbers of seconds in decimal, read as floats):
    run SEED PLACES            a new run: the generator seeded with SEED
                               (single-word seeding), PLACES places
    buds P N                   place P gets N buds
    times P LEVEL V...         harvest times of level index LEVEL (0..2): a
                               list (empty: no values, the wait is kept)
    level P L                  the place's level number
    update DT                  one frame: every place in order
    collect P                  a click on the place's shown bud
    drop P | restart P         the end of a day (flower / special plant)
    wait P S | force P S       a fixed wait (whole seconds) / two forced waits
    ripen P                    the next bud now
    end                        prints the generator's next output
Trace lines: "TICK PLACE BUD ripen", "TICK PLACE BUD collect SOUND",
"TICK PLACE BUD drop", "rng OUTPUT"; TICK counts the operations of the run.
"""
import collections
import random
import struct
import sys


def f32(x):
    """x rounded to a 32-bit float."""
    return struct.unpack('f', struct.pack('f', x))[0]


class GameRandom:
    """The game's MT19937 generator."""

    def __init__(self, seed):
        state = [seed & 0xFFFFFFFF]
        for i in range(1, 624):
            prev = state[-1]
            state.append((1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF)
        self.rng = random.Random()
        self.rng.setstate((3, tuple(state) + (624,), None))

    def next(self):
        return self.rng.getrandbits(32)

    def coin(self):
        """The framework's coin flip: true for heads (value above 0.5)."""
        return f32(self.next() * 2.3283063671497593e-10) > 0.5

    def rand_range(self, low, high):
        """A uniform integer in [low, high] from two outputs (53-bit fraction)."""
        a = self.next() >> 5
        b = self.next() >> 6
        u = (a * 67108864.0 + b) / 9007199254740992.0
        return low + int(u * (high - low + 1))


class HarvestPool:
    """Shuffled harvest waits: elapsed and current wait, a value list and a draw queue."""

    def __init__(self, rng):
        self.rng = rng
        self.values = []
        self.queue = collections.deque()
        self.elapsed = 0.0
        self.duration = 0.0

    def draw(self):
        if not self.queue:
            for value in self.values:
                if self.rng.coin():
                    self.queue.append(value)
                else:
                    self.queue.appendleft(value)
        self.elapsed = 0.0
        if self.queue:
            self.duration = self.queue.popleft()

    def fill(self, values):
        self.values = [f32(v) for v in values]
        self.queue.clear()
        self.draw()

    def push_next(self, value):
        self.queue.appendleft(f32(value))

    def expired(self):
        return self.duration <= self.elapsed

    def advance(self, dt):
        self.elapsed = f32(self.elapsed + dt)


class BudPlace:
    """One bud place. The buds are reduced to their ripe flags; `on_ripen`
    is called with the bud index when one ripens."""

    LEVELS = 3

    def __init__(self, rng, bud_count, on_ripen=None):
        self.rng = rng
        self.ripe = [False] * bud_count
        self.order = collections.deque()
        self.current = -1
        self.cycle = 0
        self.pools = [HarvestPool(rng) for _ in range(self.LEVELS)]
        self.level_index = 0
        self.on_ripen = on_ripen or (lambda bud: None)

    def fill(self, level_index, values):
        if 0 <= level_index < self.LEVELS:
            self.pools[level_index].fill(values)

    def refill(self):
        for i in range(self.cycle):
            if self.rng.coin():
                self.order.append(i)
            else:
                self.order.appendleft(i)

    def set_level(self, number):
        number = min(max(number, 1), self.LEVELS)
        self.level_index = number - 1
        self.order.clear()
        # Only the buds that exist take part.
        self.cycle = min(number, len(self.ripe))
        self.refill()

    def pool(self):
        return self.pools[self.level_index]

    def set_wait(self, seconds):
        self.pool().push_next(float(int(seconds)))
        self.pool().draw()

    def force_wait(self, seconds):
        self.pool().push_next(seconds)
        self.pool().push_next(seconds)
        self.pool().draw()

    def drop(self):
        """The shown bud goes; returns its index or -1."""
        if self.current < 0:
            return -1
        bud = self.current
        self.ripe[bud] = False
        self.current = -1
        return bud

    def drop_and_restart(self):
        bud = self.drop()
        if bud >= 0:
            self.pool().push_next(0.0)
            self.pool().draw()
        return bud

    def ripen_next(self):
        if self.current >= 0 or not self.order:
            return
        self.pool().draw()
        self.current = self.order.popleft()
        if not self.order:
            self.refill()
        self.ripe[self.current] = True
        self.on_ripen(self.current)

    def update(self, dt):
        if self.current < 0:
            if self.pool().expired():
                self.ripen_next()
            else:
                self.pool().advance(dt)
            return
        if not self.ripe[self.current]:
            self.current = -1

    def shown(self):
        """The index of the ripe bud on show, or -1."""
        if self.current >= 0 and self.ripe[self.current]:
            return self.current
        return -1


def collect(rng, place):
    """A click on the place's ripe bud: the harvest sound (1 to 5) and the
    flying text's curve (1 to 4) are drawn, the bud leaves the stem.
    Returns (bud, sound, curve) or None when no ripe bud shows."""
    bud = place.shown()
    if bud < 0:
        return None
    sound = rng.rand_range(1, 5)
    curve = rng.rand_range(1, 4)
    place.ripe[bud] = False
    return bud, sound, curve


def run_script(lines):
    out = []
    rng = None
    places = []
    tick = 0

    def ripened(p):
        return lambda bud: out.append('%d %d %d ripen' % (tick, p, bud))

    for line in lines:
        words = line.split()
        if not words:
            continue
        op = words[0]
        if op == 'run':
            rng = GameRandom(int(words[1]))
            places = [None] * int(words[2])
            tick = 0
            continue
        if op == 'end':
            out.append('rng %d' % rng.next())
            continue
        tick += 1
        if op == 'update':
            dt = f32(float(words[1]))
            for place in places:
                place.update(dt)
            continue
        p = int(words[1])
        if op == 'buds':
            places[p] = BudPlace(rng, int(words[2]), ripened(p))
        elif op == 'times':
            places[p].fill(int(words[2]), [float(w) for w in words[3:]])
        elif op == 'level':
            places[p].set_level(int(words[2]))
        elif op == 'collect':
            got = collect(rng, places[p])
            if got:
                out.append('%d %d %d collect %d' % (tick, p, got[0], got[1]))
        elif op in ('drop', 'restart'):
            # A bud already collected (the place has not noticed yet) is
            # forgotten without showing anything.
            shown = places[p].shown()
            if op == 'drop':
                places[p].drop()
            else:
                places[p].drop_and_restart()
            if shown >= 0:
                out.append('%d %d %d drop' % (tick, p, shown))
        elif op == 'wait':
            places[p].set_wait(int(words[2]))
        elif op == 'force':
            places[p].force_wait(f32(float(words[2])))
        elif op == 'ripen':
            places[p].ripen_next()
        else:
            raise ValueError('unknown operation: ' + line)
    return out


def main(argv):
    with open(argv[1]) as f:
        lines = f.read().splitlines()
    sys.stdout.write(''.join(line + '\n' for line in run_script(lines)))


if __name__ == '__main__':
    main(sys.argv)
