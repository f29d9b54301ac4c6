-- The options: full screen, sound on or off, and the volumes of sound
-- effects, music and ambience for the current player. The window fills the
-- switches and sliders from the player's settings; a slider is heard at once
-- while it moves; OK stores the volumes ("SaveVolumes"), Cancel leaves them
-- stored as they were. DoModal("dialogs/options.lua") gives "ok" or "cancel".

local art = "dialogs/art/"
local plain = { font = { "__DEFAULT", 18, FColor(0.92, 0.95, 0.88) } }
local heading = { font = { "__DEFAULT", 30, FColor(1, 0.95, 0.7) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local rail = {
  railtop = art .. "rail_top.png",
  railmid = art .. "rail_mid.png",
  railbot = art .. "rail_bot.png",
  sliderimage = art .. "thumb.png",
  sliderrollimage = art .. "thumb_over.png",
}

-- Calls a profile function when the game offers it.
local function Call(name)
  return function()
    local f = _G[name]
    if f then
      f()
    end
  end
end

-- A switch: a bar that stays pressed while it is on.
local function Switch(name, x, label, command)
  return Button_cr {
    name = name,
    type = kToggle,
    x = x,
    y = 76,
    w = 120,
    h = 36,
    graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
    command = command,
    AppendStyle(centred),
    Text { name = "label", w = 120, h = 36, label = label },
  }
end

MakeDialog {
  SetStyle(plain),
  OptionsWindow {
    name = "options",
    x = 512,
    y = 384,
    w = 480,
    h = 440,
    timer_settings = { name = "panels", category = "UI" },

    Bitmap { name = "panel", x = 0, y = 0, image = art .. "frontend_panel.png" },
    AppendStyle(heading),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 16, w = 480, h = 40, label = "OPTIONS" },
    SetStyle(plain),
    Switch("fullscreen", 90, "FULL_SCREEN", Call("ToggleFullScreen")),
    Switch("mutebox", 270, "SOUND_OFF", Call("ToggleSoundMute")),
    SetStyle(plain),
    Text { name = "sfx_label", x = 60, y = 150, w = 360, h = 24, label = "SOUND_VOLUME" },
    Text { name = "music_label", x = 60, y = 214, w = 360, h = 24, label = "MUSIC_VOLUME" },
    Text { name = "ambient_label", x = 60, y = 278, w = 360, h = 24, label = "AMBIENT_VOLUME" },
    AppendStyle(rail),
    Slider { name = "sfxlevelslider", x = 60, y = 178, w = 360, h = 24 },
    Slider { name = "musiclevelslider", x = 60, y = 242, w = 360, h = 24 },
    Slider { name = "ambientlevelslider", x = 60, y = 306, w = 360, h = 24 },
    SetStyle(plain),
    AppendStyle(centred),
    Button_cr {
      name = "ok",
      graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
      x = 90,
      y = 370,
      w = 120,
      h = 36,
      default = true,
      command = function()
        SaveVolumes()
        CloseWindow("ok")
      end,
      Text { name = "label", w = 120, h = 36, label = "OK" },
    },
    Button_cr {
      name = "cancel",
      graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
      x = 260,
      y = 370,
      w = 120,
      h = 36,
      cancel = true,
      command = function()
        CloseWindow("cancel")
      end,
      Text { name = "label", w = 120, h = 36, label = "CANCEL" },
    },
  },
}
