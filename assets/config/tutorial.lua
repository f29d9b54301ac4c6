-- The first garden's tutorial: each of its steps (a game variable the hints
-- of config/hints.xml show and close on) with the value it holds once the
-- step is done, in the order of the tutorial. This is the one list of them:
-- the tutorial's skip (scripts/hint.lua) gives every step its value, and so
-- does the garden, at its entry and when the first garden is finished, once
-- the tutorial is over (its last quest handed in, its closing hint shown,
-- skipped, or the garden finished); the content test checks it against the
-- hints.
tutorial_done = {
  { "hint_group_welcome", 2 },
  { "hint_shovel", 2 },
  { "hint_dig", 2 },
  { "hint_camomile", 2 },
  { "hint_plant_flower", 2 },
  { "hint_plant_flower_success", 2 },
  { "hint_start_day", 2 },
  { "hint_harvest", 2 },
  { "hint_watering", 2 },
  { "hint_last_harvest", 2 },
  { "hint_watering_dry", 2 },
  { "hint_pest", 2 },
  { "hint_pest_die", 2 },
  { "hint_gate", 3 },
  { "hint_group_water", 2 },
  { "hint_water_reserve", 2 },
  { "hint_buy_water", 1 },
  { "hint_close", 1 },
  { "hint_group_lab", 2 },
  { "hint_force_lab", 2 },
  { "hint_enter_lab", 2 },
  { "hint_see_harvest", 1 },
  { "hint_potion_make", 2 },
  { "hint_click_potion", 2 },
  { "hint_potion_make_2", 2 },
  { "hint_click_potion_2", 2 },
  { "hint_good_job", 2 },
  { "hint_great_job", 2 },
  { "hint_harvest_more", 1 },
  { "hint_go_back", 1 },
  { "hint_new_plant", 2 },
}
