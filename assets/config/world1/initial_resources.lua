-- The resources garden 1 (the meadow garden) starts with: the common start
-- ("config/common/initial_resources.lua", run before this file) and these game
-- variables. The first garden gives the tutorial's buds and potions, and its
-- hint keys apply only while the tutorial still matters: its steps start
-- not yet due (the welcome panel's OK starts the welcome), and the lesson of
-- a flower's levels is due at the first quest asking for a higher level.
StartWith {
  level_time = 90,
  money = 120,
  money_total = 120,
  bud_collected = 3,
  camomile_bud_1 = 3,
  potion_1 = 2,
  hint_group_welcome = 0,
  hint_start_day = 0,
  hint_new_plant = 0,
  hint_shovel = 0,
  hint_dig = 0,
  hint_camomile = 0,
  hint_plant_flower = 0,
  hint_plant_flower_success = 0,
  hint_level_up = 0,
  hint_sell_click = 0,
  hint_harvest = 0,
  hint_last_harvest = 2,
}
