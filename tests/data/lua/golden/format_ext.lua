-- format directives of this language: %Q, %B and the binary %b forms.
local function bytes(s)
  local out = {}
  for i = 1, string.len(s) do table.insert(out, string.byte(s, i)) end
  return table.concat(out, " ")
end
print(string.format("%Q", "a\nb"))
print(string.format("%Q", "tab\tq\"b\\"))
print(string.format("%Q", "\0\1\127\128\255"))
print(string.format("%Q", 12.5))
print(string.format("%Q", L"A\x263A"))
print(string.format("%Q", L"\7\13\"\\z\x100"))
print(string.format("%Q|%q", "\7\8\11\12", "\0"))
print(bytes(string.format("%bw%bb", 258, 7)))
print(bytes(string.format("%bd", -2)))
print(bytes(string.format("%bF", 1)))
print(bytes(string.format("%bf", 1.5)))
print(bytes(string.format("%bb%bz%bb", 1, 2, 3)))
print(string.format("%B %B %B", true, false, nil))
print(string.format("[%5B]", true))
print(pcall(string.format, "%B", 0))
local s = "mixed \0 bytes \200 and \"quotes\"\n\r\t end"
print(loadstring("return " .. string.format("%Q", s))() == s)
local w = L"wide \x263A \"q\" \\ \x7f end"
print(loadstring("return " .. string.format("%Q", w))() == w)
print(string.format("%s and %d", "text", 3.7))
