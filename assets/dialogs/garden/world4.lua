-- Garden 4, the moonlit garden: its screen, shop prices and the sprite the sun lights
-- when the garden is done. The screen itself is built by dialogs/garden/interface.lua.

ReadFile("dialogs/garden/interface.lua")

MakeGardenScreen {
  garden = 4,
  ruled = "ruled_sprite",
  plants = {
    [1] = { price = 35, cursor = "eden" },
    [2] = { price = 65, cursor = "eden" },
    [3] = { price = 110, cursor = "eden" },
  },
  dig = 16,
  potions = { 45, 55, 50 },
  upgrades = {
    storage = { 120, 700 },
    water_barrel = { 70, 350 },
    fountain = { 80, 400 },
    magic_object = { 140, 650 },
  },
  special_plant = { kind = 4, price = 90, cursor = "eden" },
}
