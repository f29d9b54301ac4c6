-- The widget sampler: one of every standard window in one dialog.
-- Open it with DoModal("dialogs/widgets.lua"); it returns the name of the
-- button that closed it. Pictures come from dialogs/art (drawn at build time).

local art = "dialogs/art/"

local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }
local heading = { font = { "__DEFAULT", 22, FColor(1, 0.95, 0.7) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}

local applyLabel, applyKey = StripKeyFromLabel("&Apply")

MakeDialog {
  SetStyle(plain),
  Window {
    name = "widgets",
    x = kCenter,
    y = kCenter,
    w = 480,
    h = 400,

    Bitmap { name = "logo", x = 16, y = 16, image = art .. "logo.png", alpha = true },

    AppendStyle(heading),
    Text { name = "title", x = 128, y = 24, w = 336, h = 30, label = "WIDGETS_TITLE" },
    SetStyle(plain),
    Text { name = "status", x = 128, y = 60, w = 336, h = 24, label = "WIDGETS_IDLE" },

    TextEdit { name = "entry", x = 16, y = 100, w = 300, h = 24, length = 16, utf8 = true },
    TextEdit { name = "spare", x = 16, y = 130, w = 300, h = 24, length = 10 },
    TextEdit { name = "pin", x = 330, y = 100, w = 134, h = 24, length = 5, password = true },

    Slider {
      name = "volume",
      x = 16,
      y = 170,
      w = 300,
      h = 24,
      railtop = art .. "rail_top.png",
      railmid = art .. "rail_mid.png",
      railbot = art .. "rail_bot.png",
      sliderimage = art .. "thumb.png",
      sliderrollimage = art .. "thumb_over.png",
      value = 0.25,
    },

    Button {
      name = "sound",
      type = kToggle,
      x = 16,
      y = 210,
      w = 140,
      h = 24,
      on = true,
      Text { name = "label", w = 140, h = 24, label = "WIDGETS_SOUND" },
    },

    BeginGroup(),
    Button {
      name = "small",
      type = kRadio,
      x = 16,
      y = 244,
      w = 100,
      h = 24,
      on = true,
      Text { name = "label", w = 100, h = 24, label = "WIDGETS_SMALL" },
    },
    Button {
      name = "large",
      type = kRadio,
      x = 126,
      y = 244,
      w = 100,
      h = 24,
      Text { name = "label", w = 100, h = 24, label = "WIDGETS_LARGE" },
    },

    AppendStyle(pictureButton),
    Button {
      name = "apply",
      x = 16,
      y = 340,
      default = true,
      command = function()
        local typed = GetLabel("entry")
        if typed == "" then
          SetLabel("status", GetString("WIDGETS_EMPTY"))
        else
          SetLabel("status", GetString("WIDGETS_APPLIED", typed))
        end
      end,
      AppendStyle(centred),
      Text { name = "label", w = 120, h = 36, label = "#" .. TagHotKey(applyKey, applyLabel, "") },
    },
    SetStyle(plain),
    AppendStyle(pictureButton),
    Button {
      name = "close",
      x = 344,
      y = 340,
      close = true,
      cancel = true,
      AppendStyle(centred),
      Text { name = "label", w = 120, h = 36, label = "CLOSE" },
    },
  },
}

RegisterHotkey(applyKey, "apply")
SetFocus("entry")
