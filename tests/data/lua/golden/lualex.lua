-- string.lualex decodes backslash escapes.
local function bytes(s)
  local out = {}
  for i = 1, string.len(s) do table.insert(out, string.byte(s, i)) end
  return table.concat(out, " ")
end
print(string.lualex("a\\x41b", 0))
print(string.lualex("\\65\\66", 0))
print(string.lualex("\\q", 0))
print(bytes(string.lualex("\\n\\t\\\\\\\"", 0)))
print(bytes(string.lualex("x\\", 0)))
print(string.lualex("\\xg", 0))
print(bytes(string.lualex("\\300", 0)))
print(bytes(string.lualex("\\1234", 0)))
print(bytes(string.lualex("\\a\\b\\f\\r\\v", 0)))
print(bytes(string.lualex("\\x4", 0)), bytes(string.lualex("\\xFFF", 0)))
print(bytes(string.lualex("A\\x263a", 1)))
print(bytes(string.lualex("\\n", 1)))
print(string.lualex("plain text", 0), string.lualex("", 0) == "")
