-- Closure creation and upvalue access.
local function counter()
  local n = 0
  return function(k) n = n + k; return n end
end
local total = 0
for i = 1, 600000 do
  local c = counter()
  c(i); c(1)
  total = total + c(0)
end
local function compose(f, g) return function(x) return f(g(x)) end end
local inc = function(x) return x + 1 end
local f = inc
for i = 1, 50 do f = compose(f, inc) end
for i = 1, 20000 do total = total + f(i) end
print(string.format("closures %.0f", total))
