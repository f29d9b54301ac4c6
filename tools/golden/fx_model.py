"""Reference model of the garden's flying images and the effects around them,
in float32 by struct rounding. Used by the flight test (as a program) and by
make_fx_golden.py (as a module).

usage: fx_model.py INPUT

INPUT holds one flight per line:
  kind sx sy tx ty a b delay steps dt0 dt1 ...
kind: "fly" (the garden's image; a = end scale), "reward" (the quest board's;
a = start scale, b = end scale) or "lab" (the laboratory's; a = end scale).
Every number is the hex of a float32's bits; the dt list repeats for the
given number of steps.

Prints, for each step, the image's state after the step:
  x y alpha scale rotation trail tx ty arrived
floats as 8-digit hex of their bits; trail is 1 when the step left a trail
copy (then tx ty is where the copy lies, else 0 0); arrived is 1 from the
step that reached the target on. A line "end" closes each flight.

Each arithmetic step is rounded to float32 as the C++ code evaluates it,
left to right: a written model of the flight rules, not of the C++ code.
"""
import math
import struct
import sys


def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def from_hex(h):
    return struct.unpack("<f", struct.pack("<I", int(h, 16)))[0]


def to_hex(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", f(x)))[0]


def add(a, b):
    return f(a + b)


def sub(a, b):
    return f(a - b)


def mul(a, b):
    return f(a * b)


def div(a, b):
    return f(a / b)


def vadd(a, b):
    return (add(a[0], b[0]), add(a[1], b[1]))


def vsub(a, b):
    return (sub(a[0], b[0]), sub(a[1], b[1]))


def vmul(a, s):
    return (mul(a[0], s), mul(a[1], s))


def length(v):
    return f(math.sqrt(add(mul(v[0], v[0]), mul(v[1], v[1]))))


def normalized(v):
    n = length(v)
    return v if n == 0.0 else (div(v[0], n), div(v[1], n))


QUARTER = f(math.pi / 2)


def rotation_matrix(a):
    """Rows (cos a, sin a, 0), (-sin a, cos a, 0), (0, 0, 1)."""
    c = f(math.cos(a))
    s = f(math.sin(a))
    return ((c, s, 0.0), (-s, c, 0.0), (0.0, 0.0, 1.0))


def turn(m, v):
    """The column product: x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12."""
    return (add(add(mul(m[0][0], v[0]), mul(m[0][1], v[1])), m[0][2]),
            add(add(mul(m[1][0], v[0]), mul(m[1][1], v[1])), m[1][2]))


def path_point(s, c, t, u):
    w = sub(1.0, u)
    a = mul(w, w)
    b = mul(mul(2.0, u), w)
    e = mul(u, u)
    return vadd(vadd(vmul(s, a), vmul(c, b)), vmul(t, e))


SPEED = 1200.0


class Flight:
    def __init__(self, kind, s, t, a, b, delay):
        self.kind = kind
        self.s, self.t = s, t
        self.pos = s
        self.rotation = 0.0
        self.delay = delay
        self.started = False
        self.arrived = False
        self.alpha = 0.0
        self.travelled = 0.0
        d = vsub(t, s)
        self.length = length(d)
        self.d = normalized(d)
        half = vadd(s, vmul(self.d, div(self.length, 2.0)))
        if kind == "lab":
            towards = normalized(vsub((512.0, 368.0), half))
            self.c = vadd(half, vmul(towards, div(self.length, 3.0)))
        else:
            # A quarter turn towards the side: minus for rightwards (and
            # straight up or down), plus for leftwards.
            r = rotation_matrix(QUARTER if self.d[0] < 0.0 else -QUARTER)
            self.c = vadd(half, vmul(turn(r, self.d), div(self.length, 3.0)))
        if kind == "reward":
            self.start_scale, self.end_scale = a, b
            self.scale = a
            self.spin = 10.0
            self.period = f(0.003)
            self.countdown = f(0.003)
        else:
            self.scale = 1.0
            end = a
            if end == 1.0 or self.length <= 0.0:
                self.rate = 0.0
            else:
                self.rate = div(sub(1.0, end), div(self.length, SPEED))
            self.spin = 10.0 if kind == "fly" else 0.0
            self.period = f(0.003) if kind == "fly" else f(0.01)
            self.countdown = f(0.003)

    def parameter(self):
        return div(self.travelled, self.length) if self.length > 0.0 else 1.0

    def advance(self, dt):
        step = vmul(vmul(self.d, SPEED), dt)
        self.travelled = add(self.travelled, length(step))

    def trail(self, dt):
        """A copy where the image was, at its rotation and scale, or None."""
        self.countdown = sub(self.countdown, dt)
        if self.countdown <= 0.0:
            self.countdown = self.period
            return (self.pos, self.rotation, self.scale)
        return None

    def step(self, dt):
        """One step; returns the trail copy it left (position, rotation,
        scale), or None."""
        if self.arrived:
            return None
        self.delay = sub(self.delay, dt)
        if self.delay > 0.0:
            return None
        if not self.started:
            self.alpha = 1.0
            self.started = True
        if self.kind == "reward":
            span = sub(self.end_scale, self.start_scale)
            self.scale = add(self.start_scale, mul(span, self.parameter()))
            self.advance(dt)
            p = path_point(self.s, self.c, self.t, self.parameter())
            copy = self.trail(dt)
        else:
            copy = self.trail(dt)
            self.advance(dt)
            p = path_point(self.s, self.c, self.t, self.parameter())
        if self.travelled >= self.length:
            self.alpha = 0.0
            self.arrived = True
            if self.kind == "lab":
                return copy
        self.pos = p
        self.rotation = add(self.rotation, mul(self.spin, dt))
        if self.kind != "reward":
            self.scale = sub(self.scale, mul(self.rate, dt))
        return copy


def main(path):
    out = []
    with open(path) as src:
        for line in src:
            words = line.split()
            if not words:
                continue
            kind = words[0]
            v = [from_hex(w) for w in words[1:8]]
            steps = int(words[8])
            dts = [from_hex(w) for w in words[9:]]
            flight = Flight(kind, (v[0], v[1]), (v[2], v[3]), v[4], v[5], v[6])
            for i in range(steps):
                copy = flight.step(dts[i % len(dts)])
                fields = [flight.pos[0], flight.pos[1], flight.alpha, flight.scale, flight.rotation]
                text = " ".join(to_hex(x) for x in fields)
                if copy is None:
                    text += " 0 0 0"
                else:
                    text += " 1 %s %s" % (to_hex(copy[0][0]), to_hex(copy[0][1]))
                out.append(text + (" 1" if flight.arrived else " 0"))
            out.append("end")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
