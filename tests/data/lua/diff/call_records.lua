-- Call records: error levels across tail calls (each tail call loses a
-- level), records reused after tail calls, tail calls and returns inside
-- metamethods and comparators, and coroutines that yield from frames that
-- were called from script.

-- Levels. `direct` calls `blame` normally, `tail` in tail position.
local function blame(level) error("blamed", level) end
local function direct(level)
  blame(level)
  return "not reached"
end
local function tail(level) return blame(level) end
local function tail_tail(level) return tail(level) end
local function tail_then_direct(level) return direct(level) end
local function vararg_tail(...) return blame(arg[1]) end
local function tail_to_vararg(level) return vararg_tail(level, "extra") end
local cases = {
  {"direct", direct}, {"tail", tail}, {"tail tail", tail_tail},
  {"tail then direct", tail_then_direct}, {"tail to vararg", tail_to_vararg},
}
for _, case in ipairs(cases) do
  for level = 1, 4 do print(case[1], level, pcall(case[2], level)) end
  -- The records a tail call used are used again by plain calls.
  print("direct again", pcall(direct, 2))
end

-- The same from deeper frames, so that the records sit higher up: the
-- levels past the two lost ones land on the frames of `nest`.
local function nest(depth, f, level)
  if depth == 0 then return f(level) end
  local ok, msg = nest(depth - 1, f, level)
  return ok, msg
end
for depth = 1, 2 do
  for level = 2, 6 do print("nested", depth, level, pcall(nest, depth, tail_then_direct, level)) end
end

-- Metamethods run in their own interpreter loop; here they tail-call,
-- call and recurse, and their results must come back to the right frame.
local function scaled(x, f) return x * f end
local function sum(...)
  local s = 0
  for i = 1, arg.n do s = s + arg[i] end
  return s
end
local mt = {}
mt.__index = function(t, k) return scaled(k, t.factor) end
mt.__add = function(a, b) return sum(a.factor, b.factor, 1) end
mt.__concat = function(a, b)
  local left = type(a) == "table" and a.factor or a
  local right = type(b) == "table" and b.factor or b
  return left .. ":" .. right
end
mt.__lt = function(a, b) return scaled(a.factor, 1) < scaled(b.factor, 1) end
local function obj(f) return setmetatable({factor = f}, mt) end
local a, b = obj(3), obj(5)
local function reads(t, n)
  local total = 0
  for i = 1, n do total = total + t[i] end
  return total
end
print("index", reads(a, 10), reads(b, 4), a[7] + b[2])
print("arith", a + b, (a + b) + (b + a))
print("concat", a .. b, "x" .. a .. "y")
print("compare", a < b, b < a, a > b)
local list = {obj(4), obj(1), obj(9), obj(2), obj(7)}
table.sort(list, function(x, y) return x < y end)
local order = {}
for i = 1, table.getn(list) do order[i] = list[i].factor end
print("sorted", table.concat(order, " "))
table.sort(list, function(x, y) return scaled(y.factor, 1) < x.factor end)
for i = 1, table.getn(list) do order[i] = list[i].factor end
print("sorted down", table.concat(order, " "))

-- Coroutines that yield from frames called by script frames, from a tail
-- called frame and from a vararg frame; each resume continues all of them.
local function leaf(x) return coroutine.yield(x) end
local function middle(x)
  local got = leaf(x * 2)
  return got + 1
end
local function tail_leaf(x) return leaf(x + 100) end
local function vararg_leaf(...) return coroutine.yield(arg.n) end
local co = coroutine.wrap(function(start)
  local v = middle(start)
  local w = tail_leaf(v)
  local n = vararg_leaf(v, w, 3)
  local m = middle(n)
  return "done", v, w, n, m
end)
print("co", co(1))
print("co", co(10))
print("co", co(20))
print("co", co(30))
print("co", co(40))

-- Errors leave the records of a deep chain; the next calls start clean.
local function deep(n)
  if n == 0 then error("bottom", 2) end
  return (deep(n - 1))
end
for n = 1, 3 do print("deep", n, pcall(deep, n)) end
print("deep ok", pcall(nest, 5, function(l) return l * 2 end, 21))
