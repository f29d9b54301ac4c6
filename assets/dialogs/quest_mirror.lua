-- The quest board of a garden: QuestMirrorBoard() gives the window
-- "quest_mirror_dlg" (window type "QuestMirror") for the garden screen's
-- children. The garden hides it once it is made; the garden's "new_quest" button and the day
-- cycle show it with ShowControl("quest_mirror_dlg"). Its buttons call the
-- board's functions AcceptQuest, CompleteQuest and NextQuest; the board
-- fills the texts, pictures and buttons named here itself.
--
-- BlightMirrorPanel() gives "blight_mirror_dlg", the welcome a garden shows
-- at its first shop when it starts afresh.

local art = "dialogs/art/"
local ink = { font = { "__DEFAULT", 17, FColor(0.24, 0.16, 0.07) } }
local terms = { font = { "__DEFAULT", 15, FColor(0.24, 0.16, 0.07) } }
local title = { font = { "__DEFAULT", 24, FColor(0.36, 0.2, 0.04) } }
local light = { font = { "__DEFAULT", 16, FColor(0.95, 0.97, 0.9) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local wrapped = { flags = kHAlignCenter + kVAlignTop }
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}
local dropCurves = {
  container = "curves/dlg_drop_down.xml",
  showing = { set = "show", offset = true },
  hiding = { set = "hide", offset = true },
}

local function Label(label)
  return Text { name = "label", w = 120, h = 36, label = label }
end

-- A button of the board's bottom row, centred on (x, 355): a plain button
-- is placed by its corner, an extended button by its centre (its control
-- position, which the board moves).
local function BoardButton(kind, name, x, label, command)
  local extended = kind == ButtonExt
  local t = {
    name = name,
    x = extended and x or x - 60,
    y = extended and 355 or 337,
    w = 120,
    h = 36,
    graphics = pictureButton.graphics,
    mask = pictureButton.mask,
    command = command,
    SetStyle(light),
    AppendStyle(centred),
    Label(label),
  }
  return kind(t)
end

function QuestMirrorBoard()
  return QuestMirror {
    name = "quest_mirror_dlg",
    x = 512,
    y = 384,
    w = 410,
    h = 420,
    pic_quest_item_coords = "205,104",
    state_curves = dropCurves,
    Bitmap { name = "board_back", x = 0, y = 0, image = art .. "board_panel.png", alpha = true },

    -- Captions: the gate quests have their own, over a holder for the gem.
    SetStyle(title),
    AppendStyle(centred),
    Text { name = "m_quest_caption_sh", x = 2, y = 10, w = 410, h = 36, label = "QUEST_BOARD_TITLE" },
    Text { name = "m_quest_caption", x = 0, y = 8, w = 410, h = 36, label = "QUEST_BOARD_TITLE" },
    Text { name = "m_g_quest_caption_sh", x = 2, y = 10, w = 410, h = 36, label = "QUEST_BOARD_GATE_TITLE" },
    Text { name = "m_g_quest_caption", x = 0, y = 8, w = 410, h = 36, label = "QUEST_BOARD_GATE_TITLE" },
    Window { name = "mirror_gem_holder", x = 181, y = 48, w = 48, h = 48 },

    -- The message, typed in by the board.
    Window {
      name = "quest_text",
      x = 20,
      y = 200,
      w = 370,
      h = 92,
      SetStyle(ink),
      AppendStyle(wrapped),
      Text { name = "msg_body", x = 0, y = 0, w = 370, h = 92, label = "#" },
    },
    -- The verdict on the deadline, in place of the message.
    Window {
      name = "quest_expert_fail",
      x = 20,
      y = 200,
      w = 370,
      h = 100,
      SetStyle(ink),
      AppendStyle(wrapped),
      Text { name = "msg_expert_fail", x = 0, y = 0, w = 370, h = 48, label = "#" },
      Text { name = "msg_expert_fail_cheer", x = 0, y = 50, w = 370, h = 48, label = "#" },
    },
    Window {
      name = "quest_expert_achieved",
      x = 20,
      y = 200,
      w = 370,
      h = 100,
      SetStyle(ink),
      AppendStyle(wrapped),
      Text { name = "msg_expert_achieved", x = 0, y = 0, w = 370, h = 100, label = "#" },
    },

    SetStyle(ink),
    AppendStyle(centred),
    Text { name = "quest_item_count", x = 105, y = 160, w = 200, h = 28, label = "#" },
    -- The rewards by name and the days left, between the message and the buttons.
    SetStyle(terms),
    AppendStyle(wrapped),
    Text { name = "quest_terms", x = 20, y = 294, w = 370, h = 40, label = "#" },

    -- The rewards: one picture in a single frame, or two in a double frame.
    -- Each picture lies inside its frame, so that the frame the board hides
    -- takes its pictures along (the double frame's last pictures must not
    -- show beside a single reward). A frame is placed by its centre, its
    -- pictures by theirs within it.
    BitmapVisual {
      name = "reward_single",
      x = 330,
      y = 120,
      w = 64,
      h = 64,
      BitmapVisual { name = "reward_s_1", x = 32, y = 32, w = 64, h = 64 },
    },
    BitmapVisual {
      name = "reward_double",
      x = 330,
      y = 120,
      w = 64,
      h = 128,
      BitmapVisual { name = "reward_d_1", x = 32, y = 34, w = 64, h = 64 },
      BitmapVisual { name = "reward_d_2", x = 32, y = 94, w = 64, h = 64 },
    },

    BoardButton(Button_cr, "accept_quest", 205, "QUEST_ACCEPT", function()
      AcceptQuest()
    end),
    BoardButton(ButtonExt, "complete_quest", 135, "QUEST_COMPLETE", function()
      CompleteQuest()
    end),
    BoardButton(Button_cr, "next_quest", 205, "QUEST_NEXT", function()
      NextQuest()
    end),
    BoardButton(ButtonExt, "close_mirror", 275, "CLOSE", function()
      HideControl("quest_mirror_dlg")
    end),
  }
end

-- The welcome of a fresh garden: each garden tells its own ("BLIGHT_TEXT_<g>").
function BlightMirrorPanel()
  local garden = GetCount("curr_garden")
  if garden < 1 or garden > 5 then
    garden = 1
  end
  return WindowExt {
    name = "blight_mirror_dlg",
    x = 512,
    y = 384,
    w = 400,
    h = 300,
    state_curves = dropCurves,
    Bitmap { name = "blight_back", x = 0, y = 0, w = 400, h = 300, image = art .. "medal_panel.png", alpha = true },
    SetStyle(title),
    AppendStyle(centred),
    Text { name = "blight_title", x = 0, y = 8, w = 400, h = 36, label = "BLIGHT_TITLE" },
    SetStyle(ink),
    AppendStyle(wrapped),
    Text { name = "blight_text", x = 24, y = 70, w = 352, h = 150, label = "BLIGHT_TEXT_" .. garden },
    -- A cursor button, as the board's: the hand shows while the pointer
    -- rests on it.
    Button_cr {
      name = "blight_ok",
      x = 140,
      y = 248,
      w = 120,
      h = 36,
      graphics = pictureButton.graphics,
      mask = pictureButton.mask,
      command = function()
        HideControl("blight_mirror_dlg")
        -- The first garden's tutorial starts once its welcome was read.
        if GetCount("curr_garden") == 1 and GetCount("hint_group_welcome") == 0 and
            GetCount("tutorial_skipped") == 0 then
          SetItemCount("hint_group_welcome", 1)
        end
      end,
      SetStyle(light),
      AppendStyle(centred),
      Text { name = "label", w = 120, h = 36, label = "OK" },
    },
  }
end
