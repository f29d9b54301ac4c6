-- The water barrel, the same in every garden: how much water each of its
-- three levels holds. The garden publishes the level's capacity as
-- "waterbarrel_capacity", the most "water" can reach. While the pointer is on
-- the barrel in the shop the panel "water_rollover" shows beside it.
-- Between days the night's rain adds a level's "refill" water, up to its
-- capacity; a level that gives none (as here) is filled: every day starts
-- with the barrel full, so a larger barrel gives each day what the shop's
-- panel says it holds. The first level waters four or five flowers of a
-- garden's first day, the second with the fountain's second level about
-- eight (config/progression.md, Water).
waterbarrel = {
  rollover_pnl_name = "water_rollover",
  click_layer = 700,
  graphics = "config/common/waterbarrel.ini",
  lvl_1 = { capacity = 12 },
  lvl_2 = { capacity = 20 },
  lvl_3 = { capacity = 30 },
}
