-- A notice with one OK button: DisplayDialog{ 'scripts/ok.lua', body = <label>,
-- title = <label> }. Both are labels of the string table ("dig_first", ...).
-- A notice raised with an empty title (a bed not dug yet raises "dig_first"
-- so) takes its body's own title from the list below, or a plain "Notice":
-- no card shows an empty title. OK closes the dialog.

local art = "dialogs/art/"
local ink = { font = { "__DEFAULT", 18, FColor(0.24, 0.16, 0.07) } }
local heading = { font = { "__DEFAULT", 22, FColor(0.36, 0.2, 0.04) } }
-- OK's label: light on the button's dark bar.
local light = { font = { "__DEFAULT", 18, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local notice = gDialogTable or {}
local title = notice.title or ""
local body = notice.body or ""
local ownTitles = { dig_first = "NOTICE_DIG_FIRST_TITLE" }
if title == "" then
  title = ownTitles[body] or "NOTICE_TITLE"
end

MakeDialog {
  Window {
    name = "dlg_ok",
    x = kCenter,
    y = kCenter,
    w = 360,
    h = 170,

    Bitmap { name = "ok_card", x = 0, y = 0, image = art .. "hint_panel.png", alpha = true },
    SetStyle(heading),
    AppendStyle(centred),
    Text { name = "ok_title", x = 0, y = 6, w = 360, h = 30, label = title },
    SetStyle(ink),
    AppendStyle(centred),
    Text { name = "ok_body", x = 20, y = 36, w = 320, h = 80, label = body ~= "" and body or "#" },
    SetStyle(light),
    AppendStyle(centred),
    Button_cr {
      name = "ok_button",
      x = 120,
      y = 122,
      w = 120,
      h = 36,
      graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
      mask = art .. "button_mask.png",
      close = true,
      Text { name = "label", w = 120, h = 36, label = "OK" },
    },
  },
}
