-- A garden's panel on the world map: its name, how far the player got, and
-- play or back. The garden is gMapGarden (1 to 5).
-- DoModal("dialogs/map_panel.lua") gives "play" or "back".

local art = "dialogs/art/"
local plain = { font = { "__DEFAULT", 20, FColor(0.92, 0.95, 0.88) } }
local heading = { font = { "__DEFAULT", 30, FColor(1, 0.95, 0.7) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local bars = { graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" } }
local garden = gMapGarden or 1
-- Finished, growing, or not yet visited: a garden opened by the one before
-- counts as started (its progress is 1) before the player has set foot in
-- it; its story, seen on the first visit, tells the two apart.
local function GardenState()
  local progress = GetCount("garden_" .. garden .. "_progress")
  if progress == 2 then
    return "MAP_FINISHED"
  elseif GetCount("cutscene_seen_" .. garden) == 0 then
    return "MAP_NOT_VISITED"
  end
  return "MAP_STARTED"
end

MakeDialog {
  SetStyle(plain),
  Window {
    name = "map_panel",
    x = 272,
    y = 214,
    w = 480,
    h = 340,
    Bitmap { name = "panel", x = 0, y = 0, image = art .. "frontend_panel.png" },
    AppendStyle(heading),
    AppendStyle(centred),
    Text { name = "garden_name", x = 0, y = 12, w = 480, h = 40, label = "GARDEN_NAME_" .. garden },
    SetStyle(plain),
    AppendStyle(centred),
    Text {
      name = "garden_state",
      x = 0,
      y = 110,
      w = 480,
      h = 30,
      label = GardenState(),
    },
    AppendStyle(bars),
    Button_cr {
      name = "play",
      x = 90,
      y = 260,
      w = 120,
      h = 36,
      default = true,
      command = function()
        CloseWindow("play")
      end,
      Text { name = "label", w = 120, h = 36, label = "MENU_PLAY" },
    },
    Button_cr {
      name = "back",
      x = 270,
      y = 260,
      w = 120,
      h = 36,
      cancel = true,
      command = function()
        CloseWindow("back")
      end,
      Text { name = "label", w = 120, h = 36, label = "BACK" },
    },
  },
}
