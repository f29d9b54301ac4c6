"""Reference model of the navigation graphs: the XML reader and the shortest-path
search, written from the format's and the search's rules in float32 arithmetic.

usage: graph_model.py INPUT

INPUT holds "COUNT SEED": the number of random graphs and the seed of their shapes.
For each graph it prints
  G <seed>                                  the seed of the game generator for its searches
  X <xml>                                   the graph's file on one line
  Q <sx> <sy> <tx> <ty> <varied> <found> <n> <x0> <y0> ...   one search and its path
with every float as the bits of its float32, and the searches of a graph in order
(a varied search draws one factor per accepted link, in file order).
"""
import math
import random
import struct
import sys
import xml.etree.ElementTree as ET


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


def atoi(text):
    """Leading blanks, a sign and decimal digits; no digits give 0; saturated to 32 bits."""
    i, n = 0, len(text)
    while i < n and text[i] in ' \t\n\v\f\r':
        i += 1
    negative = False
    if i < n and text[i] in '+-':
        negative = text[i] == '-'
        i += 1
    value = 0
    while i < n and '0' <= text[i] <= '9':
        value = min(value * 10 + ord(text[i]) - 48, 2 ** 31)
        i += 1
    value = -value if negative else value
    return max(min(value, 2 ** 31 - 1), -2 ** 31)


class Graph:
    def __init__(self, xml_text):
        root = ET.fromstring(xml_text)
        self.points = []  # (x, y)
        self.props = []
        points = root.find('points')
        n = 0
        while points is not None:
            element = points.find('p%d' % n)
            if element is None:
                break
            self.points.append((f32(float(element.get('x', '0'))), f32(float(element.get('y', '0')))))
            properties = element.find('properties')
            self.props.append({k: v for k, v in (properties.attrib.items() if properties is not None else [])
                               if k})
            n += 1
        count = len(self.points)
        self.links = []
        links = root.find('links')
        for child in (list(links) if links is not None else []):
            a = atoi(child.get('p1', '')[1:])
            b = atoi(child.get('p2', '')[1:])
            if 0 <= a < count and 0 <= b < count:
                self.links.append((a, b))
        self.length = {}
        for a, b in self.links:
            dx = f32(self.points[b][0] - self.points[a][0])
            dy = f32(self.points[b][1] - self.points[a][1])
            length = f32(math.sqrt(f32(f32(dx * dx) + f32(dy * dy))))
            self.length[(a, b)] = length
            self.length[(b, a)] = length

    def nearest(self, x, y):
        best, best_d = None, None
        for i, (px, py) in enumerate(self.points):
            dx, dy = f32(px - x), f32(py - y)
            d = f32(f32(dx * dx) + f32(dy * dy))
            if best is None or d < best_d:
                best, best_d = i, d
        return best

    def find_path(self, start, target, varied, mt):
        weight = {}
        for a, b in self.links:
            factor = 1.0
            if varied:
                factor = f32(1.0 + (2.0 - 1.0) * f32(mt.getrandbits(32) * 2.3283063671497593e-10))
            w = f32(factor * self.length[(a, b)])
            weight[(a, b)] = w
            weight[(b, a)] = w
        n = len(self.points)
        dist = [f32(1000000.0)] * n
        prev = [-1] * n
        s = self.nearest(*start)
        g = self.nearest(*target)
        if s is None:
            return None
        dist[g] = 0.0
        open_set = set()
        for i in range(n):
            w = weight.get((g, i), 0.0)
            if w > 0:
                dist[i], prev[i] = w, g
                open_set.add(i)
        while open_set:
            u = min(open_set, key=lambda i: (dist[i], i))
            open_set.remove(u)
            if u == s:
                path, at = [], s
                while at != g:
                    path.append(self.points[at])
                    at = prev[at]
                path.append(self.points[g])

                def sq(p, q):
                    dx, dy = f32(p[0] - q[0]), f32(p[1] - q[1])
                    return f32(f32(dx * dx) + f32(dy * dy))
                if sq(start, path[0]) > 1:
                    path.insert(0, start)
                if sq(path[-1], target) > 1:
                    path.append(target)
                return path
            for i in range(n):
                w = weight.get((u, i), 0.0)
                if w > 0:
                    through = f32(dist[u] + w)
                    if through < dist[i]:
                        dist[i], prev[i] = through, u
                        open_set.add(i)
        return None


def number(shape, rough):
    """A coordinate as the files write it: whole or with two decimals."""
    if rough:
        return '%d' % shape.randint(-20, 1100)
    return '%.2f' % shape.uniform(-20, 1100)


def make_graph(shape):
    n = shape.choice([0, 1, 2, 3, 5, 8, 12, 20, 30, 40])
    rough = shape.random() < 0.5
    spots = [(number(shape, rough), number(shape, rough)) for _ in range(max(1, n // 3))]
    parts = ['<root><points>']
    order = list(range(n))
    if shape.random() < 0.3:
        shape.shuffle(order)
    for i in order:
        x, y = shape.choice(spots) if shape.random() < 0.15 else (number(shape, rough), number(shape, rough))
        attrs = ' x="%s" y="%s"' % (x, y) if shape.random() > 0.05 else ' y="%s"' % y
        if shape.random() < 0.3:
            parts.append('<p%d%s><properties area="%s" free="%d"/></p%d>'
                         % (i, attrs, shape.choice(['meadow', 'pond']), shape.randint(0, 1), i))
        else:
            parts.append('<p%d%s/>' % (i, attrs))
    if shape.random() < 0.2:
        parts.append('<p%d x="1" y="1"/>' % (n + 1))  # beyond a gap: not read
    parts.append('<note/></points><links>')
    for _ in range(shape.randint(0, 3 * n + 1)):
        a, b = shape.randrange(max(n, 1)), shape.randrange(max(n, 1))
        roll = shape.random()
        if roll < 0.04:
            p1, p2 = 'p99', 'p%d' % b
        elif roll < 0.08:
            p1, p2 = '%d' % a, 'p%d' % b   # no letter: the first digit is dropped
        elif roll < 0.11:
            p1, p2 = 'p-1', 'p%d' % b      # negative: ignored
        elif roll < 0.14:
            p1, p2 = 'p%d' % a, 'p%d' % a  # to itself
        else:
            p1, p2 = 'p%d' % a, 'p%d' % b
        parts.append('<%s p1="%s" p2="%s"/>' % (shape.choice(['l', 'link']), p1, p2))
    parts.append('</links></root>')
    return ''.join(parts)


def main():
    count, seed = (int(v) for v in open(sys.argv[1]).read().split())
    shape = random.Random(seed)
    for k in range(count):
        xml_text = make_graph(shape)
        graph = Graph(xml_text)
        game_seed = seed + k
        mt = random.Random(game_seed)
        print('G %d' % game_seed)
        print('X ' + xml_text)
        for q in range(6):
            def somewhere():
                if graph.points and shape.random() < 0.3:
                    return shape.choice(graph.points)
                return (f32(shape.uniform(-50, 1150)), f32(shape.uniform(-50, 1150)))
            start, target = somewhere(), somewhere()
            varied = q % 2 == 1
            path = graph.find_path(start, target, varied, mt)
            line = 'Q %d %d %d %d %d' % (bits(start[0]), bits(start[1]), bits(target[0]), bits(target[1]),
                                         varied)
            if path is None:
                line += ' 0 0'
            else:
                line += ' 1 %d ' % len(path) + ' '.join('%d %d' % (bits(x), bits(y)) for x, y in path)
            print(line)


if __name__ == "__main__":
    main()
