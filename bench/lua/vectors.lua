-- Objects with methods found through __index; every operation makes a new
-- object.
local Vec = {}
Vec.__index = Vec
function Vec.new(x, y)
  local v = {x = x, y = y}
  setmetatable(v, Vec)
  return v
end
function Vec:add(o) return Vec.new(self.x + o.x, self.y + o.y) end
function Vec:scale(s) return Vec.new(self.x * s, self.y * s) end
function Vec:dot(o) return self.x * o.x + self.y * o.y end
local pos = Vec.new(0, 0)
local vel = Vec.new(1, 2)
local checksum = 0
for i = 1, 600000 do
  local step = vel:scale(0.5)
  pos = pos:add(step)
  if pos.x > 1000 then pos = Vec.new(0, pos.y - 1000) end
  checksum = checksum + step:dot(vel)
end
print(string.format("vectors %.0f %.0f %.0f", pos.x, pos.y, checksum))
