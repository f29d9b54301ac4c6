-- Sparks: two glows side by side. This effect only groups them: it draws
-- no particles of its own, and the window's updates reach the two glows.

CreateFx{spec = "social_glow.lua", x = -60, y = 0}
CreateFx{spec = "social_glow.lua", x = 60, y = 0, layer = 1}

function Update(seconds)
end
