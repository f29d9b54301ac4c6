#!/usr/bin/env python3
"""A model of the pests of whole garden days, for checking the real game's
day: the schedule's plan at the day's start, the releases of its arrivals as
the day's clock goes on, and every pest and bite that follows, update by
update, for the deltas the game's updates had.

Within a day the game's one generator serves everything in the garden
(butterflies, ambient effects, buds, pests); a model of the pests cannot
follow its position by itself. The day file therefore gives, for each
update, the generator's outputs the game drew during that turn of its loop,
without saying who drew them. In a turn the garden updates its pest
schedule and its pests last, and the player's clicks and keys are handled
after the update; so the draws of the pests' update, then those of the
clicks and keys (a pest made by a key, a whack's sound, a kill's flying
text), are the last ones of the turn: the model finds how many they are (it
runs the turn with the last k outputs for k = 0, 1, ... until exactly k are
taken). A day's plan is drawn at the day's start from a seeded generator,
after the day timer's own draws ("skip").

Usage:
    pests_day.py FILE                 the trace of each day of FILE

A day file holds blocks (reals as float32 bits in hex, "0x3f800000"):
    day NAME
    file NAME PATH                  a file of the garden (as for pests.py),
                                    read from PATH
    var NAME VALUE                  a game variable at the day's start
    bed NAME HP LONG SHORT          a seedbed: its point name, its flower's hit
                                    points ("-": none), its entry names
                                    ("a,b"; "-" for none)
    plan SEED SKIP LENGTH           the plan: the generator seeded with SEED
                                    (single-word seeding), SKIP outputs drawn
                                    first, then the plan of a day of LENGTH
    releases                        only the plan and its releases are traced
                                    (the turns' outputs are not given)
    tick DT                         an update of the day with its delta;
                                    the lines up to the next "tick" belong
                                    to its turn:
    ended                           the update ended the day (no pests are
                                    traced after it)
    out HEX...                      the generator's outputs of the turn
                                    (several lines add up)
    key TYPE                        after the update: a pest of the type
                                    (a debug key)
    whack PEST                      after the update: the pest is clicked
    set NAME VALUE                  after the update: a game variable the
                                    game changed
    f PEST STATE X Y V...           what the game's pest showed after the
                                    turn: state, waypoint, and drawn values
                                    (a path walker: top speed, eating rate;
                                    a wanderer: speed, pause, walk timer)
    run                             runs the day
For each day the output has "day NAME", "plan N", N lines "e TYPE TIMEBITS",
then for each update T: "release T TYPE" for each arrival it released, and,
unless it ended the day, "p T PEST STATE X Y HP" (X, Y in "%.9g"),
"b T HP..." (each bed's flower hit points as "%.9g", "-" without one) and
"m T MONEY".
"""
import copy
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pests  # noqa: E402  (the pest kinds)
import spawn  # noqa: E402  (the schedule's plan)

f32 = pests.f32


class OutOfDraws(Exception):
    pass


class ReplayRng(pests.Rng):
    """Serves given outputs in order; a draw beyond them raises."""

    def __init__(self, outputs):  # pylint: disable=super-init-not-called
        self.outputs = list(outputs)
        self.used = 0

    def next(self):
        if self.used >= len(self.outputs):
            raise OutOfDraws()
        self.used += 1
        return self.outputs[self.used - 1]


def real(text):
    return struct.unpack("<f", struct.pack("<I", int(text, 16)))[0]


def read_days(data):
    days, day = [], None
    for line in data.decode("utf-8").splitlines():
        words = line.split()
        if not words:
            continue
        kind = words[0]
        if kind == "day":
            day = {"name": words[1], "files": {}, "vars": {}, "beds": [], "plan": (0, 0, 0.0),
                   "ticks": [], "pests": True}
        elif kind == "file":
            with open(words[2], "rb") as f:
                day["files"][words[1]] = f.read()
        elif kind == "var":
            day["vars"][words[1]] = int(words[2])
        elif kind == "bed":
            hp = 0.0 if words[2] == "-" else real(words[2])
            names = [[] if w == "-" else w.split(",") for w in words[3:5]]
            day["beds"].append((words[1], hp, names[0], names[1]))
        elif kind == "releases":
            day["pests"] = False
        elif kind == "plan":
            day["plan"] = (int(words[1]), int(words[2]), real(words[3]))
        elif kind == "tick":
            day["ticks"].append({"dt": real(words[1]), "after": [], "out": [], "ended": False, "seen": {}})
        elif kind == "ended":
            day["ticks"][-1]["ended"] = True
        elif kind == "f":
            day["ticks"][-1]["seen"][int(words[1])] = " ".join(words[2:])
        elif kind == "out":
            day["ticks"][-1]["out"].extend(int(w, 16) for w in words[1:])
        elif kind in ("key", "whack", "set"):
            day["ticks"][-1]["after"].append(words)
        elif kind == "run":
            days.append(day)
    return days


class Day:
    def __init__(self, spec):
        self.world = pests.World(0)
        self.world.vars = dict(spec["vars"])
        self.world.files = spec["files"]
        beds = []
        for name, hp, long_path, short_path in spec["beds"]:
            bed = pests.Bed(name, 0.0, 0.0, hp, long_path, short_path)
            beds.append(bed)
        self.world.set_beds(beds)
        self.world.load_graphs()
        self.clock = 0.0
        self.timeline = []

    def plan(self, seed, skip, length):
        rng = pests.Rng(seed)
        for _ in range(skip):
            rng.next()
        garden = self.world.var("curr_garden")
        ini = spawn.parse_ini(self.world.files.get("config/world%d/bug_manager.ini" % garden, b"")
                              .decode("utf-8", "replace"))
        curves = spawn.load_curves(self.world.files.get("config/world%d/bug_manager.xml" % garden, b""))
        timeline = spawn.plan(rng, self.world.vars, f32(length), ini, curves)
        self.timeline = sorted(timeline, key=lambda e: e[1])
        self.clock = 0.0
        return list(self.timeline)

    def after(self, words):
        w = self.world
        if words[0] == "key":
            w.pests.append(pests.create(w, int(words[1])))
        elif words[0] == "whack":
            pest = w.pests[int(words[1])]
            if pest is not None and "GameClick" in pest.tags:
                pest.whack()
        elif words[0] == "set":
            w.vars[words[1]] = int(words[2])

    def frame(self, dt, with_pests=True):
        """The schedule's clock and releases, then every pest's update."""
        released = []
        if dt == dt and dt > 0.0 and dt != float("inf"):
            self.clock = f32(self.clock + dt)
        while self.timeline and self.timeline[0][1] <= self.clock:
            type_ = self.timeline.pop(0)[0]
            released.append(type_)
            if with_pests:
                self.world.pests.append(pests.create(self.world, type_))
        if not with_pests:
            return released
        for pest in list(self.world.pests):
            if pest is not None:
                pest.update(dt)
        return released

    def fingerprint(self):
        """What each pest drew, as the game shows it: state, waypoint and
        the drawn speeds and timers of its kind."""
        lines = {}
        for i, pest in enumerate(self.world.pests):
            if pest is None:
                continue
            values = [pest.state, pest.waypoint[0], pest.waypoint[1]]
            if isinstance(pest, pests.PathWalker):
                values += [pest.walk_speed_max, pest.eat_rate]
            elif isinstance(pest, pests.Wanderer):
                values += [pest.move_speed, pest.pause, pest.walk_timer]
            lines[i] = " ".join("%.9g" % v if isinstance(v, float) else str(v) for v in values)
        return lines

    def replayed_turn(self, dt, outputs, after, seen):
        """The update and what followed it on a run of k outputs of the
        turn that they take whole: the last k first, for k = 0, 1, ...; a
        run whose pests show what the game's pests showed (seen) wins
        (another drawer of the game's, such as a sound ending on the mixing
        thread, may have drawn after them). None when no run fits."""
        n = len(outputs)
        first = None
        for k in range(n + 1):
            for start in range(n - k, -1, -1):
                trial = copy.deepcopy(self.__dict__)
                self.world.rng = ReplayRng(outputs[start:start + k])
                try:
                    released = self.frame(dt)
                    for words in after:
                        self.after(words)
                    fits = self.world.rng.used == k
                except OutOfDraws:
                    fits = False
                if fits:
                    if not seen or all(self.fingerprint().get(i) == f for i, f in seen.items()):
                        return released
                    if first is None:
                        first = (copy.deepcopy(self.__dict__), released)
                self.__dict__.update(trial)
        if first is not None:
            self.__dict__.update(first[0])
            return first[1]
        return None


def run_day(spec, out):
    day = Day(spec)
    out.append("day %s" % spec["name"])
    plan = day.plan(*spec["plan"])
    out.append("plan %d" % len(plan))
    out.extend("e %d %s" % (t, spawn.bits(time)) for t, time in plan)
    for tick, t in enumerate(spec["ticks"]):
        if not spec["pests"]:
            out.extend("release %d %d" % (tick, type_) for type_ in day.frame(t["dt"], False))
            continue
        released = day.replayed_turn(t["dt"], t["out"], t["after"], t["seen"])
        if released is None:
            out.append("lost %d: no last outputs of the turn fit the pests' draws" % tick)
            return
        out.extend("release %d %d" % (tick, type_) for type_ in released)
        if t["ended"]:
            continue
        w = day.world  # a trial that did not fit put back a copy
        for i, pest in enumerate(w.pests):
            if pest is None:
                continue
            x, y = pest.trace_position()
            out.append("p %d %d %d %.9g %.9g %d" % (tick, i, pest.state, x, y, pest.hp))
        out.append("b %d %s" % (tick, " ".join("%.9g" % b.hp if b.planted else "-" for b in w.beds)))
        out.append("m %d %d" % (tick, w.var("money")))


def main(argv):
    sys.modules.setdefault("pests_day", sys.modules[__name__])
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        days = read_days(f.read())
    out = []
    for spec in days:
        run_day(spec, out)
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
