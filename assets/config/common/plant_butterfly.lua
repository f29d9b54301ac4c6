-- The butterfly plant, the same in every garden: its bud starts the
-- butterfly tool; the butterfly then flies to the bed the player clicks and
-- guards its flower. A special plant of one level that needs no water; its
-- bud ripens over one of the time_harvest values (seconds, drawn in shuffled
-- order) and comes back every day.
plant = {
  graphics = "config/common/plant_butterfly.ini",
  id = 4,
  max_level = 1,
  reached_level = "butterfly_plant_top_level",
  info_normal = "plant_info_normal",
  info_upgrade_locked = "plant_info_locked",
  info_upgrade_maximal = "plant_info_maximal",
  bud_list = "BUD_BUTTERFLY",
  lvl_1 = {
    hitpoints = 12,
    sell_cost = 20,
    water_consumption = 0,
    actions_to_upgrade = 0,
    bud_places = 1,
    plant_name = "butterfly_plant",
    key_lock_next_lvl = "lock_max_level",
    time_harvest = { 20, 24, 28 },
    time_water_consuming = { 1000 },
    time_water_requesting = { 1000 },
  },
}
