-- Upvalues across several levels, shared and closed at different times.
local function outer()
  local a = 1
  local function middle()
    local b = 10
    local function inner()
      a = a + 1
      b = b + 1
      return a + b
    end
    return inner
  end
  local f1, f2 = middle(), middle()
  return f1, f2, function() return a end
end
local f1, f2, geta = outer()
print(f1(), f1(), f2(), geta())
local makers = {}
local function make_counter(start)
  local count = start
  return {
    inc = function(n) count = count + (n or 1) return count end,
    get = function() return count end,
    reset = function() count = start end,
  }
end
local c = make_counter(5)
c.inc(); c.inc(10)
print(c.get())
c.reset()
print(c.get(), c.inc())
local fns = {}
local i = 1
while i <= 3 do
  local captured = i
  fns[i] = function() captured = captured * 10 return captured end
  i = i + 1
end
print(fns[1](), fns[1](), fns[2](), fns[3]())
local function recur_closure(n)
  if n == 0 then return function() return "base" end end
  local inner = recur_closure(n - 1)
  return function() return n .. ":" .. inner() end
end
print(recur_closure(4)())
