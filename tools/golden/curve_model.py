"""The game's curve files evaluated the way the engine evaluates them, with
every operation rounded to float32 (standard library only).

A curve is sampled segment by segment: ceil(50 x segment width) points of the
cubic Bezier through the key, its right anchor, the next key's left anchor and
the next key (anchors relative to their keys), kept while x keeps rising, then
the last key. A value between samples is interpolated linearly; outside them
the extension modes apply, and the result is held between the curve's
min_value and max_value (default +-1e10).

    curves = load_curves("assets/curves/dlg_drop_down.xml")
    y = curves["show.y"].value(0.25)
"""
import math
import struct
import xml.etree.ElementTree as ET

MODES = ["Constant", "Linear", "Loop", "PingPong", "RelativeLoop"]


def f32(v):
    try:
        return struct.unpack("<f", struct.pack("<f", v))[0]
    except OverflowError:
        return math.copysign(math.inf, v)


def _pair(text):
    a, b = text.split(",")
    return (f32(float(a)), f32(float(b)))


class Curve:
    def __init__(self, keys, left="Constant", right="Constant", low=-1e10, high=1e10):
        self.keys = keys  # [(position, left_anchor, right_anchor)]
        self.left = MODES.index(left)
        self.right = MODES.index(right)
        self.low = f32(low)
        self.high = f32(high)
        self.samples = self._build()

    def _build(self):
        keys, samples = self.keys, []
        for i in range(len(keys) - 1):
            p0, _, r0 = keys[i]
            p3, l3, _ = keys[i + 1]
            p1 = (f32(p0[0] + r0[0]), f32(p0[1] + r0[1]))
            p2 = (f32(p3[0] + l3[0]), f32(p3[1] + l3[1]))
            c = math.ceil(f32(f32(p3[0] - p0[0]) * 50.0))
            count = int(c) if c > 0 else 0
            for k in range(count):
                t = f32(k / count)
                w = f32(1.0 - t)
                b0 = f32(f32(w * w) * w)
                b1 = f32(f32(f32(3.0 * w) * w) * t)
                b2 = f32(f32(f32(3.0 * w) * t) * t)
                b3 = f32(f32(t * t) * t)
                b = [f32(f32(f32(f32(b0 * p0[j]) + f32(b1 * p1[j])) + f32(b2 * p2[j])) + f32(b3 * p3[j]))
                     for j in (0, 1)]
                if not samples or (samples[-1][0] <= b[0] <= p3[0]):
                    samples.append(tuple(b))
        end = keys[-1][0]
        while samples and samples[-1][0] > end[0]:
            samples.pop()
        samples.append(end)
        return samples

    def _sample(self, x):
        s = self.samples
        lo, hi = 0, len(s) - 1
        while lo < hi - 1:
            mid = (lo + hi) // 2
            if x >= s[mid][0]:
                lo = mid
            else:
                hi = mid
        (xa, ya), (xb, yb) = s[lo], s[hi]
        if xa == xb:
            return ya
        return f32(ya + f32(f32(f32(x - xa) / f32(xb - xa)) * f32(yb - ya)))

    @staticmethod
    def _slope(a, b):
        dx = f32(b[0] - a[0])
        return 0.0 if dx == 0 else f32(f32(b[1] - a[1]) / dx)

    def value(self, x):
        x = f32(x)
        s = self.samples
        first, last = s[0], s[-1]
        sx, sy = f32(last[0] - first[0]), f32(last[1] - first[1])
        if x <= first[0]:
            mode, d = self.left, f32(last[0] - x)
            at = lambda o: self._sample(f32(last[0] - o))
            if mode == 0:
                v = first[1]
            elif mode == 1:
                v = f32(first[1] + f32(f32(x - first[0]) * self._slope(s[0], s[1])))
            elif mode == 2:
                v = at(math.fmod(d, sx))
            elif mode == 3:
                v = at(f32(sx - abs(f32(math.fmod(d, f32(2.0 * sx)) - sx))))
            else:
                v = f32(at(math.fmod(d, sx)) - f32(float(math.floor(f32(d / sx))) * sy))
        elif x >= last[0]:
            mode, e = self.right, f32(x - first[0])
            at = lambda o: self._sample(f32(first[0] + o))
            if mode == 0:
                v = last[1]
            elif mode == 1:
                v = f32(last[1] + f32(f32(x - last[0]) * self._slope(s[-2], s[-1])))
            elif mode == 2:
                v = at(math.fmod(e, sx))
            elif mode == 3:
                v = at(f32(sx - abs(f32(math.fmod(e, f32(2.0 * sx)) - sx))))
            else:
                v = f32(at(math.fmod(e, sx)) + f32(float(math.floor(f32(e / sx))) * sy))
        else:
            v = self._sample(x)
        return max(self.low, v) if v < self.low else min(self.high, v)


def load_curves(path):
    """Every curve of a curve file by its full name (folders joined by dots)."""
    curves = {}

    def walk(node, prefix):
        for child in node:
            name = child.get("name", "")
            if child.tag == "Folder":
                walk(child, prefix + name + ".")
            elif child.tag == "Curve":
                count = int(child.get("point_count", "0"))
                keys = []
                for i in range(1, count + 1):
                    p = child.find("Point%d" % i)
                    keys.append((_pair(p.get("position")), _pair(p.get("left_anchor")),
                                 _pair(p.get("right_anchor"))))
                curves[prefix + name] = Curve(keys, child.get("left_extension", "Constant"),
                                              child.get("right_extension", "Constant"),
                                              float(child.get("min_value", "-1e10")),
                                              float(child.get("max_value", "1e10")))

    walk(ET.parse(path).getroot(), "")
    return curves
