-- Friend feed: the latest stories of the player's friends and of the game's
-- fan page, one at a time, each for ten seconds with a one-second fade,
-- while the player is logged in. Open it with DoModal("dialogs/social/feed.lua").

local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }
local small = { font = { "__DEFAULT", 14, FColor(0.8, 0.85, 0.9) } }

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
    SetStyle(plain),
    Button {
      name = "close",
      x = 8,
      y = 114,
      w = 384,
      h = 32,
      close = true,
      cancel = true,
      Text { name = "label", w = 384, h = 32, flags = kHAlignCenter + kVAlignCenter, label = "facebook_close" },
    },
  },
}
