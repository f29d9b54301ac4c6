-- Login: FacebookLogin() shows the service's login page over the game and
-- waits for its end; on success the session is saved with the current
-- player's profile. It returns true once logged in. A build without
-- embedded web pages reports failure at the first poll.
--
-- Read this file once (ReadFile("dialogs/social/login.lua")), then call
-- FacebookLogin() from the script's coroutine, as DoModal is called: it
-- waits for messages.

local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }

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
      Text { name = "login_title", x = 16, y = 8, w = 328, h = 24, label = "facebook_login_title" },
      Text { name = "login_status", x = 16, y = 36, w = 328, h = 40, label = "facebook_connecting" },
      Button {
        name = "close",
        x = 16,
        y = 80,
        w = 328,
        h = 32,
        close = true,
        cancel = true,
        Text { name = "label", w = 328, h = 32, flags = kHAlignCenter + kVAlignCenter, label = "facebook_close" },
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
