#!/usr/bin/env python3
"""A model of the garden's fountain, for checking the game: its levels, the
fill of a restored fountain over durations drawn from a shuffled pool, the
water picture shown for the fill, the harvest click and what it gives, the
click hint, upgrades and the charge restored with a saved garden.

Run on an operation script:

    fountain.py SCRIPT        prints the trace of every run in the script

Script lines (numbers of seconds in decimal, read as 32-bit floats):
    run SEED                   a new run: the game's generator seeded with
                               SEED (single-word seeding), every variable 0,
                               the current action "GameClick"
    production L P             level L (1..3) gives P water a harvest
    times L V...               level L's fill durations (seconds)
    frames N                   N water pictures (alphas 1..N)
    build                      the fountain is made (the level pools are
                               filled, each with a draw, then the hint
                               delay takes its single value)
    var NAME VALUE             a variable set without telling the fountain
    level V                    "lvl_fountain" set to V (the fountain hears it)
    notify                     the first pass: "lvl_fountain" told as it is
    action NAME                the object manager's current action, which
                               every object hears as event 1
    update DT                  a frame of the day
    event NAME E               an event of an action (3 is the click)
    end                        prints the generator's next output
Trace lines: "TICK FRAME FULL WATER" after every operation from build on
(FULL 1 while the fountain is full), "TICK hint X Y" when the click hint
shows, "rng OUTPUT" at end; TICK counts the operations of the run.
"""
import collections
import math
import struct
import sys

HINT_DELAY = 5.0
UPGRADE_BONUS = 1000.0


def f32(x):
    """x rounded to a 32-bit float."""
    return struct.unpack('f', struct.pack('f', x))[0]


class Twister:
    """MT19937, seeded from one 32-bit word."""

    def __init__(self, seed):
        self.mt = [seed & 0xFFFFFFFF]
        for i in range(1, 624):
            prev = self.mt[-1]
            self.mt.append((1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF)
        self.index = 624

    def next(self):
        if self.index >= 624:
            for i in range(624):
                y = (self.mt[i] & 0x80000000) | (self.mt[(i + 1) % 624] & 0x7FFFFFFF)
                v = self.mt[(i + 397) % 624] ^ (y >> 1)
                if y & 1:
                    v ^= 0x9908B0DF
                self.mt[i] = v
            self.index = 0
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF

    def coin(self):
        """Heads when the next output scaled by 2^-32 is above 0.5."""
        return f32(self.next() * f32(2.0 ** -32)) > 0.5

    def rand_range(self, low, high):
        """A uniform integer in [low, high] from two outputs (53-bit fraction)."""
        a = self.next() >> 5
        b = self.next() >> 6
        u = (a * 67108864.0 + b) / 9007199254740992.0
        return low + int(u * (high - low + 1))


class Pool:
    """A fill timer: elapsed and duration, a list of values and a draw queue."""

    def __init__(self, rng):
        self.rng = rng
        self.values = []
        self.queue = collections.deque()
        self.elapsed = 0.0
        self.duration = 0.0

    def draw(self):
        if not self.queue:
            for v in self.values:
                if self.rng.coin():
                    self.queue.append(v)
                else:
                    self.queue.appendleft(v)
        self.elapsed = 0.0
        if self.queue:
            self.duration = self.queue.popleft()

    def fill(self, values):
        self.values = [f32(v) for v in values]
        self.queue.clear()
        self.draw()

    def full(self):
        return self.duration <= self.elapsed

    def advance(self, dt):
        self.elapsed = f32(self.elapsed + dt)


class Fountain:
    def __init__(self, rng, vars, production, times, frames):
        self.rng = rng
        self.vars = vars
        self.production = production
        self.pools = []
        for level in range(3):
            pool = Pool(rng)
            pool.fill(times[level] if times[level] else [0.0])
            self.pools.append(pool)
        # The delay's one value is its duration at once: the game's timers
        # take a single value without a draw (no coin is flipped).
        self.hint_delay = Pool(rng)
        self.hint_delay.values = [HINT_DELAY]
        self.hint_delay.duration = HINT_DELAY
        self.frames = frames
        self.frame = -1
        self.level = 0
        self.level2_day = -1
        self.hint_pending = False
        self.tags = set()
        self.events = []

    def timer(self):
        return self.pools[self.level - 1] if 1 <= self.level <= 3 else None

    def full(self):
        t = self.timer()
        return t is not None and t.full()

    def changed(self, old, new):
        if new == self.level or not 1 <= new <= 3:
            return
        was_full = self.full()
        self.level = new
        pool = self.pools[new - 1]
        if was_full and new == 3:
            pool.advance(UPGRADE_BONUS)
            if self.frames:
                self.frame = self.frames - 1
        if self.vars.get("loading_flag", 0) == 1:
            pool.advance(float(self.vars.get("fountain_charge", 0)))
        if new == 2:
            self.level2_day = self.vars.get("day_elapsed", 0)
            if old == 0:
                self.hint_pending = True
        self.update_charge(0.0)

    def update(self, dt, action):
        if action == "GameClick" and self.level > 1:
            self.update_charge(dt)

    def update_charge(self, dt):
        t = self.timer()
        if t is None:
            return
        if not t.full():
            t.advance(dt)
        if t.full():
            self.tags.add("GameClick")
        ratio = min(t.elapsed / t.duration if t.duration > 0 else 1.0, 1.0)
        if t.elapsed <= 0 or not self.frames:
            self.frame = -1
        else:
            self.frame = int(math.floor(f32((self.frames - 1) * f32(ratio))))
        if self.hint_pending and t.full():
            self.hint_delay.advance(dt)
            if self.hint_delay.full() and self.vars.get("hint_click_fountain", 0) != 2:
                self.tags.add("HintClickMe")
                self.events.append("hint")
                self.hint_pending = False

    def event(self, name, e, action):
        if name == "GameClick" or (name == "HintClickMe" and "HintClickMe" in self.tags):
            if e == 1:
                self.update(0.0, action)
            elif e == 3:
                self.harvest()
        elif name == "StartDay":
            if (self.vars.get("hint_click_fountain", 0) == 0 and
                    self.vars.get("day_elapsed", 0) == self.level2_day + 1):
                self.hint_pending = True

    def harvest(self):
        if self.level < 1:
            return
        production = self.production[self.level - 1]
        water = self.vars.get("water", 0)
        capacity = self.vars.get("waterbarrel_capacity", 0)
        if self.vars.get("hint_click_fountain", 0) < 2:
            self.tags.discard("HintClickMe")
            self.vars["hint_click_fountain"] = 2
        amount = max(0, min(production, capacity - water))
        if amount == 0:
            self.rng.rand_range(1, 4)  # the "jug full" text's curve
            return
        self.vars["water"] = water + amount
        self.tags.discard("GameClick")
        self.pools[self.level - 1].draw()
        self.rng.rand_range(1, 4)  # the harvest text's curve, after the draw


def run_script(lines):
    out = []
    rng = None
    fountain = None
    vars = {}
    production = [0, 0, 0]
    times = [[], [], []]
    frames = 0
    action = "GameClick"
    tick = 0
    for raw in lines:
        words = raw.split()
        if not words:
            continue
        op = words[0]
        if op == "run":
            rng = Twister(int(words[1]))
            fountain = None
            vars = {}
            production = [0, 0, 0]
            times = [[], [], []]
            frames = 0
            action = "GameClick"
            tick = 0
            continue
        tick += 1
        if op == "production":
            production[int(words[1]) - 1] = int(words[2])
        elif op == "times":
            times[int(words[1]) - 1] = [float(w) for w in words[2:]]
        elif op == "frames":
            frames = int(words[1])
        elif op == "build":
            fountain = Fountain(rng, vars, production, times, frames)
        elif op == "var":
            vars[words[1]] = int(words[2])
        elif op == "level":
            old = vars.get("lvl_fountain", 0)
            vars["lvl_fountain"] = int(words[1])
            if fountain and old != int(words[1]):
                fountain.changed(old, int(words[1]))
        elif op == "notify":
            value = vars.get("lvl_fountain", 0)
            fountain.changed(value, value)
        elif op == "action":
            # Every object hears event 1 of the action that becomes current.
            action = words[1]
            if fountain:
                fountain.event(action, 1, action)
        elif op == "update":
            fountain.update(f32(float(words[1])), action)
        elif op == "event":
            fountain.event(words[1], int(words[2]), action)
        elif op == "end":
            out.append("rng %d" % rng.next())
            continue
        if fountain is None:
            continue
        for _ in fountain.events:
            out.append("%d hint" % tick)
        fountain.events.clear()
        out.append("%d %d %d %d" % (tick, fountain.frame, 1 if fountain.full() else 0, vars.get("water", 0)))
    return out


def main(argv):
    with open(argv[1]) as f:
        lines = f.readlines()
    sys.stdout.write("".join(line + "\n" for line in run_script(lines)))


if __name__ == "__main__":
    main(sys.argv)
