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

-- The drawn cursor shows from the first mouse move on.
SetCursorAllowed(true)
-- The front end's resources (menus and map), then its music.
SilentSwapToSector(1)
PlayMenuMusic()

-- The world map until the player leaves it. The map's play enters the
-- chosen garden (scripts/garden.lua reads "curr_garden"); leaving the garden
-- comes back to the map, which then opens that garden's panel again. The
-- first visit of a garden from the map opens with its story (scripts/garden.lua).
local function WorldMap()
  while DoModal("dialogs/map.lua") == "play" do
    SetItemCount("curr_garden", gMapGarden or 1)
    if GetCount("curr_quest") < 1 then
      SetItemCount("curr_quest", 1)
    end
    gGardenStory = true -- a first visit from the map opens with the garden's story
    DoModal("scripts/garden.lua")
  end
end

-- The front end: the opening movie, then a new player first chooses a name,
-- then the main menu for good; its play and trophies leave it for their
-- screens and come back to it.
return function()
  -- The opening movie (it ends by itself where no movie can play).
  DoModal("dialogs/movie.lua")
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
