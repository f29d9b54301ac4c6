-- Post: a message for the player's news stream, sent when "Share" is
-- pressed; a response window reports the outcome through the three
-- callbacks below. Open it with DoModal("dialogs/social/post.lua").

-- The words stand in dark ink on a parchment card drawn at the dialog's
-- size (opaque, whatever the game shows beneath); the buttons are the
-- dialogs' dark bars with light labels.
local plain = { font = { "__DEFAULT", 16, FColor(0.24, 0.16, 0.07) } }
local light = { font = { "__DEFAULT", 16, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local art = "dialogs/art/"
local bar = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" }
local barMask = art .. "button_mask.png"

-- Called by the response window once the request has an outcome.
function OnFBResponseReceived()
  SetLabel("post_status", GetString("facebook_post_sent"))
end

function OnFBProtocolError(code)
  SetLabel("post_status", GetString("facebook_post_failed", code))
end

function OnFBNetworkError()
  SetLabel("post_status", GetString("facebook_error"))
end

function SharePost()
  local id = Facebook_PostNewsStream(GetLabel("post_text"), { name = GetString("facebook_post_title") })
  SetLabel("post_status", GetString("facebook_connecting"))
  MakeDialog { FBUI_Response { name = "post_response", requestid = id } }
end

MakeDialog {
  SetStyle(plain),
  Window {
    name = "post_dialog",
    x = kCenter,
    y = kCenter,
    w = 360,
    h = 150,
    Bitmap { name = "ground", x = 0, y = 0, image = "dialogs/art/card_360x150.png" },
    Text { name = "post_title", x = 16, y = 8, w = 328, h = 24, label = "facebook_post_title" },
    TextEdit { name = "post_text", x = 16, y = 36, w = 328, h = 24, length = 200, utf8 = true },
    Text { name = "post_status", x = 16, y = 66, w = 328, h = 24 },
    SetStyle(light),
    AppendStyle(centred),
    Button {
      name = "share",
      x = 50,
      y = 102,
      w = 120,
      h = 36,
      graphics = bar,
      mask = barMask,
      default = true,
      command = SharePost,
      Text { name = "label", w = 120, h = 36, label = "facebook_post" },
    },
    Button {
      name = "close",
      x = 190,
      y = 102,
      w = 120,
      h = 36,
      graphics = bar,
      mask = barMask,
      close = true,
      cancel = true,
      Text { name = "label", w = 120, h = 36, label = "facebook_skip" },
    },
  },
}
SetFocus("post_text")
