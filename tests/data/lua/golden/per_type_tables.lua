-- Values without metatables of their own share a table per type.
print((5).x, (true).y, (print).z, (L"w").v)
local s = "text"
s.foo = 1
print(string.foo, ("other").foo)
local n = 5
n.bar = "numbers"
print((7).bar, getmetatable(1).bar)
print(type(getmetatable(1)), type(getmetatable("")), getmetatable("") == string, getmetatable(nil))
print(type(getmetatable({})), type(getmetatable(setmetatable({}, nil))))
print(getmetatable({}) == getmetatable({}), getmetatable(1) == getmetatable(true))
print(("abc"):upper(), ("x"):rep(3), s:len())
print(pcall(function() local z = nil; return z.field end))
local f = function() end
f.attr = "fn"
print(print.attr)
local co = coroutine.create(function() end)
co.tag = "threads"
print(coroutine.create(function() end).tag)
