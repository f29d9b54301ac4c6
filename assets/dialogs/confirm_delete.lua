-- Asks before a player is removed (opened by dialogs/chooseplayer.lua with
-- the name in gDeletePlayerName). Returns "yes" or "no"; Escape and Enter
-- both keep the player.

local plain = { font = { "__DEFAULT", 18, FColor(0.92, 0.95, 0.88) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local art = "dialogs/art/"
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}

-- The question with the name as it stands: the string table would read a
-- name that begins with "%" as an escape, so it fills a marker the name
-- then replaces, its backslashes and angle brackets drawn as typed.
local question = GetString("CHOOSE_PLAYER_CONFIRM_DELETE", "\1")
question = string.gsub(question, "\1", function()
  return LiteralText(gDeletePlayerName or "")
end)

MakeDialog {
  SetStyle(plain),
  Window {
    name = "confirm_delete",
    x = kCenter,
    y = kCenter,
    w = 380,
    h = 170,

    Bitmap { name = "cd_ground", x = 0, y = 0, image = art .. "backdrop.png", scale = 0.38 },
    AppendStyle(centred),
    Text {
      name = "cd_question",
      x = 20,
      y = 24,
      w = 340,
      h = 60,
      label = "#" .. question,
    },
    AppendStyle(pictureButton),
    Button_cr {
      name = "cd_yes",
      x = 50,
      y = 110,
      command = function()
        CloseWindow("yes")
      end,
      Text { name = "cd_yes_text", w = 120, h = 36, label = "YES" },
    },
    Button_cr {
      name = "cd_no",
      x = 210,
      y = 110,
      default = true,
      cancel = true,
      command = function()
        CloseWindow("no")
      end,
      Text { name = "cd_no_text", w = 120, h = 36, label = "NO" },
    },
  },
}
