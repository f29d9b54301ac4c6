-- Cornflower in the fifth garden: a flower of three levels. It grows its buds on
-- one bud place at level 1, two at level 2 and three at level 3, drinks up
-- to as much water a watering as its level, and climbs a level once it was
-- tended (watered, harvested) the number of times of actions_to_upgrade while
-- its next level is open. Times are seconds; a list is drawn in shuffled
-- order, each value once per round.
plant = {
  graphics = "config/world5/plant_2.ini",
  id = 2,
  max_level = 3,
  reached_level = "cornflower_top_level",
  info_normal = "plant_info_normal",
  info_upgrade_locked = "plant_info_locked",
  info_upgrade_maximal = "plant_info_maximal",
  bud_list = "BUD_1, BUD_2, BUD_3",
  lvl_1 = {
    hitpoints = 10,
    sell_cost = 30,
    water_consumption = 1,
    actions_to_upgrade = 7,
    bud_places = 1,
    plant_name = "cornflower",
    key_lock_next_lvl = "lock_cornflower_lvl_2",
    time_harvest = { 8, 10.6, 13.3 },
    time_water_consuming = { 33.3, 40.7 },
    time_water_requesting = { 33.3, 38.8 },
  },
  lvl_2 = {
    hitpoints = 14,
    sell_cost = 50,
    water_consumption = 2,
    actions_to_upgrade = 9,
    bud_places = 2,
    plant_name = "cornflower",
    key_lock_next_lvl = "lock_cornflower_lvl_3",
    time_harvest = { 6.6, 9.3, 12 },
    time_water_consuming = { 37, 44.4 },
    time_water_requesting = { 33.3, 38.8 },
  },
  lvl_3 = {
    hitpoints = 18,
    sell_cost = 70,
    water_consumption = 3,
    bud_places = 3,
    plant_name = "cornflower",
    key_lock_next_lvl = "lock_max_level",
    time_harvest = { 5.3, 8, 10.6 },
    time_water_consuming = { 57, 67.3 },
    time_water_requesting = { 33.3, 38.8 },
  },
}
