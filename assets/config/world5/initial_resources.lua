-- The resources garden 5 (the high garden) starts with: the common start
-- ("config/common/initial_resources.lua", run before this file) and these game
-- variables: its day length, its money and the flower levels open from the start.
StartWith {
  level_time = 130,
  money = 360,
  money_total = 360,
  cornflower_top_level = 1,
  lock_cornflower_lvl_1 = 0,
  rose_top_level = 1,
  lock_rose_lvl_1 = 0,
  lock_rose_lvl_2 = 0,
  lock_rose_lvl_3 = 0,
}
