-- The animation library every animated sprite runs in its own script state.
-- A texture's script (DoAnim, normally) steps through frame numbers with the
-- functions below; the sprite binds the capitalised natives they call
-- (SetCurrentFrame, WaitLuaNextFrame, SetAlpha, Load, GetScript, Die, Pause,
-- IsPlaying, Random).

-- Milliseconds each frame stays up.
local frameDelay = 16

-- The sprite's alpha and a fade in progress: alphadelta is added before each
-- of the next alphacount frames.
alpha = 1
alphadelta = 0
alphacount = 0

-- A sprite that keeps its state from play to play notes these values as
-- the texture's script left them at its set-up, and puts them back before
-- a later play, so that the play starts as on a new state.
local setUp = {}

function _NoteSetUp()
  setUp.delay = frameDelay
  setUp.alpha = alpha
  setUp.alphadelta = alphadelta
  setUp.alphacount = alphacount
  setUp.frame = frame
end

function _RestoreSetUp()
  frameDelay = setUp.delay
  alpha = setUp.alpha
  alphadelta = setUp.alphadelta
  alphacount = setUp.alphacount
  frame = setUp.frame
end

function delay(ms)
  frameDelay = ms
end

function pause(ms)
  WaitLuaNextFrame(ms)
end

function showFrame()
  WaitLuaNextFrame(frameDelay)
end

function fadeout(n)
  alphadelta = -alpha / n
  alphacount = n
end

function fadein(n)
  alphadelta = (1 - alpha) / n
  alphacount = n
end

function setAlpha(a)
  alpha = a
  SetAlpha(a)
end

-- Shows the frames of the list in turn (numbered from 1), one delay each.
function frames(list)
  for i = 1, table.getn(list) do
    frame = list[i]
    if alphacount ~= 0 then
      alpha = alpha + alphadelta
      SetAlpha(alpha)
      alphacount = alphacount - 1
      if alphacount == 0 then
        alphadelta = 0
      end
    end
    SetCurrentFrame(frame - 1)
    WaitLuaNextFrame(frameDelay)
  end
end

function loop(n, list)
  for i = 1, n do
    frames(list)
  end
end

-- Plays another animation in this coroutine: run{"name", image = ..., mask =
-- ..., anim = "DoAnim"} loads it and calls its function.
function run(t)
  local name = t[1]
  local image = t.image or ""
  local mask = t.mask or ""
  local anim = t.anim or "DoAnim"
  if Load(name, image, mask) then
    local play = loadstring(GetScript() .. "; " .. anim .. "()")
    if play then
      play()
    end
  end
end

function die()
  Die()
end

function halt()
  Pause(true, -1)
end

function isPlaying(depth)
  return IsPlaying(depth or -1)
end

function endReferences()
end

function stop(depth)
  Pause(true, depth or -1)
end

function random(a, b)
  return Random(a, b)
end
