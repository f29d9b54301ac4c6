-- The credits: config/credits.txt rolling over the front end's backdrop, in
-- two columns (roles and names) with centred headings. Back, Enter or
-- Escape returns; DoModal("dialogs/credits.lua") gives "back".

local plain = { font = { "__DEFAULT", 18, FColor(0.92, 0.95, 0.88) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

MakeDialog {
  Bitmap { name = "backdrop", x = 0, y = 0, image = "dialogs/art/backdrop.png" },
  CreditsWindow {
    name = "credits",
    x = 152,
    y = 40,
    w = 720,
    h = 620,
    file = "config/credits.txt",
    -- One copy of the roll passes in 70 s, after 1.5 s standing still.
    time = 70000,
    intropause = 1500,
    columngap = 30,
    columnwidth = 330,
    font = "__DEFAULT",
    fontsize = 22,
    fontcolor = { 0.92, 0.95, 0.88, 1 },
    headercolor = { 1, 0.86, 0.45, 1 },
  },
  SetStyle(plain),
  Button_cr {
    name = "back",
    x = 452,
    y = 690,
    w = 120,
    h = 40,
    default = true,
    cancel = true,
    command = function()
      CloseWindow("back")
    end,
    AppendStyle(centred),
    Text { name = "label", w = 120, h = 40, label = "BACK" },
  },
}
