#!/usr/bin/env python3
"""tools/check-progression run on small broken copies of the content.

Each case copies the files the check reads out of assets/ into a scratch
folder, breaks one thing the way a content change could, and runs the check
there: it must fail, say why with the file (and line where there is one), and
never end in a Python traceback. The shipped content is never changed.

Usage: check_progression_test.py SOURCE_DIR [unittest arguments]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
CHECK = os.path.join(SOURCE, "tools", "check-progression")
ASSETS = os.path.join(SOURCE, "assets")

# The files the check reads, relative to assets/.
READ = ["strings.xml", "config/progression.md", "config/common/initial_resources.lua",
        "config/common/waterbarrel.lua"]
for g in range(1, 6):
    READ.append("dialogs/garden/world%d.lua" % g)
    for name in ("initial_resources.lua", "quest.xml", "slots.xml", "storage.lua", "plant_1.lua",
                 "plant_2.lua", "plant_3.lua", "plant_1.ini", "plant_2.ini", "plant_3.ini", "fountain.lua",
                 "bug_manager.ini"):
        READ.append("config/world%d/%s" % (g, name))
# The special plants every garden may sell, script and graphics.
READ += sorted("config/common/" + name for name in os.listdir(os.path.join(ASSETS, "config", "common"))
               if re.fullmatch(r"plant_\w+\.(lua|ini)", name))


# The price of the second bud of a garden's sheet "Buds" (camomile_bud_2):
# group 1 is what goes before it.
CAMOMILE_BUD_2 = r'(ss:Name="Buds">[\s\S]*?"Number">\d+<[\s\S]*?"Number">)\d+<'


def edit(root, name, pattern, replacement, count=1):
    """Replaces pattern (a regular expression) in the copy's file; the case is
    wrong, not the check, when nothing matches."""
    path = os.path.join(root, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    changed, n = re.subn(pattern, replacement, text, count=count)
    if n == 0:
        raise AssertionError("the case's pattern %r is not in %s" % (pattern, name))
    with open(path, "w", encoding="utf-8") as f:
        f.write(changed)


def skip_garden_4(root):
    # Garden 3's last two quests finish garden 4 and open garden 5.
    for _ in range(2):
        edit(root, "config/world3/quest.xml", r"RaiseItemCount\('garden_4_progress', 1\)",
             "RaiseItemCount('garden_4_progress', 2); RaiseItemCount('garden_5_progress', 1)")


def rewards_at_zero(root):
    # Every coin reward pays nothing while its caption still shows the amount.
    for g in range(1, 6):
        edit(root, "config/world%d/quest.xml" % g, r"SupplyItem\('money', \d+\)", "SupplyItem('money', 0)", 0)


def storage_of_six(root):
    edit(root, "config/world5/storage.lua", r"capacity = \d+", "capacity = 6", 0)
    edit(root, "config/world5/initial_resources.lua", r"StartWith \{", "StartWith {\n  storage_capacity = 6,")


# name: (what breaks the copy, a text the check's failure must hold)
CASES = {
    "garden 4 skipped": (skip_garden_4,
                         r"config/world3/quest\.xml:\d+: garden 3 quest 5 .*sets garden_4_progress to 2: "
                         r"it finishes garden 4"),
    "a progress set, not raised": (lambda root: edit(root, "config/world1/quest.xml",
                                                     r"RaiseItemCount\('garden_2_progress', 1\)",
                                                     "SetItemCount('garden_2_progress', 1)"),
                                   r"config/world1/quest\.xml:\d+: garden 1 quest 5 .*sets garden_2_progress to 1; "
                                   r"a garden's progress only rises"),
    "rewards at 0": (rewards_at_zero,
                     r"config/world1/quest\.xml:\d+: garden 1 line_1 quest_1's reward shows \"40 coins\" on the board but "
                     r"pays nothing"),
    "starting money 5": (lambda root: edit(root, "config/world1/initial_resources.lua", r"money = 120",
                                           "money = 5"),
                         r"config/world1/initial_resources\.lua:\d+: garden 1 starts with 5 coins, less than "
                         r"a bed and its cheapest open flower \(digging 10 \+ camomile 20 = 30\)"),
    "a camomile at 5,000": (lambda root: edit(root, "dialogs/garden/world1.lua", r"\[1\] = \{ price = 20",
                                              "[1] = { price = 5000"),
                            r"config/world1/initial_resources\.lua:\d+: garden 1 starts with 120 coins, less "
                            r"than a bed and its cheapest open flower \(digging 10 \+ camomile 5000 = 5010\)"),
    "storage 6 in garden 5": (storage_of_six,
                              r"config/world5/quest\.xml:\d+: garden 5 quest \d asks for 8 cornflower_bud_3 at "
                              r"once, and the storage holds at most 6 buds"),
    "a quest naming an unknown item": (lambda root: edit(root, "config/world2/quest.xml",
                                                         r'name="rose_bud_1"', 'name="rose_bud_7"'),
                                       r"config/world2/quest\.xml:\d+: garden 2 quest 3 asks for 8 rose_bud_7, "
                                       r"an item the game does not know"),
    "a count that is not a number": (lambda root: edit(root, "config/world2/quest.xml", r'"rose_bud_1" count="8"',
                                                       '"rose_bud_1" count="five"'),
                                     r"config/world2/quest\.xml:\d+: garden 2 quest \d asks for 'five'"),
    "a flower's price that is not a number": (lambda root: edit(root, "dialogs/garden/world3.lua",
                                                                r"price = 60", 'price = "sixty"'),
                                              r"dialogs/garden/world3\.lua:10: the price of flower 2 is "
                                              r"'sixty', not a whole number"),
    "digging's price that is not a number": (lambda root: edit(root, "dialogs/garden/world4.lua", r"dig = 16",
                                                               'dig = "ten"'),
                                             r"dialogs/garden/world4\.lua:14: the price of dig is 'ten'"),
    "a bud's price that is not a number": (lambda root: edit(root, "config/world1/slots.xml", CAMOMILE_BUD_2,
                                                             r'\1six<'),
                                           r"config/world1/slots\.xml:\d+: the price of camomile_bud_2 is "
                                           r"'six'"),
    "a reward amount that is not a number": (lambda root: edit(root, "config/world4/quest.xml",
                                                               r'amount="100"', 'amount="lots"'),
                                             r"config/world4/quest\.xml:\d+: garden 4 line_\d quest_\d's reward amount 'lots' "
                                             r"is not a number"),
    "a reward's water unpaid": (lambda root: edit(root, "config/world2/quest.xml",
                                                  r"SupplyItem\('water', 2\);", ""),
                                r"config/world2/quest\.xml:\d+: garden 2 line_2 quest_2's reward shows \"2 water\" on the "
                                r"board but pays nothing"),
    "a flower level never opened": (lambda root: edit(root, "config/world1/quest.xml",
                                                      r"SetItemCount\('lock_camomile_lvl_2', 0\); ", ""),
                                    r"garden 1 quest 3 asks for 16 camomile_bud_2, which cannot be gathered "
                                    r"then: camomile level 2 is locked"),
    "a potion whose recipe the garden never opens": (
        lambda root: edit(root, "config/world4/slots.xml",
                          r'("Number">155</Data></Cell>(?:\s*<Cell><Data ss:Type="Number">\d+</Data></Cell>)*\s*)'
                          r'<Cell ss:Index="5">', r'\1<Cell ss:Index="6">'),
        r"config/world4/slots\.xml: the laboratory's potion_6 takes cornflower_bud_2 \(cornflower level 2 is "
        r"locked \(lock_cornflower_lvl_2\)\) never opens in garden 4"),
    # The balance figures the game reads.
    "a barrel level holding less than the one below": (
        lambda root: edit(root, "config/common/waterbarrel.lua", r"lvl_3 = \{ capacity = \d+",
                          "lvl_3 = { capacity = 4"),
        r"config/common/waterbarrel\.lua:\d+: the water barrel's level 3 holds 4, no more than the level below"),
    "a barrel whose night leaves an upgraded level short of what it holds": (
        lambda root: edit(root, "config/common/waterbarrel.lua", r"lvl_1 =", "refill = 5,\n  lvl_1 ="),
        r"config/common/waterbarrel\.lua:\d+: the water barrel's level \d holds \d+ but the night's rain brings "
        r"a dry barrel only to 5"),
    "a barrel level whose own refill is short of what it holds": (
        lambda root: edit(root, "config/common/waterbarrel.lua", r"lvl_3 = \{ capacity = (\d+)",
                          r"lvl_3 = { capacity = \1, refill = 1"),
        r"config/common/waterbarrel\.lua:\d+: the water barrel's level 3 holds \d+ but the night's rain brings a "
        r"dry barrel only to 1\b"),
    "a one-bud potion that pays more than the first quest": (
        lambda root: edit(root, "config/world3/slots.xml", r'"Number">\d+</Data></Cell>(\s*<Cell ss:Index="4">)',
                          r'"Number">325</Data></Cell>\1'),
        r"config/world3/slots\.xml:\d+: potion_2, brewed from 1 camomile_bud_3 \(open from the start\), sells for "
        r"325 coins, more than the \d+ of garden 3's first quest"),
    "a garden that starts with its barrel short": (
        lambda root: edit(root, "config/common/initial_resources.lua", r"\bwater = \d+", "water = 3"),
        r"config/common/initial_resources\.lua:\d+: garden 1 starts with 3 water where its barrel \(level 1\) "
        r"holds \d+"),
    "a barrel refill below 0": (
        lambda root: edit(root, "config/common/waterbarrel.lua", r"lvl_1 =", "refill = -2,\n  lvl_1 ="),
        r"config/common/waterbarrel\.lua:\d+: the water barrel's refill is -2, not a whole number of 0 or more"),
    "a fountain's production that is not a number": (
        lambda root: edit(root, "config/world2/fountain.lua", r"production = \d+", 'production = "two"'),
        r"config/world2/fountain\.lua:\d+: the fountain's level 1 gives 'two' water a fill"),
    "a fountain that fills in no time": (
        lambda root: edit(root, "config/world3/fountain.lua", r"production_time = \{ \d+",
                          "production_time = { 0"),
        r"config/world3/fountain\.lua:\d+: the fountain's level 2 fills in .*not numbers above 0"),
    "a flower drinking less than nothing": (
        lambda root: edit(root, "config/world1/plant_2.lua", r"water_consumption = \d+",
                          "water_consumption = -1"),
        r"config/world1/plant_2\.lua:\d+: the cornflower's level 1 drinks -1 water a watering"),
    "a flower's harvest time that is not a number": (
        lambda root: edit(root, "config/world5/plant_1.lua", r"time_harvest = \{[^}]*\}",
                          'time_harvest = "soon"'),
        r"config/world5/plant_1\.lua:\d+: the camomile's level 1 time_harvest is 'soon', not seconds above 0"),
    "pests every 0 seconds": (
        lambda root: edit(root, "config/world4/bug_manager.ini", r"interval = \d+", "interval = 0"),
        r"config/world4/bug_manager\.ini:\d+: \[TIME\] interval is '0', not a number above 0"),
    "a bounty that takes money": (
        lambda root: edit(root, "config/world2/bug_manager.ini", r"cost = \d+", "cost = -5"),
        r"config/world2/bug_manager\.ini:\d+: \[BUG1\] cost is '-5', not a whole number of 0 or more"),
    "a pest count that is not a number": (
        lambda root: edit(root, "config/world3/bug_manager.ini", r"quantity_1 = \d+", "quantity_1 = many"),
        r"config/world3/bug_manager\.ini:\d+: \[NUM_QUANTITY\] quantity_1 is 'many'"),
    "pest weights one short": (
        lambda root: edit(root, "config/world1/bug_manager.ini", r"type_2 = 0, ", "type_2 = "),
        r"config/world1/bug_manager\.ini:\d+: \[PROBABILITY\] type_2 is .*not nine weights of 0 or more"),
    "a potion cost that is not a number": (
        lambda root: edit(root, "config/world1/slots.xml", r'"Number">120<', '"Number">lots<'),
        r"config/world1/slots\.xml:\d+: potion_1 costs 'lots', not a whole number of coins of 0 or more"),
    # Figures past the range the game takes, or that are no numbers at all.
    "a bud's price past the coin range": (
        lambda root: edit(root, "config/world1/slots.xml", CAMOMILE_BUD_2, r'\g<1>99999999999<'),
        r"config/world1/slots\.xml:\d+: the price of camomile_bud_2 is '99999999999', not a whole number of coins "
        r"from 1 to 1000000"),
    "a potion cost past the coin range": (
        lambda root: edit(root, "config/world1/slots.xml", r'"Number">120<', '"Number">99999999999<'),
        r"config/world1/slots\.xml:\d+: potion_1 costs '99999999999', not a whole number of coins of 0 or more "
        r"up to 1000000"),
    "a shop price past an int": (
        lambda root: edit(root, "dialogs/garden/world1.lua", r"dig = 10", "dig = 66666666666666666666666662"),
        r"dialogs/garden/world1\.lua:\d+: the price of dig is 6\.6+\d*e\+25, not a whole number of coins from 1 "
        r"to 1000000"),
    "a flower's sell price in words": (
        lambda root: edit(root, "config/world2/plant_1.lua", r"sell_cost = \d+", 'sell_cost = "lots"'),
        r"config/world2/plant_1\.lua:\d+: the camomile's level 1 sell_cost is 'lots', not a whole number from 0 "
        r"to 1000000"),
    "a flower's hit points below 0": (
        lambda root: edit(root, "config/world3/plant_2.lua", r"hitpoints = \d+", "hitpoints = -4"),
        r"config/world3/plant_2\.lua:\d+: the cornflower's level 1 hitpoints is -4, not a number from 0"),
    "water per watering past the range": (
        lambda root: edit(root, "config/world4/plant_1.lua", r"water_consumption = \d+",
                          "water_consumption = 1e40"),
        r"config/world4/plant_1\.lua:\d+: the camomile's level 1 drinks 1e\+40 water a watering, not a whole "
        r"number from 0 to 10000"),
    "a barrel level past the range": (
        lambda root: edit(root, "config/common/waterbarrel.lua", r"lvl_3 = \{ capacity = \d+",
                          "lvl_3 = { capacity = 20000"),
        r"config/common/waterbarrel\.lua:\d+: the water barrel's level 3 holds 20000, not a whole number above 0 "
        r"up to 10000"),
    "waves every 1e40 seconds": (
        lambda root: edit(root, "config/world5/bug_manager.ini", r"interval = \d+", "interval = 1e40"),
        r"config/world5/bug_manager\.ini:\d+: \[TIME\] interval is '1e40', not a number above 0 up to 86400"),
    "a first wave that is not a number": (
        lambda root: edit(root, "config/world5/bug_manager.ini", r"first = \d+", "first = nan"),
        r"config/world5/bug_manager\.ini:\d+: \[TIME\] first is 'nan', not a number of 0 or more"),
    "a bounty past an int": (
        lambda root: edit(root, "config/world5/bug_manager.ini", r"cost = \d+",
                          "cost = 66666666666666666666666662"),
        r"config/world5/bug_manager\.ini:\d+: \[BUG1\] cost is '66666666666666666666666662', not a whole number "
        r"of 0 or more up to 1000000"),
    "a pest weight past a float": (
        lambda root: edit(root, "config/world5/bug_manager.ini", r"type_1 = 8,", "type_1 = 1e40,"),
        r"config/world5/bug_manager\.ini:\d+: \[PROBABILITY\] type_1 is .*not nine weights of 0 or more"),
    # What a plant draws lies where a press reaches it.
    "a water drop above every outline": (
        lambda root: edit(root, "config/world2/plant_3.ini", r"water_off = [-\d, ]+", "water_off = 0, -200"),
        r"config/world2/plant_3\.ini:\d+: \[GRAPHICS\] water_off 0, -200 lies outside the level 1 click outline "
        r"\(STEM_LEVEL_1_RECT\): a press on the water drop does not reach the flower"),
    "a bud place off the plant": (
        lambda root: edit(root, "config/common/plant_water.ini", r"place_1_off = [-\d, ]+", "place_1_off = 0, -160"),
        r"config/common/plant_water\.ini:\d+: \[STEM_LEVEL_1\] place_1_off 0, -160 lies outside the level's "
        r"click outline \(STEM_LEVEL_1_RECT\)"),
    "a level-3 bud place off the plant": (
        lambda root: edit(root, "config/world4/plant_1.ini", r"place_3_off = 36, -52", "place_3_off = 90, -52"),
        r"config/world4/plant_1\.ini:\d+: \[STEM_LEVEL_3\] place_3_off 90, -52 lies outside"),
    "a bud outline beside its bud": (
        lambda root: edit(root, "config/world5/plant_2.ini", r"\[BUD_2_RECT\]\nv0 = [-\d, ]+",
                          "[BUD_2_RECT]\nv0 = 40, 40"),
        r"config/world5/plant_2\.ini:\d+: \[BUD_2\] rect names the outline 'BUD_2_RECT', which does not hold "
        r"the bud's middle"),
    "broken XML": (lambda root: edit(root, "config/world5/quest.xml", r"</quest_3>", "</quest_three>"),
                   r"config/world5/quest\.xml:\d+: not well-formed XML \(mismatched tag\)"),
    "broken Lua": (lambda root: edit(root, "config/world2/storage.lua", r"lvl_2 = \{", "lvl_2 = {{"),
                   r"config/world2/storage\.lua:\d+: "),
    "a table in the notes not the content's": (lambda root: edit(root, "config/progression.md",
                                                                 r"\| 40 coins \|", "| 45 coins |"),
                                               r"garden 1: the table in config/progression\.md is not the "
                                               r"content's"),
}


class BrokenCopies(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check-progression-")
        self.addCleanup(shutil.rmtree, self.root)
        for name in READ:
            if not os.path.exists(os.path.join(ASSETS, name)):
                continue  # a garden whose shop sells no such flower
            os.makedirs(os.path.dirname(os.path.join(self.root, name)), exist_ok=True)
            shutil.copyfile(os.path.join(ASSETS, name), os.path.join(self.root, name))

    def run_check(self):
        done = subprocess.run([sys.executable, CHECK, "--assets", self.root], capture_output=True, text=True,
                              timeout=120)
        return done.returncode, done.stdout + done.stderr

    def test_the_copy_as_shipped_passes(self):
        status, out = self.run_check()
        self.assertEqual(status, 0, out)

    def test_each_broken_copy_fails_and_says_why(self):
        for name, (breaks, expected) in CASES.items():
            with self.subTest(name):
                self.setUp()
                breaks(self.root)
                status, out = self.run_check()
                self.assertEqual(status, 1, out)
                self.assertNotIn("Traceback", out)
                self.assertRegex(out, r"(?m)^FAIL .*" + expected)


if __name__ == "__main__":
    unittest.main()
