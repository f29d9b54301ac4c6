-- A garden's story: the cutscene of the game variable "cutscene" (section
-- CUTSCENE_<n> of cutscenes/config.ini), its scenes playing one after the
-- other under the fade cover. "Next" lets a scene that stopped go on, "Skip"
-- closes the story with its fade. The scenes move only while this dialog is
-- the top one, which its name "cutscene_window" says. When the story is over
-- the window calls CutsceneExit, which whoever opens this dialog defines.

local plain = { font = { "__DEFAULT", 20, FColor(1, 0.96, 0.86) } }
local bar = { graphics = { "dialogs/art/button_normal.png", "dialogs/art/button_pressed.png", "dialogs/art/button_hover.png" } }

MakeDialog {
  name = "cutscene_window",
  SetStyle(plain),
  Cutscene {
    name = "cutscene",
    x = 0,
    y = 0,
    w = 1024,
    h = 768,
    AppendStyle(bar),
    Button_cr {
      name = "btn_next",
      x = 864,
      y = 712,
      w = 120,
      h = 36,
      command = function()
        CutsceneNext()
      end,
      Text { name = "label", w = 120, h = 36, label = "CUTSCENE_NEXT", flags = kHAlignCenter + kVAlignCenter },
    },
    Button_cr {
      name = "btn_skip",
      x = 40,
      y = 712,
      w = 120,
      h = 36,
      command = function()
        CutsceneSkip()
      end,
      Text { name = "label", w = 120, h = 36, label = "CUTSCENE_SKIP", flags = kHAlignCenter + kVAlignCenter },
    },
  },
}
