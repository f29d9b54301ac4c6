-- The medal dialog: a trophy just earned. The trophy manager opens it with
-- DisplayDialog{ 'scripts/dlg_medal.lua', body = <text>, image = <picture> };
-- the text and the picture arrive in gDialogTable. OK ends the pop-up
-- (ShowingTrophyComplete, so the next one may follow) and closes the dialog.
-- The window "fb_medal_post" is shown by the game when the medal can be
-- posted; it holds a posting button only while the social service is on.
-- Pictures come from dialogs/art (drawn at build time).

local art = "dialogs/art/"
local ink = { font = { "__DEFAULT", 18, FColor(0.24, 0.16, 0.07) } }
local title = { font = { "__DEFAULT", 24, FColor(0.36, 0.2, 0.04) } }
local light = { font = { "__DEFAULT", 16, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}
local medal = gDialogTable or {}

-- The posting button, when the social service can post at all.
local function PostButton()
  if not (IsFacebookEnabled and IsFacebookEnabled()) then
    return Group {}
  end
  return Button_cr {
    name = "fb_medal_post_button",
    x = 0,
    y = 0,
    w = 120,
    h = 36,
    graphics = pictureButton.graphics,
    mask = pictureButton.mask,
    command = function()
      if Facebook_TriggerMedalPopup and Facebook_Callback_GetMedalName then
        Facebook_TriggerMedalPopup(Facebook_Callback_GetMedalName())
      end
    end,
    Text { name = "label", w = 120, h = 36, label = "MEDAL_POST" },
  }
end

MakeDialog {
  Window {
    name = "dlg_medal",
    x = kCenter,
    y = kCenter,
    w = 400,
    h = 300,

    Bitmap { name = "medal_card", x = 0, y = 0, image = art .. "medal_panel.png", alpha = true },
    SetStyle(title),
    AppendStyle(centred),
    Text { name = "medal_title", x = 0, y = 4, w = 400, h = 40, label = "MEDAL_TITLE" },
    Bitmap { name = "medal_image", x = 168, y = 56, image = medal.image or "", alpha = true },
    SetStyle(ink),
    AppendStyle(centred),
    Text { name = "medal_body", x = 24, y = 128, w = 352, h = 100, label = "#" .. (medal.body or "") },

    SetStyle(light),
    AppendStyle(centred),
    Button_cr {
      name = "medal_ok",
      x = 260,
      y = 248,
      w = 120,
      h = 36,
      graphics = pictureButton.graphics,
      mask = pictureButton.mask,
      close = true,
      command = function()
        if ShowingTrophyComplete then
          ShowingTrophyComplete()
        end
      end,
      Text { name = "label", w = 120, h = 36, label = "OK" },
    },
    Window {
      name = "fb_medal_post",
      x = 20,
      y = 248,
      w = 120,
      h = 36,
      PostButton(),
    },
  },
}
