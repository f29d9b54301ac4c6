-- The magic object of garden 2: broken at level 1, one potion slot once
-- restored (level 2), two when upgraded (level 3). A used potion recharges
-- for recharge_time_lvl_1 seconds at level 2 and recharge_time_lvl_2 at
-- level 3. The three potions, in this order: the harvest, the bugs and the
-- water potion; each names its section of the graphics INI, the command its
-- use runs in the garden's script and the hint that shows its use once.
magic_object = {
  rollover_pnl_name = "magic_rollover",
  click_layer = 500,
  recharge_time_lvl_1 = 30,
  recharge_time_lvl_2 = 20,
  graphics = "config/world2/magic_object.ini",
  potion_count = 3,
  potion_1 = {
    graphics = "config/world2/magic_object.ini",
    section = "POTION_1",
    lua_cmd = "MagicPotionCollectHarvest();",
    time_hint = "4",
    hint_handle = "hint_click_harvest_spell",
  },
  potion_2 = {
    graphics = "config/world2/magic_object.ini",
    section = "POTION_2",
    lua_cmd = "MagicPotionFreezeBugs();",
    time_hint = "4",
    hint_handle = "hint_click_bugs_spell",
  },
  potion_3 = {
    graphics = "config/world2/magic_object.ini",
    section = "POTION_3",
    lua_cmd = "MagicPotionWaterFlowers();",
    time_hint = "4",
    hint_handle = "hint_click_water_spell",
  },
}
