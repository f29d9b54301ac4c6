-- The fertilizer plant, the same in every garden: a click on its bud
-- fertilizes the planted flowers within radius pixels of a point just below
-- the bud. A special plant of one level that needs no water; its bud ripens
-- over one of the time_harvest values (seconds, drawn in shuffled order) and
-- comes back every day. Its reach takes in the flowers of the beds beside
-- it in a row (150 pixels apart), not those of the next row.
plant = {
  graphics = "config/common/plant_fertilizer.ini",
  id = 5,
  radius = 200,
  max_level = 1,
  reached_level = "fertilizer_plant_top_level",
  info_normal = "plant_info_normal",
  info_upgrade_locked = "plant_info_locked",
  info_upgrade_maximal = "plant_info_maximal",
  bud_list = "BUD_FERTILIZER",
  lvl_1 = {
    hitpoints = 12,
    sell_cost = 20,
    water_consumption = 0,
    actions_to_upgrade = 0,
    bud_places = 1,
    plant_name = "fertilizer_plant",
    key_lock_next_lvl = "lock_max_level",
    time_harvest = { 16, 20, 24 },
    time_water_consuming = { 1000 },
    time_water_requesting = { 1000 },
  },
}
