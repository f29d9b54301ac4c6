-- The trophy room: one picture per trophy (config/ui/trophy_room.ini places
-- them and names their pictures), grey until the trophy's game variable is
-- set, and the trophy's text under them while the pointer rests on one. The
-- window makes "UIClick" the current click mode, so the pictures get the
-- pointer. DoModal("dialogs/trophyroom.lua") gives "back".

local ini = "config/ui/trophy_room.ini"
local plain = { font = { "__DEFAULT", 22, FColor(1, 0.96, 0.86) } }
local heading = { font = { "__DEFAULT", 44, FColor(1, 0.95, 0.7) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

local trophies = {
  "trophy_garden_gold1", "trophy_garden_gold2", "trophy_garden_gold3", "trophy_garden_gold4",
  "trophy_garden_gold5", "trophy_5day_plant", "trophy_20day_plant", "trophy_5potions",
  "trophy_50potions", "trophy_250potions", "trophy_800potions", "trophy_50pests",
  "trophy_250pests", "trophy_1000pests", "trophy_100buds", "trophy_300buds",
  "trophy_1000buds", "trophy_100coins", "trophy_500coins", "trophy_1000coins",
  "trophy_total_coins",
}

local room = {
  name = "trophyroom",
  x = 0,
  y = 0,
  w = 1024,
  h = 768,
  Bitmap { name = "backdrop", x = 0, y = 0, image = "dialogs/art/backdrop.png" },
  SetStyle(heading),
  AppendStyle(centred),
  Text { name = "title", x = 0, y = 60, w = 1024, h = 60, label = "TROPHY_ROOM_TITLE" },
  SetStyle(plain),
  AppendStyle(centred),
  Text { name = "trophy_text", x = 112, y = 600, w = 800, h = 40, label = "#" },
}

for _, each in ipairs(trophies) do
  local name = each -- a local of the body: each picture's handlers keep their own
  local label = string.upper(name)
  table.insert(room, ButtonVisual {
    name = name,
    ini_file = ini,
    ini_tag = name,
    actions = { "UIClick" },
    context = { name },
    -- Grey and still until earned; the room tells every picture its
    -- variable when it is built.
    context_change = function(variable, old, new)
      _G[name .. "_SetClickable"](new ~= 0)
    end,
    on_enter = function()
      SetLabel("trophy_text", GetString(label))
    end,
    on_exit = function()
      SetLabel("trophy_text", "")
    end,
  })
end

table.insert(room, Button_cr {
  name = "back",
  graphics = { "dialogs/art/button_normal.png", "dialogs/art/button_pressed.png", "dialogs/art/button_hover.png" },
  x = 452,
  y = 680,
  w = 120,
  h = 36,
  cancel = true,
  command = function()
    CloseWindow("back")
  end,
  Text { name = "label", w = 120, h = 36, label = "BACK" },
})

MakeDialog { SetStyle(plain), ScreenTrophy(room) }
