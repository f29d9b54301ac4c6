-- Friend picker: one row per friend of a finished friend-list request, with
-- the friend's picture and name, in a scroll pane.
-- Open it with gFriendRequestId set to the id Facebook_FriendList returned
-- (asking at least for "name" and "pic_small"):
--   gFriendRequestId = Facebook_FriendList({ "name", "pic_small", "uid" })
--   ... wait until the request is done ...
--   DoModal("dialogs/social/picker.lua")
-- It returns the uid of the chosen friend, or nil.

-- The words stand in dark ink on a parchment card drawn at the dialog's
-- size (opaque, whatever the game shows beneath); the buttons are the
-- dialogs' dark bars with light labels.
local plain = { font = { "__DEFAULT", 16, FColor(0.24, 0.16, 0.07) } }
local light = { font = { "__DEFAULT", 16, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
-- The scroll bar wears the widget sampler's pictures (dialogs/art).
local art = "dialogs/art/"
local bar = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" }
local barMask = art .. "button_mask.png"

-- Rows are 64 pixels apart; the view shows a little over two of them.
kFriendRowHeight = 64

-- Run by the picker in its container window once it holds the request.
function MakeFriendChoices()
  local count = Facebook_FriendPicker_NumFriends()
  for index = 0, count - 1 do
    local i = index -- a local of the body: each row's command keeps its own
    MakeDialog {
      SetStyle(plain),
      Button {
        name = "friend" .. i,
        type = kRadio,
        x = 0,
        y = i * kFriendRowHeight,
        w = 280,
        h = kFriendRowHeight - 4,
        command = function()
          ModalReturn(Facebook_FriendPicker_GetField(i, "uid"))
        end,
        FBUI_Image { name = "picture", x = 2, y = 2, w = 56, h = 56, url = Facebook_FriendPicker_GetField(i, "pic_small") },
        Text { name = "label", x = 68, y = 0, w = 212, h = kFriendRowHeight - 4, flags = kVAlignCenter,
               label = "#" .. Facebook_FriendPicker_GetField(i, "name") },
      },
    }
  end
end

MakeDialog {
  SetStyle(plain),
  Window {
    name = "friend_picker_dialog",
    x = kCenter,
    y = kCenter,
    w = 320,
    h = 230,
    Bitmap { name = "ground", x = 0, y = 0, image = "dialogs/art/card_320x230.png" },
    Text { name = "title", x = 14, y = 8, w = 292, h = 24, label = "facebook_pick_friend" },
    FBUI_FriendPicker {
      name = "friend_picker",
      x = 8,
      y = 36,
      w = 304,
      h = 140,
      requestid = gFriendRequestId or 0,
      container = "friend_rows",
      scrollpane = "friend_pane",
      FBUI_ScrollPane {
        name = "friend_pane",
        w = 304,
        h = 140,
        pagebuttonamount = kFriendRowHeight,
        scroller = "friend_rows",
        Window { name = "window", w = 280, h = 140, Window { name = "friend_rows", w = 280, h = 0 } },
        Slider {
          name = "scrollbar",
          x = 280,
          w = 24,
          h = 140,
          railtop = art .. "rail_top.png",
          railmid = art .. "rail_mid.png",
          railbot = art .. "rail_bot.png",
          sliderimage = art .. "thumb.png",
          sliderrollimage = art .. "thumb_over.png",
        },
      },
    },
    SetStyle(light),
    AppendStyle(centred),
    Button {
      name = "close",
      x = 100,
      y = 186,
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
