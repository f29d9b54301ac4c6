-- The visuals sampler: every kind of the game's picture windows in one panel.
-- Open it with DoModal("dialogs/visuals.lua"); it returns the name of what
-- closed it. Pictures come from visuals/ (drawn at build time), settings from
-- config/samples/visuals.ini, the curve from curves/visuals.xml.
--
-- Row one: five picture buttons, one per state (normal, over, pushed,
-- disabled, locked). Picture buttons take their clicks from the garden's
-- object manager; without a garden they only show their looks (the "Back"
-- button below is an ordinary one). Row two: a picture with the default
-- centre, one with its own centre, one handed to the world's "effect" layer
-- (drawn here when there is no world), one at twice its size, one turned a
-- quarter, and an animation. Row three: an additive picture over a checker
-- board, and a picture sliding and fading along a curve.

local ini = "config/samples/visuals.ini"
local art = "visuals/"
local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }
local paused = { name = "sampler", category = "visuals" }

MakeDialog {
  -- A backdrop of its own: the screen beneath does not show through.
  Bitmap { name = "backdrop", x = 0, y = 0, image = "dialogs/art/backdrop.png" },
  SetStyle(plain),
  Window {
    name = "visuals",
    x = kCenter,
    y = kCenter,
    w = 640,
    h = 400,

    ButtonVisual {
      name = "btn_play",
      ini_file = ini,
      ini_tag = "button_play",
      actions = { "GameClick" },
      on_click = function()
        CloseWindow("play")
      end,
    },
    ButtonVisual { name = "btn_over", ini_file = ini, ini_tag = "button_base", x = 190, y = 40, timer_settings = paused },
    ButtonVisual {
      name = "btn_push",
      ini_file = ini,
      ini_tag = "button_base",
      x = 310,
      y = 40,
      on_enter = function()
        gVisualsHovered = "btn_push"
      end,
      on_exit = function()
        gVisualsHovered = nil
      end,
    },
    ButtonVisual {
      name = "btn_disabled",
      ini_file = ini,
      ini_tag = "button_base",
      x = 430,
      y = 40,
      on_create = function()
        btn_disabled_SetClickable(false)
      end,
    },
    ButtonVisual {
      name = "btn_locked",
      ini_file = ini,
      ini_tag = "button_base",
      x = 550,
      y = 40,
      on_create = function()
        btn_locked_SetLocked(true)
      end,
      -- Unlocks once three clicks have been counted.
      context = { "visuals_clicks" },
      context_change = function(name, old, new)
        btn_locked_SetLocked(new < 3)
      end,
    },

    BitmapVisual { name = "pic_plain", ini_file = ini, ini_tag = "picture_plain" },
    BitmapVisual {
      name = "pic_centre",
      image = art .. "pic65.png",
      x = 180,
      y = 140,
      center = "10,8",
      eat_mouse = true,
      actions = { "GameClick" },
    },
    BitmapVisual { name = "pic_holder", ini_file = ini, ini_tag = "picture_holder" },
    BitmapVisual { name = "pic_double", ini_file = ini, ini_tag = "picture_double", w = 128, h = 64 },
    BitmapVisual { name = "pic_turned", image = art .. "pic64.png", x = 560, y = 150, w = 64, h = 64, rotation_val = 90 },
    AnimatedBitmapVisual {
      name = "spin",
      image = art .. "spin.xml",
      anim_func = "DoAnim",
      x = 610,
      y = 150,
      w = 24,
      h = 24,
      timer_settings = { name = "spin", category = "visuals" },
    },

    BitmapVisual { name = "checker", image = art .. "checker.png", x = 100, y = 280 },
    BitmapVisual { name = "glow", image = art .. "pic65.png", x = 100, y = 280, blendmode = "additive" },
    BitmapVisual {
      name = "slider",
      image = art .. "pic64.png",
      x = 300,
      y = 280,
      timer_settings = { name = "slider", category = "visuals" },
    },

    Button {
      name = "back",
      x = 540,
      y = 350,
      w = 90,
      h = 36,
      command = function()
        CloseWindow("back")
      end,
      Text { name = "label", w = 90, h = 36, flags = kHAlignCenter + kVAlignCenter, label = "VISUALS_BACK" },
    },
  },
}

-- Half a second into the curve less one tick: the first tick brings it to 0.5 s.
slider_StartCurveInfinite("curves/visuals.xml", "slide", 0.49)

-- The picture buttons above join the object manager's list now (a garden
-- applies the list on every frame; the start screen has no garden). Without
-- an object manager they only show their looks.
if GM_ProcessGOActions then
  GM_ProcessGOActions()
end
