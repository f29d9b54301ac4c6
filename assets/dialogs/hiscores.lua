-- The high scores: the best gardeners on this computer, or everyone's best
-- fetched from the score service by category. Opened from the main menu's
-- "High scores"; Back, Enter or Escape returns.
--
-- The dialog window is a "HiscoreWindow": it fills the ten rows and shows
-- the panels that fit its state (GetState(): 0 this computer's table, 1 and
-- 2 asking the service, 4 everyone's table, 5 the service's error). After
-- each change it calls UpdateButtons below. "Send score" and "Send
-- medals" open dialogs/submit.lua, whose answer goes back to the window
-- through SubmissionDone.

local art = "dialogs/art/"
local plain = { font = { "__DEFAULT", 20, FColor(0.95, 0.96, 0.88) } }
local heading = { font = { "__DEFAULT", 44, FColor(1, 0.95, 0.7) } }
local subheading = { font = { "__DEFAULT", 26, FColor(1, 0.9, 0.55) } }
local shadow = { font = { "__DEFAULT", 22, FColor(0.05, 0.1, 0.05, 0.8) } }
local row = { font = { "__DEFAULT", 22, FColor(1, 0.97, 0.88) } }
local note = { font = { "__DEFAULT", 18, FColor(0.9, 0.93, 0.85) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local right = { flags = kHAlignRight + kVAlignCenter }
local left = { flags = kVAlignCenter }
local small = { graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" } }

local kRowTop, kRowStep = 200, 36

-- Shows the buttons that make sense in the window's state.
function UpdateButtons()
  local state = GetState()
  local settled = state == 0 or state == 4 or state == 5
  EnableWindow("view", state ~= 4)
  EnableWindow("viewlocal", state ~= 0)
  EnableWindow("categoryleft", state == 4)
  EnableWindow("categoryright", state == 4)
  EnableWindow("submit", settled and ScoreAvailable())
  EnableWindow("submitmedals", settled and NumMedalsToSubmit ~= nil and NumMedalsToSubmit() > 0)
end

-- Opens the submission dialog; its answer reaches the window.
local function Submit(medals)
  gSubmitMedals = medals
  local outcome = DoModal("dialogs/submit.lua")
  gSubmitMedals = nil
  if outcome then
    SubmissionDone(outcome == "qualified")
  end
end

-- One row of the table: rank, the service's mark, name and score, each text
-- over its shadow two pixels below and right. An appended style takes the
-- current one as its parent, so each alignment is appended to its base
-- style afresh (appending right after left after right would chain right
-- to left and lose the font).
local function Row(n)
  local y = kRowTop + (n - 1) * kRowStep
  return {
    SetStyle(shadow),
    AppendStyle(right),
    Text { name = "shadow_" .. n, x = 2, y = y + 2, w = 56, h = 32, label = "#" },
    Text { name = "shadow_score" .. n, x = 412, y = y + 2, w = 140, h = 32, label = "#" },
    SetStyle(shadow),
    AppendStyle(left),
    Text { name = "shadow_name" .. n, x = 102, y = y + 2, w = 300, h = 32, label = "#" },
    SetStyle(row),
    AppendStyle(right),
    Text { name = tostring(n), x = 0, y = y, w = 56, h = 32, label = "#" },
    Bitmap { name = "p1_" .. n, x = 66, y = y + 4, image = art .. "thumb.png" },
    Text { name = "score" .. n, x = 410, y = y, w = 140, h = 32, label = "#" },
    SetStyle(row),
    AppendStyle(left),
    Text { name = "name" .. n, x = 100, y = y, w = 300, h = 32, label = "#" },
  }
end

local table_ = {
  name = "leftpanel",
  x = 120,
  y = 0,
  w = 560,
  h = 620,
  SetStyle(shadow),
  AppendStyle(left),
  Text { name = "shadow_local", x = 2, y = 152, w = 560, h = 36, label = "HISCORES_LOCAL" },
  Text { name = "shadow_topplayers", x = 2, y = 152, w = 560, h = 36, label = "HISCORES_TOP_PLAYERS" },
  SetStyle(subheading),
  AppendStyle(left),
  Text { name = "local", x = 0, y = 150, w = 560, h = 36, label = "HISCORES_LOCAL" },
  Text { name = "topplayers", x = 0, y = 150, w = 560, h = 36, label = "HISCORES_TOP_PLAYERS" },
  Text { name = "global", x = 0, y = 120, w = 560, h = 36, label = "HISCORES_GLOBAL" },
  Text { name = "category", x = 0, y = 156, w = 560, h = 36, label = "#" },
}
for n = 1, 10 do
  for _, child in ipairs(Row(n)) do
    table.insert(table_, child)
  end
end

local window = {
  name = "hiscores",
  x = 0,
  y = 0,
  w = 1024,
  h = 768,
  Bitmap { name = "backdrop", x = 0, y = 0, image = art .. "backdrop.png" },
  SetStyle(heading),
  AppendStyle(centred),
  Text { name = "title", x = 0, y = 40, w = 1024, h = 64, label = "HISCORES_TITLE" },
  Window(table_),

  -- The notes beside the table.
  SetStyle(note),
  Text { name = "eligibleasterisk", x = 700, y = 200, w = 20, h = 24, label = "#*" },
  Text { name = "eligible", x = 720, y = 200, w = 280, h = 60, label = "HISCORES_ELIGIBLE" },
  Text { name = "info", x = 720, y = 270, w = 280, h = 60, label = "HISCORES_INFO" },
  Text { name = "server", x = 720, y = 200, w = 280, h = 60, label = "HISCORES_SERVER" },
  Text { name = "error", x = 720, y = 200, w = 280, h = 120, label = "#" },
  Text { name = "congratulations", x = 720, y = 200, w = 280, h = 60, label = "HISCORES_CONGRATULATIONS" },
  Text { name = "dnq", x = 720, y = 200, w = 280, h = 60, label = "HISCORES_DNQ" },
  Text { name = "yourrank", x = 720, y = 270, w = 280, h = 30, label = "#" },
  Text { name = "yourrankglobalinfo", x = 720, y = 270, w = 280, h = 60, label = "HISCORES_RANK_INFO" },
  Text { name = "rankvalue", x = 720, y = 300, w = 280, h = 30, label = "#" },

  -- The buttons.
  SetStyle(plain),
  AppendStyle(small),
  AppendStyle(centred),
  Button_cr { name = "scrollup", x = 690, y = 200, w = 120, h = 36, Text { name = "label", w = 120, h = 36, label = "#^" } },
  Button_cr { name = "scrolldown", x = 690, y = 524, w = 120, h = 36, Text { name = "label", w = 120, h = 36, label = "#v" } },
  Button_cr { name = "categoryleft", x = 120, y = 120, w = 120, h = 36, Text { name = "label", w = 120, h = 36, label = "#<" } },
  Button_cr { name = "categoryright", x = 560, y = 120, w = 120, h = 36, Text { name = "label", w = 120, h = 36, label = "#>" } },
  Button_cr { name = "gamemodeleft", x = 120, y = 580, w = 120, h = 36, Text { name = "label", w = 120, h = 36, label = "#<" } },
  Text { name = "gamemode", x = 250, y = 580, w = 160, h = 36, label = "HISCORES_GAME_MODE" },
  Button_cr { name = "gamemoderight", x = 420, y = 580, w = 120, h = 36, Text { name = "label", w = 120, h = 36, label = "#>" } },
  Button_cr { name = "view", x = 160, y = 660, w = 120, h = 36, Text { name = "label", w = 120, h = 36, label = "HISCORES_VIEW_GLOBAL" } },
  Button_cr { name = "viewlocal", x = 290, y = 660, w = 120, h = 36, Text { name = "label", w = 120, h = 36, label = "HISCORES_VIEW_LOCAL" } },
  Button_cr {
    name = "submit",
    x = 420,
    y = 660,
    w = 120,
    h = 36,
    command = function()
      Submit(false)
    end,
    Text { name = "label", w = 120, h = 36, label = "HISCORES_SUBMIT" },
  },
  Button_cr {
    name = "submitmedals",
    x = 550,
    y = 660,
    w = 120,
    h = 36,
    command = function()
      Submit(true)
    end,
    Text { name = "label", w = 120, h = 36, label = "HISCORES_SUBMIT_MEDALS" },
  },
  Button_cr {
    name = "privacy",
    x = 680,
    y = 660,
    w = 120,
    h = 36,
    command = function()
      LaunchPrivacyPolicy()
    end,
    Text { name = "label", w = 120, h = 36, label = "HISCORES_PRIVACY" },
  },
  Button_cr {
    name = "back",
    x = 810,
    y = 660,
    w = 120,
    h = 36,
    default = true,
    cancel = true,
    command = function()
      CloseWindow("back")
    end,
    Text { name = "label", w = 120, h = 36, label = "BACK" },
  },
}

MakeDialog { SetStyle(plain), HiscoreWindow(window) }
