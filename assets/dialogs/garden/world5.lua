-- Garden 5, the high garden: its screen, shop prices and the sprite the sun lights
-- when the garden is done. The screen itself is built by dialogs/garden/interface.lua.

ReadFile("dialogs/garden/interface.lua")

MakeGardenScreen {
  garden = 5,
  plants = {
    [1] = { price = 40, cursor = "eden" },
    [2] = { price = 75, cursor = "eden" },
    [3] = { price = 120, cursor = "eden" },
  },
  dig = 18,
  potions = { 50, 60, 55 },
  upgrades = {
    storage = { 140, 800 },
    water_barrel = { 80, 400 },
    fountain = { 90, 450 },
    magic_object = { 160, 750 },
  },
  special_plant = { kind = 8, price = 100, cursor = "eden" },
}
