-- String values index the string library: method calls on strings.
local s = "Mixed Case Text"
print(s:upper(), s:lower(), s:len())
print(s:sub(7, 10), s:rep(2, "ignored"), s:byte(1))
print(s:find("Case"), s:find("%u%l+", 2))
print(s:gsub("%s", "_"))
print(("%d-%s"):format(7, "x"))
for w in s:gfind("%a+") do print(w) end
local name = "world"
print(("hello " .. name):upper())
print(string.len(s) == s:len(), s.len == string.len)
print(pcall(function() local x = 5; return x:upper() end) == false)
