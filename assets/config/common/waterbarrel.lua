-- The water barrel, the same in every garden: how much water each of its
-- three levels holds. The garden publishes the level's capacity as
-- "waterbarrel_capacity", the most "water" can reach. While the pointer is on
-- the barrel in the shop the panel "water_rollover" shows beside it.
-- Between days the night's rain adds "refill" water, up to the capacity:
-- the first level's barrel starts every day full, a larger one keeps what
-- the day before left over on top of it (config/progression.md, Water).
waterbarrel = {
  refill = 5,
  rollover_pnl_name = "water_rollover",
  click_layer = 700,
  graphics = "config/common/waterbarrel.ini",
  lvl_1 = { capacity = 5 },
  lvl_2 = { capacity = 10 },
  lvl_3 = { capacity = 20 },
}
