-- The compiler: build a large script as text and compile it repeatedly.
local compile = loadstring or load
local parts = {}
local n = 0
for i = 1, 2000 do
  n = n + 1
  parts[n] = string.format(
    "F[%d] = function(a, b)\n  local t = {x = a, y = b, %d}\n  if a > b then return t.x - b * %d else return t.y + a end\nend\nr = r + F[%d](%d, %d)\n",
    i, i, i, i, i, i + 1)
end
local source = "local r = 0\nlocal F = {}\n" .. table.concat(parts) .. "return r\n"
local total = 0
for round = 1, 20 do
  local chunk = assert(compile(source))
  total = total + chunk()
end
print(string.format("compile %.0f", total))
