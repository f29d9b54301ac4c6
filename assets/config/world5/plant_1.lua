-- Camomile in the fifth garden: a flower of three levels. It grows its buds on
-- one bud place at level 1, two at level 2 and three at level 3, drinks up
-- to as much water a watering as its level, and climbs a level once it was
-- tended (watered, harvested) the number of times of actions_to_upgrade while
-- its next level is open. Times are seconds; a list is drawn in shuffled
-- order, each value once per round.
plant = {
  graphics = "config/world5/plant_1.ini",
  id = 1,
  max_level = 3,
  reached_level = "camomile_top_level",
  info_normal = "plant_info_normal",
  info_upgrade_locked = "plant_info_locked",
  info_upgrade_maximal = "plant_info_maximal",
  bud_list = "BUD_1, BUD_2, BUD_3",
  lvl_1 = {
    hitpoints = 10,
    sell_cost = 24,
    water_consumption = 1,
    actions_to_upgrade = 6,
    bud_places = 1,
    plant_name = "camomile",
    key_lock_next_lvl = "lock_camomile_lvl_2",
    time_harvest = { 6.9, 9.2, 11.5 },
    time_water_consuming = { 28.8, 35.2 },
    time_water_requesting = { 28.8, 33.6 },
  },
  lvl_2 = {
    hitpoints = 14,
    sell_cost = 38,
    water_consumption = 2,
    actions_to_upgrade = 8,
    bud_places = 2,
    plant_name = "camomile",
    key_lock_next_lvl = "lock_camomile_lvl_3",
    time_harvest = { 5.7, 8, 10.3 },
    time_water_consuming = { 32, 38.4 },
    time_water_requesting = { 28.8, 33.6 },
  },
  lvl_3 = {
    hitpoints = 18,
    sell_cost = 52,
    water_consumption = 3,
    bud_places = 3,
    plant_name = "camomile",
    key_lock_next_lvl = "lock_max_level",
    time_harvest = { 4.6, 6.9, 9.2 },
    time_water_consuming = { 49.3, 58.2 },
    time_water_requesting = { 28.8, 33.6 },
  },
}
