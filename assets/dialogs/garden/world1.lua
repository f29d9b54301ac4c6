-- Garden 1, the meadow garden: its screen, shop prices and the sprite the sun lights
-- when the garden is done. The screen itself is built by dialogs/garden/interface.lua.

ReadFile("dialogs/garden/interface.lua")

MakeGardenScreen {
  garden = 1,
  ruled = "ruled_sprite",
  plants = {
    [1] = { price = 20, cursor = "eden" },
    [2] = { price = 45, cursor = "eden" },
    [3] = { price = 80, cursor = "eden" },
  },
  water_plant = { price = 25, cursor = "eden" },
  dig = 10,
  potions = { 30, 40, 35 },
  upgrades = {
    storage = { 60, 140 },
    water_barrel = { 40, 100 },
    fountain = { 50, 120 },
    magic_object = { 80, 160 },
  },
}
