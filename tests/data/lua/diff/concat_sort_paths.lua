-- table.concat and table.sort on the paths that work on the table directly.
print(table.concat({1, "a", 2.5, "b", -0.125, 1e15}, ", "))
print("[" .. table.concat({}) .. "]", "[" .. table.concat({"x"}, "-", 1, 1) .. "]")
print(table.concat({"a", "b", "c"}, "", 2), table.concat({"a", "b", "c"}, "--", 1, 2))
print("[" .. table.concat({"a", "b"}, ",", 3, 2) .. "]", table.concat({"p", "q", "r"}, ", ", 2, 3))
local parts = {}
for i = 1, 3000 do parts[i] = "item" .. i end
local joined = table.concat(parts, ";")
print(string.len(joined), string.sub(joined, 1, 20), string.sub(joined, -12))
-- A joined string is the same string as an equal one made another way.
local keys = {abc = 1}
print(keys[table.concat({"ab", "c"})], keys[table.concat({"a", "b", "c"}, "")])
keys[table.concat({"x", "y"}, "")] = 5
print(keys.xy, table.concat({"ab", "c"}) == "abc")
print((pcall(table.concat, {1, {}})), (pcall(table.concat, {"a", "b"}, ",", 1, 3)))

local seed = 3
local function random(n)
  seed = math.mod(seed * 16807, 2147483647)
  return math.floor(seed / 2147483647 * n)
end
local numbers = {}
for i = 1, 200 do numbers[i] = random(50) end
table.sort(numbers)
print(numbers[1], numbers[100], numbers[200])
table.sort(numbers, function(a, b) return a > b end)
print(numbers[1], numbers[100], numbers[200])
local words = {"pear", "apple", "fig", "kiwi", "banana", "cherry"}
table.sort(words)
print(table.concat(words, " "))
table.sort(words, function(a, b) return string.len(a) < string.len(b) or (string.len(a) == string.len(b) and a < b) end)
print(table.concat(words, " "))
local records = {}
for i = 1, 100 do records[i] = {level = random(5), score = random(1000), id = i} end
table.sort(records, function(a, b)
  if a.level ~= b.level then return a.level > b.level end
  if a.score ~= b.score then return a.score < b.score end
  return a.id < b.id
end)
print(records[1].id, records[50].id, records[100].id)
for n = 0, 3 do
  local t = {}
  for i = 1, n do t[i] = n - i end
  table.sort(t)
  print(n, table.concat(t, ","))
end
print((pcall(table.sort, {3, 1, "x"})), (pcall(table.sort, {3, 2, 1}, function(a, b) error("stop") end)))
-- An order function that grows the table while it runs.
local grow = {5, 4, 3, 2, 1}
local calls = 0
table.sort(grow, function(a, b)
  calls = calls + 1
  grow[100 + calls] = calls
  return a < b
end)
print(grow[1], grow[2], grow[3], grow[4], grow[5], calls > 0)
