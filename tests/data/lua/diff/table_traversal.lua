-- next and pairs over mixed tables; results sorted before printing.
local t = {10, 20, 30, x = "a", y = "b", [100] = "far", [2.5] = "frac", [true] = "yes"}
local keys = {}
for k, v in pairs(t) do table.insert(keys, tostring(k) .. "=" .. tostring(v)) end
table.sort(keys)
print(table.concat(keys, " "))
local n = 0
local k, v = next(t)
while k ~= nil do n = n + 1; k, v = next(t, k) end
print(n)
local deleting = {a = 1, b = 2, c = 3, d = 4}
for key in pairs(deleting) do deleting[key] = nil end
print(next(deleting))
local sum = 0
for _, v in pairs({5, 6, 7, x = 8}) do sum = sum + v end
print(sum)
local inverted = {}
for k2, v2 in pairs({one = 1, two = 2, three = 3}) do inverted[v2] = k2 end
print(inverted[1], inverted[2], inverted[3])
local count_types = {}
for _, v3 in pairs({1, "s", {}, true, 2, "t", print}) do
  local ty = type(v3)
  count_types[ty] = (count_types[ty] or 0) + 1
end
local lines = {}
for ty, c in pairs(count_types) do table.insert(lines, ty .. ":" .. c) end
table.sort(lines)
print(table.concat(lines, " "))
