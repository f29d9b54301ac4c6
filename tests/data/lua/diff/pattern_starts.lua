-- Searches whose patterns begin with a single item (a class, a set, a
-- literal, behind captures) and ones that do not (quantifiers that allow
-- nothing, anchors, balances, frontiers, back references), run through
-- find, gsub and gfind at several starting points; malformed patterns.
local gfind = string.gfind or string.gmatch
local subjects = {
  "key=value, other = 42; x=y",
  "  leading spaces and (nested (brackets)) here  ",
  "",
  "aaa;bbb;;c",
  "$name and $other cost 12,50 or 7.5",
  "Hello World  hello    world",
}
local patterns = {
  "%a+", "(%w+)=(%w+)", "()(%a+)()", "[%d,]+", "[^%s]+", "%S+", "x*", "a-;", "a?b", "%$(%w+)",
  "(h)(e)(l)", "%.", "[a-c]+", "%u%l+", "(a)%1", "%b()", "%f[%w]%w+", "^(%s*)", "$", "a$", ".-;",
  "%A+", "[%]]", "((%a)%a)", "(%s*)(%w*)", ";;", "o", "%d", "[]]", "^%a",
}
local function show(...)
  local parts = {}
  for i = 1, arg.n do parts[i] = tostring(arg[i]) end
  return table.concat(parts, " ")
end
local function wrap(...)
  local parts = {}
  for i = 1, arg.n do parts[i] = tostring(arg[i]) end
  return "[" .. table.concat(parts, "|") .. "]"
end
for si = 1, table.getn(subjects) do
  local s = subjects[si]
  for pi = 1, table.getn(patterns) do
    local p = patterns[pi]
    local line = {si .. "/" .. pi}
    line[2] = show(string.find(s, p))
    line[3] = show(string.find(s, p, 4))
    line[4] = show(string.find(s, p, -3))
    line[5] = show(string.gsub(s, p, wrap))
    line[6] = show(string.gsub(s, p, wrap, 2))
    local found = {}
    local count = 0
    for a, b in gfind(s, p) do
      count = count + 1
      if count <= 6 then found[count] = tostring(a) .. "," .. tostring(b) end
    end
    line[7] = count .. ":" .. table.concat(found, " ")
    print(table.concat(line, " # "))
  end
end
print(string.gsub("hello world", "(o)", "<%1>"))
print(string.gsub("abc", "(b)", "%%"))
print(string.find("a.b", ".", 1, true), string.find("a+b", "+", 1, true))
for _, p in ipairs({"[a", "%", "(()", "(a", "a)", "(a)%2"}) do
  print(p, pcall(string.find, "abc", p))
  print(p, pcall(string.gsub, "abc", p, "x"))
end
-- Numbers read from text.
for _, text in ipairs({"42", "007", "-12", "+5", " 12 ", "1e3", "12x", "", "-", "12.", "123456789012345",
                       "1234567890123456", "-98765432109876543", "  -0  ", "3 4"}) do
  local n = tonumber(text)
  print(string.format("%q", text), n, n and 1 / (n + 0 * n) or "")
end
