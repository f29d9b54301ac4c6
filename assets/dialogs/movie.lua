-- The opening movie, shown once as the game starts. Movies cannot play on
-- this system: the scene ends at its first update (the log names the movie)
-- and CutsceneExit closes it.

function CutsceneExit()
  CloseWindow("done")
end

MakeDialog {
  name = "movie",
  FlashScene { name = "intro", x = 0, y = 0, w = 1024, h = 768, flash = "movies/intro.swf" },
}
