-- Camomile in the meadow garden: a flower of three levels. It grows its buds on
-- one bud place at level 1, two at level 2 and three at level 3, drinks up
-- to as much water a watering as its level, and climbs a level once it was
-- tended (watered, harvested) the number of times of actions_to_upgrade while
-- its next level is open. Times are seconds; a list is drawn in shuffled
-- order, each value once per round.
plant = {
  graphics = "config/world1/plant_1.ini",
  id = 1,
  max_level = 3,
  reached_level = "camomile_top_level",
  info_normal = "plant_info_normal",
  info_upgrade_locked = "plant_info_locked",
  info_upgrade_maximal = "plant_info_maximal",
  bud_list = "BUD_1, BUD_2, BUD_3",
  lvl_1 = {
    hitpoints = 10,
    sell_cost = 16,
    water_consumption = 1,
    actions_to_upgrade = 6,
    bud_places = 1,
    plant_name = "camomile",
    key_lock_next_lvl = "lock_camomile_lvl_2",
    time_harvest = { 6, 8, 10 },
    time_water_consuming = { 46, 52 },
    time_water_requesting = { 18, 21 },
  },
  lvl_2 = {
    hitpoints = 14,
    sell_cost = 30,
    water_consumption = 1,
    actions_to_upgrade = 8,
    bud_places = 2,
    plant_name = "camomile",
    key_lock_next_lvl = "lock_camomile_lvl_3",
    time_harvest = { 8, 11, 14 },
    time_water_consuming = { 34, 40 },
    time_water_requesting = { 18, 21 },
  },
  lvl_3 = {
    hitpoints = 18,
    sell_cost = 44,
    water_consumption = 3,
    bud_places = 3,
    plant_name = "camomile",
    key_lock_next_lvl = "lock_max_level",
    time_harvest = { 4, 6, 8 },
    time_water_consuming = { 40, 46 },
    time_water_requesting = { 18, 21 },
  },
}
