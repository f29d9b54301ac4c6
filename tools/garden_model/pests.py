#!/usr/bin/env python3
"""A model of the garden's pests, for checking the game: what every pest
kind shares (configuration, states with the resume rule, the whack and the
kill with its bounty, the health bar's fade, the eight-way direction, the
walk along a path of waypoints) and the kinds built on it, in float32
arithmetic and with every draw of the game's generator in the game's order.

Kinds register in KINDS by (garden, type); further kinds live in their own
modules that import this one and register there (pests_<family>.py):

    import pests
    class Toad(pests.Pest):
        CLASS = "cToadBeetle"
        def think(self, dt): ...
    pests.register(Toad, (4, 1))

and the runner is given those modules: `pests.py --with pests_toad run FILE`.

Usage:
    pests.py [--with MODULE]... run FILE      the traces of the scenes of FILE

A scene file holds blocks (numbers in decimal; reals may be given as
float32 bits "0x3f800000"):
    scene NAME
    seed N                          the game's generator (single-word seeding)
    var NAME VALUE                  a game variable
    file NAME BYTES                 a file of the garden ("config/common/bugs.ini",
                                    "config/world<g>/bug_manager.ini", the path
                                    graph ".../garden_path.xml", the decoy graph
                                    ".../fake_beetle.xml", "curves/<name>.xml"):
                                    the next BYTES bytes
    bed NAME X Y HP LONG SHORT      a seedbed: its point name, position, its
                                    flower's hit points (0: none), its entry
                                    names ("a,b"; "-" for none)
    dt SECONDS                      the frame time
    at TICK EVENT ARGS...           before the frame TICK: "spawn TYPE",
                                    "whack PEST", "magnet PEST X Y",
                                    "plantdies BED", "might 0|1", "var NAME VALUE"
    run TICKS                       runs the frames and ends the scene
For each scene the output has "scene NAME", then per frame and pest
    p TICK PEST STATE XBITS YBITS HP
(position as float32 bits in hex), per frame "b TICK HPBITS..." (each bed's
flower hit points, "-" without a flower) and "m TICK MONEY", and at the end
"rng OUTPUT": the generator's next output.
"""
import importlib
import math
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "golden"))
sys.path.insert(0, os.path.join(ROOT, "tests", "game", "garden", "paths"))
import buds  # noqa: E402  (the game's generator)
import curve_model  # noqa: E402  (curves as the engine evaluates them)
import graph_model  # noqa: E402  (the garden's path graphs)
import spawn  # noqa: E402  (the INI reader and number scanning)

f32 = buds.f32

# States shared by the family.
APPEAR, WALK, EAT, FROZEN, GONE = 0, 1, 6, 7, 9
TRANSIENT = (2, 3, 4, 5, 7)


def bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


# ---- float32 vectors ------------------------------------------------------------------------

def vadd(a, b):
    return (f32(a[0] + b[0]), f32(a[1] + b[1]))


def vsub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]))


def vscale(v, s):
    return (f32(v[0] * s), f32(v[1] * s))


def vlength(v):
    return f32(math.sqrt(f32(f32(v[0] * v[0]) + f32(v[1] * v[1]))))


def vnormal(v):
    length = vlength(v)
    if length == 0.0:
        return v
    return (f32(v[0] / length), f32(v[1] / length))


def trunc_point(v):
    return (spawn.trunc(v[0]), spawn.trunc(v[1]))


def direction_index(v):
    """0 up, 1 up-right, ... 7 up-left; x in single precision against the
    double thresholds, screen y downwards; 4 where y is 0 in a middle band."""
    d, y = v[0], v[1]
    if d < -0.92:
        return 6
    if d > 0.92:
        return 2
    if d < -0.38:
        band = (5, 7)
    elif d < 0.38:
        band = (4, 0)
    else:
        band = (3, 1)
    if y > 0:
        return band[0]
    if y < 0:
        return band[1]
    return 4


def pair(text):
    """Two reals "a,b" (a missing one 0)."""
    scanner = spawn.Scanner(text)
    return (scanner.next_float(0.0), scanner.next_float(0.0))


def int_pair(text):
    """Two integers "x,y" (a missing one 0)."""
    values = [spawn.to_int(r) for r in re.findall(r"[+\-0-9]+", text)[:2]]
    while len(values) < 2:
        values.append(0)
    return tuple(values)


# ---- the garden around the pests -----------------------------------------------------------

class Rng(buds.GameRandom):
    def rand_float(self, low, high):
        """low + (high - low) * f, f one output scaled into [0, 1) as a
        float, worked in double and rounded once."""
        f = f32(self.next() * 2.3283063671497593e-10)
        return f32(float(low) + (float(high) - float(low)) * f)

    def unit(self):
        """One output times 2^-32 as a float."""
        return f32(self.next() * 2.3283063671497593e-10)


class Bed:
    def __init__(self, name, x, y, hp, long_path, short_path):
        self.name = name
        self.position = (x, y)
        self.hp = f32(hp)
        self.planted = hp > 0
        self.long_path = long_path
        self.short_path = short_path
        self.life_bar_hidden = 0

    def damage(self, amount):
        """A bite: false without a flower or when it has just died (the
        flower then goes)."""
        if not self.planted:
            return False
        self.hp = max(0.0, f32(self.hp - amount))
        if self.hp > 0.0:
            return True
        self.planted = False
        return False

    def hide_life_bar(self):
        self.life_bar_hidden += 1


class Graph(graph_model.Graph):
    def point_by(self, key, value):
        """Index of the first point whose property equals the value."""
        for i, props in enumerate(self.props):
            if props.get(key, "") == value:
                return i
        return None

    def select(self, key, value):
        return [i for i, props in enumerate(self.props) if props.get(key, "") == value]


class World:
    """One garden: the generator, the game variables, the configuration
    files, the path and decoy graphs, the beds and the pests."""

    def __init__(self, seed):
        self.rng = Rng(seed)
        self.vars = {}
        self.files = {}
        self.beds = []
        self.pests = []
        self.might = False
        self._taken = []
        self.path_graph = None
        self.decoy_graph = None

    def var(self, name):
        return self.vars.get(name, 0)

    def supply(self, name, n):
        self.vars[name] = self.var(name) + n

    def ini(self, name):
        return spawn.parse_ini(self.files.get(name, b"").decode("utf-8", "replace"))

    def load_graphs(self):
        """The day's graphs of the current garden (none when a file is
        missing or broken)."""
        garden = self.var("curr_garden")
        self.path_graph = self._graph("config/world%d/garden_path.xml" % garden)
        self.decoy_graph = self._graph("config/world%d/fake_beetle.xml" % garden)

    def _graph(self, name):
        data = self.files.get(name)
        if data is None:
            return None
        try:
            graph = Graph(data.decode("utf-8", "replace"))
        except Exception:  # a broken file is an empty graph
            return None
        return graph if graph.points else None

    def set_beds(self, beds):
        self.beds = beds
        self._taken = [False] * len(beds)

    def pick_target_bed(self):
        """The planted beds in turn (each once before any again); without a
        planted bed a random one; none without beds."""
        if not self.beds:
            return None
        for _ in range(2):
            for i, bed in enumerate(self.beds):
                if bed.planted and not self._taken[i]:
                    self._taken[i] = True
                    return bed
            self._taken = [False] * len(self.beds)
        return self.beds[self.rng.rand_range(0, len(self.beds) - 1)]


# ---- the pest base ---------------------------------------------------------------------------

class Pest:
    """What every kind shares. Kinds override choose_target, think, stop,
    move_to and the hooks enter_state, on_whack, after_hit_points,
    kill_counter."""

    CLASS = "cBeetle"
    KEEPS_RESUME_STATE = True

    def __init__(self, world, type_):
        self.w = world
        self.type = type_
        self.garden = world.var("curr_garden")
        self.show_pest_hint = world.var("hint_pest") == 0
        self.bugs = world.ini("config/common/bugs.ini")
        self.manager = world.ini("config/world%d/bug_manager.ini" % self.garden)
        self.beetle_type = self.manager_value("beetle_type")
        self.health_bar_offset = pair(self.bugs_value("progress_off"))
        self.max_hp = spawn.to_int(self.bugs_value("hitpoints"))
        self.hp = self.max_hp
        self.cost = spawn.to_int(self.manager_value("cost"))
        self.bar_delay = spawn.to_float(self.bugs_value("progress_delay"))
        self.bar_fade = spawn.to_float(self.bugs_value("progress_disappear_speed"))
        self.bar_timer = self.bar_delay
        self.bar_alpha = 1.0
        self.state = APPEAR
        self.resume = GONE
        self.direction = 8
        self.target_bed = None
        self.by_magnet = False
        self.tags = set()
        self.decoy = None
        self.decoy_point = None
        self.leaving = None
        self.path = []
        self.position = (0.0, 0.0)
        self.waypoint = (0.0, 0.0)
        self.heading = (0.0, 0.0)
        world.supply("bug_count", 1)

    # configuration
    def bugs_value(self, key):
        return spawn.value(self.bugs, self.beetle_type, key)

    def manager_value(self, key):
        return spawn.value(self.manager, "BUG%d" % self.type, key)

    def bugs_float(self, key):
        return spawn.to_float(self.bugs_value(key))

    # states
    def set_state(self, n):
        if self.state == GONE:
            return
        if self.KEEPS_RESUME_STATE and self.state not in TRANSIENT:
            self.resume = self.state
        if n == GONE:
            self.w.supply("bug_count", -1)
            if self.target_bed is not None:
                self.target_bed.hide_life_bar()
            self.tags.discard("GameClick")
        self.enter_state(n)
        self.state = n

    def enter_state(self, n):
        pass

    def leave(self, reason):
        if self.leaving is None:
            self.leaving = reason

    def update(self, dt):
        if self.state == GONE:
            return
        if self.leaving is not None:
            self.set_state(GONE)
            return
        self.fade_health_bar(dt)
        self.think(dt)

    def think(self, dt):
        pass

    # health bar
    def reset_health_bar_delay(self):
        self.bar_timer = self.bar_delay

    def hide_health_bar(self):
        self.bar_timer = 0.0
        self.bar_alpha = 0.0

    def fade_health_bar(self, dt):
        self.bar_timer = f32(self.bar_timer - dt)
        if self.bar_timer > 0.0:
            self.bar_alpha = 1.0
            return 1.0
        self.bar_alpha = min(1.0, max(0.0, f32(self.bar_alpha - f32(dt * self.bar_fade))))
        return self.bar_alpha

    # clicks and kills
    def whack(self):
        """A press on the pest (delivered only while it carries "GameClick")."""
        if self.state == GONE:
            return
        self.on_whack()
        self.reset_health_bar_delay()
        self.hp -= 1
        if self.w.might:
            self.hp = 0
        self.after_hit_points()
        if self.hp <= 0:
            self.killed()
        else:
            self.w.rng.rand_range(1, 5)  # one of the five whack sounds

    def on_whack(self):
        pass

    def after_hit_points(self):
        pass

    def kill_counter(self):
        pass

    def killed(self):
        if self.state == GONE:
            return
        for hint in ("hint_pest_die", "hint_pest", "hint_bug_final_blow"):
            if self.w.var(hint) == 1:
                self.w.vars[hint] = 2
        self.w.supply("pest_killed_total", 1)
        self.kill_counter()
        self.tags.discard("GameClick")
        if self.decoy is not None and self.decoy.state != GONE:
            self.decoy.set_state(GONE)
            if self.decoy_point is not None:
                self.w.decoy_graph.props[self.decoy_point]["free"] = "1"
            bounty = max(-2 ** 31, min(2 ** 31 - 1, 3 * self.cost))
        else:
            bounty = self.cost
            self.w.rng.rand_range(1, 4)  # the flying text's curve
        self.w.supply("money", bounty)
        self.w.supply("money_total", bounty)
        self.set_state(GONE)

    def stop(self):
        pass

    def move_to(self, point):
        pass

    def choose_target(self, from_start):
        pass

    # walking
    def enter_walk_leg(self):
        """The walk entry: the next waypoint as the leg (true); an empty path
        retargets once; still empty, the pest waits on its spot (false)."""
        if not self.path:
            self.target_bed = None
            self.choose_target(False)
        if not self.path:
            self.waypoint = self.position
            self.heading = (0.0, 0.0)
            return False
        self.waypoint = self.path.pop(0)
        self.head_for_waypoint()
        return True

    def head_for_waypoint(self):
        self.heading = vnormal(vsub(self.waypoint, self.position))
        self.direction = direction_index(self.heading)

    def step_along_leg(self, step):
        """Moves by the step while it is shorter than the way left; else
        arrives on the waypoint (true)."""
        if vlength(step) < vlength(vsub(self.waypoint, self.position)):
            self.position = vadd(self.position, step)
            return False
        self.position = self.waypoint
        return True

    def find_walk_path(self, start, destination):
        """The graph's shortest way (never varied), else the straight line;
        the start taken off."""
        graph = self.w.path_graph
        found = graph.find_path(start, destination, False, None) if graph is not None else None
        self.path = list(found) if found else [start, destination]
        self.path.pop(0)

    def path_point(self, name):
        """Position of the path graph's point named so, or None."""
        graph = self.w.path_graph
        i = graph.point_by("name", name) if graph is not None else None
        return graph.points[i] if i is not None else None

    def trace_position(self):
        return self.position


KINDS = {}


def register(cls, *slots):
    """The kind for each (garden, type) slot of the factory."""
    for slot in slots:
        KINDS[slot] = cls


def create(world, type_):
    """The factory: the kind of the current garden and type, or None."""
    cls = KINDS.get((world.var("curr_garden"), type_))
    return cls(world, type_) if cls is not None else None


# ---- the scene runner ------------------------------------------------------------------------

def parse_real(text):
    if text.startswith("0x"):
        return struct.unpack("<f", struct.pack("<I", int(text, 16)))[0]
    return f32(float(text))


def read_scenes(data):
    """Scene blocks of a scene file (bytes)."""
    scenes, pos = [], 0

    def line():
        nonlocal pos
        end = data.index(b"\n", pos)
        text = data[pos:end].decode("utf-8")
        pos = end + 1
        return text

    scene = None
    while pos < len(data):
        words = line().split()
        if not words:
            continue
        if words[0] == "scene":
            scene = {"name": words[1], "seed": 0, "vars": [], "files": {}, "beds": [], "dt": f32(1.0 / 30.0),
                     "events": [], "ticks": 0}
        elif words[0] == "seed":
            scene["seed"] = int(words[1])
        elif words[0] == "var":
            scene["vars"].append((words[1], int(words[2])))
        elif words[0] == "file":
            size = int(words[2])
            scene["files"][words[1]] = data[pos:pos + size]
            pos += size
        elif words[0] == "bed":
            names = [[] if w == "-" else w.split(",") for w in words[5:7]]
            scene["beds"].append((words[1], parse_real(words[2]), parse_real(words[3]), parse_real(words[4]),
                                  names[0], names[1]))
        elif words[0] == "dt":
            scene["dt"] = parse_real(words[1])
        elif words[0] == "at":
            scene["events"].append((int(words[1]), words[2:]))
        elif words[0] == "run":
            scene["ticks"] = int(words[1])
            scenes.append(scene)
    return scenes


def run_scene(scene, out):
    world = World(scene["seed"])
    for name, value in scene["vars"]:
        world.vars[name] = value
    world.files = scene["files"]
    world.load_graphs()
    world.set_beds([Bed(*b) for b in scene["beds"]])
    out.append("scene %s" % scene["name"])
    events = sorted(scene["events"], key=lambda e: e[0])
    dt = scene["dt"]
    for tick in range(scene["ticks"]):
        for at, words in events:
            if at != tick:
                continue
            apply_event(world, words)
        for pest in list(world.pests):
            if pest is not None:
                pest.update(dt)
        for i, pest in enumerate(world.pests):
            if pest is None:
                continue
            x, y = pest.trace_position()
            out.append("p %d %d %d %08x %08x %d" % (tick, i, pest.state, bits(x), bits(y), pest.hp))
        out.append("b %d %s" % (tick, " ".join("%08x" % bits(b.hp) if b.planted else "-" for b in world.beds)))
        out.append("m %d %d" % (tick, world.var("money")))
    out.append("rng %d" % world.rng.next())


def apply_event(world, words):
    kind, args = words[0], words[1:]
    if kind == "spawn":
        world.pests.append(create(world, int(args[0])))
    elif kind == "whack":
        pest = world.pests[int(args[0])]
        if pest is not None and "GameClick" in pest.tags:
            pest.whack()
    elif kind == "magnet":
        pest = world.pests[int(args[0])]
        if pest is not None:
            pest.move_to((parse_real(args[1]), parse_real(args[2])))
    elif kind == "plantdies":
        bed = world.beds[int(args[0])]
        bed.planted = False
    elif kind == "might":
        world.might = args[0] == "1"
    elif kind == "var":
        world.vars[args[0]] = int(args[1])


def main(argv):
    sys.modules.setdefault("pests", sys.modules[__name__])  # one KINDS for the kind modules
    args = argv[1:]
    while len(args) >= 2 and args[0] == "--with":
        importlib.import_module(args[1])
        args = args[2:]
    if len(args) != 2 or args[0] != "run":
        sys.stderr.write(__doc__)
        return 2
    with open(args[1], "rb") as f:
        scenes = read_scenes(f.read())
    out = []
    for scene in scenes:
        run_scene(scene, out)
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
