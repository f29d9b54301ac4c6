-- Garden 2, the waterfall garden: its screen, shop prices and the sprite the sun lights
-- when the garden is done. The screen itself is built by dialogs/garden/interface.lua.

ReadFile("dialogs/garden/interface.lua")

MakeGardenScreen {
  garden = 2,
  ruled = "ruled_sprite",
  plants = {
    [1] = { price = 25, cursor = "eden" },
    [2] = { price = 55, cursor = "eden" },
    [3] = { price = 90, cursor = "eden" },
  },
  dig = 12,
  potions = { 35, 45, 40 },
  upgrades = {
    storage = { 80, 500 },
    water_barrel = { 50, 250 },
    fountain = { 60, 300 },
    magic_object = { 100, 450 },
  },
  special_plant = { kind = 6, price = 70, cursor = "eden" },
}
