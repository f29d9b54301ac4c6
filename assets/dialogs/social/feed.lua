-- Friend feed: the latest stories of the player's friends and of the game's
-- fan page, one at a time, each for ten seconds with a one-second fade,
-- while the player is logged in. Open it with DoModal("dialogs/social/feed.lua").

-- The words stand in dark ink on a parchment card drawn at the dialog's
-- size (opaque, whatever the game shows beneath); the buttons are the
-- dialogs' dark bars with light labels.
local plain = { font = { "__DEFAULT", 16, FColor(0.24, 0.16, 0.07) } }
local light = { font = { "__DEFAULT", 16, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local art = "dialogs/art/"
local bar = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" }
local barMask = art .. "button_mask.png"
local small = { font = { "__DEFAULT", 14, FColor(0.32, 0.24, 0.14) } }

-- Called by the feed window.
function Facebook_FriendFeed_Start()
  SetLabel("feed_status", GetString("facebook_connecting"))
end

function Facebook_FriendFeed_Connecting(busy)
  if not busy then
    SetLabel("feed_status", "")
  end
end

function Facebook_FriendFeed_Error()
  SetLabel("feed_status", GetString("facebook_error"))
end

function Facebook_FriendFeed_Stop()
  SetLabel("friendfeed_friendname", "")
  SetLabel("friendfeed_friendtitle", "")
  SetLabel("friendfeed_friendcomment", "")
end

MakeDialog {
  SetStyle(plain),
  Window {
    name = "friend_feed_dialog",
    x = kCenter,
    y = kCenter,
    w = 400,
    h = 150,
    Bitmap { name = "ground", x = 0, y = 0, image = "dialogs/art/card_400x150.png" },
    FBUI_FriendFeed {
      name = "friend_feed",
      w = 400,
      h = 110,
      picx = 8,
      picy = 8,
      picwidth = 50,
      picheight = 50,
      maxfeeds = 10,
      timer = 10000,
      fadetime = 1000,
      nametruncatelines = 1,
      titletruncatelines = 1,
      commenttruncatelines = 2,
      Text { name = "friendfeed_friendname", x = 70, y = 6, w = 322, h = 22 },
      SetStyle(small),
      Text { name = "friendfeed_friendtitle", x = 70, y = 30, w = 322, h = 20 },
      Text { name = "friendfeed_friendcomment", x = 70, y = 52, w = 322, h = 40 },
      Text { name = "feed_status", x = 8, y = 90, w = 384, h = 18 },
    },
    SetStyle(light),
    AppendStyle(centred),
    Button {
      name = "close",
      x = 140,
      y = 110,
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
