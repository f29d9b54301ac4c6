-- Weak tables lose entries whose keys or values are no longer reachable.
local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
local weak_keys = setmetatable({}, {__mode = "k"})
local weak_values = setmetatable({}, {__mode = "v"})
local strong = {}
local keep = {}
for i = 1, 10 do
  local k = {}
  weak_keys[k] = i
  weak_values[i] = {}
  strong[i] = k
  if math.mod(i, 2) == 0 then keep[i] = weak_values[i] end
end
collectgarbage()
print(count(weak_keys), count(weak_values))
for i = 1, 10 do strong[i] = nil end
collectgarbage()
print(count(weak_keys), count(weak_values))
weak_values.s = "strings stay"
weak_values.n = 42
collectgarbage()
print(weak_values.s, weak_values.n)
local cache = setmetatable({}, {__mode = "v"})
local function get(name)
  local v = cache[name]
  if not v then v = {name = name}; cache[name] = v end
  return v
end
local held = get("a")
get("b")
collectgarbage()
print(cache.a == held, cache.b)
