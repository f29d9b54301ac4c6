-- Login: FacebookLogin() shows the service's login page over the game and
-- waits for its end; on success the session is saved with the current
-- player's profile. It returns true once logged in. A build without
-- embedded web pages reports failure at the first poll.
--
-- Read this file once (ReadFile("dialogs/social/login.lua")), then call
-- FacebookLogin() from the script's coroutine, as DoModal is called: it
-- waits for messages.

-- The words stand in dark ink on a parchment card drawn at the dialog's
-- size (opaque, whatever the game shows beneath); the buttons are the
-- dialogs' dark bars with light labels.
local plain = { font = { "__DEFAULT", 16, FColor(0.24, 0.16, 0.07) } }
local light = { font = { "__DEFAULT", 16, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local art = "dialogs/art/"
local bar = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" }
local barMask = art .. "button_mask.png"

function FacebookLogin()
  local id = PushModal("login")
  MakeDialog {
    SetStyle(plain),
    Window {
      name = "login_dialog",
      x = kCenter,
      y = kCenter,
      w = 360,
      h = 120,
      Bitmap { name = "ground", x = 0, y = 0, image = "dialogs/art/card_360x120.png" },
      Text { name = "login_title", x = 16, y = 8, w = 328, h = 24, label = "facebook_login_title" },
      Text { name = "login_status", x = 16, y = 36, w = 328, h = 40, label = "facebook_connecting" },
      SetStyle(light),
      AppendStyle(centred),
      Button {
        name = "close",
        x = 120,
        y = 78,
        w = 120,
        h = 36,
        graphics = bar,
        mask = barMask,
        close = true,
        cancel = true,
        Text { name = "label", w = 120, h = 36, label = "facebook_close" },
      },
    },
  }
  DoFitToChildren()

  -- A page left over from an earlier try is closed first.
  Facebook_StopLogin()
  Facebook_StartLogin(0, 0, kHAlignCenter)
  local result = 0
  while result == 0 do
    local m = WaitForMessage(100)
    if m and m.type == kModalClosed and m.name == id then
      Facebook_StopLogin()
      return false
    end
    result = Facebook_UpdateLogin()
  end
  Facebook_StopLogin()
  local done = result == 1
  if done then
    Facebook_SaveCurrentUser()
    SetLabel("login_status", GetString("facebook_login_done"))
  else
    SetLabel("login_status", GetString("facebook_login_failed"))
  end
  WaitForCloseMessage(id)
  return done
end
