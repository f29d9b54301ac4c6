-- The main menu: the game's title, the greeting of the current player with
-- its shadow, and six picture buttons (play, options, players, trophies,
-- credits, quit). The picture buttons take their clicks from the game-object
-- manager under the click mode "UIClick", which this dialog starts. Play and
-- trophies leave the menu (scripts/mainloop.lua opens their screens and then
-- the menu again); options, players and credits open over it; quit asks
-- first; "High scores" opens the high scores over it. While the setting
-- "cheatmode" is on a "Samples" button opens the framework's sample screen
-- (dialogs/start.lua).
-- DoModal("dialogs/mainmenu.lua") gives "map", "trophies" or "samples".

local art = "dialogs/art/"
local plain = { font = { "__DEFAULT", 22, FColor(1, 0.96, 0.86) } }
local shadow = { font = { "__DEFAULT", 26, FColor(0.05, 0.1, 0.05, 0.8) } }
local greeting = { font = { "__DEFAULT", 26, FColor(1, 0.92, 0.6) } }
local heading = { font = { "__DEFAULT", 56, FColor(1, 0.95, 0.7) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
-- The picture buttons' captions: dark on the tan bars (light words on them
-- stood at 2.4 : 1).
local caption = { font = { "__DEFAULT", 22, FColor(0.16, 0.1, 0.03) } }
local captionCentred = { flags = kHAlignCenter + kVAlignCenter }

-- A picture button of the menu at (512, y) with its caption over it.
local function MenuButton(name, y, label, onClick)
  return {
    ButtonVisual {
      name = name,
      x = 512,
      y = y,
      tex_normal = art .. "menu_button.png",
      tex_over = art .. "menu_button_over.png",
      tex_push = art .. "menu_button_push.png",
      snd_click = "audio/sfx/main_menu/screenswitch.ogg",
      actions = { "UIClick" },
      on_click = onClick,
    },
    Text { name = name .. "_label", x = 402, y = y - 24, w = 220, h = 48, label = label },
  }
end

-- The player choice, once the game keeps player profiles; then the greeting
-- follows the choice.
local function ChoosePlayer()
  if GetNumUsers then
    DoModal("dialogs/chooseplayer.lua")
    SetWelcomeName()
  else
    print("mainmenu: the game keeps no player profiles; no player choice")
  end
end

local buttons = {
  MenuButton("play", 300, "MENU_PLAY", function()
    CloseWindow("map")
  end),
  MenuButton("options", 364, "OPTIONS", function()
    DoModal("dialogs/options.lua")
  end),
  MenuButton("players", 428, "MENU_PLAYERS", function()
    ChoosePlayer()
  end),
  MenuButton("trophies", 492, "MENU_TROPHIES", function()
    CloseWindow("trophies")
  end),
  MenuButton("credits", 556, "MENU_CREDITS", function()
    DoModal("dialogs/credits.lua")
  end),
  MenuButton("quit", 620, "MENU_QUIT", function()
    if ShowQuitConfirmDlg then
      ShowQuitConfirmDlg()
    else
      PostMessage(CreateNamedMessage(kQuitNow, ""))
    end
  end),
}

local menu = {
  name = "mainmenu",
  x = 0,
  y = 0,
  w = 1024,
  h = 768,
  Bitmap { name = "backdrop", x = 0, y = 0, image = art .. "backdrop.png" },
  SetStyle(heading),
  AppendStyle(centred),
  Text { name = "title", x = 0, y = 60, w = 1024, h = 80, label = "GAME_TITLE" },
  SetStyle(shadow),
  AppendStyle(centred),
  Text { name = "shadow_welcome", x = 2, y = 182, w = 1024, h = 40, label = "" },
  SetStyle(greeting),
  AppendStyle(centred),
  Text { name = "welcome", x = 0, y = 180, w = 1024, h = 40, label = "" },
  SetStyle(plain),
  AppendStyle(centred),
}
table.insert(menu, SetStyle(caption))
table.insert(menu, AppendStyle(captionCentred))
for _, pair in ipairs(buttons) do
  table.insert(menu, pair[1])
  table.insert(menu, pair[2])
end
table.insert(menu, SetStyle(plain))
table.insert(menu, AppendStyle(centred))
-- Small ordinary buttons: another player, the high scores, more games, the
-- samples.
local small = { graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" } }
table.insert(menu, AppendStyle(small))
table.insert(menu, Button_cr {
  name = "changeplayer",
  x = 452,
  y = 226,
  w = 120,
  h = 36,
  command = function()
    ChoosePlayer()
  end,
  Text { name = "label", w = 120, h = 36, label = "MENU_CHANGE_PLAYER" },
})
table.insert(menu, Button_cr {
  name = "hiscores",
  x = 754,
  y = 712,
  w = 120,
  h = 36,
  command = function()
    DoModal("dialogs/hiscores.lua")
  end,
  Text { name = "label", w = 120, h = 36, label = "MENU_HISCORES" },
})
table.insert(menu, Button_cr {
  name = "moregames",
  x = 884,
  y = 712,
  w = 120,
  h = 36,
  command = function()
    DoModal("dialogs/moregames.lua")
  end,
  Text { name = "label", w = 120, h = 36, label = "MENU_MORE_GAMES" },
})
if IsEnabled("cheatmode") then
  table.insert(menu, Button_cr {
    name = "samples",
    x = 20,
    y = 712,
    w = 120,
    h = 36,
    command = function()
      CloseWindow("samples")
    end,
    Text { name = "label", w = 120, h = 36, label = "MENU_SAMPLES" },
  })
end

MakeDialog { SetStyle(plain), MainMenu(menu) }

GM_StartPersistentAction("UIClick")
