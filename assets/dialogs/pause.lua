-- The pause: the game's clocks (the timer category "game") stand still until
-- the player goes back to the garden. Asking for a pause while one is open
-- changes nothing: the second request closes at once.

if gGamePaused then
  CloseWindow()
  return
end
gGamePaused = true
PauseTimerCategory("game")

local plain = { font = { "__DEFAULT", 20, FColor(1, 0.96, 0.82) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

MakeDialog {
  SetStyle(plain),
  AppendStyle(centred),
  Window {
    name = "pause_panel",
    x = kCenter,
    y = kCenter,
    w = 320,
    h = 160,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/panel.png" },
    Text { name = "title", x = 0, y = 36, w = 320, h = 40, label = "GARDEN_PAUSED" },
    Button {
      name = "play_on",
      x = 60,
      y = 100,
      w = 200,
      h = 40,
      default = true,
      command = function()
        gGamePaused = false
        StartTimerCategory("game")
        CloseWindow()
      end,
      Text { name = "label", w = 200, h = 40, label = "GARDEN_PLAY_ON" },
    },
  },
}
