-- The storage of the golden picture test: twenty buds at level 1.
storage = { rollover_pnl_name = "", click_layer = 10, graphics = "storage_golden.ini", lvl_1 = { capacity = 20 } }
