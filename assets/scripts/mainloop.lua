-- Start-up script: the engine runs this file once the display is set up and
-- starts the function it returns as the window script's coroutine.
return function()
  DoMainWindow("dialogs/start.lua")
end
