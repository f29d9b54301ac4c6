-- Rose in the fourth garden: a flower of three levels. It grows its buds on
-- one bud place at level 1, two at level 2 and three at level 3, drinks up
-- to as much water a watering as its level, and climbs a level once it was
-- tended (watered, harvested) the number of times of actions_to_upgrade while
-- its next level is open. Times are seconds; a list is drawn in shuffled
-- order, each value once per round.
plant = {
  graphics = "config/world4/plant_3.ini",
  id = 3,
  max_level = 3,
  reached_level = "rose_top_level",
  info_normal = "plant_info_normal",
  info_upgrade_locked = "plant_info_locked",
  info_upgrade_maximal = "plant_info_maximal",
  bud_list = "BUD_1, BUD_2, BUD_3",
  lvl_1 = {
    hitpoints = 10,
    sell_cost = 34,
    water_consumption = 1,
    -- Five tendings to the second level (eight in the other gardens):
    -- its third quest asks for level-2 rose buds; with eight, a person spent
    -- five or six days on that quest, with five three or four.
    actions_to_upgrade = 5,
    bud_places = 1,
    plant_name = "rose",
    key_lock_next_lvl = "lock_rose_lvl_2",
    time_harvest = { 9.3, 12.4, 15.5 },
    time_water_consuming = { 35.1, 42.9 },
    time_water_requesting = { 35.1, 41 },
  },
  lvl_2 = {
    hitpoints = 14,
    sell_cost = 60,
    water_consumption = 2,
    actions_to_upgrade = 10,
    bud_places = 2,
    plant_name = "rose",
    key_lock_next_lvl = "lock_rose_lvl_3",
    time_harvest = { 7.8, 10.9, 14 },
    time_water_consuming = { 39, 46.8 },
    time_water_requesting = { 35.1, 41 },
  },
  lvl_3 = {
    hitpoints = 18,
    sell_cost = 86,
    water_consumption = 3,
    bud_places = 3,
    plant_name = "rose",
    key_lock_next_lvl = "lock_max_level",
    time_harvest = { 6.2, 9.3, 12.4 },
    time_water_consuming = { 42.9, 50.7 },
    time_water_requesting = { 35.1, 41 },
  },
}
