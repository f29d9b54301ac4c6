-- The resources garden 3 (the ember garden) starts with: the common start
-- ("config/common/initial_resources.lua", run before this file) and these game
-- variables: its day length, its money and the flower levels open from the start.
StartWith {
  level_time = 110,
  money = 240,
  money_total = 240,
  lock_camomile_lvl_2 = 0,
  lock_camomile_lvl_3 = 0,
  cornflower_top_level = 1,
  lock_cornflower_lvl_1 = 0,
}
