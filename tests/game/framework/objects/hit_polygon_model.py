"""Reference model of the hit-polygon point test, in Python's unbounded integers.

usage: hit_polygon_model.py INPUT

INPUT holds one case per line: "x y n x0 y0 x1 y1 ...", a point and a polygon of
n corners (the bounding box is the corners' own). Prints "1" or "0" per case.
"""
import sys


def trunc_div(a, b):
    """Integer division truncating toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def contains(px, py, pts):
    if len(pts) < 3:
        return False
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    if py < min(ys) or py > max(ys) or px < min(xs) or px > max(xs):
        return False
    inside = False
    n = len(pts)
    for i in range(n):
        a = pts[i - 1]  # i = 0: the closing edge from the last corner
        b = pts[i]
        if not (min(a[1], b[1]) <= py < max(a[1], b[1])):
            continue
        ix = a[0] + trunc_div((py - a[1]) * (b[0] - a[0]), b[1] - a[1])
        if ix < px:
            inside = not inside
    return inside


def main():
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            v = [int(t) for t in line.split()]
            if not v:
                continue
            px, py, n = v[0], v[1], v[2]
            pts = [(v[3 + 2 * k], v[4 + 2 * k]) for k in range(n)]
            out.append("1" if contains(px, py, pts) else "0")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
