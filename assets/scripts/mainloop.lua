-- Start-up script: the game's main function runs this file once its
-- singletons exist, and starts the function it returns as the window
-- script's coroutine (the front end).

-- True while the quit question is on the screen; the main loop asks it only
-- while this is false.
kQuitConfirmShowed = false
-- True while the social overlay holds the game.
kFaceBookOverrides = false

-- Asked by the main loop when the player closes the window: shows the quit
-- question (dialogs/quit.lua) over whatever is open, without waiting for an
-- answer (its buttons act on their own).
function ShowQuitConfirmDlg()
  kQuitConfirmShowed = true
  PushModal("dialogs/quit.lua")
  ReadFile("dialogs/quit.lua")
  DoFitToChildren()
end

-- A notice about the player's saved games (the game calls it, one at a time,
-- once AllowDataNotices was called): the notice card over whatever is open,
-- without waiting for it; its OK closes it.
function ShowDataNotice(text)
  gDialogTable = { "scripts/ok.lua", title = "DATA_NOTICE_TITLE", body = "#" .. text }
  PushModal("scripts/ok.lua")
  ReadFile("scripts/ok.lua")
  DoFitToChildren()
end

-- The drawn cursor shows from the first mouse move on.
SetCursorAllowed(true)
-- The front end's resources (menus and map), then its music.
SilentSwapToSector(1)
PlayMenuMusic()

-- The gardens and the number of quests of each one's line (line 2 of its
-- config/world<n>/quest.xml).
kGardenCount = 5
kGardenQuests = { 6, 6, 6, 6, 6 }

-- Whether garden n is open to the player: the first always, a later one once
-- it was entered or the garden before it is finished.
function GardenReached(n)
  if n == 1 then
    return true
  end
  return GetCount("garden_" .. n .. "_progress") >= 1 or GetCount("garden_" .. (n - 1) .. "_progress") == 2
end

-- Each garden goes on with its own quest: the first one of its line not yet
-- handed in ("g<n>_q<q>_state" 3 or 4). The running quest ("curr_quest") and
-- the line's counter ("quest_line_2") are the player's, shared by the
-- gardens, so they are set to the garden's own before it is entered. A
-- finished line stays on its last quest, with nothing more to offer.
local function SelectGardenQuest(n)
  local count = kGardenQuests[n]
  local q = 1
  while q <= count and GetCount("g" .. n .. "_q" .. q .. "_state") >= 3 do
    q = q + 1
  end
  if q > count then
    SetItemCount("curr_quest", count)
    SetItemCount("quest_line_2", count + 1)
  else
    SetItemCount("curr_quest", q)
    SetItemCount("quest_line_2", q)
  end
end

-- The end of the game: the closing scene (cutscene 6 of
-- cutscenes/config.ini), then the credits until the player goes back.
local function TheEnd()
  SetItemCount("cutscene", 6)
  function CutsceneExit()
    CutsceneExit = nil
    CloseWindow("done")
  end
  DoModal("dialogs/cutscene.lua")
  DoModal("dialogs/credits.lua")
end

-- The world map until the player leaves it. The map's play enters the
-- chosen garden (scripts/garden.lua reads "curr_garden"); leaving the garden
-- comes back to the map, which then opens that garden's panel again. The
-- first visit of a garden from the map opens with its story (scripts/garden.lua);
-- leaving the fifth garden through its open gates shows the game's end first.
local function WorldMap()
  while DoModal("dialogs/map.lua") == "play" do
    local g = gMapGarden
    local known = false
    for n = 1, kGardenCount do
      known = known or g == n
    end
    if not known then
      _ALERT("map: garden " .. tostring(g) .. " does not exist; nothing is entered")
    elseif not GardenReached(g) then
      _ALERT("map: garden " .. g .. " is not reached yet; nothing is entered")
    else
      -- The player has played from the first garden on: their progress is
      -- kept from now on.
      SetItemCount("already_played", 1)
      if GetCount("garden_" .. g .. "_progress") < 1 then
        SetItemCount("garden_" .. g .. "_progress", 1)
      end
      SetItemCount("curr_garden", g)
      SelectGardenQuest(g)
      gGardenStory = true -- a first visit from the map opens with the garden's story
      gLeftThroughGates = nil
      DoModal("scripts/garden.lua")
      -- Out through the last garden's open gates: the game's end, then the
      -- map again.
      if gLeftThroughGates and g == kGardenCount and GetCount("garden_" .. g .. "_progress") == 2 then
        TheEnd()
      end
      gLeftThroughGates = nil
    end
  end
end

-- The front end: the opening movie, then a new player first chooses a name,
-- then the main menu for good; its play and trophies leave it for their
-- screens and come back to it.
return function()
  -- The opening movie (it ends by itself where no movie can play).
  DoModal("dialogs/movie.lua")
  -- What went wrong with the saved games is told from here on.
  if AllowDataNotices then
    AllowDataNotices()
  end
  if GetNumUsers and GetNumUsers() == 0 then
    DoModal("dialogs/chooseplayer.lua")
  end
  while true do
    local choice = DoModal("dialogs/mainmenu.lua")
    if choice == "map" then
      WorldMap()
    elseif choice == "trophies" then
      DoModal("dialogs/trophyroom.lua")
    elseif choice == "samples" then
      DoModal("dialogs/start.lua")
    end
  end
end
