-- The social effect widgets: a stretched banner picture, an effect playing
-- beneath it, and a message entry whose "post" button shows only while the
-- entry holds text. The entry starts with a hint that the first click or key
-- clears, and clicks as it is typed into.
-- Open it with DoModal("dialogs/social_effects.lua") once the social service
-- is on (the setting "facebook"), which registers the window types; it
-- returns the name of the button that closed it ("post" or "close").

local art = "dialogs/art/"
local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }

MakeDialog {
  SetStyle(plain),
  Window {
    name = "socialfx",
    x = kCenter,
    y = kCenter,
    w = 320,
    h = 240,

    -- An opaque ground of its own (the start screen's backdrop, scaled to the
    -- dialog), so that its light words read over whatever lies beneath.
    Bitmap { name = "ground", x = 0, y = 0, image = art .. "backdrop.png", scale = 0.3125 },

    -- The 96 x 64 leaves drawn twice as wide: the window's size wins.
    FBBitmap { name = "banner", x = 16, y = 16, w = 192, h = 64, image = art .. "logo.png" },

    -- Two glows, 60 pixels either side of the point (160, 60) of the window.
    FBFXWindow {
      name = "sparks",
      x = 0,
      y = 88,
      w = 320,
      h = 100,
      fx = "fx/social_sparks.lua",
      posx = 160,
      posy = 60,
    },

    FBTextEdit {
      name = "message",
      x = 16,
      y = 200,
      w = 200,
      h = 24,
      length = 40,
      utf8 = true,
      label = "#Say something",
      clearinitial = true,
      enablewindow = "post",
    },
    Button {
      name = "post",
      x = 228,
      y = 200,
      w = 76,
      h = 24,
      close = true,
      Text { name = "label", w = 76, h = 24, label = "#Post" },
    },
    Button {
      name = "close",
      x = 228,
      y = 16,
      w = 76,
      h = 24,
      close = true,
      cancel = true,
      Text { name = "label", w = 76, h = 24, label = "CLOSE" },
    },
  },
}

-- Nothing to post until something is typed.
EnableWindow("post", false)
