-- Post: a message for the player's news stream, sent when "Share" is
-- pressed; a response window reports the outcome through the three
-- callbacks below. Open it with DoModal("dialogs/social/post.lua").

local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }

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
    Text { name = "post_title", x = 16, y = 8, w = 328, h = 24, label = "facebook_post_title" },
    TextEdit { name = "post_text", x = 16, y = 36, w = 328, h = 24, length = 200, utf8 = true },
    Text { name = "post_status", x = 16, y = 66, w = 328, h = 24 },
    Button {
      name = "share",
      x = 16,
      y = 104,
      w = 156,
      h = 32,
      default = true,
      command = SharePost,
      Text { name = "label", w = 156, h = 32, flags = kHAlignCenter + kVAlignCenter, label = "facebook_post" },
    },
    Button {
      name = "close",
      x = 188,
      y = 104,
      w = 156,
      h = 32,
      close = true,
      cancel = true,
      Text { name = "label", w = 156, h = 32, flags = kHAlignCenter + kVAlignCenter, label = "facebook_skip" },
    },
  },
}
SetFocus("post_text")
