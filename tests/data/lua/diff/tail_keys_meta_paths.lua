-- Tail calls, new table keys and setmetatable on the interpreter's direct
-- paths and their general fallbacks; functions compiled one after another
-- at several depths with overlapping constants.

-- Tail calls: argument counts, results, natives, varargs, callable tables.
local function three(a, b, c) return a, b, c end
local function tail_more(x) return three(x, x + 1, x + 2, x + 3, x + 4) end
local function tail_fewer(x) return three(x) end
print("tail args", tail_more(1))
print("tail missing", tail_fewer(7))
local function tail_native(s) return string.upper(s) end
print("tail native", tail_native("abc"))
local function va(...) return arg.n, arg[1], arg[3] end
local function tail_vararg(a) return va(a, "m", a) end
print("tail vararg", tail_vararg("q"))
local callable = setmetatable({}, {__call = function(self, v) return "called", v end})
local function tail_callable(v) return callable(v) end
print("tail callable", tail_callable(5))
local function tail_none() return three() end
print("tail none", tail_none())
print("tail in list", (tail_more(10)), tail_more(20))

-- Deep tail recursion keeps one frame.
local function count_down(n, acc)
  if n == 0 then return acc end
  return count_down(n - 1, acc + n)
end
print("deep tail", count_down(200000, 0))
local even, odd
function even(n) if n == 0 then return true end return odd(n - 1) end
function odd(n) if n == 0 then return false end return even(n - 1) end
print("mutual tail", even(100001), odd(7777))

-- Upvalues of the caller are closed before its frame is reused.
local saved = {}
local function capture_then_tail(n)
  local x = n * 2
  saved[n] = function() return x end
  x = x + 1
  if n > 0 then return capture_then_tail(n - 1) end
  return "done"
end
print("closed", capture_then_tail(3), saved[3](), saved[2](), saved[1](), saved[0]())

-- Errors raised inside a tail-called function and in a coroutine.
local function fails(v) error("bad " .. v, 0) end
local function tail_fails(v) return fails(v) end
print("tail error", pcall(tail_fails, "value"))
local co = coroutine.wrap(function(a)
  local function step(n)
    local got = coroutine.yield(n)
    if got == "stop" then return "stopped", n end
    return step(n + got)
  end
  return step(a)
end)
print("co tail", co(1), co(2), co(3), co("stop"))

-- New keys: plain tables, "__newindex" functions and tables, metatables
-- changed after the keys were first stored.
local plain = {}
for i = 1, 40 do plain["k" .. i] = i end
plain.k5 = nil
plain.k5 = "again"
local s = 0
for i = 1, 40 do if type(plain["k" .. i]) == "number" then s = s + plain["k" .. i] end end
print("plain", s, plain.k5)

local log = {}
local watched = setmetatable({}, {__newindex = function(t, k, v) log[table.getn(log) + 1] = k; rawset(t, k, v * 10) end})
watched.a = 1
watched.b = 2
watched.a = 3
print("newindex fn", watched.a, watched.b, table.concat(log, ","))

local store = {}
local proxy = setmetatable({}, {__newindex = store})
proxy.x = 1
proxy[2] = "two"
print("newindex table", rawget(proxy, "x"), store.x, store[2])

local mt = {}
local late = setmetatable({}, mt)
late.first = 1
mt.__newindex = function(t, k, v) rawset(t, k, "late " .. tostring(v)) end
late.second = 2
late.first = 11
print("late meta", late.first, late.second)
mt.__newindex = nil
late.third = 3
print("meta removed", late.third)

local self_meta = {}
setmetatable(self_meta, self_meta)
self_meta.one = 1
self_meta.__newindex = function(t, k, v) rawset(t, k, v + 100) end
self_meta.two = 2
print("own metatable", self_meta.one, self_meta.two)

print("nil key", (pcall(function() local t = {} t[nil] = 1 end)))
print("nan key", (pcall(function() local t = {} t[0 / 0] = 1 end)))
local numbers = {}
for i = 1, 50 do numbers[i * 3] = i end
numbers[1.5] = "half"
numbers[-1] = "minus"
local total = 0
for k, v in pairs(numbers) do if type(v) == "number" then total = total + k * v end end
print("number keys", total, numbers[1.5], numbers[-1], numbers[150])

-- setmetatable: results, nil, protected metatables, bad arguments.
local obj = {}
local class = {__index = {greet = function() return "hi" end}}
print("set returns self", setmetatable(obj, class) == obj, obj.greet())
print("set nil", setmetatable(obj, nil) == obj, obj.greet)
local guarded = setmetatable({}, {__metatable = "locked"})
print("protected", pcall(setmetatable, guarded, {}), getmetatable(guarded))
print("protected nil", (pcall(setmetatable, guarded, nil)))
print("bad first", (pcall(setmetatable, 1, {})))
print("bad second", (pcall(setmetatable, {}, 1)))
print("missing second", (pcall(setmetatable, {})))
local false_guard = setmetatable({}, {__metatable = false})
print("false guard", (pcall(setmetatable, false_guard, {})), getmetatable(false_guard))

-- Many functions at several depths with overlapping constants; one with
-- more constants than the others in between.
local made = {}
for step = 1, 6 do
  local i = step
  made[i] = function(a)
    local t = {x = a, y = "y" .. i, 1, 2.5}
    local inner = function(b)
      local u = {x = b, z = "z", 2.5, 7}
      local deeper = function(c)
        return function(d)
          return function(e) return c + d + e + 7 + 2.5, "x" end
        end
      end
      return u.x + u[1] + u[2] + deeper(1)(2)(3)
    end
    return t.x + t[1] + t[2] + inner(a) + i
  end
end
local function many_constants()
  return 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
    61, 62, 63, 64, 65, 66, 67, 68, 69, 70, "a", "b", "c", 0.5, -1
end
local function after_many() return 1, "a", 0.5, "new" end
local sum = 0
for i = 1, 6 do sum = sum + made[i](i) end
local all = {many_constants()}
print("depths", sum, table.getn(all), all[70], all[74], after_many())
