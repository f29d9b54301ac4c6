#!/usr/bin/env python3
"""A garden day of planted beds, the flower storage and the garden's water,
predicted update by update: the plants of plant.py (with their bud places of
buds.py), the storage of storage.py and the fountain of fountain.py, driven
through one day as the garden runs it.

The day draws from the one game generator that every system of the garden
shares (butterflies, pests, sounds, fly texts), so the model cannot follow
its position. It takes what was drawn from the run instead: the state of
every timer pool of every plant (duration, elapsed time and the shuffled
queue still to come) and of the fountain's fill as they stood before the
day, and the order of a place's buds. From those, the updates' time steps
and the player's clicks (which update each came before) it predicts what
follows: when buds ripen and water requests start, whether a plant dies,
what each click gives (buds stored, water given and taken, the "jug full"
answer), when the fountain is full, the storage's bar and the day's end. A
pool that would need a new shuffle with more than one distinct value stops
the model ("blind draw"), as does a plant climbing a level (only its own
level's water pools are known): the run has to be kept short of both.

The day's start in the first garden's first two days (its short tutorial
days) forces every plant's timers to 18 seconds and moves the first planted
bed 14 seconds on and the others 10, as the garden does.

Input: a JSON file (first argument):
  garden, day       the garden and "day_elapsed" during the day
  duration          the day's length in seconds
  vars              the game variables at the start of the day
  plants            in the garden's bed order: {bed, script (the plant's
                    Lua file), ini (its graphics INI), snapshot}; snapshot:
                    {level (0-based), places: [{order: [...], current,
                    pools: [POOL x3]}], consume: POOL, request: POOL} (the
                    water pools of its level), POOL {duration, elapsed,
                    queue}
  fountain          null, or {production: [P1, P2, P3], frames, level,
                    pool: POOL}
  storage           null, or {points, capacities, bar: [L, T, R, B]}
  barrel            null, or the rectangle of the barrel's gauge picture
  refill            the barrel's rain when the day has run out: that much
                    more water, never past "waterbarrel_capacity" (0 when
                    absent)
  dts               each update's time step (seconds, float32)
  clicks            [{before: U, what: bud|water|drop|fountain, bed}]

Output: one line an event, in order of updates (clicks before update U come
before the events of U):
  U collect BED BUD bud_collected=N KEY=M bar=B last=E
  U water BED water=N         U dry BED water=N (a watering without water)
  U drop BED water=N barrel=CUT       U jug_full BED water=N
  U fountain water=N barrel=CUT       U fountain_full_barrel water=N
(CUT: the first row of the gauge picture shown)
  U ripen BED BUD             U request BED        U dead BED
  U full fountain
  U end water=N bud_collected=N
"""
import json
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import buds  # noqa: E402
import fountain as fountain_model  # noqa: E402
import plant as plant_model  # noqa: E402
import storage as storage_model  # noqa: E402

f32 = buds.f32
TUTORIAL_DAY_FORCE = 18.0
TUTORIAL_DAY_ADVANCE = (14.0, 10.0)


class BlindDraw(Exception):
    pass


class ReplayRandom:
    """Stands in for the game's generator where the model may not need its
    values: a coin (heads) and ranges (their low end). Shuffles that matter
    are refused by the pools below."""

    def next(self):
        return 0

    def coin(self):
        return True

    def rand_range(self, low, high):
        return low


def guard_pool(pool, name):
    """A pool that refuses to shuffle more than one distinct value."""
    original = pool.draw

    def draw():
        if not pool.queue and len(set(pool.values)) > 1:
            raise BlindDraw(name)
        original()

    pool.draw = draw


def set_pool(pool, state):
    pool.duration = f32(state["duration"])
    pool.elapsed = f32(state["elapsed"])
    pool.queue.clear()
    pool.queue.extend(f32(v) for v in state["queue"])


class DayVars(plant_model.Vars):
    """The game variables with a listener list (every plant and the storage
    hear their own names)."""

    def __init__(self, values):
        super().__init__()
        self.values.update(values)
        self.listeners = []

    def set(self, name, value):
        old = self.get(name)
        self.values[name] = value
        for names, listener in list(self.listeners):
            if name in names:
                listener(name, old, value)


def lua_plant(path):
    """The fields of a plant script the model needs (numbers and number
    lists of "plant" and its level tables)."""
    text = open(path).read()
    top = {}
    for key in ("id", "max_level"):
        m = re.search(r"\b%s\s*=\s*(\d+)" % key, text)
        top[key] = int(m.group(1)) if m else 0
    levels = []
    for n in (1, 2, 3):
        m = re.search(r"\blvl_%d\s*=\s*\{(.*?)\n\s*\}," % n, text, re.S)
        if not m:
            break
        body = m.group(1)

        def number(key):
            k = re.search(r"\b%s\s*=\s*([-\d.]+)" % key, body)
            return float(k.group(1)) if k else 0.0

        def numbers(key):
            k = re.search(r"\b%s\s*=\s*\{([^}]*)\}" % key, body)
            if k:
                return [float(v) for v in k.group(1).replace(",", " ").split()]
            return [number(key)]

        levels.append({"hp": number("hitpoints"), "use": int(number("water_consumption")),
                       "actions": int(number("actions_to_upgrade")), "places": int(number("bud_places")),
                       "harvest": numbers("time_harvest"), "consume": numbers("time_water_consuming"),
                       "request": numbers("time_water_requesting")})
    return top, levels


def product_keys(ini_path):
    """The product key of each bud section of a plant's graphics INI, in order."""
    keys = []
    for m in re.finditer(r"^\[BUD_[^\]]*\]\s*$((?:\n(?!\[).*)*)", open(ini_path).read(), re.M):
        if m.group(0).startswith("[BUD_RECT") or m.group(0).startswith("[BUD_DESTINATION"):
            continue
        k = re.search(r"^product_key\s*=\s*(\S+)", m.group(1), re.M)
        keys.append(k.group(1) if k else "")
    return keys


class Bed:
    def __init__(self, spec, game_vars, rng):
        self.number = spec["bed"]
        top, levels = lua_plant(spec["script"])
        while len(levels) < 3:
            levels.append(levels[-1])
        self.keys = product_keys(spec["ini"])
        self.plant = plant_model.Plant(rng, game_vars, top["id"], top["max_level"], levels)
        plant = self.plant
        # Each bed counts its plant's actions in a variable of its own.
        plant.counter = "actions_plant_%d" % self.number
        listened = set(game_vars.listened) - {"actions_plant_1"} | {plant.counter}
        game_vars.listener = None
        game_vars.listeners.append((listened, plant.on_changed))
        snap = spec["snapshot"]
        for i, place in enumerate(plant.places):
            s = snap["places"][i]
            place.order.clear()
            place.order.extend(s["order"])
            place.current = s["current"]
            for level, pool in enumerate(place.pools):
                set_pool(pool, s["pools"][level])
                guard_pool(pool, "bed %d place %d harvest pool %d" % (self.number, i, level))
        # Only the water pools of the plant's level are known.
        self.level = snap["level"]
        plant.level = self.level
        set_pool(plant.consume[self.level], snap["consume"])
        set_pool(plant.request[self.level], snap["request"])
        guard_pool(plant.consume[self.level], "bed %d consumption pool" % self.number)
        guard_pool(plant.request[self.level], "bed %d request pool" % self.number)
        self.jug_full = False  # a water drop answered "jug full" and takes no click

    def shown(self):
        return [place.shown() for place in self.plant.active()]


def barrel_cut(rect, water, capacity):
    """The gauge's cut: the rows above the water's share of the picture."""
    if rect is None:
        return -1
    fraction = water / capacity if capacity > 0 else 0.0
    fraction = min(max(fraction, 0.0), 1.0)
    height = rect[3] - rect[1]
    return math.trunc(height - fraction * height)


def run(spec):
    rng = ReplayRandom()
    game_vars = DayVars({k: int(v) for k, v in spec["vars"].items()})
    out = []
    beds = [Bed(p, game_vars, rng) for p in spec["plants"]]
    store = None
    if spec.get("storage"):
        s = spec["storage"]
        store = storage_model.FlowerStorage(rng, game_vars.values, s["points"], s["capacities"], s["bar"],
                                            (0.0, 0.0), storage_model.TEMPLATES)
        # The storage stands at its level with the day's count (its draws
        # for the flowers' turns do not matter here).
        store.level = game_vars.get("lvl_storage")
        store.update_fill(game_vars.get("bud_collected"))
        game_vars.listeners.append(({"bud_collected"}, store.changed))
    fountain = None
    if spec.get("fountain"):
        f = spec["fountain"]
        fountain = fountain_model.Fountain(rng, game_vars.values, f["production"], [[0.0]] * 3, f["frames"])
        fountain.level = f["level"]
        pool = fountain.pools[f["level"] - 1]
        # Stand-ins for the values: the model knows only the queue drawn.
        pool.values = list(range(len(f["pool"]["queue"]) + 1))
        set_pool(pool, f["pool"])
        guard_pool(pool, "fountain fill")

    def cut():
        return barrel_cut(spec.get("barrel"), game_vars.get("water"), game_vars.get("waterbarrel_capacity"))

    def counts():
        return "water=%d bud_collected=%d" % (game_vars.get("water"), game_vars.get("bud_collected"))

    # The day's start: the first garden's tutorial days force the plants'
    # timers and move them on (the first planted bed further).
    if spec["garden"] == 1 and spec["day"] < 3:
        for i, bed in enumerate(beds):
            bed.plant.force_timers(f32(TUTORIAL_DAY_FORCE))
            advance = f32(TUTORIAL_DAY_ADVANCE[min(i, 1)])
            bed.plant.update(advance, advance)

    clicks = sorted(spec["clicks"], key=lambda c: c["before"])
    duration = f32(spec["duration"])
    elapsed = f32(0.0)
    by_bed = {bed.number: bed for bed in beds}
    was_shown = {bed.number: bed.shown() for bed in beds}
    was_requesting = {bed.number: bed.plant.requesting for bed in beds}
    was_dead = {bed.number: bed.plant.dead for bed in beds}
    was_full = fountain.full() if fountain else False
    at = 0
    for u, dt in enumerate(f32(v) for v in spec["dts"]):
        while at < len(clicks) and clicks[at]["before"] <= u:
            click = clicks[at]
            at += 1
            if click["what"] == "fountain":
                water = game_vars.get("water")
                fountain.harvest()
                if game_vars.get("water") != water:
                    out.append("%d fountain water=%d barrel=%d" % (u, game_vars.get("water"), cut()))
                else:
                    out.append("%d fountain_full_barrel water=%d" % (u, water))
                was_full = fountain.full()
                continue
            bed = by_bed[click["bed"]]
            plant = bed.plant
            if click["what"] == "water":
                had = game_vars.get("water")
                plant.water_click()
                out.append("%d %s %d water=%d" % (u, "water" if had > 0 else "dry", bed.number,
                                                   game_vars.get("water")))
            elif click["what"] == "drop":
                place = plant.places[0]
                if place.shown() < 0 or bed.jug_full:
                    continue
                water = game_vars.get("water")
                if water < game_vars.get("waterbarrel_capacity"):
                    game_vars.set("water", water + 1)
                    place.ripe[place.current] = False
                    out.append("%d drop %d water=%d barrel=%d" % (u, bed.number, game_vars.get("water"), cut()))
                else:
                    bed.jug_full = True
                    out.append("%d jug_full %d water=%d" % (u, bed.number, water))
            elif click["what"] == "bud":
                # The click finds the first place showing a ripe bud.
                place = next((p for p in plant.active() if p.shown() >= 0), plant.places[0])
                bud = place.shown()
                if bud < 0 or game_vars.get("bud_collected") >= game_vars.get("storage_capacity"):
                    continue
                place.ripe[bud] = False
                key = bed.keys[bud] if bud < len(bed.keys) else ""
                if key:
                    game_vars.set(key, game_vars.get(key) + 1)
                game_vars.set("bud_collected", game_vars.get("bud_collected") + 1)
                game_vars.set("bud_collected_total", game_vars.get("bud_collected_total") + 1)
                if game_vars.get(plant.counter) > 0:
                    game_vars.set(plant.counter, game_vars.get(plant.counter) - 1)
                line = "%d collect %d %d bud_collected=%d %s=%d" % (u, bed.number, bud,
                                                                   game_vars.get("bud_collected"), key,
                                                                   game_vars.get(key))
                if store:
                    line += " bar=%s last=%d" % (store.bar, store.last)
                out.append(line)
            was_shown[bed.number] = bed.shown()
            was_requesting[bed.number] = plant.requesting
        # The update: the day's timer, then the beds in order, then the
        # fountain; the day ends at the update that reaches its length.
        elapsed = f32(elapsed + dt)
        for bed in beds:
            bed.plant.update(dt, dt)
            if bed.plant.level != bed.level:
                raise BlindDraw("bed %d climbed a level" % bed.number)
            shown = bed.shown()
            for old, new in zip(was_shown[bed.number], shown):
                if new >= 0 and new != old:
                    out.append("%d ripen %d %d" % (u, bed.number, new))
                    bed.jug_full = False
            was_shown[bed.number] = shown
            if bed.plant.requesting and not was_requesting[bed.number]:
                out.append("%d request %d" % (u, bed.number))
            was_requesting[bed.number] = bed.plant.requesting
            if bed.plant.dead and not was_dead[bed.number]:
                out.append("%d dead %d" % (u, bed.number))
            was_dead[bed.number] = bed.plant.dead
        if fountain:
            fountain.update(dt, "GameClick")
            if fountain.full() and not was_full:
                out.append("%d full fountain" % u)
            was_full = fountain.full()
        if duration <= elapsed:
            room = game_vars.get("waterbarrel_capacity") - game_vars.get("water")
            rain = min(int(spec.get("refill", 0)), room)
            if rain > 0:
                game_vars.set("water", game_vars.get("water") + rain)
            for bed in beds:
                bed.plant.end_day()
            out.append("%d end %s" % (u, counts()))
            break
    return out


def main(argv):
    with open(argv[1]) as f:
        spec = json.load(f)
    try:
        lines = run(spec)
    except BlindDraw as blind:
        lines = ["blind draw: %s" % blind]
    sys.stdout.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main(sys.argv)
