-- The fountain of garden 5: broken at level 1 (it never fills), restored at
-- level 2 and finished at level 3. A restored fountain fills over one of the
-- level's production_time values (seconds, drawn in shuffled order) and then
-- gives production units of "water" for a click. While the pointer is on it
-- in the shop the panel "fountain_rollover" shows beside it.
fountain = {
  rollover_pnl_name = "fountain_rollover",
  click_layer = 600,
  graphics = "config/world5/fountain.ini",
  lvl_1 = { production = 0, production_time = 30 },
  lvl_2 = { production = 4, production_time = { 26, 28, 30 } },
  lvl_3 = { production = 6, production_time = { 22, 24, 26 } },
}
