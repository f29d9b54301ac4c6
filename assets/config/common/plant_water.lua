-- The water plant, the same in every garden: a special plant of one level
-- that needs no water itself. A drop ripens on it over one of the
-- time_harvest values (seconds, drawn in shuffled order) and gives one unit
-- of water for a click while the barrel has room; its drop comes back every
-- day.
plant = {
  graphics = "config/common/plant_water.ini",
  id = 7,
  max_level = 1,
  reached_level = "water_plant_top_level",
  info_normal = "plant_info_normal",
  info_upgrade_locked = "plant_info_locked",
  info_upgrade_maximal = "plant_info_maximal",
  bud_list = "BUD_WATER",
  lvl_1 = {
    hitpoints = 12,
    sell_cost = 20,
    water_consumption = 0,
    actions_to_upgrade = 0,
    bud_places = 1,
    plant_name = "water_plant",
    key_lock_next_lvl = "lock_max_level",
    time_harvest = { 6, 8, 10 },
    time_water_consuming = { 1000 },
    time_water_requesting = { 1000 },
  },
}
