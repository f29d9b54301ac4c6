-- The hint panel. The game runs this file once at start-up with the hint
-- overlay as parent; the overlay finds the windows below by name, moves the
-- panel "hint" so that its centre lies on the hint's position, writes the
-- hint's text into "text", and shows "skip_tutorial" / "txt_skip_tutorial"
-- only for hints that offer the skip and "skip_frame" (around the OK button)
-- only for hints with a close control. The overlay clears the panel right
-- after this file ran. Pictures come from dialogs/art (drawn at build time).

local art = "dialogs/art/"
local ink = { font = { "__DEFAULT", 17, FColor(0.24, 0.16, 0.07) } }
local light = { font = { "__DEFAULT", 16, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}

-- The steps of the first garden's tutorial and the value each has once it is
-- done; skipping the tutorial gives every step that value.
kTutorialDoneValues = {
  { "hint_group_welcome", 2 },
  { "hint_start_day", 2 },
  { "hint_harvest", 2 },
  { "hint_watering", 2 },
  { "hint_last_harvest", 2 },
  { "hint_gate", 3 },
  { "hint_camomile", 3 },
  { "hint_plant_flower", 2 },
  { "hint_plant_flower_success", 2 },
  { "hint_pest", 2 },
  { "hint_group_water", 2 },
  { "hint_group_lab", 2 },
  { "hint_water_reserve", 2 },
  { "hint_buy_water", 1 },
  { "hint_close", 1 },
  { "hint_force_lab", 2 },
  { "hint_enter_lab", 2 },
  { "hint_see_harvest", 1 },
  { "hint_potion_make", 2 },
  { "hint_click_potion", 2 },
  { "hint_potion_make_2", 2 },
  { "hint_click_potion_2", 2 },
  { "hint_good_job", 2 },
  { "hint_great_job", 2 },
  { "hint_harvest_more", 1 },
  { "hint_go_back", 1 },
  { "hint_new_plant", 2 },
  { "hint_watering_dry", 2 },
  { "hint_pest_die", 2 },
}

-- The skip control of the tutorial hints: the tutorial counts as skipped and
-- every step as done (each change closes the hint that shows it).
function SkipTutorial()
  SetItemCount("tutorial_skipped", 1)
  for i = 1, table.getn(kTutorialDoneValues) do
    local step = kTutorialDoneValues[i]
    SetItemCount(step[1], step[2])
  end
end

MakeDialog {
  Window {
    name = "hint",
    x = 0,
    y = 0,
    w = 360,
    h = 170,

    Bitmap { name = "hint_card", x = 0, y = 0, image = art .. "hint_panel.png", alpha = true },
    SetStyle(ink),
    Text { name = "text", x = 20, y = 16, w = 320, h = 96, label = "#" },

    SetStyle(light),
    AppendStyle(centred),
    Button {
      name = "skip_tutorial",
      x = 20,
      y = 120,
      w = 120,
      h = 36,
      graphics = pictureButton.graphics,
      mask = pictureButton.mask,
      command = function()
        HM_HintSkipPress()
      end,
      Text { name = "txt_skip_tutorial", w = 120, h = 36, label = "HINT_SKIP_TUTORIAL" },
    },
    Window {
      name = "skip_frame",
      x = 220,
      y = 120,
      w = 120,
      h = 36,
      Button {
        name = "hint_ok",
        x = 0,
        y = 0,
        w = 120,
        h = 36,
        graphics = pictureButton.graphics,
        mask = pictureButton.mask,
        command = function()
          HM_HintOkPress()
        end,
        Text { name = "label", w = 120, h = 36, label = "OK" },
      },
    },
  },
}
