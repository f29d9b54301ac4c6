#!/usr/bin/env python3
"""A model of a fertilizer bud's click, for checking the game.

The click fertilizes the planted flowers around the point 30 pixels below
the bud: every flower whose distance from that point is at least 10 and at
most the plant's radius, except the special plants (which ignore this
fertilizer). Each such flower ripens the next bud of every active bud
place that shows none (buds.BudPlace.ripen_next: the place draws its next
harvest wait from its pool and takes the front of its bud order); the
others do not change.

The places' pools and orders are taken as the game had them before the
click. Which wait comes next is known when the pool still has queued
waits; an empty queue is refilled in an order the game's generator
shuffles (shared by every system of the garden), so the model then says
"drawn" and names the waits the pool holds.

    fertilize.py SCENARIO

Scenario (JSON): {"bud": [x, y], "radius": R, "flowers": [{"at": [x, y],
"special": 0/1, "places": [{"values": [harvest waits of the place's
level], "queue": [waits still queued], "duration": the current wait,
"order": [bud order], "cycle": buds taking part, "current": the bud shown
or -1, "buds": number of buds}]}]}.
Lines: "FLOWER reached 0/1", then for each place of a reached flower
"FLOWER PLACE CURRENT WAIT" after the click, WAIT being the next harvest
wait or "drawn V1,V2,...".
"""
import collections
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import buds  # noqa: E402

f32 = buds.f32


class Coins:
    """Remembers that the game's generator was needed."""

    def __init__(self):
        self.used = False

    def coin(self):
        self.used = True
        return False


def make_place(rng, p):
    place = buds.BudPlace(rng, p["buds"])
    pool = place.pools[0]
    pool.values = [f32(v) for v in p["values"]]
    pool.queue = collections.deque(f32(v) for v in p["queue"])
    pool.duration = f32(p["duration"])
    place.level_index = 0
    place.order = collections.deque(p["order"])
    place.cycle = p["cycle"]
    place.current = p["current"]
    if place.current >= 0:
        place.ripe[place.current] = True
    return place


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        scenario = json.load(f)
    bx, by = (f32(v) for v in scenario["bud"])
    at = (bx, f32(by + 30.0))
    radius = f32(scenario["radius"])
    out = []
    for i, flower in enumerate(scenario["flowers"]):
        fx, fy = (f32(v) for v in flower["at"])
        dx, dy = f32(fx - at[0]), f32(fy - at[1])
        distance = f32(math.sqrt(f32(f32(dx * dx) + f32(dy * dy))))
        reached = 10.0 <= distance <= radius and not flower["special"]
        out.append("%d reached %d" % (i, reached))
        if not reached:
            continue
        for k, p in enumerate(flower["places"]):
            coins = Coins()
            place = make_place(coins, p)
            queued = len(place.pool().queue) > 0 or place.current >= 0
            place.ripen_next()
            if queued:
                wait = "%.6f" % place.pool().duration
            else:
                wait = "drawn " + ",".join("%.6f" % v for v in place.pool().values)
            out.append("%d %d %d %s" % (i, k, place.current, wait))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
