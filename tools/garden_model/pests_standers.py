#!/usr/bin/env python3
"""The pests that stop and stand, on the model of the pests' base (pests.py):
the fifth garden's spider on its thread, and the walk-and-stand kinds (the
small beetle of gardens 1, 2 and 4, the third garden's golem and its lizard
that may peek out as a pair of eyes first).

Their stops wait for one-shot animations of the body ("ToStand", "ToMove")
and for the ice; the game plays those on its animation clock, the model
counts frames. Scene lines of their own:
    anim FRAMES      frames a body's "ToStand" or "ToMove" plays
    freeze FRAMES    frames the spider's "SpiderFreeze" plays
("ice FRAMES" is the other kinds' ice, as for every pest). Each frame adds
for each of these pests
    x TICK PEST CLICK PRIORITY ...
CLICK 1 while it carries "GameClick", PRIORITY its hit priority; the spider
then gives its thread's vertical scale (float32 bits) and whether the
thread shows; the walk-and-stand kinds the starts of their stand effect
and, for the lizard, its eyes' state and hit points ("-" without eyes) and
the free decoy places.

A whole day of the real program (`day FILE`) cannot follow the game's
generator, which every system of the garden draws from. There the model
takes from the run what the pests drew (walk and pause times, move and eat
speeds, a walk-and-stand pest's start point and target bed, the lizard's
eyes place), the time of each update and the update at which a stop's or
the ice's animation ended, and predicts the rest: states, positions, hit
points, clicks, the thread, the stand effects, the eyes, the flowers'
hit points, the money and "bug_count". FILE, written by the game's test:
    garden G                            the garden (its shipped files)
    var NAME VALUE                      a game variable before the first pest
    bed NAME X Y HPBITS LONG SHORT      the beds then (flower hit points)
    u K DTBITS                          the update K of the day
    whack K PEST                        a press on the pest after update K
    new K PEST TYPE                     a key's pest, made after update K
    f K PEST STATE X Y HP CLICK TARGET WALK PAUSE MOVE EAT OWN...
                                        the pest as the run saw it after K
and the model writes, after each update and its turn's input, the "f"
line of each pest, "b K HPBITS..." (each bed's flower, "-" without) and
"m K MONEY BUGS".

Usage:
    pests_standers.py scenes COUNT SEED [ANIM FREEZE [FAMILY]]
                                            COUNT random scenes of these kinds
                                            (FAMILY: spider, standers or both)
    pests_standers.py run FILE              their traces (pests.py run, with
                                            these kinds registered)
    pests_standers.py day FILE              a day's lines (above)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pests  # noqa: E402
from pests import APPEAR, EAT, FROZEN, GONE, WALK, bits, f32, vadd, vlength, vnormal, vsub  # noqa: E402

TO_STAND, STAND, TO_MOVE = 2, 3, 4
THREAD_TOP = -30.0
EXIT_HEIGHT = -20.0
# The spider keeps its click at the start of a stop only high above the far
# right of the garden.
REACH_X, REACH_Y = 720, 215


def draw(rng, pair):
    return rng.rand_float(pair[0], pair[1])


def taken(world, pest, label, value):
    """A value the pest has just drawn: the generator's, or in a whole day
    (DayWorld) the one the game drew, as its run saw it."""
    hook = getattr(world, "taken", None)
    return hook(pest, label, value) if hook is not None else value


class Stander(pests.HidingPest):
    """What the spider and the walk-and-stand kinds share: the ranges and
    timers, the one-shot animations of the stops and the ice."""

    def draw(self, label, pair):
        return taken(self.w, self, label, draw(self.w.rng, pair))

    def setup(self):
        self.speed_after_hit = self.bugs_float("speed_after_hit")
        self.speed_recovery = self.bugs_float("speed_inc_after_hit")
        self.magnet_speed = self.bugs_float("speed_force_to_magnet")
        self.eat_range = pests.pair(self.bugs_value("speed_eat"))
        self.move_range = pests.pair(self.bugs_value("speed_move"))
        self.pause_range = pests.pair(self.bugs_value("delay_in_point"))
        self.walk_range = pests.pair(self.bugs_value("time_to_delay"))
        self.move_speed = 0.0
        self.current_speed = f32(99999.0)
        self.eat_speed = 0.0
        self.pause_timer = 0.0
        self.walk_timer = 0.0
        self.appear_offset = (0.0, 0.0)
        self.priority = 20  # the hit priority, the base's at first
        self.anim_left = 0  # frames the body's one-shot animation still plays
        self.ice_left = 0
        if self.walk_timer <= 0.0:
            self.walk_timer = self.draw("walk", self.walk_range)

    def one_shot(self):
        # Without pictures there is no animation to wait for.
        self.anim_left = self.w.opts.get("anim", 1) if self.bugs_value("path_to_graphics") else 1

    def anim_ended(self):
        """One frame of the body's one-shot animation; true once it has
        played (in a whole day: once the run's pest has moved on)."""
        hook = getattr(self.w, "animation_over", None)
        if hook is not None:
            return hook(self)
        self.anim_left -= 1
        return self.anim_left <= 0

    def enter_stop_state(self, n):
        if n == STAND:
            if self.walk_timer <= 0.0:
                self.walk_timer = self.draw("walk", self.walk_range)
            self.pause_timer = self.draw("pause", self.pause_range)
        elif n == TO_MOVE:
            self.tags.add("GameClick")
            self.one_shot()

    def think_stops(self):
        if self.state == TO_STAND:
            if self.anim_ended():
                self.set_state(STAND)
        elif self.state == TO_MOVE:
            if self.anim_ended():
                self.set_state(WALK)
        elif self.state == FROZEN:
            self.ice_left -= 1
            hook = getattr(self.w, "animation_over", None)
            if (hook(self) if hook is not None else self.ice_left <= 0):
                self.set_state(self.resume)

    def think_stand(self, dt):
        self.pause_timer = f32(self.pause_timer - dt)
        if self.pause_timer <= 0.0:
            self.pause_timer = 0.0
            self.set_state(TO_MOVE)

    def recover(self, dt):
        self.current_speed = min(f32(self.current_speed + f32(self.speed_recovery * dt)), self.move_speed)

    def magnet_goal(self, point):
        """A point within 50 of the magnet: the direction's y is drawn
        first, then its x, then the length."""
        rng = self.w.rng
        y = rng.rand_float(-1.0, 1.0)
        x = rng.rand_float(-1.0, 1.0)
        u = vnormal((x, y))
        length = rng.rand_float(0.0, 50.0)
        return (f32(point[0] + f32(u[0] * length)), f32(point[1] + f32(u[1] * length)))

    def stop(self):
        self.tags.add("GameClick")
        self.set_state(FROZEN)
        self.by_magnet = False

    def click(self):
        """Whether a click reaches it, and its hit priority."""
        return "%d %d" % (1 if "GameClick" in self.tags else 0, self.priority)


class Spider(Stander):
    CLASS = "cSpiderBeetle"

    def __init__(self, world, type_):
        pests.Pest.__init__(self, world, type_)
        self.setup()
        self.thread_anchor = (0.0, 0.0)
        self.thread_scale = 1.0
        self.thread_shown = True
        self.tags.discard("GameClick")
        self.choose_target(True)
        self.set_state(APPEAR)

    def choose_target(self, from_start):
        if self.target_bed is None:
            self.target_bed = self.w.pick_target_bed()
        if self.target_bed is None:
            self.path = []
            self.leave("no bed to hang over")
            return
        bed = tuple(float(c) for c in pests.trunc_point(self.target_bed.position))  # a bed stands on a pixel
        start = self.position
        if from_start:
            start = (bed[0], THREAD_TOP)
            self.thread_anchor = start
        self.path = [bed]
        self.position = start

    def enter_state(self, n):
        if n == APPEAR:
            self.waypoint = self.path[0] if self.path else self.position
            self.head_for_waypoint()
            self.tags.discard("GameClick")
        elif n == WALK:
            self.tags.add("GameClick")
            if self.state != WALK:
                self.priority = 999
            if self.path:
                self.waypoint = self.path.pop(0)
                self.head_for_waypoint()
                self.move_speed = self.draw("move", self.move_range)
        elif n == TO_STAND:
            # The reach is judged where the spider was last placed.
            x, y = pests.trunc_point(self.position)
            if x < REACH_X or y > REACH_Y:
                self.tags.discard("GameClick")
            self.one_shot()
        elif n == EAT:
            self.tags.add("GameClick")
            self.priority = 1000
            self.heading = vnormal(vsub(self.waypoint, self.position))
            self.eat_speed = self.draw("eat", self.eat_range)
        elif n == FROZEN:
            self.hp = 1
            self.ice_left = self.w.opts.get("freeze", 1)
        elif n == GONE:
            self.thread_shown = False
        else:
            self.enter_stop_state(n)

    def think(self, dt):
        if self.state == APPEAR:
            self.tags.add("GameClick")
            self.set_state(TO_MOVE)
        elif self.state == WALK:
            self.walk(dt)
        elif self.state == STAND:
            self.think_stand(dt)
        elif self.state == EAT:
            self.reset_health_bar_delay()
            if self.target_bed is None or not self.target_bed.damage(f32(self.eat_speed * dt)):
                self.target_bed = None
                self.path.append(self.thread_anchor)
                self.set_state(WALK)
        else:
            self.think_stops()

    def walk(self, dt):
        if self.target_bed is None and not self.by_magnet and self.position[1] <= EXIT_HEIGHT:
            # Out at the top for good: the frame goes no further.
            self.set_state(GONE)
            return
        if not self.by_magnet:
            self.walk_timer = f32(self.walk_timer - dt)
            if self.walk_timer <= 0.0:
                self.set_state(TO_STAND)  # the rest of the step still runs
        self.recover(dt)
        speed = self.magnet_speed if self.by_magnet else self.current_speed
        step = (f32(f32(self.heading[0] * dt) * speed), f32(f32(self.heading[1] * dt) * speed))
        if vlength(step) >= vlength(vsub(self.waypoint, self.position)):
            self.position = self.waypoint
            if self.path:
                self.set_state(WALK)
            elif self.target_bed is not None and self.target_bed.planted:
                self.set_state(EAT)
            elif self.by_magnet:
                self.stop()
        else:
            self.position = vadd(self.position, step)
        self.thread_scale = f32(f32(self.position[1] - self.thread_anchor[1]) * 2.0)

    def whack(self):
        if self.state in (APPEAR, TO_STAND, STAND, TO_MOVE):
            return
        pests.Pest.whack(self)

    def on_whack(self):
        self.current_speed = self.speed_after_hit

    def kill_counter(self):
        if self.w.var("count_spider_kills") == 1:
            self.w.supply("killed_spider", 1)

    def move_to(self, point):
        if self.state in (GONE, FROZEN):
            return
        if self.state == APPEAR:
            self.tags.add("GameClick")
        self.by_magnet = True
        if self.target_bed is not None:
            self.target_bed.hide_life_bar()
        self.target_bed = None
        self.thread_shown = False  # torn off its thread for good
        self.path = [self.magnet_goal(point)]
        self.set_state(WALK)

    def trace_extra(self):
        return "%s %08x %d" % (self.click(), bits(self.thread_scale), 1 if self.thread_shown else 0)


class WalkStand(Stander):
    """The walk-and-stand core; the kinds set the points where they differ."""

    CURVES = ""
    RISES_WITH_TO_MOVE = True  # the appearance plays "ToMove" (else a stand)
    WHACKABLE_APPEARING = False
    SINKS_WHILE_STOPPING = False  # hit priority 0 while it stops
    EYES = False
    KILL_QUEST = None

    def __init__(self, world, type_):
        pests.Pest.__init__(self, world, type_)
        self.appear = pests.CurveAnimation(world, self.CURVES, "bug")
        self.shadow = pests.CurveAnimation(world, self.CURVES, "shadow")
        self.setup()
        self.stand_fx = 0
        self.tags.discard("GameClick")
        if self.EYES:
            self.draw_lizard_eyes()
        self.choose_target(True)
        self.set_state(APPEAR)

    def draw_lizard_eyes(self):
        """The lizard's eyes: its own draw is a real in [0, 1) in double
        precision against the probability."""
        w = self.w
        probability = self.bugs_float("eyes_probability")
        if w.var("hint_pest") != 2 or w.var("hint_click_magnet_plant") == 1:
            return
        u = w.rng.next() / 4294967296.0
        if not u <= probability:
            return
        free = w.decoy_graph.select("free", "1") if w.decoy_graph is not None else []
        if not free:
            return
        self.decoy_point = taken(w, self, "eyes", free[w.rng.rand_range(0, len(free) - 1)])
        if self.decoy_point is None:
            return
        w.decoy_graph.props[self.decoy_point]["free"] = "0"
        self.hide_health_bar()
        self.decoy = pests.Decoy(w, self.type)

    def choose_target(self, from_start):
        w = self.w
        if self.target_bed is None:
            self.target_bed = w.pick_target_bed()
        if self.target_bed is None:
            self.path = []
            self.leave("no bed to go for")
            return
        start = self.position
        if from_start and self.decoy_point is not None and self.decoy is not None:
            start = w.decoy_graph.points[self.decoy_point]
        elif from_start:
            entries = self.target_bed.short_path
            k = w.rng.rand_range(0, len(entries) - 1)
            start = (w.rng.rand_float(0.0, 1024.0), 800.0)
            if entries:
                entry = self.path_point(entries[k])
                if entry is None:
                    self.path = []
                    self.leave("an entry of its bed is not in the path graph")
                    return
                start = entry
            start = taken(w, self, "start", start)
        end = self.path_point(self.target_bed.name)
        if end is None:
            self.path = []
            self.leave("its bed is not in the path graph")
            return
        self.find_walk_path(start, end)
        self.position = start

    def enter_state(self, n):
        if n == APPEAR:
            self.waypoint = self.path[0] if self.path else self.position
            self.head_for_waypoint()
            if self.RISES_WITH_TO_MOVE:
                self.one_shot()
            if not self.EYES:
                self.tags.discard("GameClick")
            elif self.decoy is not None:
                self.tags.add("GameClick")
            self.appear.start()
            self.shadow.start()
        elif n == WALK:
            if self.state != WALK:
                self.priority = 20
            if self.enter_walk_leg():
                self.move_speed = self.draw("move", self.move_range)
        elif n == TO_STAND:
            if self.SINKS_WHILE_STOPPING:
                self.priority = 0
            self.tags.discard("GameClick")
            self.one_shot()
            self.stand_fx += 1
        elif n == TO_MOVE:
            self.enter_stop_state(n)
            self.stand_fx += 1
        elif n == EAT:
            self.priority = 1000
            self.heading = vnormal(vsub(self.waypoint, self.position))
            self.eat_speed = self.draw("eat", self.eat_range)
        elif n == FROZEN:
            self.hp = 1
            self.ice_left = self.w.ice_frames
        else:
            self.enter_stop_state(n)

    def update(self, dt):
        if self.state == GONE:
            return
        self.update_decoy(dt)
        pests.Pest.update(self, dt)

    def think(self, dt):
        if self.state == APPEAR:
            if self.live_decoy():
                return
            self.appear.advance(dt)
            self.shadow.advance(dt)
            if self.appear.finished() and self.shadow.finished():
                self.tags.add("GameClick")
                self.set_state(TO_MOVE)
            y = self.appear.get("y", 1.0)
            self.appear_offset = (0.0, 0.0 if y is None else y)
        elif self.state == WALK:
            self.walk(dt)
        elif self.state == STAND:
            self.think_stand(dt)
        elif self.state == EAT:
            self.reset_health_bar_delay()
            if self.target_bed is None or not self.target_bed.damage(f32(self.eat_speed * dt)):
                self.target_bed = None
                self.choose_target(False)
                self.set_state(WALK)
        else:
            self.think_stops()

    def walk(self, dt):
        if not self.by_magnet:
            self.walk_timer = f32(self.walk_timer - dt)
            if self.walk_timer <= 0.0:
                self.set_state(TO_STAND)
                return
        self.recover(dt)
        speed = self.magnet_speed if self.by_magnet else self.current_speed
        step = (f32(f32(self.heading[0] * speed) * dt), f32(f32(self.heading[1] * speed) * dt))
        if not self.step_along_leg(step):
            return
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

    def whack(self):
        """Stopped, only the might reaches it (and kills it); appearing, some
        kinds not at all."""
        if self.state == GONE:
            return
        if self.state in (TO_STAND, STAND, TO_MOVE) and not self.w.might:
            return
        if self.state == APPEAR and not self.WHACKABLE_APPEARING:
            return
        self.reset_health_bar_delay()
        self.current_speed = self.speed_after_hit
        self.hp -= 1
        if self.live_decoy():
            self.decoy.hp = self.hp
            self.hide_health_bar()
        if self.w.might:
            self.hp = 0
        if self.hp <= 0:
            self.killed()
        else:
            self.w.rng.rand_range(1, 5)  # one of the five whack sounds

    def kill_counter(self):
        if self.KILL_QUEST is not None and self.w.var(self.KILL_QUEST[0]) == 1:
            self.w.supply(self.KILL_QUEST[1], 1)

    def move_to(self, point):
        if self.state in (GONE, FROZEN) or self.live_decoy():
            return
        if self.state == APPEAR:
            self.position = vadd(self.position, self.appear_offset)
            self.appear_offset = (0.0, 0.0)
            self.tags.add("GameClick")
        self.by_magnet = True
        if self.target_bed is not None:
            self.target_bed.hide_life_bar()
        self.path = [self.magnet_goal(point)]
        self.set_state(WALK)

    def trace_extra(self):
        out = "%s %d" % (self.click(), self.stand_fx)
        if self.EYES:
            graph = self.w.decoy_graph
            free = len(graph.select("free", "1")) if graph is not None else 0
            eyes = "%d %d" % (self.decoy.state, self.decoy.hp) if self.decoy is not None else "- -"
            out += " %s %d" % (eyes, free)
        return out


class Beetle5(WalkStand):
    CLASS = "cBeetle5"
    CURVES = "curves/bug_fallen_appear.xml"
    RISES_WITH_TO_MOVE = False
    SINKS_WHILE_STOPPING = True


class Golem(WalkStand):
    CLASS = "cGolemBeetle"
    CURVES = "curves/bug_appear.xml"
    KILL_QUEST = ("count_golem_kills", "killed_golem")


class Lizard(WalkStand):
    CLASS = "cLizardBeetle"
    CURVES = "curves/bug_lizard_appear.xml"
    WHACKABLE_APPEARING = True
    EYES = True


pests.register(Spider, (5, 2))
pests.register(Beetle5, (1, 4), (2, 2), (4, 2))
pests.register(Golem, (3, 1))
pests.register(Lizard, (3, 3))


# ---- a whole day ---------------------------------------------------------------------------

class NoDraws:
    """The generator of a whole day: the kinds take what they draw from the
    run; the other draws (sounds, flying texts, eyes' first place) do not
    matter here."""

    def rand_range(self, low, high):
        return low

    def rand_float(self, low, high):
        return f32(low)

    def next(self):
        return 0

    def unit(self):
        return 0.0


class DayWorld(pests.World):
    """A garden of the real program: its shipped files, the beds as the run
    saw them, and per update what the run's pests drew and showed."""

    def __init__(self, garden):
        pests.World.__init__(self, 0)
        self.rng = NoDraws()
        self.vars["curr_garden"] = garden
        for name in ("config/common/bugs.ini", "config/world%d/bug_manager.ini" % garden,
                     "config/world%d/garden_path.xml" % garden, "config/world%d/fake_beetle.xml" % garden,
                     "curves/bug_appear.xml", "curves/bug_fallen_appear.xml", "curves/bug_lizard_appear.xml",
                     "curves/bug_fake_%d.xml" % garden):
            self.files[name] = pests.asset(name)
        self.load_graphs()
        self.tick = 0
        self.seen = {}  # (tick, pest) -> the run's words of its "f" line
        self.building = None

    def observed(self, pest):
        """The run's words for the pest after this update: its state, x, y,
        hit points, click, target bed, walk and pause timers, move and eat
        speeds, its own words."""
        index = getattr(pest, "index", None)
        return self.seen.get((self.tick, self.building.index if index is None else index))

    def taken(self, pest, label, value):
        words = self.observed(pest)
        if words is None:
            raise SystemExit("the run shows no pest %d at update %d" % (pest.index, self.tick))
        if label == "start":
            return (pests.parse_real("0x" + words[1]), pests.parse_real("0x" + words[2]))
        if label == "eyes":
            if len(words) < 15 or words[13] == "-":
                return None
            place = (pests.parse_real("0x" + words[13]), pests.parse_real("0x" + words[14]))
            for i, at in enumerate(self.decoy_graph.points):
                if at == place:
                    return i
            raise SystemExit("no decoy place at %r" % (place,))
        field = {"walk": 6, "pause": 7, "move": 8, "eat": 9}[label]
        return pests.parse_real("0x" + words[field])

    def pick_target_bed(self):
        pest = self.building
        words = self.observed(pest) if pest is not None else None
        name = words[5] if words is not None else "-"
        for bed in self.beds:
            if bed.name == name:
                return bed
        return None

    def animation_over(self, pest):
        words = self.observed(pest)
        return words is None or int(words[0]) != pest.state


def drive_day(data, make_world, pest_line, before_update=None, after_updates=None, whack=None,
              extra_lines=None):
    """Runs a day's input (the format written by the game's test) through the
    model: the world make_world(garden) with the run's beds, game variables
    and pest lines, then every update, new pest and click in order. The hooks
    let a family of pests add its own: before_update(world, pest) ahead of a
    pest's update, after_updates(world, dt) once the pests have updated,
    whack(world, pest) for a click on a pest that takes clicks, and
    extra_lines(world) after an update's "m" line. Returns the lines."""
    lines = [l.split() for l in data.splitlines() if l.strip()]
    world = None
    for w in lines:
        if w[0] == "garden":
            world = make_world(int(w[1]))
        elif w[0] == "var":
            world.vars[w[1]] = int(w[2])
        elif w[0] == "bed":
            names = [[] if n == "-" else n.split(",") for n in w[5:7]]
            world.beds.append(pests.Bed(w[1], float(w[2]), float(w[3]), pests.parse_real("0x" + w[4]),
                                        names[0], names[1]))
        elif w[0] == "f":
            world.seen[(int(w[1]), int(w[2]))] = w[3:]
    world.set_beds(world.beds)
    pests_by_index = {}
    out = []
    shown = None  # the update whose lines are still to come

    def show():
        # The lines of an update, once the input of its turn (clicks, the
        # keys' new pests) has been handled.
        for index in sorted(pests_by_index):
            out.append(pest_line(world, pests_by_index[index]))
        out.append("b %d %s" % (world.tick, " ".join("%08x" % bits(b.hp) if b.planted else "-" for b in world.beds)))
        out.append("m %d %d %d" % (world.tick, world.var("money"), world.var("bug_count")))
        if extra_lines is not None:
            out.extend(extra_lines(world))

    for w in lines:
        kind = w[0]
        if kind == "u":
            if shown is not None:
                show()
            # An update of the day: every pest of the model, in the order made.
            world.tick = shown = int(w[1])
            dt = pests.parse_real("0x" + w[2])
            for index in sorted(pests_by_index):
                pest = pests_by_index[index]
                if before_update is not None:
                    before_update(world, pest)
                world.building = pest
                pest.update(dt)
            world.building = None
            if after_updates is not None:
                after_updates(world, dt)
        elif kind == "new":
            world.tick = shown = int(w[1])
            world.building = Placeholder(int(w[2]))
            pest = pests.create(world, int(w[3]))
            pest.index = int(w[2])
            world.building = None
            pests_by_index[pest.index] = pest
        elif kind == "whack":
            pest = pests_by_index.get(int(w[2]))
            if pest is not None and "GameClick" in pest.tags:
                if whack is not None:
                    whack(world, pest)
                else:
                    pest.whack()
    if shown is not None:
        show()
    return "\n".join(out) + "\n"


def run_day(data):
    """The model's lines for a day's run: the pests' states, positions, hit
    points, clicks, targets, timers and speeds, their own words, the beds'
    flowers, the money and "bug_count", update by update."""
    return drive_day(data, DayWorld, day_line)


class Placeholder:
    """The pest being built, by its index, before it exists."""

    def __init__(self, index):
        self.index = index


def day_line(world, pest):
    target = pest.target_bed.name if pest.target_bed is not None else "-"
    x, y = pest.position
    words = ["f", str(world.tick), str(pest.index), str(pest.state), "%08x" % bits(x), "%08x" % bits(y),
             str(pest.hp), "1" if "GameClick" in pest.tags else "0", target]
    words += ["%08x" % bits(v) for v in (pest.walk_timer, pest.pause_timer, pest.move_speed, pest.eat_speed)]
    if isinstance(pest, Spider):
        words += ["%08x" % bits(pest.thread_scale), "1" if pest.thread_shown else "0"]
    else:
        words.append(str(pest.stand_fx))
        if pest.EYES:
            eyes = pest.decoy
            words += [str(eyes.state), str(eyes.hp)] if eyes is not None else ["-", "-"]
            if pest.decoy_point is not None:
                words += ["%08x" % bits(v) for v in world.decoy_graph.points[pest.decoy_point]]
            else:
                words += ["-", "-"]
    return " ".join(words)


# ---- random scenes ---------------------------------------------------------------------------

KIND_TYPES = {1: (4,), 2: (2,), 3: (1, 3, 3), 4: (2,), 5: (2,)}
ART = {1: "game/garden_2/beetle/pest02/", 2: "game/garden_2/beetle/pest02/", 3: None,
       4: "game/garden_4/beetle/pest02/", 5: "game/garden_5/beetle/pest02/"}


def stander_section(r, garden, t):
    rr = pests_range_text(r)
    keys = [("hitpoints", "%d" % r.randint(0, 5)), ("progress_delay", "%g" % round(r.uniform(0, 2), 2)),
            ("progress_disappear_speed", "%g" % round(r.uniform(0, 4), 2)),
            ("speed_move", rr(40, 170)), ("speed_eat", rr(0.5, 3)),
            ("speed_after_hit", "%g" % round(r.uniform(0, 30), 1)),
            ("speed_inc_after_hit", "%g" % round(r.uniform(0, 40), 2)),
            ("speed_force_to_magnet", "%g" % r.randint(50, 300)),
            ("delay_in_point", rr(0, 1)), ("time_to_delay", rr(0.3, 4)),
            ("eyes_probability", "%g" % r.choice((0, 0.3, 1, 1, round(r.random(), 2)))),
            ("path_to_graphics", ART[garden] or "game/garden_3/beetle/pest0%d/" % (1 if t == 1 else 2))]
    return ["%s = %s" % kv for kv in keys if r.random() > 0.05]


def pests_range_text(r):
    def text(low, high):
        return pests.random_range_text(r, low, high, True)
    return text


def path_graph(r, spider):
    """A jittered grid with beds and entries named; the spider's beds sit
    around the reach line x 720."""
    points, props, links = [], {}, []
    cols, rows = r.randint(2, 5), r.randint(2, 4)
    top = 120 if spider else 260
    bottom = 460 if spider else 680
    for j in range(rows):
        for i in range(cols):
            points.append((round(120 + i * 780 / (cols - 1) + r.uniform(-20, 20), 2),
                           round(top + j * (bottom - top) / (rows - 1) + r.uniform(-20, 20), 2)))
            if i + 1 < cols and r.random() > 0.1:
                links.append((len(points) - 1, len(points)))
            if j + 1 < rows and r.random() > 0.1:
                links.append((len(points) - 1, len(points) - 1 + cols))
    inner = list(range(len(points)))
    r.shuffle(inner)
    bed_points = inner[:r.randint(1, 3)]
    for n, at in enumerate(bed_points):
        props[at] = "bed_%d" % (n + 1)
        if spider and r.random() < 0.5:
            points[at] = (round(r.uniform(700, 760), 2), round(r.uniform(150, 260), 2))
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
    return xml, points, bed_points, entries


# The gardens a scene is drawn from, by family: the spider's (garden 5) and
# the walk-and-stand pests' (the small beetle in 1, 2 and 4; the golem and
# the lizard in 3); both mixed by default.
FAMILY_GARDENS = {"both": (1, 2, 3, 3, 3, 4, 5, 5, 5), "spider": (5,), "standers": (1, 2, 3, 3, 3, 4)}


def make_scene(index, r, anim, freeze, gardens=FAMILY_GARDENS["both"]):
    """One random scene: a garden with its files, beds, pests and events;
    the animations' lengths are the game's (its test measures them)."""
    garden = r.choice(gardens)
    spider = garden == 5
    types = KIND_TYPES[garden]
    lines = ["scene s%d" % index, "seed %d" % r.randrange(1, 2 ** 32), "dt " + pests.SCENE_DT, "ice 8",
             "anim %d" % anim, "freeze %d" % freeze]
    for name, value in (("curr_garden", garden), ("hint_pest", r.choice((0, 2, 2, 2))),
                        ("hint_click_magnet_plant", r.choice((0, 0, 1, 2))),
                        ("hint_bug_final_blow", r.choice((0, 1, 2))), ("hint_pest_die", r.choice((0, 1, 2))),
                        ("count_spider_kills", r.choice((0, 1))), ("count_golem_kills", r.choice((0, 1)))):
        lines.append("var %s %d" % (name, value))
    bugs, manager = [], []
    for t in range(1, 5):
        section = "k%d" % t
        manager += ["[BUG%d]" % t, "beetle_type = " + section, "cost = %d" % r.randint(0, 30),
                    "appear_fx = fx/world%d/bug_appear.lua" % garden]
        bugs.append("[%s]" % section)
        bugs += stander_section(r, garden, t)
    xml, points, bed_points, entries = path_graph(r, spider)
    decoys = ["<root>", "<points>"]
    for i in range(r.choice((0, 1, 2, 4))):
        decoys.append('<p%d x="%d" y="%d"><properties free="1"/></p%d>' % (i, r.randint(150, 850),
                                                                           r.randint(300, 650), i))
    decoys += ["</points>", "<links/>", "</root>"]
    files = [("config/common/bugs.ini", "\n".join(bugs) + "\n"),
             ("config/world%d/bug_manager.ini" % garden, "\n".join(manager) + "\n"),
             ("config/world%d/garden_path.xml" % garden, "\n".join(xml) + "\n"),
             ("config/world%d/fake_beetle.xml" % garden, "\n".join(decoys) + "\n")]
    for name in ("curves/bug_appear.xml", "curves/bug_fallen_appear.xml", "curves/bug_lizard_appear.xml",
                 "curves/bug_fake_%d.xml" % garden):
        files.append((name, pests.asset(name).decode("utf-8")))
    for name, text in files:
        data = text.encode("utf-8")
        lines.append("file %s %d" % (name, len(data)))
        lines.append(data.decode("utf-8")[:-1])
    if spider and r.random() < 0.05:
        bed_points = []  # a garden without beds
    for n in range(len(bed_points)):
        def names():
            picked = r.sample(entries, r.randint(0, len(entries)))
            if r.random() < 0.05:
                picked.append("nowhere")
            return ",".join(picked) if picked else "-"
        hp = r.choice((0, round(r.uniform(0.3, 2.5), 2), round(r.uniform(0.3, 2.5), 2)))
        x, y = points[bed_points[n]]
        lines.append("bed bed_%d %g %g %g %s %s" % (n + 1, x, y, hp, names(), names()))
    ticks = 300
    spawned = sorted(r.randint(0, 150) for _ in range(r.randint(1, 4)))
    for t in spawned:
        lines.append("at %d spawn %d" % (t, r.choice(types)))
    for _ in range(r.randint(0, 14)):
        t = r.randint(0, ticks - 1)
        alive = [i for i, s in enumerate(spawned) if s < t]
        if not alive:
            continue
        what = r.random()
        if what < 0.55:
            lines.append("at %d whack %d" % (t, r.choice(alive)))
        elif what < 0.7:
            lines.append("at %d magnet %d %d %d" % (t, r.choice(alive), r.randint(100, 900), r.randint(100, 700)))
        elif what < 0.85 and bed_points:
            lines.append("at %d plantdies %d" % (t, r.randrange(len(bed_points))))
        else:
            lines.append("at %d might %d" % (t, r.choice((0, 1))))
    lines.append("run %d" % ticks)
    return lines


def make_scenes(count, seed, anim, freeze, family="both"):
    import random
    r = random.Random(seed)
    out = []
    for i in range(count):
        out += make_scene(i, r, anim, freeze, FAMILY_GARDENS[family])
    return "\n".join(out) + "\n"


def main(argv):
    args = argv[1:]
    if len(args) >= 3 and args[0] == "scenes":
        anim = int(args[3]) if len(args) > 3 else 9
        freeze = int(args[4]) if len(args) > 4 else 80
        family = args[5] if len(args) > 5 else "both"
        sys.stdout.write(make_scenes(int(args[1]), int(args[2]), anim, freeze, family))
        return 0
    if len(args) == 2 and args[0] == "day":
        with open(args[1]) as f:
            sys.stdout.write(run_day(f.read()))
        return 0
    return pests.main(["pests.py"] + args)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
