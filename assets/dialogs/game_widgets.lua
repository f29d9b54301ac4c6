-- The game's own widgets, one of each: an extended button (activated by
-- name) that raises a game variable, a label watching that variable, a
-- cursor button, a slider that plays a sound of the asset table at its
-- value when let go, a second slider filling a vertical progress bar, a
-- texture scroller and an effect window running the harvest effect with its
-- "float" parameter. Opened from the start screen with the W key; the
-- close button ends it. The count ("gw_clicks") is kept for the current
-- player.

local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }
local art = "dialogs/art/"
local rail = {
  railtop = art .. "rail_top.png",
  railmid = art .. "rail_mid.png",
  railbot = art .. "rail_bot.png",
  sliderimage = art .. "thumb.png",
  sliderrollimage = art .. "thumb_over.png",
}
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}

MakeDialog {
  -- A backdrop of its own: the screen beneath does not show through.
  Bitmap { name = "backdrop", x = 0, y = 0, image = "dialogs/art/backdrop.png" },
  SetStyle(plain),
  Window {
    name = "game_widgets",
    x = kCenter,
    y = kCenter,
    w = 640,
    h = 440,

    -- The ground covers the start screen beneath.
    Bitmap { name = "gw_ground", x = 0, y = 0, image = art .. "backdrop.png", scale = 0.625 },

    AppendStyle(pictureButton),
    ButtonExt {
      name = "gw_raise",
      -- The control's position is the button's centre.
      x = 90,
      y = 40,
      w = 120,
      h = 36,
      command = function()
        SupplyItem("gw_clicks", 1)
        -- Raising counts as playing: the player's count is kept from now on.
        SetItemCount("already_played", 1)
      end,
      Text { name = "label", w = 120, h = 36, label = "#Raise", flags = kHAlignCenter + kVAlignCenter },
    },
    TextVisual {
      name = "gw_count",
      x = 170,
      y = 28,
      w = 200,
      h = 24,
      label = "#Clicks: 0",
      context = { "gw_clicks" },
      context_change = function(name, old, new)
        gw_count_SetText("Clicks: " .. new)
      end,
    },
    Button_cr {
      name = "gw_cursor",
      x = 30,
      y = 80,
      w = 120,
      h = 36,
      Text { name = "label", w = 120, h = 36, label = "#Hover me", flags = kHAlignCenter + kVAlignCenter },
    },
    SetStyle(plain),
    AppendStyle(rail),
    SliderExt {
      name = "gw_volume",
      x = 30,
      y = 140,
      w = 300,
      h = 24,
      value = 0.5,
      sound_test = "audio/sfx/main_menu/button_rollover.ogg",
    },
    SliderExt { name = "gw_fill_slider", x = 30, y = 190, w = 300, h = 24, value = 0.25 },
    SetStyle(plain),
    WndProgressVertical {
      name = "gw_bar",
      x = 380,
      y = 20,
      w = 40,
      h = 200,
      picture_back = "game/common/progress/flower_back",
      picture_progress = "game/common/progress/flower_bar",
      progress_x = "0",
      progress_y = 0,
      fill_coef = "0.25",
    },
    WndTextureScroller {
      name = "gw_clouds",
      x = 30,
      y = 240,
      w = 300,
      h = 120,
      tex_name = "map/cloud_1",
      scroll_speed = "20, 0",
    },
    WndFxSprite {
      name = "gw_harvest",
      x = 440,
      y = 40,
      w = 180,
      h = 320,
      file_name = "fx/spells/harvest.lua",
      effect_position = "90, 300",
      param_1 = { type = "float", name = "dTotalAlpha", value = "0.8" },
      param_2 = { type = "color", name = "dTint", value = "120, 255, 160" },
    },
    AppendStyle(pictureButton),
    Button {
      name = "gw_close",
      x = 500,
      y = 390,
      w = 120,
      h = 36,
      close = true,
      Text { name = "label", w = 120, h = 36, label = "#Close", flags = kHAlignCenter + kVAlignCenter },
    },
  },
}
ActivateControl("gw_raise")
-- The label shows the count the player has kept.
gw_count_SetText("Clicks: " .. GetCount("gw_clicks"))

-- While the dialog is open, the second slider fills the bar. This dialog's
-- wait replaces the library's once, for this dialog only.
local libraryWait = WaitForCloseMessage
function WaitForCloseMessage(id)
  WaitForCloseMessage = libraryWait
  while true do
    local m = WaitForMessage()
    if m then
      gLastMessage = m
      if m.type == kSliderValChanged and m.name == "gw_fill_slider" then
        gw_bar_Fill(gw_fill_slider_GetValue())
      elseif m.type == kModalClosed then
        if m.name == id then
          return
        end
        gClosedWindows[m.name] = true
      end
    end
    if gClosedWindows[id] then
      gClosedWindows[id] = nil
      return
    end
  end
end
