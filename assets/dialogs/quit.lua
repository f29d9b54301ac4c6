-- The quit question, shown when the player closes the window (see
-- ShowQuitConfirmDlg in scripts/mainloop.lua). "Yes" (or Enter) ends the
-- game, whose shutdown saves the players' data; "No" (or Escape) goes back.

local plain = { font = { "__DEFAULT", 18, FColor(0.92, 0.95, 0.88) } }
local heading = { font = { "__DEFAULT", 26, FColor(1, 0.95, 0.7) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local art = "dialogs/art/"
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}

MakeDialog {
  SetStyle(plain),
  Window {
    name = "quit_dialog",
    x = kCenter,
    y = kCenter,
    w = 400,
    h = 200,

    Bitmap { name = "quit_ground", x = 0, y = 0, image = art .. "backdrop.png", scale = 0.4 },
    AppendStyle(heading),
    AppendStyle(centred),
    Text { name = "quit_title", x = 0, y = 20, w = 400, h = 36, label = "QUIT_TITLE" },
    SetStyle(plain),
    AppendStyle(centred),
    Text { name = "quit_text", x = 20, y = 70, w = 360, h = 48, label = "QUIT_TEXT" },

    AppendStyle(pictureButton),
    Button_cr {
      name = "quit_yes",
      x = 60,
      y = 140,
      default = true,
      command = function()
        PostMessage(CreateNamedMessage(kQuitNow, ""))
      end,
      Text { name = "quit_yes_text", w = 120, h = 36, label = "YES" },
    },
    Button_cr {
      name = "quit_no",
      x = 220,
      y = 140,
      close = true,
      cancel = true,
      command = function()
        kQuitConfirmShowed = false
      end,
      Text { name = "quit_no_text", w = 120, h = 36, label = "NO" },
    },
  },
}
