-- The start every garden shares: the game variables a garden resets when it is
-- entered fresh, and at a restart of its first quest. The garden runs this file
-- first and its own "config/world<g>/initial_resources.lua" after it, which
-- gives the garden's day length, money and open flower levels through
-- StartWith and may set any entry below anew.
initial_resources = {
  quest_line_2 = 1,
  day_elapsed = 0,
  bud_collected = 0,
  camomile_bud_1 = 0,
  camomile_bud_2 = 0,
  camomile_bud_3 = 0,
  cornflower_bud_1 = 0,
  cornflower_bud_2 = 0,
  cornflower_bud_3 = 0,
  rose_bud_1 = 0,
  rose_bud_2 = 0,
  rose_bud_3 = 0,
  potion_1 = 0,
  potion_2 = 0,
  potion_3 = 0,
  potion_4 = 0,
  potion_5 = 0,
  potion_6 = 0,
  potion_7 = 0,
  potion_8 = 0,
  potion_9 = 0,
  storage_capacity = 20,
  water = 12,
  lvl_water_barrel = 1,
  lvl_fountain = 1,
  lvl_storage = 1,
  lvl_gates = 1,
  lvl_magic_object = 1,
  gates_increment_count = 0,
  plant_count = 0,
  bug_count = 0,
  magic_object_slot_1 = 0,
  magic_object_slot_2 = 0,
  -- The camomile's first level is open; the other levels and flowers are
  -- opened by the garden that starts with them.
  camomile_top_level = 1,
  lock_camomile_lvl_1 = 0,
  lock_camomile_lvl_2 = 1,
  lock_camomile_lvl_3 = 1,
  cornflower_top_level = 0,
  lock_cornflower_lvl_1 = 1,
  lock_cornflower_lvl_2 = 1,
  lock_cornflower_lvl_3 = 1,
  rose_top_level = 0,
  lock_rose_lvl_1 = 1,
  lock_rose_lvl_2 = 1,
  lock_rose_lvl_3 = 1,
  lock_max_level = 1,
  lock_fountain = 0,
  lock_magic_object = 0,
  lock_potion_harvest = 1,
  lock_potion_bugs = 1,
  lock_potion_water = 1,
  seedbed_1_digged = 0,
  flower_1 = 0,
  seedbed_2_digged = 0,
  flower_2 = 0,
  seedbed_3_digged = 0,
  flower_3 = 0,
  seedbed_4_digged = 0,
  flower_4 = 0,
  seedbed_5_digged = 0,
  flower_5 = 0,
  seedbed_6_digged = 0,
  flower_6 = 0,
  seedbed_7_digged = 0,
  flower_7 = 0,
  seedbed_8_digged = 0,
  flower_8 = 0,
}

-- The laboratory starts with empty potion slots: buds put into a slot in the
-- garden before are not this garden's (its recipes differ).
local flowers = { "camomile", "cornflower", "rose" }
for slot = 1, 9 do
  for f = 1, 3 do
    for level = 1, 3 do
      initial_resources["Slot" .. slot .. flowers[f] .. "_bud_" .. level] = 0
    end
  end
end

-- A garden's own entries, set over the common ones.
function StartWith(entries)
  for name, value in pairs(entries) do
    initial_resources[name] = value
  end
end
