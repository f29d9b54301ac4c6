-- Opens the current garden again (the debug key R): the old garden screen is
-- gone from this modal window already and is deleted before the next frame;
-- the new one is built a frame later, once the old one has stored its state,
-- so that the new one starts from it.

MakeDialog {
  WindowExt {
    name = "garden_reload",
    x = 0,
    y = 0,
    w = 1,
    h = 1,
    state_handlers = {
      showed = function()
        SwapToModal("dialogs/garden/world" .. GetCount("curr_garden") .. ".lua")
      end,
    },
  },
}
ShowControl("garden_reload")
