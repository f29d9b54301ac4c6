-- Wide strings: literals, concatenation, keys, conversions and output.
local w = L"hello"
print(type(w), w)
print(L"a" .. 1 .. L"b", type(L"a" .. 1))
print(L"abc" == L"abc", L"abc" == "abc", rawequal(L"x", L"x"))
local t = {}
t["k"] = "narrow"
t[L"k"] = "wide"
print(t["k"], t[L"k"])
print(tostring(L"ab"), type(tostring(L"ab")))
print(string.len(tostring(L"\x263A")), string.byte(tostring(L"\x263A")))
print(L"\x263A", L"caf\xe9")
print(pcall(function() return "a" .. L"b" end))
print(pcall(function() return L"a" .. "b" end))
print(L"5" + 1, L"7 " * 2, L"0x10" + 0)
print(pcall(function() return L" 7" + 0 end))
print(towstring(42), type(towstring(42)), towstring(nil))
print(towstring("A\233") == L"A\xFFE9", towstring("") == L"")
print(tonumber(L"ff", 16), tonumber(L"12"), tonumber(L"zz"))
print(pcall(towstring, true))
print(pcall(string.upper, L"x"))
print(L"" == L"", tostring(L"") == "")
local parts = {}
for i = 1, 3 do parts[i] = L"<" .. i .. L">" end
print(parts[1] .. parts[2] .. parts[3])
