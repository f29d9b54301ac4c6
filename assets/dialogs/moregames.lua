-- More games: the cross-sell panel filled from xsell/xsell.xml (descriptions
-- with their links, the two centre lines), over the front end's panel.
-- DoModal("dialogs/moregames.lua") gives "back".

local art = "dialogs/art/"
local plain = { font = { "__DEFAULT", 18, FColor(0.92, 0.95, 0.88) } }
local heading = { font = { "__DEFAULT", 26, FColor(1, 0.95, 0.7) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

MakeDialog {
  SetStyle(plain),
  XSellWindow {
    name = "moregames",
    x = 272,
    y = 164,
    w = 480,
    h = 440,
    Bitmap { name = "panel", x = 0, y = 0, image = art .. "frontend_panel.png" },
    AppendStyle(heading),
    AppendStyle(centred),
    Text { name = "centertext1", x = 0, y = 12, w = 480, h = 40, label = "" },
    SetStyle(plain),
    AppendStyle(centred),
    Text { name = "centertext2", x = 0, y = 64, w = 480, h = 28, label = "" },
    SetStyle(plain),
    Text { name = "descrip1", x = 30, y = 110, w = 420, h = 70, label = "" },
    Text { name = "descrip2", x = 30, y = 190, w = 420, h = 70, label = "" },
    Text { name = "descrip3", x = 30, y = 270, w = 420, h = 70, label = "" },
    AppendStyle(centred),
    Button_cr {
      name = "back",
      graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
      x = 180,
      y = 380,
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

SetupXSell()
