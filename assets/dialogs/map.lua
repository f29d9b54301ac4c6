-- The world map: one picture button per garden ("btn_world_1" to
-- "btn_world_5"), the paths between neighbouring gardens ("path_12" to
-- "path_45", made only once the garden before is finished) and each garden's
-- name on a plate under its button. The map window gives
-- finished gardens their finished pictures and, when the game comes back
-- from a garden, presses that garden's button on its own. A button opens the
-- garden's panel (dialogs/map_panel.lua); its play closes the map.
-- DoModal("dialogs/map.lua") gives "play" (the garden is in gMapGarden) or
-- "back".

local plain = { font = { "__DEFAULT", 20, FColor(1, 0.96, 0.86) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

-- Where each garden lies on the map (the button's centre).
local gardens = {
  { x = 170, y = 560 },
  { x = 350, y = 340 },
  { x = 540, y = 560 },
  { x = 730, y = 330 },
  { x = 880, y = 570 },
}

-- Whether a garden is open to the player: GardenReached of
-- scripts/mainloop.lua, or where that is not loaded the same rule (the
-- first garden, one entered before, or the one after a finished garden).
local function Reached(n)
  if GardenReached then
    return GardenReached(n)
  end
  return n == 1 or GetCount("garden_" .. n .. "_progress") >= 1 or GetCount("garden_" .. (n - 1) .. "_progress") == 2
end

-- A closed garden does not open.
local function OpenGarden(n)
  if not Reached(n) then
    return
  end
  gMapGarden = n
  if DoModal("dialogs/map_panel.lua") == "play" then
    CloseWindow("play")
  end
end

local map = {
  name = "map",
  x = 0,
  y = 0,
  w = 1024,
  h = 768,
  Bitmap { name = "back", x = 0, y = 0, image = "map/back.png" },
  SetStyle(plain),
  AppendStyle(centred),
  Text { name = "title", x = 0, y = 40, w = 1024, h = 50, label = "MAP_TITLE", font = { "__DEFAULT", 40, FColor(1, 0.95, 0.7) } },
}

local function Min(a, b)
  if a < b then
    return a
  end
  return b
end

-- The paths, between each garden and the next, sparkling once the first of
-- the two is finished.
for n = 1, 4 do
  local a, b = gardens[n], gardens[n + 1]
  if GetCount("garden_" .. n .. "_progress") == 2 then
    table.insert(map, WndFxSprite {
      name = "path_" .. n .. (n + 1),
      x = Min(a.x, b.x),
      y = Min(a.y, b.y),
      w = Min(a.x, b.x) == a.x and b.x - a.x or a.x - b.x,
      h = (Min(a.y, b.y) == a.y and b.y - a.y or a.y - b.y) + 1,
      file_name = "fx/sparkle.lua",
      effect_position = (b.x + a.x) / 2 - Min(a.x, b.x) .. ", " .. (b.y + a.y) / 2 - Min(a.y, b.y),
    })
  end
end

-- The words of a closed garden's plate: dimmed, yet readable on its plate.
local closedInk = { font = { "__DEFAULT", 20, FColor(0.78, 0.78, 0.76) } }

for i, g in ipairs(gardens) do
  local n = i -- a local of the body: each button's handler keeps its own
  local button = {
    name = "btn_world_" .. n,
    x = g.x,
    y = g.y,
    tex_normal = "map/w" .. n .. "_b",
    tex_over = "map/w" .. n .. "_b_a",
    tex_push = "map/w" .. n .. "_b_a",
    snd_click = "audio/sfx/main_menu/screenswitch.ogg",
    actions = { "UIClick" },
    on_click = function()
      OpenGarden(n)
    end,
  }
  local open = Reached(n)
  if not open then
    -- Closed: a grey, locked disc that takes no press and shows no hand.
    button.tex_normal = "map/w" .. n .. "_d"
    button.tex_disabled = "map/w" .. n .. "_d"
    button.on_create = function()
      _G["btn_world_" .. n .. "_SetClickable"](false)
    end
  end
  table.insert(map, ButtonVisual(button))
  table.insert(map, Bitmap {
    name = "plate_" .. n,
    x = g.x - 110,
    y = g.y + 52,
    image = open and "dialogs/art/name_plate.png" or "dialogs/art/name_plate_closed.png",
  })
  table.insert(map, Text {
    name = "caption_" .. n,
    x = g.x - 110,
    y = g.y + 52,
    w = 220,
    h = 30,
    label = "GARDEN_NAME_" .. n,
    font = not open and closedInk.font or nil,
  })
end

table.insert(map, Button_cr {
  name = "back",
  graphics = { "dialogs/art/button_normal.png", "dialogs/art/button_pressed.png", "dialogs/art/button_hover.png" },
  x = 40,
  y = 700,
  w = 120,
  h = 36,
  cancel = true,
  command = function()
    CloseWindow("back")
  end,
  Text { name = "label", w = 120, h = 36, label = "BACK" },
})

MakeDialog { SetStyle(plain), Map(map) }

GM_StartPersistentAction("UIClick")
