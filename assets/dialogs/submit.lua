-- Sending the best score not yet sent, or the earned medals, to the score
-- service: under a service account (name and password, which may be
-- remembered) or under a plain name. Opened by dialogs/hiscores.lua with
-- gSubmitMedals true for the medals. Cancel or Escape returns nothing; once
-- the service has answered, the dialog closes itself and DoModal gives
-- 'success' (sent) or 'qualified' (sent, and the score made the list).
--
-- The dialog window is a "SubmitWindow": its set-up text fills gNameEdit,
-- gAccountEdit, gPassEdit, gRemember, gMedalsMode and gEligibleScore; it
-- shows "Send" only while a name or an account is typed, and calls
-- SwitchModes below once the request is on its way.

local art = "dialogs/art/"
-- The words stand on the parchment card in dark ink, the title in brown on
-- its gold band, the buttons' labels light on their dark bars (as on the
-- medal's card).
local plain = { font = { "__DEFAULT", 18, FColor(0.24, 0.16, 0.07) } }
local heading = { font = { "__DEFAULT", 26, FColor(0.22, 0.12, 0.02) } }
local light = { font = { "__DEFAULT", 18, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local small = { graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" } }

local setup = loadstring(GetLuaServerSubmitSetupVars(gSubmitMedals == true))
if setup then
  setup()
else
  print("submit: the set-up text does not load")
end

-- The waiting view while the request is on its way, or the entry view.
function SwitchModes(waiting)
  EnableWindow("entry", not waiting)
  EnableWindow("send", not waiting)
  EnableWindow("submitconnect", waiting)
  EnableWindow("submiterror", false)
  EnableWindow("submiterrorok", false)
end

local title = "SUBMIT_TITLE"
if gMedalsMode then
  title = "SUBMIT_MEDALS_TITLE"
end

MakeDialog {
  SetStyle(plain),
  SubmitWindow {
    name = "submit",
    x = kCenter,
    y = kCenter,
    w = 520,
    h = 420,
    Bitmap { name = "ground", x = 0, y = 0, image = art .. "medal_panel.png", scale = 1.3 },
    AppendStyle(heading),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 16, w = 520, h = 36, label = title },
    SetStyle(plain),
    AppendStyle(centred),
    Text { name = "eligiblescore", x = 0, y = 56, w = 520, h = 24, label = "#" },
    Window {
      name = "entry",
      x = 40,
      y = 90,
      w = 440,
      h = 240,
      SetStyle(plain),
      -- Each typed field stands in a white box of its own, a little larger
      -- than the field, so that the words and the caret keep off its rim.
      Bitmap { name = "namefield", x = 0, y = 24, image = art .. "field.png" },
      Bitmap { name = "accountfield", x = 0, y = 90, image = art .. "field.png" },
      Bitmap { name = "passfield", x = 0, y = 156, image = art .. "field.png" },
      Text { name = "name_label", x = 0, y = 0, w = 440, h = 24, label = "SUBMIT_NAME" },
      TextEdit { name = "nameedit", x = 6, y = 27, w = 296, h = 26, length = 20, utf8 = true },
      Text { name = "account_label", x = 0, y = 66, w = 440, h = 24, label = "SUBMIT_ACCOUNT" },
      TextEdit { name = "accountedit", x = 6, y = 93, w = 296, h = 26, length = 40, utf8 = true },
      Text { name = "password_label", x = 0, y = 132, w = 440, h = 24, label = "SUBMIT_PASSWORD" },
      -- The password shows as masks.
      TextEdit { name = "passedit", x = 6, y = 159, w = 296, h = 26, length = 40, password = true },
      -- A tick box: empty while off, ticked while on (pictures in the order
      -- off, on, off under the pointer, on under the pointer).
      Button_cr {
        name = "remember",
        type = kToggle,
        x = 0,
        y = 198,
        w = 200,
        h = 30,
        graphics = { art .. "tick_off.png", art .. "tick_on.png", art .. "tick_off_over.png", art .. "tick_on_over.png" },
        Text { name = "label", x = 32, w = 168, h = 30, flags = kVAlignCenter, label = "SUBMIT_REMEMBER" },
      },
    },
    -- Back from the entry's own style: the plain one again, centred (the
    -- centred style appended to itself would lose its font).
    SetStyle(plain),
    AppendStyle(centred),
    Text { name = "submitconnect", x = 0, y = 180, w = 520, h = 40, label = "SUBMIT_CONNECTING" },
    Text { name = "submiterror", x = 40, y = 150, w = 440, h = 120, label = "#" },
    SetStyle(light),
    AppendStyle(centred),
    AppendStyle(small),
    Window {
      name = "send",
      x = 0,
      y = 350,
      w = 520,
      h = 40,
      Button_cr {
        name = "submittoserver",
        x = 130,
        y = 0,
        w = 120,
        h = 36,
        default = true,
        command = function()
          SubmitToServer(GetLabel("nameedit"), GetLabel("accountedit"), GetLabel("passedit"),
            GetButtonToggleState("remember"), gMedalsMode)
        end,
        Text { name = "label", w = 120, h = 36, label = "SUBMIT_SEND" },
      },
      Button_cr {
        name = "cancel",
        x = 270,
        y = 0,
        w = 120,
        h = 36,
        cancel = true,
        command = function()
          CloseWindow()
        end,
        Text { name = "label", w = 120, h = 36, label = "CANCEL" },
      },
    },
    -- The error's confirmation: back to the entry view.
    Button_cr {
      name = "submiterrorok",
      x = 200,
      y = 350,
      w = 120,
      h = 36,
      command = function()
        SwitchModes(false)
      end,
      Text { name = "label", w = 120, h = 36, label = "OK" },
    },
  },
}

SetLabel("nameedit", gNameEdit or "")
SetLabel("accountedit", gAccountEdit or "")
SetLabel("passedit", gPassEdit or "")
SetButtonToggleState("remember", gRemember == true)
if not gMedalsMode then
  SetLabel("eligiblescore", GetString("SUBMIT_SCORE", tostring(gEligibleScore or 0)))
end
EnableWindow("submitconnect", false)
EnableWindow("submiterror", false)
EnableWindow("submiterrorok", false)
EnableWindow("submittoserver", (gNameEdit or "") ~= "" or (gAccountEdit or "") ~= "")
-- The password is not left in a global.
gPassEdit = nil
SetFocus("nameedit")
