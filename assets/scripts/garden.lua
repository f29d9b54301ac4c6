-- Enters the garden "curr_garden" (1 to 5; anything else enters the first):
-- the loader moves the resources to the garden's sector (the garden's number
-- plus one), then the garden's screen replaces it in the same modal window.
-- Run in a modal window of its own, by SwapToModal or DoModal. Entered from
-- the world map (gGardenStory set) for the first time, the garden opens with
-- its story, the cutscene CUTSCENE_<garden> (dialogs/cutscene.lua).

local g = GetCount("curr_garden")
if g < 1 or g > 5 then
  g = 1
  SetItemCount("curr_garden", 1)
end

MakeDialog {
  ResourceLoader {
    name = "garden_loader",
    x = 512,
    y = 384,
    w = 400,
    h = 120,
    gamesector = g + 1,
    progress_pos_x = 96,
    progress_pos_y = 52,
    fun_image_pos_x = 288,
    fun_image_pos_y = 28,
    animated_icon = "interface/loader_screen/run_d",
    state_handlers = {
      hidden = function()
        local world = "dialogs/garden/world" .. g .. ".lua"
        local seen = "cutscene_seen_" .. g
        local story = gGardenStory
        gGardenStory = nil
        if not story or GetCount(seen) ~= 0 then
          SwapToModal(world)
          return
        end
        -- The garden's story first; its end opens the garden in its place.
        SetItemCount(seen, 1)
        SetItemCount("cutscene", g)
        function CutsceneExit()
          CutsceneExit = nil
          SwapToModal(world)
          SetWindowName("scripts/garden.lua")
        end
        SwapToModal("dialogs/cutscene.lua")
      end,
    },
  },
}
ShowControl("garden_loader")
