#!/usr/bin/env python3
"""The pests with an aura, on the model of pests.py: the scorpion (garden 2,
type 1) and the toad (garden 4, type 1); the burning golem (garden 3,
type 2) and the firefly (garden 5, type 1). They walk a path to a bed, slow
down while their aura fades in during the last seconds of each walk, stand
inside the turning aura, bite the cursor when pressed while they stand
(unless the might power runs), eat, freeze at the magnet and die of
whacks; the scorpion may first hide behind a pair of eyes.

Beside the "p" line of each pest the trace has
    x TICK PEST CLICK PRIORITY ALPHA ROTATION SPEED WALK AURA ALWAYS ATTACK KILLS EYES FREE
CLICK 1 while the pest carries "GameClick"; PRIORITY its hit priority;
ALPHA, ROTATION (radians), SPEED (the stored walking speed), WALK (the
walk time left) and AURA (the aura's timer) as float32 bits; ALWAYS and
ATTACK 1 while the always-on and the attack effect run (- for kinds
without them); KILLS the kind's kill counter ("killed_scorpion",
"killed_golem"; - for the others); EYES the state of the scorpion's eyes
(- without) and FREE the free decoy places.

Usage:
    pests_aura.py scenes COUNT SEED FAMILY BITE ICE1 ICE2
                                                  COUNT random scenes of the
                                                  family ("scorpion": gardens
                                                  2 and 4; "golem": 3 and 5);
                                                  BITE: frames an attack
                                                  animation plays; ICE1, ICE2:
                                                  frames the ice plays in the
                                                  family's two gardens
    pests_aura.py run FILE                        the traces of the scenes
                                                  (scene format: pests.py;
                                                  "bite N": the frames a bite
                                                  lasts)
    pests_aura.py day FILE                        a whole day's lines (below)

A whole day of the real program (`day FILE`) cannot follow the game's
generator, which every system of the garden draws from. As for the
standing kinds (pests_standers.py day), the model takes from the run what
the pests drew (walk and stand times, move and eat speeds, the start point
and the target bed, the scorpion's eyes place), the time of each update
and the update at which a bite's or the ice's animation ended, and predicts
the rest, the bite's poisoned cursor too: a press while the mouse is off is
swallowed; a bite turns the mouse off for "cursor_freezing_time" seconds of
the updates that follow. FILE, written by the game's test, has the lines of
pests_standers.py's day input, with the pest lines
    f K PEST STATE X Y HP CLICK TARGET WALK PAUSE MOVE EAT
      PRIORITY ALPHA ROTATION SPEED AURA ALWAYS ATTACK KILLS [EYES EYESHP EX EY]
(the words of the "x" line above, the hit priority as the object manager
holds it: the changes a turn asks for are taken before the next turn's
update; for the scorpion its eyes' state and hit points and their place,
"-" without), and the model writes after each
update and its turn's input the "f" line of each pest, "b K HPBITS..." (each
bed's flower, "-" without), "m K MONEY BUGS" and "c K MOUSE" (1 while the
mouse reaches the garden's objects).
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pests  # noqa: E402

f32 = pests.f32
APPEAR, WALK, EAT, FROZEN, GONE = pests.APPEAR, pests.WALK, pests.EAT, pests.FROZEN, pests.GONE
STAND, BITE = 3, 8


class AuraPest(pests.HidingPest):
    """The shared core; the class constants are the kinds' differences."""

    CURVES = "curves/bug_appear.xml"
    STAND_KEY = "stand_"
    EYES = False
    # "GameClick" taken away on entering Appear.
    UNCLICKABLE_APPEAR = True
    # The appear effect plays as the appearance starts (else at its end).
    APPEAR_FX_AT_START = False
    # The attack and always-on effects of bug_manager.ini; the always-on
    # one's rule: "stand" (only while standing) or "except" (except frozen
    # and gone).
    EFFECTS = False
    ALWAYS = None
    AURA_HIDDEN_AT_START = False
    KILL_SWITCH = None
    KILL_COUNTER = None

    def __init__(self, world, type_):
        pests.Pest.__init__(self, world, type_)
        self.appear = pests.CurveAnimation(world, self.CURVES, "bug")
        self.shadow = pests.CurveAnimation(world, self.CURVES, "shadow")
        # The hit priority the object manager holds, and the changes asked of
        # it this frame (applied in order after the frame; a change back to
        # the held value asks for nothing).
        self.priority = 20
        self.pending = []
        self.always = False
        self.attack = False
        self.aura_alpha = 1.0
        self.aura_rotation = 0.0
        # Real values of the section; one that is not finite reads 0.
        self.speed_after_hit = self.real("speed_after_hit")
        self.speed_recovery = self.real("speed_inc_after_hit")
        self.magnet_speed = self.real("speed_force_to_magnet")
        self.freezing = self.real("cursor_freezing_time")
        self.eat_range = self.real_pair("speed_eat")
        self.move_range = self.real_pair("speed_move")
        self.pause_range = self.real_pair("delay_in_point")
        self.walk_range = self.real_pair("time_to_delay")
        self.move_speed = 0.0
        self.current_speed = f32(99999.0)
        self.eat_speed = 0.0
        self.pause = 0.0
        self.walk_timer = self.draw("walk", self.walk_range)
        self.aura_timer = 0.0
        self.lead = self.real("time_to_aura")
        self.aura_speed = self.real("aura_speed")
        self.appear_offset = (0.0, 0.0)
        self.bite_left = 0
        if self.EYES:
            self.try_eyes(self.real("eyes_probability"))
        self.tags.discard("GameClick")
        if self.AURA_HIDDEN_AT_START:
            self.aura_alpha = 0.0
        self.choose_target(True)
        self.set_state(APPEAR)

    def draw(self, label, pair):
        """A draw from the range: the generator's, or in a whole day the
        value the run's pest drew."""
        value = self.w.rng.rand_float(*pair)
        hook = getattr(self.w, "taken", None)
        return hook(self, label, value) if hook is not None else value

    def taken(self, label, value):
        hook = getattr(self.w, "taken", None)
        return hook(self, label, value) if hook is not None else value

    def animation_over(self, frames_left):
        """Whether the bite's or the ice's animation has played (in a whole
        day: once the run's pest has left the state)."""
        hook = getattr(self.w, "animation_over", None)
        return hook(self) if hook is not None else frames_left <= 0

    def real(self, key):
        v = self.bugs_float(key)
        return v if math.isfinite(v) else 0.0

    def real_pair(self, key):
        v = pests.pair(self.bugs_value(key))
        return v if all(math.isfinite(x) for x in v) else (0.0, 0.0)

    def try_eyes(self, probability):
        """Eyes only while "hint_pest" is 2 and "hint_click_magnet_plant" is
        not 1, for a draw u = next × 2^-32 (a double) not above the
        probability, at a free decoy place."""
        w = self.w
        if w.var("hint_pest") != 2 or w.var("hint_click_magnet_plant") == 1:
            return
        if not (w.rng.next() * 2.0 ** -32 <= probability):
            return
        if w.decoy_graph is None:
            return
        free = w.decoy_graph.select("free", "1")
        if not free:
            return
        self.decoy_point = self.taken("eyes", free[w.rng.rand_range(0, len(free) - 1)])
        if self.decoy_point is None:
            return
        w.decoy_graph.props[self.decoy_point]["free"] = "0"
        self.hide_health_bar()
        self.decoy = pests.Decoy(w, self.type)

    # ---- path ------------------------------------------------------------------------------

    def choose_target(self, from_start):
        w = self.w
        if self.target_bed is None:
            self.target_bed = w.pick_target_bed()
        if self.target_bed is None:
            self.leave("no bed")
            return
        start = self.position
        if from_start:
            if self.EYES and self.decoy is not None and self.decoy_point is not None:
                start = w.decoy_graph.points[self.decoy_point]
            else:
                names = self.target_bed.long_path
                k = w.rng.rand_range(0, len(names) - 1)
                start = (w.rng.rand_float(0.0, 1024.0), 800.0)
                if names:
                    point = self.path_point(names[k])
                    if point is None:
                        self.leave("no entry point")
                        return
                    start = point
                start = self.taken("start", start)
        end = self.path_point(self.target_bed.name)
        if end is None:
            self.leave("no bed point")
            return
        self.find_walk_path(start, end)
        self.position = start

    # ---- states ----------------------------------------------------------------------------

    def enter_state(self, n):
        if self.EFFECTS:
            if self.ALWAYS == "stand":
                self.always = n == STAND
            elif self.ALWAYS == "except":
                self.always = n not in (FROZEN, GONE)
        if n == APPEAR:
            if self.EYES and self.decoy is not None:
                self.tags.add("GameClick")
            self.waypoint = self.path[0] if self.path else self.position
            self.head_for_waypoint()
            if self.UNCLICKABLE_APPEAR:
                self.tags.discard("GameClick")
            self.appear.start()
            self.shadow.start()
        elif n == WALK:
            if self.state != WALK:
                self.set_priority(20)
            if self.enter_walk_leg():
                self.move_speed = self.draw("move", self.move_range)
        elif n == STAND:
            self.set_priority(0)
            if self.walk_timer <= 0.0:
                self.walk_timer = self.draw("walk", self.walk_range)
            self.pause = self.draw("pause", self.pause_range)
        elif n == EAT:
            self.set_priority(1000)
            self.heading = pests.vnormal(pests.vsub(self.waypoint, self.position))
            self.eat_speed = self.draw("eat", self.eat_range)
        elif n == FROZEN:
            self.hp = 1
            self.ice = self.w.ice_frames
        elif n == BITE:
            self.aura_timer = self.freezing
            # The attack animation's frames; a section without a graphics
            # folder names no animation, and the bite ends at its first frame.
            self.bite_left = self.w.opts.get("bite", 1) if self.bugs_value("path_to_graphics") else 1
            if self.EFFECTS:
                self.attack = True
        elif n == GONE:
            self.attack = False

    def set_priority(self, priority):
        if priority != self.priority:
            self.pending.append(priority)

    def stand_alpha(self):
        if not (self.freezing > 0.0):
            return 1.0
        return f32(1.0 - f32(self.aura_timer / self.freezing))

    # ---- the frame -------------------------------------------------------------------------

    def update(self, dt):
        if self.state == GONE:
            return
        if self.EYES:
            self.update_decoy(dt)
        if self.leaving is not None:
            self.set_state(GONE)
            return
        bar = self.fade_health_bar(dt)
        del bar
        if self.state in (WALK, STAND):
            degrees = f32(f32(self.aura_rotation * f32(57.29578)) + f32(self.aura_speed * dt))
            if degrees > 360.0:
                degrees = f32(degrees - 360.0)
            elif degrees < -360.0:
                degrees = f32(degrees + 360.0)
            if self.aura_alpha >= f32(0.9) and math.isfinite(degrees):
                self.aura_rotation = f32(degrees * f32(0.017453292))
        else:
            self.aura_alpha = 0.0
        self.think(dt)

    def think(self, dt):
        if self.state == APPEAR:
            if self.EYES and self.live_decoy():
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
                self.walk_timer = 0.0
                self.aura_timer = 0.0
                self.set_state(STAND)
            factor = 1.0
            if self.state != STAND:
                if self.lead < self.walk_timer:
                    self.aura_alpha = 0.0
                else:
                    self.aura_timer = f32(self.lead - self.walk_timer)
                    r = f32(self.aura_timer / self.lead)
                    self.aura_alpha = r
                    factor = f32(1.0 - r)
            self.current_speed = min(f32(self.current_speed + f32(self.speed_recovery * dt)), self.move_speed)
            self.current_speed = f32(self.current_speed * factor)
            speed = self.magnet_speed if self.by_magnet else self.current_speed
            step = pests.vscale(pests.vscale(self.heading, speed), dt)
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
        elif self.state == STAND:
            self.pause = f32(self.pause - dt)
            self.aura_timer = max(f32(self.aura_timer - dt), 0.0)
            self.aura_alpha = self.stand_alpha()
            if self.pause <= 0.0:
                self.pause = 0.0
                self.set_state(WALK)
        elif self.state == EAT:
            self.reset_health_bar_delay()
            if self.target_bed is None or not self.target_bed.damage(f32(self.eat_speed * dt)):
                self.target_bed = None
                self.choose_target(False)
                self.set_state(WALK)
        elif self.state == FROZEN:
            self.ice -= 1
            if self.animation_over(self.ice):
                self.set_state(self.resume)
        elif self.state == BITE:
            self.aura_timer = f32(self.aura_timer - dt)
            self.bite_left -= 1
            if self.animation_over(self.bite_left):
                self.set_state(STAND)

    # ---- the player and the tools ----------------------------------------------------------

    def whack(self):
        """A press: a bite while standing without the might power, else the
        base's whack."""
        if self.state == STAND and not self.w.might:
            self.set_state(BITE)
            return
        pests.Pest.whack(self)

    def on_whack(self):
        self.current_speed = self.speed_after_hit

    def after_hit_points(self):
        if self.EYES:
            pests.HidingPest.after_hit_points(self)

    def kill_counter(self):
        if self.KILL_COUNTER and self.w.var(self.KILL_SWITCH) == 1:
            self.w.supply(self.KILL_COUNTER, 1)

    def stop(self):
        if self.state == GONE:
            return
        self.set_state(FROZEN)
        self.by_magnet = False
        if self.EYES and self.w.var("hint_bug_final_blow") == 0:
            self.tags.add("HintClickMe")

    def move_to(self, point):
        if self.state in (GONE, FROZEN) or (self.EYES and self.live_decoy()):
            return
        rng = self.w.rng
        if self.state == APPEAR:
            self.position = pests.vadd(self.position, self.appear_offset)
            self.appear_offset = (0.0, 0.0)
            self.tags.add("GameClick")
        self.by_magnet = True
        if self.target_bed is not None:
            self.target_bed.hide_life_bar()
        ux = rng.rand_float(-1.0, 1.0)
        uy = rng.rand_float(-1.0, 1.0)
        u = pests.vnormal((ux, uy))
        reach = rng.rand_float(0.0, 50.0)
        self.path = [pests.vadd(point, pests.vscale(u, reach))]
        self.set_state(WALK)

    # ---- the trace -------------------------------------------------------------------------

    def trace_extra(self):
        def b(v):
            return "%08x" % pests.bits(v)
        for priority in self.pending:  # the manager's queue, applied after the frame
            self.priority = priority
        self.pending = []
        words = ["1" if "GameClick" in self.tags else "0", str(self.priority), b(self.aura_alpha),
                 b(self.aura_rotation), b(self.current_speed), b(self.walk_timer), b(self.aura_timer)]
        words += [("1" if self.always else "0") if self.EFFECTS else "-",
                  ("1" if self.attack else "0") if self.EFFECTS else "-"]
        words.append(str(self.w.var(self.KILL_COUNTER)) if self.KILL_COUNTER else "-")
        words.append(str(self.decoy.state) if self.decoy is not None else "-")
        graph = self.w.decoy_graph
        words.append(str(len(graph.select("free", "1")) if graph is not None else 0))
        return " ".join(words)


class Scorpion(AuraPest):
    CLASS = "cBeetle4"
    EYES = True
    UNCLICKABLE_APPEAR = False
    AURA_HIDDEN_AT_START = True
    KILL_SWITCH, KILL_COUNTER = "count_scorpion_kills", "killed_scorpion"


class Toad(AuraPest):
    CLASS = "cToadBeetle"
    CURVES = "curves/toad_appear.xml"


class BurningGolem(AuraPest):
    CLASS = "cBurningGolemBeetle"
    STAND_KEY = "burning_stand_"
    APPEAR_FX_AT_START = True
    EFFECTS = True
    ALWAYS = "stand"
    KILL_SWITCH, KILL_COUNTER = "count_golem_kills", "killed_golem"


class Firefly(AuraPest):
    CLASS = "cFireflyBeetle"
    APPEAR_FX_AT_START = True
    EFFECTS = True
    ALWAYS = "except"


pests.register(Scorpion, (2, 1))
pests.register(Toad, (4, 1))
pests.register(BurningGolem, (3, 2))
pests.register(Firefly, (5, 1))


# ---- random scenes ---------------------------------------------------------------------------

FAMILIES = {"scorpion": ((2, 1), (4, 1)), "golem": ((3, 2), (5, 1))}
EFFECT_NAMES = {3: ("fx/world3/golem_attack.lua", "fx/world3/golem_fire.lua"),
                5: ("fx/world5/firefly_attack.lua", "fx/world5/firefly_glow.lua")}


def real_text(r, low, high, digits=2):
    """A real in text, now and then missing, broken or not finite."""
    roll = r.random()
    if roll < 0.04:
        return None
    if roll < 0.06:
        return r.choice(["", "x", "-1", "0", "nan", "inf"])
    return "%g" % round(r.uniform(low, high), digits)


def make_graph(r):
    """A jittered grid of path points with beds and entries named; the
    points, their names and the entry names."""
    points, names, links = [], {}, []
    cols, rows = r.randint(2, 4), r.randint(2, 3)
    for j in range(rows):
        for i in range(cols):
            points.append((round(120 + i * 780 / (cols - 1) + r.uniform(-20, 20), 2),
                           round(260 + j * 400 / (rows - 1) + r.uniform(-20, 20), 2)))
            if i + 1 < cols and r.random() > 0.1:
                links.append((len(points) - 1, len(points)))
            if j + 1 < rows and r.random() > 0.1:
                links.append((len(points) - 1, len(points) - 1 + cols))
    inner = list(range(len(points)))
    r.shuffle(inner)
    beds = inner[:r.randint(1, 3)]
    for n, at in enumerate(beds):
        names[at] = "bed_%d" % (n + 1)
    entries = []
    for n in range(r.randint(1, 3)):
        x, y = r.choice(((-40, r.uniform(300, 600)), (1064, r.uniform(300, 600)), (r.uniform(100, 900), 800)))
        points.append((round(x, 2), round(y, 2)))
        names[len(points) - 1] = "in_%d" % (n + 1)
        entries.append("in_%d" % (n + 1))
        links.append((len(points) - 1, r.randrange(cols * rows)))
    xml = ["<root>", "<points>"]
    for i, (x, y) in enumerate(points):
        extra = '<properties name="%s"/>' % names[i] if i in names else ""
        xml.append('<p%d x="%g" y="%g">%s</p%d>' % (i, x, y, extra, i))
    xml += ["</points>", "<links>"] + ['<l p1="p%d" p2="p%d"/>' % l for l in links] + ["</links>", "</root>"]
    return "\n".join(xml) + "\n", [points[b] for b in beds], entries


def make_scene(index, r, family, bite, ices):
    which = r.randrange(2)
    garden, type_ = FAMILIES[family][which]
    lines = ["scene a%d" % index, "seed %d" % r.randrange(1, 2 ** 32), "dt " + pests.SCENE_DT,
             "ice %d" % ices[which], "bite %d" % bite]
    for name, value in (("curr_garden", garden), ("hint_pest", r.choice((0, 1, 2, 2, 2))),
                        ("hint_click_magnet_plant", r.choice((0, 0, 1, 2))),
                        ("hint_bug_final_blow", r.choice((0, 1, 2))), ("hint_pest_die", r.choice((0, 1, 2))),
                        ("count_scorpion_kills", r.choice((0, 1))), ("killed_scorpion", 0),
                        ("count_golem_kills", r.choice((0, 1))), ("killed_golem", 0)):
        lines.append("var %s %d" % (name, value))
    section = "aura%d" % index
    attack, always = EFFECT_NAMES.get(garden, ("", ""))
    manager = ["[BUG%d]" % type_, "beetle_type = " + section, "cost = %d" % r.randint(0, 30),
               "appear_fx = fx/world%d/bug_appear.lua" % garden,
               "attack_fx = " + (attack if r.random() > 0.1 else ""),
               "always_fx = " + (always if r.random() > 0.1 else "")]
    keys = [("hitpoints", "%d" % r.randint(0, 5)), ("progress_delay", real_text(r, 0, 2)),
            ("progress_disappear_speed", real_text(r, 0, 4)),
            ("speed_move", pests.random_range_text(r, 0, 160, True)),
            ("speed_eat", pests.random_range_text(r, 0, 3, True)),
            ("speed_after_hit", real_text(r, 0, 30, 1)), ("speed_inc_after_hit", real_text(r, 0, 40)),
            ("speed_force_to_magnet", "%g" % r.randint(50, 300)),
            ("cursor_freezing_time", real_text(r, 0, 3)),
            ("delay_in_point", pests.random_range_text(r, 0, 2, True)),
            ("time_to_delay", pests.random_range_text(r, 0, 4, True)),
            ("time_to_aura", real_text(r, 0, 3)), ("aura_speed", real_text(r, -400, 400, 1)),
            ("eyes_probability", "%g" % r.choice((0, 0.3, 1, round(r.random(), 2)))),
            ("path_to_graphics", "game/garden_%d/beetle/pest01/" % garden)]
    bugs = ["[%s]" % section] + ["%s = %s" % (k, v) for k, v in keys if v is not None and r.random() > 0.03]
    graph, bed_points, entries = make_graph(r)
    decoys = ["<root>", "<points>"]
    for i in range(r.choice((0, 1, 2, 4))):
        decoys.append('<p%d x="%d" y="%d"><properties free="1"/></p%d>' % (i, r.randint(150, 850),
                                                                           r.randint(300, 650), i))
    decoys += ["</points>", "<links/>", "</root>"]
    files = [("config/common/bugs.ini", "\n".join(bugs) + "\n"),
             ("config/world%d/bug_manager.ini" % garden, "\n".join(manager) + "\n"),
             ("config/world%d/garden_path.xml" % garden, graph),
             ("config/world%d/fake_beetle.xml" % garden, "\n".join(decoys) + "\n")]
    for name in ("curves/bug_appear.xml", "curves/toad_appear.xml", "curves/bug_fake_%d.xml" % garden):
        files.append((name, pests.asset(name).decode("utf-8")))
    for name, text in files:
        data = text.encode("utf-8")
        lines.append("file %s %d" % (name, len(data)))
        lines.append(data.decode("utf-8")[:-1])
    for n, (x, y) in enumerate(bed_points):
        def names():
            picked = r.sample(entries, r.randint(0, len(entries)))
            if r.random() < 0.05:
                picked.append("nowhere")
            return ",".join(picked) if picked else "-"
        hp = r.choice((0, round(r.uniform(0.5, 6), 2)))
        lines.append("bed bed_%d %g %g %g %s %s" % (n + 1, x, y, hp, names(), names()))
    ticks = 300
    spawned = sorted(r.randint(0, 150) for _ in range(r.randint(1, 3)))
    for t in spawned:
        lines.append("at %d spawn %d" % (t, type_))
    for _ in range(r.randint(2, 16)):
        t = r.randint(0, ticks - 1)
        alive = [i for i, s in enumerate(spawned) if s < t]
        if not alive:
            continue
        what = r.random()
        if what < 0.65:
            # A few presses in a row now and then: in a bite, or its stand.
            for k in range(r.choice((1, 1, 1, 2, 3))):
                lines.append("at %d whack %d" % (t + 5 * k, r.choice(alive)))
        elif what < 0.8:
            lines.append("at %d magnet %d %d %d" % (t, r.choice(alive), r.randint(100, 900), r.randint(250, 700)))
        elif what < 0.88:
            lines.append("at %d plantdies %d" % (t, r.randrange(len(bed_points))))
        else:
            lines.append("at %d might %d" % (t, r.choice((0, 1))))
    lines.append("run %d" % ticks)
    return lines


def make_scenes(count, seed, family, bite, ices):
    r = random.Random(seed)
    out = []
    for i in range(count):
        out += make_scene(i, r, family, bite, ices)
    return "\n".join(out) + "\n"


# ---- a whole day ---------------------------------------------------------------------------

def day_world(garden):
    import pests_standers  # noqa: E402 (its kinds, the day's world)

    class AuraDayWorld(pests_standers.DayWorld):
        """The stander's day world with the aura kinds' eyes place (the
        words after the aura's) and their curves."""

        def __init__(self, garden):
            pests_standers.DayWorld.__init__(self, garden)
            self.files["curves/toad_appear.xml"] = pests.asset("curves/toad_appear.xml")
            # The bite's poison: seconds left while the mouse is off.
            self.poison = 0.0
            self.mouse = True

        def taken(self, pest, label, value):
            if label != "eyes":
                return pests_standers.DayWorld.taken(self, pest, label, value)
            words = self.observed(pest)
            if words is None or len(words) < 22 or words[20] == "-":
                return None
            place = (pests.parse_real("0x" + words[20]), pests.parse_real("0x" + words[21]))
            for i, at in enumerate(self.decoy_graph.points):
                if at == place:
                    return i
            raise SystemExit("no decoy place at %r" % (place,))

    return AuraDayWorld(garden)


def day_pest_line(world, pest):
    def b(v):
        return "%08x" % pests.bits(v)
    target = pest.target_bed.name if pest.target_bed is not None else "-"
    x, y = pest.position
    words = ["f", str(world.tick), str(pest.index), str(pest.state), b(x), b(y), str(pest.hp),
             "1" if "GameClick" in pest.tags else "0", target]
    words += [b(v) for v in (pest.walk_timer, pest.pause, pest.move_speed, pest.eat_speed)]
    words += [str(pest.priority)] + [b(v) for v in (pest.aura_alpha, pest.aura_rotation, pest.current_speed,
                                                     pest.aura_timer)]
    words += [("1" if pest.always else "0") if pest.EFFECTS else "-",
              ("1" if pest.attack else "0") if pest.EFFECTS else "-"]
    words.append(str(world.var(pest.KILL_COUNTER)) if pest.KILL_COUNTER else "-")
    if pest.EYES:
        eyes = pest.decoy
        words += [str(eyes.state), str(eyes.hp)] if eyes is not None else ["-", "-"]
        if pest.decoy_point is not None:
            words += [b(v) for v in world.decoy_graph.points[pest.decoy_point]]
        else:
            words += ["-", "-"]
    return " ".join(words)


def run_day(data):
    """The model's lines for a day's run (the format above)."""
    import pests_standers  # noqa: E402

    def before_update(world, pest):
        # The object manager takes the hit priorities asked for in the last
        # turn before this update.
        for priority in pest.pending:
            pest.priority = priority
        pest.pending = []

    def after_updates(world, dt):
        # The poisoned cursor counts down after the pests.
        if not world.mouse:
            world.poison = f32(world.poison - dt)
            if world.poison <= 0.0:
                world.mouse = True

    def whack(world, pest):
        if not world.mouse:
            return  # swallowed by the poison
        standing = pest.state == STAND
        pest.whack()
        if standing and pest.state == BITE:
            world.mouse = False
            world.poison = pest.freezing if pest.freezing > 0.0 else 0.0

    def mouse_line(world):
        return ["c %d %d" % (world.tick, 1 if world.mouse else 0)]

    return pests_standers.drive_day(data, day_world, day_pest_line, before_update, after_updates, whack,
                                    mouse_line)


def main(argv):
    sys.modules.setdefault("pests_aura", sys.modules[__name__])
    args = argv[1:]
    if len(args) == 7 and args[0] == "scenes":
        sys.stdout.write(make_scenes(int(args[1]), int(args[2]), args[3], int(args[4]),
                                     (int(args[5]), int(args[6]))))
        return 0
    if len(args) == 2 and args[0] == "day":
        with open(args[1]) as f:
            sys.stdout.write(run_day(f.read()))
        return 0
    if len(args) == 2 and args[0] == "run":
        return pests.main(["pests.py", "run", args[1]])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
