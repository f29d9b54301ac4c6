-- Method calls through __index chains.
local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:add(o) return Point.new(self.x + o.x, self.y + o.y) end
function Point:dot(o) return self.x * o.x + self.y * o.y end
local Point3 = setmetatable({}, {__index = Point})
Point3.__index = Point3
function Point3.new(x, y, z) local p = Point.new(x, y); p.z = z; return setmetatable(p, Point3) end
function Point3:norm1() return self.x + self.y + self.z end
local acc = Point.new(0, 0)
local sum = 0
for i = 1, 1000000 do
  local p = Point3.new(i, 1, 2)
  acc = acc:add(p)
  sum = sum + p:dot(acc) * 0 + p:norm1()
end
print(string.format("methods %.0f %.0f %.0f", acc.x, acc.y, sum))
