-- table.sort with a Lua comparator over records.
local seed = 42
local function rand()
  seed = math.fmod and math.fmod(seed * 16807, 2147483647) or math.mod(seed * 16807, 2147483647)
  return seed
end
local checksum = 0
for round = 1, 5 do
  local items = {}
  for i = 1, 40000 do items[i] = {key = rand(), id = i} end
  table.sort(items, function(a, b) return a.key < b.key end)
  local ok = 1
  for i = 2, 40000 do if items[i - 1].key > items[i].key then ok = 0 end end
  checksum = checksum + items[1].id + items[40000].id + ok
end
print(string.format("sort %.0f", checksum))
