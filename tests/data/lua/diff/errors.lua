-- error, pcall and xpcall with messages, levels and non-string values.
print(pcall(error, "plain"))
print(pcall(error))
print(pcall(function() error("with position") end))
print(pcall(function() error("no position", 0) end))
local function lvl2() error("blame the caller", 2) end
print(pcall(function() lvl2() end))
local ok, e = pcall(function() error({code = 7}) end)
print(type(e), e.code)
print(pcall(function() local t = nil; return t.field end))
print(pcall(function() return undefined_global.x end))
print(pcall(function() undefined_function() end))
print(pcall(function() local t = {} ; t.method() end))
print(pcall(function() local t = {}; t:method() end))
print(pcall(function() local t = {} ; return t.a.b end))
print(pcall(function() return 1 < "2" end))
print(pcall(function() return {} < {} end))
print(pcall(function() local x; return x .. "s" end))
print(pcall(function() return -{} end))
print(xpcall(function() error("handled") end, function(m) return "handler: " .. m end))
print(xpcall(function() return "fine", 2 end, print))
print(pcall(pcall, error, "nested"))
print(pcall(assert, false))
print(pcall(assert, nil, "custom assert"))
print(pcall(string.rep))
print(pcall(string.upper, nil))
local function thrower(kind)
  if kind == 1 then error("string error") end
  if kind == 2 then error(42) end
  if kind == 3 then error(nil) end
  return "no error"
end
for k = 1, 4 do print(k, pcall(thrower, k)) end
local ok2, msg = pcall(function() error(setmetatable({}, {__tostring = function() return "custom" end})) end)
print(ok2, tostring(msg))
