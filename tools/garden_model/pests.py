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
    pests.py scenes COUNT SEED                COUNT random scenes of the kinds here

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
    ice FRAMES                      frames the ice of a frozen pest plays
    NAME N                          a further number a kind reads (World.opts)
    at TICK EVENT ARGS...           before the frame TICK: "spawn TYPE",
                                    "whack PEST", "magnet PEST X Y",
                                    "plantdies BED", "might 0|1", "var NAME VALUE"
    run TICKS                       runs the frames and ends the scene
For each scene the output has "scene NAME", then per frame and pest
    p TICK PEST STATE XBITS YBITS HP
(position as float32 bits in hex), per frame "b TICK HPBITS..." (each bed's
flower hit points, "-" without a flower) and "m TICK MONEY" (a kind may add
"x TICK PEST WORDS..." after its "p" line), and at the end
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
        # Frames the ice of a frozen pest plays (its animation runs on the
        # frame clock, not on the pest's time).
        self.ice_frames = 1
        # Further numbers of the scene ("NAME N" lines a kind reads).
        self.opts = {}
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
        # A kill is the pest card's lesson once the card has shown, and in
        # the first garden at any time; the finishing-off cards retire once
        # they have shown.
        pest_card = self.w.var("hint_pest")
        if pest_card == 1 or (self.garden == 1 and pest_card != 2):
            self.w.vars["hint_pest"] = 2
        for hint in ("hint_pest_die", "hint_bug_final_blow"):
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

    def trace_extra(self):
        """A kind's own trace words for the frame ("x" line), or None."""
        return None


KINDS = {}


def register(cls, *slots):
    """The kind for each (garden, type) slot of the factory."""
    for slot in slots:
        KINDS[slot] = cls


def create(world, type_):
    """The factory: the kind of the current garden and type, or None."""
    cls = KINDS.get((world.var("curr_garden"), type_))
    return cls(world, type_) if cls is not None else None


# ---- appear curves ---------------------------------------------------------------------------

class CurveAnimation:
    """The curves "<prefix>.alpha", ".y", ".scalex" of a curve file, run
    from their earliest start to their latest end."""

    def __init__(self, world, name, prefix):
        self.curves = {}
        data = world.files.get(name)
        if data is not None:
            self.curves = {k[len(prefix) + 1:]: c for k, c in spawn.load_curves(data).items()
                           if k.startswith(prefix + ".") and k[len(prefix) + 1:] in ("alpha", "y", "scalex", "scale")}
            if "scalex" not in self.curves and "scale" in self.curves:
                self.curves["scalex"] = self.curves["scale"]
            self.curves.pop("scale", None)
        self.start_ = 1000000.0
        self.end_ = -1000000.0
        for c in self.curves.values():
            self.start_ = min(self.start_, c.samples[0][0])
            self.end_ = max(self.end_, c.samples[-1][0])
        self.time = self.start_

    def start(self):
        self.time = self.start_

    def advance(self, dt):
        self.time = f32(self.time + dt)

    def finished(self):
        return self.time >= self.end_

    def get(self, name, scale):
        c = self.curves.get(name)
        if c is None:
            return None
        return f32(c.value(self.time) / scale)


# ---- the decoy -------------------------------------------------------------------------------

class Decoy(Pest):
    """The eyes a hiding pest keeps: they peek out for their curve and go."""

    CLASS = "cBeetleFake"
    KEEPS_RESUME_STATE = False

    def __init__(self, world, type_):
        Pest.__init__(self, world, type_)
        self.curve = CurveAnimation(world, "curves/bug_fake_%d.xml" % self.garden, "bug")
        count = len(world.decoy_graph.points) if world.decoy_graph is not None else 0
        if count > 0:
            world.rng.rand_range(0, count - 1)  # a first place, before its pest places it
        self.curve.start()
        self.state = APPEAR
        self.reset_health_bar_delay()
        if count == 0:
            self.set_state(GONE)

    def update(self, dt):
        self.think(dt)

    def think(self, dt):
        if self.state != APPEAR:
            return
        self.curve.advance(dt)
        if self.curve.finished():
            self.set_state(GONE)

    def enter_state(self, n):
        if n == APPEAR:
            self.curve.start()


class HidingPest(Pest):
    """A kind that may first hide behind a pair of eyes."""

    def draw_eyes(self, probability):
        w = self.w
        if w.var("hint_pest") != 2 or w.var("hint_click_magnet_plant") == 1:
            return
        if w.rng.unit() > probability:
            return
        if w.decoy_graph is None:
            return
        free = w.decoy_graph.select("free", "1")
        if not free:
            return
        self.decoy_point = free[w.rng.rand_range(0, len(free) - 1)]
        w.decoy_graph.props[self.decoy_point]["free"] = "0"
        self.hide_health_bar()
        self.decoy = Decoy(w, self.type)

    def live_decoy(self):
        return self.decoy is not None and self.decoy.state != GONE

    def update_decoy(self, dt):
        if self.decoy is None:
            return
        if self.decoy.state != GONE:
            self.decoy.update(dt)
        if self.decoy.state == GONE and self.decoy_point is not None:
            self.w.decoy_graph.props[self.decoy_point]["free"] = "1"
            self.decoy_point = None

    def after_hit_points(self):
        if self.live_decoy():
            self.decoy.hp = self.hp
            self.hide_health_bar()


# ---- the first garden's walkers (the stag and the fallen beetle) -----------------------------

class PathWalker(HidingPest):
    STAG = False
    CURVES = "curves/bug_fallen_appear.xml"

    def __init__(self, world, type_):
        Pest.__init__(self, world, type_)
        self.appear = CurveAnimation(world, self.CURVES, "bug")
        self.shadow = CurveAnimation(world, self.CURVES, "shadow")
        self.speed_after_hit = self.bugs_float("speed_after_hit")
        self.speed_inc = self.bugs_float("speed_inc_after_hit")
        self.magnet_speed = self.bugs_float("speed_force_to_magnet")
        self.eat_range = pair(self.bugs_value("speed_eat"))
        self.walk_range = pair(self.bugs_value("speed_move"))
        self.walk_speed_max = 0.0
        self.walk_speed = 99999.0
        self.eat_rate = 0.0
        self.body_offset = (0.0, 0.0)
        if self.STAG:
            self.draw_eyes(self.bugs_float("eyes_probability"))
        self.choose_target(True)
        self.set_state(APPEAR)

    def start_point(self):
        w = self.w
        if self.STAG and self.decoy is not None and self.decoy_point is not None:
            return w.decoy_graph.points[self.decoy_point]
        if self.STAG and self.show_pest_hint:
            near = (w.rng.rand_float(400.0, 800.0), 800.0)
            if w.path_graph is not None:
                return w.path_graph.points[w.path_graph.nearest(*near)]
            return near
        names = self.target_bed.long_path if self.STAG else self.target_bed.short_path
        if not names:
            return (w.rng.rand_float(0.0, 1024.0), 800.0)
        name = names[w.rng.rand_range(0, len(names) - 1)]
        point = self.path_point(name)
        if point is not None:
            return point
        return (w.rng.rand_float(0.0, 1024.0), 800.0)

    def choose_target(self, from_start):
        if self.target_bed is None:
            self.target_bed = self.w.pick_target_bed()
        if self.target_bed is None:
            self.path = []
            self.leave("no bed")
            return
        start = self.start_point() if from_start else self.position
        destination = self.path_point(self.target_bed.name)
        self.position = start
        if destination is None:
            self.path = []
            self.leave("no bed point")
        else:
            self.find_walk_path(start, destination)

    def enter_state(self, n):
        if n == APPEAR:
            if self.STAG and self.decoy is not None:
                self.tags.add("GameClick")
            self.waypoint = self.path[0] if self.path else self.position
            self.head_for_waypoint()
            self.appear.start()
            self.shadow.start()
            if not self.STAG:
                self.tags.discard("GameClick")
        elif n == WALK:
            if self.enter_walk_leg():
                self.walk_speed_max = self.w.rng.rand_float(*self.walk_range)
        elif n == EAT:
            self.heading = vnormal(vsub(self.waypoint, self.position))
            self.eat_rate = self.w.rng.rand_float(*self.eat_range)
        elif n == FROZEN:
            self.hp = 1
            self.ice = self.w.ice_frames

    def update(self, dt):
        if self.state == GONE:
            return
        if self.STAG:
            self.update_decoy(dt)
            if self.state != APPEAR and self.show_pest_hint:
                self.tags.add("HintClickMe")
                self.show_pest_hint = False
        Pest.update(self, dt)

    def think(self, dt):
        if self.state == APPEAR:
            if self.STAG and self.live_decoy():
                return
            self.appear.advance(dt)
            self.shadow.advance(dt)
            if self.appear.finished() and self.shadow.finished():
                self.tags.add("GameClick")
                self.set_state(WALK)
            y = self.appear.get("y", 1.0)
            self.body_offset = (self.body_offset[0], 0.0 if y is None else y)
        elif self.state == WALK:
            self.walk_speed = min(f32(self.walk_speed + f32(dt * self.speed_inc)), self.walk_speed_max)
            speed = self.magnet_speed if self.by_magnet else self.walk_speed
            step = vscale(vscale(self.heading, speed), dt)
            if self.step_along_leg(step):
                if self.path:
                    self.set_state(WALK)
                elif self.target_bed is not None and self.target_bed.planted:
                    if self.by_magnet:
                        self.stop()
                    else:
                        self.set_state(EAT)
                else:
                    self.target_bed = None
                    self.choose_target(False)
                    self.set_state(WALK)
        elif self.state == EAT:
            self.reset_health_bar_delay()
            if self.target_bed is None or not self.target_bed.damage(f32(self.eat_rate * dt)):
                self.target_bed = None
                self.choose_target(False)
                self.set_state(WALK)
        elif self.state == FROZEN:
            self.ice -= 1
            if self.ice <= 0:
                self.set_state(self.resume)

    def move_to(self, point):
        if self.state in (FROZEN, GONE) or (self.STAG and self.live_decoy()):
            return
        rng = self.w.rng
        if self.state == APPEAR:
            self.position = vadd(self.position, self.body_offset)
            self.body_offset = (0.0, 0.0)
            self.tags.add("GameClick")
        self.by_magnet = True
        if self.target_bed is not None:
            self.target_bed.hide_life_bar()
        dx = rng.rand_float(-1.0, 1.0)
        dy = rng.rand_float(-1.0, 1.0)
        d = vnormal((dx, dy))
        reach = rng.rand_float(0.0, 50.0)
        self.path = [vadd(point, vscale(d, reach))]
        self.set_state(WALK)

    def stop(self):
        self.set_state(FROZEN)
        self.by_magnet = False
        if self.STAG and self.w.var("hint_bug_final_blow") == 0:
            self.tags.add("HintClickMe")

    def on_whack(self):
        self.walk_speed = self.speed_after_hit

    def after_hit_points(self):
        if self.STAG:
            HidingPest.after_hit_points(self)


class StagBeetle(PathWalker):
    CLASS = "cStagBeetle"
    STAG = True
    CURVES = "curves/bug_appear.xml"


class Beetle2(PathWalker):
    CLASS = "cBeetle2"


# ---- the wanderers ---------------------------------------------------------------------------

STAND, STUNNED = 3, 5
MAX_WANDER_DRAWS = 64


def polygon_contains(points, x, y):
    """Whether the integer point lies in the polygon: fewer than three points
    never; the box first (edges inside); then the even-odd rule with a ray
    towards smaller x, an edge counting for min(ay, by) <= y < max(ay, by),
    its crossing x a truncating division."""
    if len(points) < 3:
        return False
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    if not (min(xs) <= x <= max(xs) and min(ys) <= y <= max(ys)):
        return False
    inside = False
    for i in range(len(points)):
        ax, ay = points[i]
        bx, by = points[(i + 1) % len(points)]
        if min(ay, by) <= y < max(ay, by):
            num = (y - ay) * (bx - ax)
            den = by - ay
            q = abs(num) // abs(den)
            if (num < 0) != (den < 0):
                q = -q
            if ax + q < x:
                inside = not inside
    return inside


def polygon(text):
    """"x,y;x,y;..." as integer points (a point needs both numbers)."""
    out = []
    for piece in text.split(";"):
        nums = re.findall(r"[+-]?\d+", piece)
        if len(nums) >= 2:
            out.append((spawn.to_int(nums[0]), spawn.to_int(nums[1])))
    return out


class Wanderer(HidingPest):
    CLASS = "cBeetle3"
    RAT = False

    def __init__(self, world, type_):
        Pest.__init__(self, world, type_)
        self.appear = CurveAnimation(world, "curves/bug_appear.xml", "bug")
        self.shadow = CurveAnimation(world, "curves/bug_appear.xml", "shadow")
        self.box = polygon(spawn.value(self.manager, "LOCATION_BOX", "box"))
        self.speed_after_hit = self.bugs_float("speed_after_hit")
        self.recovery = self.bugs_float("speed_inc_after_hit")
        self.magnet_speed = self.bugs_float("speed_force_to_magnet")
        self.eat_range = pair(self.bugs_value("speed_eat"))
        self.move_range = pair(self.bugs_value("speed_move"))
        self.pause_range = pair(self.bugs_value("delay_in_point"))
        self.hit_delay_range = pair(self.bugs_value("delay_after_hit"))
        self.walk_time_range = pair(self.bugs_value("time_to_delay"))
        self.move_speed = 0.0
        self.current_speed = 99999.0
        self.eat_speed = 0.0
        self.pause = 0.0
        self.walk_timer = 0.0
        self.stun = 0.0
        self.appear_offset = (0.0, 0.0)
        if self.walk_timer <= 0.0:
            self.walk_timer = world.rng.rand_float(*self.walk_time_range)
        self.draw_eyes(self.bugs_float("eyes_probability"))
        self.tags.discard("GameClick")
        self.wander_count = 4
        self.choose_target(True)
        self.set_state(APPEAR)

    def destination(self):
        rng = self.w.rng
        if self.wander_count != 0:
            for _ in range(MAX_WANDER_DRAWS):
                dx = rng.rand_float(-1.0, 1.0)
                dy = rng.rand_float(-1.0, 1.0)
                d = vnormal((dx, dy))
                reach = rng.rand_float(250.0, 400.0)
                candidate = vadd(self.position, vscale(d, reach))
                if polygon_contains(self.box, *trunc_point(candidate)):
                    return candidate
        point = self.path_point(self.target_bed.name)
        if point is not None:
            return point
        if self.wander_count == 0:
            self.leave("no bed point")
        return self.position

    def choose_target(self, from_start):
        w = self.w
        self.wander_count -= 1
        if self.target_bed is None:
            self.target_bed = w.pick_target_bed()
        if self.target_bed is None:
            self.leave("no bed")
            return
        if from_start:
            if self.decoy is not None and self.decoy_point is not None:
                self.position = w.decoy_graph.points[self.decoy_point]
            else:
                names = self.target_bed.long_path
                k = w.rng.rand_range(0, len(names) - 1)
                self.position = (w.rng.rand_float(0.0, 1024.0), 800.0)
                if k < len(names):
                    point = self.path_point(names[k])
                    if point is not None:
                        self.position = point
        self.path.append(self.destination())

    def enter_state(self, n):
        rng = self.w.rng
        if n == APPEAR:
            if self.decoy is not None:
                self.tags.add("GameClick")
            self.waypoint = self.path[0] if self.path else self.position
            self.head_for_waypoint()
            self.appear.start()
            self.shadow.start()
        elif n == WALK:
            if self.enter_walk_leg():
                self.move_speed = rng.rand_float(*self.move_range)
        elif n == STAND:
            if self.walk_timer <= 0.0:
                self.walk_timer = rng.rand_float(*self.walk_time_range)
            self.pause = rng.rand_float(*self.pause_range)
        elif n == STUNNED:
            self.current_speed = self.speed_after_hit
            self.stun = rng.rand_float(*self.hit_delay_range)
        elif n == EAT:
            self.heading = vnormal(vsub(self.waypoint, self.position))
            self.eat_speed = rng.rand_float(*self.eat_range)
        elif n == FROZEN:
            self.hp = 1
            self.ice = self.w.ice_frames

    def update(self, dt):
        if self.state == GONE:
            return
        self.update_decoy(dt)
        Pest.update(self, dt)

    def think(self, dt):
        if self.state == APPEAR:
            if self.live_decoy():
                return
            self.appear.advance(dt)
            self.shadow.advance(dt)
            if self.appear.finished() and self.shadow.finished():
                self.tags.add("GameClick")
                self.set_state(WALK)
            y = self.appear.get("y", 1.0)
            self.appear_offset = (self.appear_offset[0], 0.0 if y is None else y)
        elif self.state == WALK:
            self.walk_timer = f32(self.walk_timer - dt)
            if self.walk_timer <= 0.0:
                self.set_state(STAND)
            self.current_speed = min(f32(self.current_speed + f32(f32(self.recovery * self.current_speed) * dt)),
                                     self.move_speed)
            speed = self.magnet_speed if self.by_magnet else self.current_speed
            step = vscale(vscale(self.heading, dt), speed)
            if self.step_along_leg(step):
                if self.path:
                    self.set_state(WALK)
                elif self.wander_count != 0:
                    self.set_state(STAND)
                elif self.target_bed is not None and self.target_bed.planted:
                    if self.by_magnet:
                        self.stop()
                    else:
                        self.set_state(EAT)
                else:
                    self.target_bed = None
                    self.choose_target(False)
                    self.set_state(WALK)
        elif self.state == STAND:
            self.pause = f32(self.pause - dt)
            if self.pause <= 0.0:
                self.pause = 0.0
                self.set_state(WALK)
        elif self.state == STUNNED:
            self.stun = f32(self.stun - dt)
            if self.stun <= 0.0:
                self.stun = 0.0
                self.set_state(self.resume)
        elif self.state == EAT:
            self.reset_health_bar_delay()
            if self.target_bed is None or not self.target_bed.damage(f32(self.eat_speed * dt)):
                self.target_bed = None
                self.choose_target(False)
                self.set_state(WALK)
        elif self.state == FROZEN:
            self.ice -= 1
            if self.ice <= 0:
                self.set_state(self.resume)

    def move_to(self, point):
        if self.state in (GONE, FROZEN) or self.live_decoy():
            return
        rng = self.w.rng
        if self.state == APPEAR:
            self.position = vadd(self.position, self.appear_offset)
            self.appear_offset = (0.0, 0.0)
            self.tags.add("GameClick")
        self.by_magnet = True
        if self.target_bed is not None:
            self.target_bed.hide_life_bar()
        dx = rng.rand_float(-1.0, 1.0)
        dy = rng.rand_float(-1.0, 1.0)
        d = vnormal((dx, dy))
        reach = rng.rand_float(0.0, 50.0)
        self.path = [vadd(point, vscale(d, reach))]
        self.wander_count = 0
        self.set_state(WALK)

    def stop(self):
        self.set_state(FROZEN)
        self.by_magnet = False

    def on_whack(self):
        self.set_state(STUNNED)

    def kill_counter(self):
        if self.RAT and self.w.var("count_rat_kills") == 1:
            self.w.supply("killed_rat", 1)


class RatBeetle(Wanderer):
    CLASS = "cRatBeetle"
    RAT = True


register(StagBeetle, (1, 1))
register(Beetle2, (1, 2))
register(Wanderer, (1, 3), (2, 3), (2, 4), (3, 4), (5, 3))
register(RatBeetle, (4, 3))


# ---- random scenes ---------------------------------------------------------------------------

KIND_TYPES = {1: (1, 2, 3), 2: (3, 4), 4: (3,)}
SCENE_DT = "0x3d0f5c29"  # 0.035 s


def asset(name):
    with open(os.path.join(ROOT, "assets", name), "rb") as f:
        return f.read()


def random_range_text(r, low, high, broken=False):
    a, b = round(r.uniform(low, high), 2), round(r.uniform(low, high), 2)
    if broken and r.random() < 0.1:
        return r.choice(["", "%g" % a, "x,y"])
    return "%g,%g" % (min(a, b), max(a, b))


def make_scene(index, r):
    """One random scene: a garden with its files, beds, pests and events."""
    garden = r.choice((1, 1, 1, 2, 4))
    types = KIND_TYPES[garden]
    lines = ["scene s%d" % index, "seed %d" % r.randrange(1, 2 ** 32), "dt " + SCENE_DT, "ice 8"]
    for name, value in (("curr_garden", garden), ("hint_pest", r.choice((0, 1, 2, 2, 2))),
                        ("hint_click_magnet_plant", r.choice((0, 0, 1, 2))),
                        ("hint_bug_final_blow", r.choice((0, 1, 2))), ("hint_pest_die", r.choice((0, 1, 2))),
                        ("count_rat_kills", r.choice((0, 1)))):
        lines.append("var %s %d" % (name, value))
    bugs, manager = [], []
    for t in range(1, 5):
        section = "k%d" % t
        manager += ["[BUG%d]" % t, "beetle_type = " + section, "cost = %d" % r.randint(0, 30),
                    "appear_fx = fx/world%d/bug_appear.lua" % garden]
        keys = [("hitpoints", "%d" % r.randint(0, 4)), ("progress_delay", "%g" % round(r.uniform(0, 2), 2)),
                ("progress_disappear_speed", "%g" % round(r.uniform(0, 4), 2)),
                ("speed_move", random_range_text(r, 0, 160, True)), ("speed_eat", random_range_text(r, 0, 3, True)),
                ("speed_after_hit", "%g" % round(r.uniform(0, 30), 1)),
                ("speed_inc_after_hit", "%g" % round(r.uniform(0, 40 if t < 3 and garden == 1 else 3), 2)),
                ("speed_force_to_magnet", "%g" % r.randint(50, 300)),
                ("delay_in_point", random_range_text(r, 0, 1.5, True)),
                ("delay_after_hit", random_range_text(r, 0, 1.2, True)),
                ("time_to_delay", random_range_text(r, 0, 3, True)),
                ("eyes_probability", "%g" % r.choice((0, 0.3, 1, round(r.random(), 2)))),
                ("path_to_graphics", "game/garden_%d/beetle/pest0%d/" % (garden, min(t, 3)))]
        bugs.append("[%s]" % section)
        bugs += ["%s = %s" % kv for kv in keys if r.random() > 0.05]
    box = r.random()
    if box < 0.1:
        text = "100,300;900,300"
    elif box < 0.2:
        text = "500,500;520,500;520,520;500,520"
    else:
        x0, y0 = r.randint(60, 300), r.randint(200, 400)
        text = "%d,%d;%d,%d;%d,%d;%d,%d" % (x0, y0, r.randint(700, 960), y0, r.randint(700, 960),
                                            r.randint(600, 760), x0, r.randint(600, 760))
    manager += ["[LOCATION_BOX]", "box = " + text]
    # The path graph: a jittered grid, some beds and entries named.
    points, props, links = [], {}, []
    cols, rows = r.randint(2, 5), r.randint(2, 4)
    for j in range(rows):
        for i in range(cols):
            points.append((round(120 + i * 780 / (cols - 1) + r.uniform(-20, 20), 2),
                           round(260 + j * 420 / (rows - 1) + r.uniform(-20, 20), 2)))
            if i + 1 < cols and r.random() > 0.1:
                links.append((len(points) - 1, len(points)))
            if j + 1 < rows and r.random() > 0.1:
                links.append((len(points) - 1, len(points) - 1 + cols))
    inner = list(range(len(points)))
    r.shuffle(inner)
    bed_count = r.randint(1, 3)
    bed_points = inner[:bed_count]
    for n, at in enumerate(bed_points):
        props[at] = "bed_%d" % (n + 1)
    entries = []
    for n in range(r.randint(1, 3)):
        x, y = r.choice(((-40, r.uniform(300, 600)), (1064, r.uniform(300, 600)), (r.uniform(100, 900), 800)))
        points.append((round(x, 2), round(y, 2)))
        props[len(points) - 1] = "in_%d" % (n + 1)
        entries.append("in_%d" % (n + 1))
        links.append((len(points) - 1, r.randrange(cols * rows)))
    xml = ["<root>", "<points>"]
    for i, (x, y) in enumerate(points):
        extra = '<properties name="%s"/>' % props[i] if i in props else ""
        xml.append('<p%d x="%g" y="%g">%s</p%d>' % (i, x, y, extra, i))
    xml += ["</points>", "<links>"] + ['<l p1="p%d" p2="p%d"/>' % l for l in links] + ["</links>", "</root>"]
    decoys = ["<root>", "<points>"]
    for i in range(r.choice((0, 1, 2, 4))):
        decoys.append('<p%d x="%d" y="%d"><properties free="1"/></p%d>' % (i, r.randint(150, 850),
                                                                           r.randint(300, 650), i))
    decoys += ["</points>", "<links/>", "</root>"]
    files = [("config/common/bugs.ini", "\n".join(bugs) + "\n"),
             ("config/world%d/bug_manager.ini" % garden, "\n".join(manager) + "\n"),
             ("config/world%d/garden_path.xml" % garden, "\n".join(xml) + "\n"),
             ("config/world%d/fake_beetle.xml" % garden, "\n".join(decoys) + "\n")]
    for name in ("curves/bug_appear.xml", "curves/bug_fallen_appear.xml", "curves/bug_fake_%d.xml" % garden):
        files.append((name, asset(name).decode("utf-8")))
    for name, text in files:
        data = text.encode("utf-8")
        lines.append("file %s %d" % (name, len(data)))
        lines.append(data.decode("utf-8")[:-1])  # the join gives back its last line break
    for n in range(bed_count):
        def names():
            picked = r.sample(entries, r.randint(0, len(entries)))
            if r.random() < 0.1:
                picked.append("nowhere")
            return ",".join(picked) if picked else "-"
        hp = r.choice((0, round(r.uniform(0.5, 6), 2)))
        x, y = points[bed_points[n]]
        lines.append("bed bed_%d %g %g %g %s %s" % (n + 1, x, y, hp, names(), names()))
    ticks = 300
    spawned = []
    for _ in range(r.randint(1, 4)):
        spawned.append(r.randint(0, 150))
    spawned.sort()
    for t in spawned:
        lines.append("at %d spawn %d" % (t, r.choice(types)))
    for _ in range(r.randint(0, 10)):
        t = r.randint(0, ticks - 1)
        alive = [i for i, s in enumerate(spawned) if s < t]
        if not alive:
            continue
        what = r.random()
        if what < 0.6:
            lines.append("at %d whack %d" % (t, r.choice(alive)))
        elif what < 0.8:
            lines.append("at %d magnet %d %d %d" % (t, r.choice(alive), r.randint(100, 900), r.randint(250, 700)))
        elif what < 0.9:
            lines.append("at %d plantdies %d" % (t, r.randrange(bed_count)))
        else:
            lines.append("at %d might %d" % (t, r.choice((0, 1))))
    lines.append("run %d" % ticks)
    return lines


def make_scenes(count, seed):
    import random
    r = random.Random(seed)
    out = []
    for i in range(count):
        out += make_scene(i, r)
    return "\n".join(out) + "\n"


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
                     "events": [], "ticks": 0, "ice": 1, "opts": {}}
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
        elif words[0] == "ice":
            scene["ice"] = int(words[1])
        elif words[0] == "dt":
            scene["dt"] = parse_real(words[1])
        elif words[0] == "at":
            scene["events"].append((int(words[1]), words[2:]))
        elif words[0] == "run":
            scene["ticks"] = int(words[1])
            scenes.append(scene)
        elif len(words) == 2 and re.fullmatch(r"-?[0-9]+", words[1]):
            scene["opts"][words[0]] = int(words[1])
    return scenes


def run_scene(scene, out):
    world = World(scene["seed"])
    for name, value in scene["vars"]:
        world.vars[name] = value
    world.files = scene["files"]
    world.ice_frames = scene["ice"]
    world.opts = scene["opts"]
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
            extra = pest.trace_extra()
            if extra is not None:
                out.append("x %d %d %s" % (tick, i, extra))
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
    if len(args) == 3 and args[0] == "scenes":
        sys.stdout.write(make_scenes(int(args[1]), int(args[2])))
        return 0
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
