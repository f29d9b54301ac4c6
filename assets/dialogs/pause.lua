-- The pause: the game's clocks (the timer category "game") stand still until
-- the player goes on. Asking for a pause while one is open changes nothing:
-- the second request closes at once. The pause offers going on (Enter or
-- Escape too), the options, and leaving the garden for the world map: the
-- garden stores its state as its screen closes, and the map opens that
-- garden's panel again.

if gGamePaused then
  CloseWindow()
  return
end
gGamePaused = true
PauseTimerCategory("game")

local plain = { font = { "__DEFAULT", 20, FColor(1, 0.96, 0.82) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

-- The clocks run again; the pause is gone.
local function Resume()
  gGamePaused = false
  StartTimerCategory("game")
end

MakeDialog {
  SetStyle(plain),
  AppendStyle(centred),
  Window {
    name = "pause_panel",
    x = kCenter,
    y = kCenter,
    w = 320,
    h = 260,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/pause_panel.png" },
    Text { name = "title", x = 0, y = 10, w = 320, h = 40, label = "GARDEN_PAUSED" },
    Button_cr {
      name = "play_on",
      x = 60,
      y = 84,
      w = 200,
      h = 40,
      default = true,
      cancel = true,
      command = function()
        Resume()
        CloseWindow()
      end,
      Text { name = "label", w = 200, h = 40, label = "GARDEN_PLAY_ON" },
    },
    Button_cr {
      name = "options",
      x = 60,
      y = 138,
      w = 200,
      h = 40,
      command = function()
        DoModal("dialogs/options.lua")
      end,
      Text { name = "label", w = 200, h = 40, label = "OPTIONS" },
    },
    Button_cr {
      name = "to_map",
      x = 60,
      y = 192,
      w = 200,
      h = 40,
      command = function()
        Resume()
        CloseWindow()
        DoPopModal("scripts/garden.lua")
      end,
      Text { name = "label", w = 200, h = 40, label = "GARDEN_TO_MAP" },
    },
  },
}
