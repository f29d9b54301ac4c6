-- The flower storage of garden 3: the panel shown while the pointer is on
-- it in the shop, its click priority, its pictures (storage.ini) and how
-- many buds each of its three levels holds.
storage = {
  rollover_pnl_name = "storage_rollover",
  click_layer = 40,
  graphics = "config/world3/storage.ini",
  lvl_1 = { capacity = 20 },
  lvl_2 = { capacity = 40 },
  lvl_3 = { capacity = 80 },
}
