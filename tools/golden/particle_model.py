"""A model of the particle samples in assets/fx, written from their scripts.

Each sample is modelled by hand: the same per-particle arithmetic in float32
(every operation rounded to a 32-bit float, as the engine computes), the same
random draws in the same order (Python's random is MT19937 with the same key
seeding, 32-bit outputs and 53-bit doubles), and the same spawning and
free-list bookkeeping. Used by the particle state test and by
make_particle_golden.py.

    model = run("burst", seed=1234, steps=[16] * 10)
    model.block        # capacity x stride floats
    model.live         # run indices in list order
"""
import math
import random
import struct

UNIT = 2.3283063671497593e-10


def f(x):
    """x rounded to a 32-bit float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Random:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def fraction(self):
        return f(self.r.getrandbits(32) * UNIT)

    def double(self):
        return self.r.random()

    def range(self, a, b):
        return f(a + f(self.fraction() * f(b - a)))


def timescale(v, ms):
    return f(f(v * f(ms)) / 1000.0)


def fade2(t, v0, d, v1):
    """Keyframes v0, d, v1 at t (floats)."""
    t = max(t, 0.0)
    if t >= d:
        return v1
    frac = f(t / d)
    return f(v0 + f(frac * f(v1 - v0)))


class Generator:
    """NewParticleGenerator: script numbers are doubles."""

    def __init__(self):
        self.acc = 0.0

    def __call__(self, pps, ms):
        if not pps > 0:
            return 0
        self.acc = self.acc + ms
        n = math.floor(self.acc / 1000 * pps)
        self.acc = self.acc - math.floor(n * 1000 / pps)
        return n


DEFAULTS = [0.0, 0.0, 0.0, -1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0]


class System:
    def __init__(self, rng, stride, capacity):
        self.rng = rng
        self.stride = stride
        self.capacity = capacity
        self.block = [0.0] * (stride * capacity)
        self.free = list(range(capacity))
        self.live = []
        self.acc = 0.0

    def run_of(self, i):
        return self.block[i * self.stride:(i + 1) * self.stride]

    def put(self, i, run):
        self.block[i * self.stride:(i + 1) * self.stride] = run

    def create(self, count):
        self.acc = f(self.acc + f(count))
        while self.acc > 0:
            self.acc = f(self.acc - 1.0)
            if not self.free:
                break
            i = self.free.pop(0)
            run = [0.0] * self.stride
            run[:10] = DEFAULTS
            self.init(run)
            self.put(i, run)
            self.live.append(i)

    def animate(self, ms):
        for i in list(self.live):
            run = self.run_of(i)
            alive = self.anim(run, ms)
            self.put(i, run)
            if not alive:
                self.live.remove(i)
                self.free.append(i)

    def step(self, ms):
        self.update(ms / 1000.0)
        self.animate(ms)


class Burst(System):
    texture = (4, 4)
    blend = 2

    def __init__(self, rng):
        super().__init__(rng, 13, 64)
        self.fired = False

    def init(self, p):
        p[10] = self.rng.range(-80.0, 80.0)
        p[11] = self.rng.range(-80.0, 80.0)
        p[4] = self.rng.range(1.0, 2.5)
        p[5:9] = [f(1), f(0.7), f(0.2), f(1)]

    def anim(self, p, ms):
        p[12] = f(p[12] + f(ms))
        p[0] = f(p[0] + timescale(p[10], ms))
        p[1] = f(p[1] + timescale(p[11], ms))
        p[5:9] = [f(1), f(0.7), f(0.2), fade2(p[12], 1.0, 1000.0, 0.0)]
        return not (1000.0 < p[12])

    def update(self, seconds):
        if not self.fired:
            self.fired = True
            self.create(40)


class Fountain(System):
    texture = (4, 8)
    blend = 0

    def __init__(self, rng):
        super().__init__(rng, 12, 160)
        self.gen = Generator()

    def init(self, p):
        p[0] = self.rng.range(-4.0, 4.0)
        p[1] = self.rng.range(0.0, 0.0)
        p[10] = self.rng.range(-40.0, 40.0)
        p[11] = self.rng.range(-240.0, -180.0)
        pick = int(self.rng.double() * 2)
        p[2:4] = [[0.0, -1.0], [1.0, 0.0]][pick]
        p[5:9] = [f(0.3), f(0.6), f(1), f(1)]

    def anim(self, p, ms):
        p[10] = f(p[10] + timescale(0.0, ms))
        p[11] = f(p[11] + timescale(300.0, ms))
        p[0] = f(p[0] + timescale(p[10], ms))
        p[1] = f(p[1] + timescale(p[11], ms))
        p[2], p[3] = f(p[3] * -1.0), p[2]
        return not (40.0 < p[1])

    def update(self, seconds):
        self.create(self.gen(60, seconds * 1000))


class Smoke(System):
    texture = (8, 8)
    blend = 0

    def __init__(self, rng):
        super().__init__(rng, 11, 64)
        self.gen = Generator()
        self.counter = 0

    def init(self, p):
        c = f(f(-41.7) + f(f(self.counter / 8.0) * f(f(42.3) - f(-41.7))))
        self.counter += 1
        if self.counter >= 8:
            self.counter = 0
        p[0:2] = [c, 0.0]
        p[4] = 1.0
        p[5:9] = [f(0.55), f(0.55), f(0.6), f(0.8)]

    def anim(self, p, ms):
        p[10] = f(p[10] + f(ms))
        p[0] = f(p[0] + timescale(6.0, ms))
        p[1] = f(p[1] + timescale(-30.0, ms))
        p[4] = f(p[4] + timescale(1.5, ms))
        p[5:9] = [f(0.55), f(0.55), f(0.6), fade2(p[10], f(0.8), 2000.0, 0.0)]
        return not (2000.0 < p[10])

    def update(self, seconds):
        self.create(self.gen(24, seconds * 1000))


class Sparkle(System):
    texture = (46, 16)
    blend = 2
    # The frames of sparkle.xml: x, y, w, h, registration x, y.
    frames = [(0, 0, 8, 8, 4, 4), (8, 0, 12, 12, 6, 6), (20, 0, 16, 16, 8, 8), (36, 0, 10, 10, 3, 3)]

    def __init__(self, rng):
        super().__init__(rng, 11, 48)
        self.gen = Generator()

    def init(self, p):
        p[0] = self.rng.range(-60.0, 60.0)
        p[1] = self.rng.range(-50.0, 30.0)
        p[5:9] = [f(0.9), f(0.8), f(1), f(1)]

    def anim(self, p, ms):
        p[10] = f(p[10] + f(ms))
        p[9] = fade2(p[10], 0.0, 800.0, f(3.99))
        return not (800.0 < p[10])

    def update(self, seconds):
        self.create(self.gen(20, seconds * 1000))


SAMPLES = {"burst": Burst, "fountain": Fountain, "smoke": Smoke, "sparkle": Sparkle}


def run(name, seed, steps):
    system = SAMPLES[name](Random(seed))
    for ms in steps:
        system.step(ms)
    return system


def timeline(ms):
    """The steps that reach ms: Update(0) first, then 16 ms steps and the rest."""
    steps = [0] + [16] * (ms // 16)
    if ms % 16:
        steps.append(ms % 16)
    return steps
