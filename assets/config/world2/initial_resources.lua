-- The resources garden 2 (the waterfall garden) starts with: the common start
-- ("config/common/initial_resources.lua", run before this file) and these game
-- variables: its day length, its money and the flower levels open from the start;
-- its first quest, for buds of a higher level, says again how a flower climbs.
StartWith {
  level_time = 100,
  money = 230,
  money_total = 230,
  cornflower_top_level = 1,
  lock_cornflower_lvl_1 = 0,
  lock_cornflower_lvl_2 = 0,
  hint_level_up = 0,
}
