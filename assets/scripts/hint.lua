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

-- The steps of the first garden's tutorial and the value each has once it
-- is done: the one list of them, "tutorial_done" (config/tutorial.lua). A
-- file that cannot be read or leaves no list is logged, and the skip then
-- marks the tutorial skipped only.
local read, failure = pcall(ReadFile, "config/tutorial.lua")
if not read or type(tutorial_done) ~= "table" then
  _ALERT("hints: config/tutorial.lua gives no list \"tutorial_done\" (" .. tostring(failure) ..
    "); the tutorial's skip marks no step done")
  tutorial_done = {}
end

-- The tutorial's steps as {name, done value} pairs; an entry of another
-- shape is left out.
local function TutorialStep(i)
  local step = tutorial_done[i]
  if type(step) == "table" and type(step[1]) == "string" and type(step[2]) == "number" then
    return step[1], step[2]
  end
end

-- The skip control of the tutorial hints: the tutorial counts as skipped and
-- every step as done (each change closes the hint that shows it).
function SkipTutorial()
  SetItemCount("tutorial_skipped", 1)
  for i = 1, table.getn(tutorial_done) do
    local name, done = TutorialStep(i)
    if name then
      SetItemCount(name, done)
    end
  end
end

-- The tutorial's closing card ("hint_new_plant") has come: the tutorial is
-- over, and every lesson not yet done (a laboratory step whose card went
-- with the laboratory unanswered, the pest's card) is done with it, so that
-- no card of the tutorial shows after the closing one. Its own step stays
-- for its OK. Last step first: a step's card asks for the panel once the
-- step before it is done and its own is not, so none is asked for on the
-- way; a second round puts back what the closing command of a card done
-- in the first one moved on.
function TutorialOver()
  for round = 1, 2 do
    for i = table.getn(tutorial_done), 1, -1 do
      local name, done = TutorialStep(i)
      if name and name ~= "hint_new_plant" then
        SetItemCount(name, done)
      end
    end
  end
end

-- The first garden's first shop leads the player through digging a bed and
-- planting a camomile before it asks for the day: each call shows the card
-- of the first of these lessons not yet done (a bed dug, a flower planted,
-- then the day's button). A lesson the player did on their own counts as
-- done.
function NextShopLesson()
  if GetCount("tutorial_skipped") ~= 0 then
    return
  end
  if GetCount("hint_dig") < 2 then
    SetItemCount("hint_shovel", 1)
  elseif GetCount("hint_plant_flower") < 2 then
    SetItemCount("hint_camomile", 1)
  elseif GetCount("hint_start_day") < 2 then
    SetItemCount("hint_start_day", 1)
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
    Button_cr {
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
      Button_cr {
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
