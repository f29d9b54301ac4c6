-- Start-up script: the engine runs this file once the display is set up and
-- starts the function it returns as the window script's coroutine.

-- The world map until the player leaves it; the map's play opens the garden
-- (scripts/garden.lua), whose Back returns to the map.
local function WorldMap()
  while DoModal("dialogs/map.lua") == "play" do
    DoModal("scripts/garden.lua")
  end
end

-- The front end: a new player first chooses a name (once the game keeps
-- player profiles), then the main menu for good; its play and trophies
-- leave it for their screens and come back to it.
return function()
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
