-- Garden 3, the ember garden: its screen, shop prices and the sprite the sun lights
-- when the garden is done. The screen itself is built by dialogs/garden/interface.lua.

ReadFile("dialogs/garden/interface.lua")

MakeGardenScreen {
  garden = 3,
  plants = {
    [1] = { price = 30, cursor = "eden" },
    [2] = { price = 60, cursor = "eden" },
    [3] = { price = 100, cursor = "eden" },
  },
  dig = 14,
  potions = { 40, 50, 45 },
  upgrades = {
    storage = { 100, 600 },
    water_barrel = { 60, 300 },
    fountain = { 70, 350 },
    magic_object = { 120, 550 },
  },
  special_plant = { kind = 5, price = 80, cursor = "eden" },
}
