-- The start screen: the title, the version, a line of text, a button that
-- changes it (and plays the screen-switch effect) and a button that opens the
-- visuals sampler. Closing the window ends the program. The backdrop is drawn
-- at build time (dialogs/art/backdrop.png).

local plain = { font = { "__DEFAULT", 18, FColor(0.92, 0.95, 0.88) } }
local heading = { font = { "__DEFAULT", 40, FColor(1, 0.95, 0.7) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local lines = { "START_LINE_1", "START_LINE_2", "START_LINE_3" }
local shown = 1

MakeDialog {
  Bitmap { name = "backdrop", x = 0, y = 0, image = "dialogs/art/backdrop.png" },
  SetStyle(plain),
  Window {
    name = "start",
    x = kCenter,
    y = kCenter,
    w = 520,
    h = 300,

    AppendStyle(heading),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 30, w = 520, h = 60, label = "GAME_TITLE" },
    SetStyle(plain),
    AppendStyle(centred),
    Text { name = "version", x = 0, y = 96, w = 520, h = 24, label = "#" .. GetString("START_VERSION", GetConfig("version")) },
    Text { name = "line", x = 0, y = 150, w = 520, h = 24, label = lines[shown] },
    Button {
      name = "next",
      x = 200,
      y = 210,
      w = 120,
      h = 36,
      default = true,
      command = function()
        shown = shown + 1
        if shown > table.getn(lines) then
          shown = 1
        end
        SetLabel("line", GetString(lines[shown]))
        PlaySound("audio/sfx/main_menu/screenswitch.ogg")
      end,
      Text { name = "label", w = 120, h = 36, label = "START_NEXT" },
    },
    -- The game's picture windows (dialogs/visuals.lua); it returns when closed.
    Button {
      name = "visuals",
      x = 200,
      y = 254,
      w = 120,
      h = 36,
      command = function()
        -- Its picture buttons take their clicks from the garden's object
        -- manager, which the hint overlay feeds while mouse processing is on.
        GM_StartPersistentAction("GameClick")
        HM_SetMouseProcessing(true)
        DoModal("dialogs/visuals.lua")
        HM_SetMouseProcessing(false)
      end,
      Text { name = "label", w = 120, h = 36, label = "START_VISUALS" },
    },
  },
}

-- Keys to the framework samples: L opens the loading screen, C the control
-- sampler (dialogs/controls.lua), W the game widgets, P the player choice;
-- G enters the first garden (scripts/garden.lua); M plays the movie scene
-- (dialogs/movie.lua, which ends at once where movies cannot play); H shows the sample hint
-- with an arrow pointing at the "Next" button (its skip control clears
-- both); B goes back to the main menu. Each key presses a button of no
-- size, so nothing of the screen changes.
MakeDialog {
  Button {
    name = "open_loading",
    x = 0,
    y = 0,
    w = 0,
    h = 0,
    command = function()
      DoModal("dialogs/loading.lua")
    end,
  },
  Button {
    name = "open_controls",
    x = 0,
    y = 0,
    w = 0,
    h = 0,
    command = function()
      DoModal("dialogs/controls.lua")
    end,
  },
  Button {
    name = "open_players",
    x = 0,
    y = 0,
    w = 0,
    h = 0,
    command = function()
      DoModal("dialogs/chooseplayer.lua")
    end,
  },
  Button {
    name = "open_widgets",
    x = 0,
    y = 0,
    w = 0,
    h = 0,
    command = function()
      DoModal("dialogs/game_widgets.lua")
    end,
  },
  Button {
    name = "open_garden",
    x = 0,
    y = 0,
    w = 0,
    h = 0,
    command = function()
      SetItemCount("curr_garden", 1)
      -- A player the game has not set up yet starts at the first quest.
      if GetCount("curr_quest") < 1 then
        SetItemCount("curr_quest", 1)
      end
      DoModal("scripts/garden.lua")
    end,
  },
  -- B goes back to the main menu, which opened these samples (Escape stays
  -- with the samples' own dialogs).
  Button {
    name = "back",
    x = 0,
    y = 0,
    w = 0,
    h = 0,
    command = function()
      CloseWindow("back")
    end,
  },
  Button {
    name = "open_movie",
    x = 0,
    y = 0,
    w = 0,
    h = 0,
    command = function()
      DoModal("dialogs/movie.lua")
    end,
  },
  Button {
    name = "show_hint",
    x = 0,
    y = 0,
    w = 0,
    h = 0,
    command = function()
      HM_ForceHint("hint_sample", 512, 130)
      HM_ShowArrow("arrow_click", 576, 462, 90)
    end,
  },
}
RegisterHotkey("L", "open_loading")
RegisterHotkey("C", "open_controls")
RegisterHotkey("W", "open_widgets")
RegisterHotkey("G", "open_garden")
RegisterHotkey("B", "back")
RegisterHotkey("P", "open_players")
RegisterHotkey("H", "show_hint")
RegisterHotkey("M", "open_movie")

