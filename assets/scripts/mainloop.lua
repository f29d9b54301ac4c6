-- Start-up script: the engine runs this file once the display is set up and
-- starts the function it returns as the window script's coroutine.

-- The world map until the player leaves it. The map's play enters the
-- chosen garden (scripts/garden.lua reads "curr_garden"); leaving the garden
-- comes back to the map, which then opens that garden's panel again.
local function WorldMap()
  while DoModal("dialogs/map.lua") == "play" do
    SetItemCount("curr_garden", gMapGarden or 1)
    if GetCount("curr_quest") < 1 then
      SetItemCount("curr_quest", 1)
    end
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
