-- Method and field lookups through __index tables, native calls with every
-- result count, and argument checks of library functions.
local Base = {}
Base.__index = Base
function Base.new(x) return setmetatable({x = x}, Base) end
function Base:get() return self.x end
function Base:kind() return "base" end
local Mid = setmetatable({}, Base)
Mid.__index = Mid
function Mid:kind() return "mid" end
local Leaf = setmetatable({}, Mid)
Leaf.__index = Leaf
local leaf = setmetatable({x = 7}, Leaf)
print(leaf:get(), leaf:kind(), leaf.get == Base.get, leaf.missing, leaf:kind() .. Base.new(1):kind())
-- A function __index further down the chain, and one that answers nil.
local seen = {}
local Lazy = setmetatable({}, {__index = function(t, k) seen[k] = true return k .. "!" end})
Lazy.__index = Lazy
local obj = setmetatable({}, Lazy)
print(obj.anything, obj.other, seen.anything, seen.other)
local Quiet = setmetatable({}, {__index = function() return nil end})
Quiet.__index = Quiet
print(setmetatable({}, Quiet).nothing)
-- Changing the class after objects exist, and an object field shadowing it.
local probe = Base.new(3)
function Base:get() return self.x * 10 end
print(probe:get())
probe.get = function() return "own" end
print(probe:get(), Base.new(2):get())
-- A loop of __index tables.
local a, b = {}, {}
setmetatable(a, {__index = b})
setmetatable(b, {__index = a})
print(pcall(function() return a.nothing end))
-- Native functions with no, one and several results, fewer than wanted.
local function count(...) return arg.n end
print(count(string.find("hello", "(l)(l)")), count(string.find("hello", "l")), count(print ~= nil))
local x, y, z, w = string.find("hello", "(l)")
print(x, y, z, w)
local t = {string.find("xyz", "(y)(z)")}
print(t[1], t[2], t[3], t[4], t[5])
print(math.floor(3.7), math.max(4, 9, 2), string.rep("ab", 3), string.sub("hello", 2, -2))
print(string.len(123), string.sub(12345, 2, 3), string.format("%d %s %5.1f", 3, 4, 2.25))
print((pcall(string.sub)), (pcall(string.rep, "x")), (pcall(string.byte, {})))
-- Yields from native calls inside coroutines keep their results.
local co = coroutine.wrap(function(a)
  local b = coroutine.yield(a + 1)
  local c, d = coroutine.yield(b * 2)
  return c + d
end)
print(co(1), co(5), co(3, 4))
-- Many nested native calls grow the stack.
local function deep(n) if n == 0 then return 0 end return math.abs(deep(n - 1)) + 1 end
print(deep(150))
-- Array slots addressed by every kind of number.
local arr = {10, 20, 30}
print(arr[1], arr[3], arr[0], arr[-1], arr[1.5], arr[4], arr[2 ^ 31], arr[-2 ^ 31], arr[0 / 0 == 0 / 0 and 1 or 2])
arr[4] = 40; arr[2.0] = 21; arr[-0] = "zero"
print(arr[4], arr[2], arr[0], arr[-0])
