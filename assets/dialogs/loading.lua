-- The loading screen: a modal ResourceLoader that moves the resources to the
-- first garden's sector (2). The progress bar fills as the sector loads and
-- the running icon turns beside it; once every resource is in, the loader
-- hides itself and its "hidden" handler closes the dialog. Opened from the
-- start screen with the L key.

MakeDialog {
  -- A backdrop of its own: the screen beneath does not show through.
  Bitmap { name = "backdrop", x = 0, y = 0, image = "dialogs/art/backdrop.png" },
  ResourceLoader {
    name = "loader",
    -- The control's position is the window's centre.
    x = 512,
    y = 384,
    w = 400,
    h = 120,
    gamesector = 2,
    -- Top-left corners of the pictures, inside the window: the 128 x 16 bar
    -- and the 64 x 64 icon, both centred on the window's middle line.
    progress_pos_x = 96,
    progress_pos_y = 52,
    fun_image_pos_x = 288,
    fun_image_pos_y = 28,
    animated_icon = "interface/loader_screen/run_d",
    state_handlers = {
      hidden = function()
        CloseWindow()
      end,
    },
  },
}
ShowControl("loader")
