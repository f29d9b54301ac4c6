#!/usr/bin/env python3
"""A model of a planted flower, for checking the game.

The flower has up to three levels, each with its hit points, water use,
actions to the next level, number of active bud places and three shuffled
time pools (harvest waits of its bud places, how long one watering lasts,
how long a water request may wait). Every frame its bud places grow buds
(buds.BudPlace), and a flower drinks: when a watering is used up it asks
for water and dies of drought if the request runs out. The player waters
it, fertilizes it, pests bite it; the day's end forgives a request, heals
it and drops its ripe buds. Levels come when the action counter reaches 0
while the next level is open, or when the lock opens after the actions are
done. Game variables are reduced to those the plant reads and writes.

Used as a module (the whole-day model builds on Plant) or run on a script:

    plant.py SCRIPT        prints the trace of every run in the script

Script lines:
    run SEED ID MAXLEVEL HINT_WATERING HINT_DRY DAY_ELAPSED WATER [GARDEN]
        (GARDEN: the garden played, 1 when left out)
    lvl N HP USE ACTIONS PLACES HARVEST CONSUME REQUEST
        (the times as comma-separated lists of seconds)
    plant                    the plant is built (fresh planting)
    update MS                one frame of MS milliseconds
    water                    a watering click
    bite AMOUNT              a pest's bite
    endday | startday | fert | super
    force SECONDS            ForceTimers
    lock LEVEL VALUE         the lock key of level LEVEL (1..3) is set
    counter VALUE | setwater VALUE
    end                      prints the generator's next output
After every line from "plant" on, the trace has one line:
    TICK LEVEL HP REQUEST PULSE WATER ACTIONS CURRENT_BUD_OF_EACH_PLACE
or "TICK dead"; then "rng OUTPUT" at "end".
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import buds  # noqa: E402

f32 = buds.f32
LEVELS = 3
PLACES = 4
BUDS = 3
LEAF_OUTPUTS = 4  # two real draws and one integer draw (two outputs) per leaf


class Vars:
    """The game variables the plant reads, with its listener."""

    def __init__(self):
        self.values = {}
        self.listener = None
        self.listened = set()

    def get(self, name):
        return self.values.setdefault(name, 0)

    def set(self, name, value):
        old = self.get(name)
        self.values[name] = value
        if self.listener and name in self.listened:
            self.listener(name, old, value)


class Plant:
    def __init__(self, rng, game_vars, plant_id, max_level, levels):
        """levels: per level a dict hp, use, actions, places, harvest,
        consume, request (lists of seconds)."""
        self.rng = rng
        self.vars = game_vars
        self.id = plant_id
        self.special = plant_id >= 4
        self.max_level = min(max(max_level, 1), LEVELS)
        self.level = 0
        self.dead = False
        self.requesting = False
        self.dry_asked = False
        self.pulse = f32(1.0)
        self.growing = True
        self.counter = 'actions_plant_1'
        self.places = [buds.BudPlace(rng, BUDS) for _ in range(PLACES)]
        self.hp_levels = [0.0] * LEVELS
        self.use = [0] * LEVELS
        self.actions = [0] * LEVELS
        self.place_count = [0] * LEVELS
        self.locks = ['lock_camomile_lvl_2', 'lock_camomile_lvl_3', 'lock_max_level']
        self.consume = [buds.HarvestPool(rng) for _ in range(LEVELS)]
        self.request = [buds.HarvestPool(rng) for _ in range(LEVELS)]
        for i in range(self.max_level):
            lv = levels[i]
            self.hp_levels[i] = f32(lv['hp'])
            self.use[i] = lv['use']
            for place in self.places:
                place.fill(i, lv['harvest'])
            self.consume[i].fill(lv['consume'])
            self.request[i].fill(lv['request'])
            self.actions[i] = 0 if i == LEVELS - 1 else lv['actions']
            self.place_count[i] = min(max(lv['places'], 0), PLACES)
        self.hp = self.hp_levels[0]
        self.set_places_level()
        self.vars.set(self.counter, self.actions[0])
        self.vars.listener = self.on_changed
        self.vars.listened = {'water', self.counter, 'hint_sell_plant2'} | set(self.locks)

    # ---- levels ----
    def active(self):
        return self.places[:self.place_count[self.level]]

    def set_places_level(self):
        for place in self.active():
            place.set_level(self.level + 1)

    def locked(self):
        return self.vars.get(self.locks[self.level]) == 1

    def spawn_leaves(self, count):
        for _ in range(count * LEAF_OUTPUTS):
            self.rng.next()

    def level_up(self):
        if self.level >= self.max_level - 1 or self.dead:
            return
        self.level += 1
        self.set_places_level()
        self.hp = self.hp_levels[self.level]
        self.requesting = False
        self.spawn_leaves(8)
        self.spawn_leaves(5)
        self.vars.set(self.counter, self.actions[self.level])

    def on_changed(self, name, old, new):
        if self.dead:
            return
        if name == self.locks[self.level] and new == 0 and self.level < LEVELS - 1 \
                and self.actions[self.level] == 0:
            self.level_up()
        if name == self.counter and self.level < LEVELS - 1:
            self.actions[self.level] = new
            if new == 0 and not self.locked():
                self.level_up()

    # ---- water ----
    def satisfy(self):
        self.consume[self.level].draw()
        self.request[self.level].draw()
        self.requesting = False

    def die(self):
        self.dead = True

    def update(self, dt, d):
        if self.dead:
            return
        for place in self.active():
            place.update(dt)
        if self.special:
            return
        consume = self.consume[self.level]
        request = self.request[self.level]
        if not consume.expired():
            consume.advance(dt)
            if not consume.expired():
                return
        if not self.requesting:
            self.requesting = True
            self.dry_asked = False
            self.pulse = f32(1.0)
            self.growing = True
        else:
            remaining = f32(f32(request.duration - request.elapsed) - d)
            if self.vars.get('hint_watering') == 1 and remaining >= 3.0:
                request.advance(d)
            if remaining <= 3.0:
                # The drying-out card, once a request, in the first garden's
                # first days: a drop of water to save the flower with.
                if not self.dry_asked and self.vars.get('hint_watering_dry') == 0 \
                        and self.vars.get('day_elapsed') <= 3 and self.vars.get('curr_garden') == 1:
                    self.dry_asked = True
                    if self.vars.get('water') == 0:
                        self.vars.set('water', 1)
                step = f32(f32(0.7) * d)
                self.pulse = f32(self.pulse + step) if self.growing else f32(self.pulse - step)
                if self.pulse >= f32(1.1):
                    self.pulse = f32(1.1)
                    self.growing = False
                elif self.pulse <= f32(0.9):
                    self.pulse = f32(0.9)
                    self.growing = True
        if request.expired():
            self.die()
        else:
            request.advance(dt)

    def water_click(self):
        if self.dead:
            return
        water = self.vars.get('water')
        if water > 0:
            amount = min(water, self.use[self.level])
            self.vars.set('water', water - amount)
            self.satisfy()
            self.rng.rand_range(1, 4)
            self.rng.rand_range(1, 5)
            # A watering is the watering card's lesson; a flower saved in
            # its last seconds, the drying-out card's.
            if self.vars.get('hint_watering') != 2:
                self.vars.set('hint_watering', 2)
            if self.dry_asked and self.vars.get('hint_watering_dry') != 2:
                self.vars.set('hint_watering_dry', 2)
            self.dry_asked = False
        else:
            self.rng.rand_range(1, 4)

    # ---- damage and day events ----
    def bite(self, amount):
        if self.dead:
            return False
        self.hp = max(0.0, f32(self.hp - f32(amount)))
        if self.hp > 0.0:
            return True
        self.die()
        return False

    def end_day(self):
        if self.dead:
            return
        if self.requesting:
            self.satisfy()
        self.hp = self.hp_levels[self.level]
        for place in self.active():
            if self.special:
                place.drop_and_restart()
            else:
                place.drop()

    def fertilize(self, super_fertilizer):
        if self.dead or (self.special and not super_fertilizer):
            return
        for place in self.active():
            place.ripen_next()
        self.spawn_leaves(10)

    def force_timers(self, seconds):
        if self.dead:
            return
        self.actions[self.level] = 1
        self.vars.set(self.counter, 1)
        self.places[0].force_wait(seconds)
        consume = self.consume[self.level]
        consume.push_next(f32(seconds + 9.0))
        consume.push_next(seconds)
        consume.draw()

    def state(self):
        if self.dead:
            return 'dead'
        currents = ' '.join(str(place.shown()) for place in self.places)
        return '%d %.4f %d %.6f %d %d %s' % (self.level, self.hp, 1 if self.requesting else 0, self.pulse,
                                             self.vars.get('water'), self.vars.get(self.counter), currents)


def times(text):
    return [float(t) for t in text.split(',') if t]


def run_script(lines):
    out = []
    rng = plant = None
    game_vars = None
    levels = []
    spec = None
    tick = 0
    for line in lines:
        words = line.split()
        if not words:
            continue
        op = words[0]
        if op == 'run':
            seed, plant_id, max_level, hint_w, hint_dry, day, water = (int(w) for w in words[1:8])
            garden = int(words[8]) if len(words) > 8 else 1
            rng = buds.GameRandom(seed)
            game_vars = Vars()
            game_vars.values.update({'hint_watering': hint_w, 'hint_watering_dry': hint_dry,
                                     'day_elapsed': day, 'water': water, 'curr_garden': garden,
                                     'lock_camomile_lvl_2': 1, 'lock_camomile_lvl_3': 1, 'lock_max_level': 1})
            spec = (plant_id, max_level)
            levels = []
            plant = None
            tick = 0
            continue
        if op == 'lvl':
            levels.append({'hp': float(words[2]), 'use': int(words[3]), 'actions': int(words[4]),
                           'places': int(words[5]), 'harvest': times(words[6]), 'consume': times(words[7]),
                           'request': times(words[8])})
            continue
        if op == 'end':
            out.append('rng %d' % rng.next())
            continue
        tick += 1
        if op == 'plant':
            plant = Plant(rng, game_vars, spec[0], spec[1], levels)
        elif op == 'update':
            ms = int(words[1])
            d = f32(ms / 1000.0)
            plant.update(d, d)
        elif op == 'water':
            plant.water_click()
        elif op == 'bite':
            plant.bite(f32(float(words[1])))
        elif op == 'endday':
            plant.end_day()
        elif op == 'startday':
            pass
        elif op in ('fert', 'super'):
            plant.fertilize(op == 'super')
        elif op == 'force':
            plant.force_timers(f32(float(words[1])))
        elif op == 'lock':
            if not plant.dead:
                game_vars.set(plant.locks[int(words[1]) - 1], int(words[2]))
        elif op == 'counter':
            if not plant.dead:
                game_vars.set(plant.counter, int(words[1]))
        elif op == 'setwater':
            if not plant.dead:
                game_vars.set('water', int(words[1]))
        else:
            raise ValueError('unknown operation: ' + line)
        out.append('%d %s' % (tick, plant.state()))
    return out


def main(argv):
    with open(argv[1]) as f:
        lines = f.read().splitlines()
    sys.stdout.write(''.join(line + '\n' for line in run_script(lines)))


if __name__ == '__main__':
    main(sys.argv)
