-- Closures, upvalues shared between functions, function values.
local function counter()
  local n = 0
  return function() n = n + 1; return n end
end
local c1, c2 = counter(), counter()
print(c1(), c1(), c1(), c2(), c1())
local function pair()
  local v = 0
  local function get() return v end
  local function set(x) v = x end
  return get, set
end
local get, set = pair()
set(42)
print(get())
set(get() + 1)
print(get())
local function compose(f, g) return function(x) return f(g(x)) end end
local inc = function(x) return x + 1 end
local dbl = function(x) return x * 2 end
print(compose(inc, dbl)(5), compose(dbl, inc)(5))
local adders = {}
local i = 1
while i <= 3 do
  local j = i
  adders[i] = function(x) return x + j end
  i = i + 1
end
print(adders[1](10), adders[2](10), adders[3](10))
local function memo(f)
  local cache = {}
  return function(n)
    local v = cache[n]
    if v == nil then v = f(n); cache[n] = v end
    return v
  end
end
local calls = 0
local sq = memo(function(n) calls = calls + 1; return n * n end)
print(sq(4), sq(4), sq(5), calls)
local function curry(a) return function(b) return function(c) return a .. b .. c end end end
print(curry("x")("y")("z"))
local fs = {}
for k = 1, 3 do
  local captured = k * 100
  fs[k] = function() return captured end
end
print(fs[1](), fs[2](), fs[3]())
