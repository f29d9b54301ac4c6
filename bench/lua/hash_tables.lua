-- String keys: inserts, lookups and deletes in hash tables.
local total = 0
for round = 1, 10 do
  local t = {}
  for i = 1, 50000 do t["key" .. i] = i end
  for i = 1, 50000, 3 do t["key" .. i] = nil end
  for i = 1, 50000 do
    local v = t["key" .. i]
    if v then total = total + v end
  end
end
print(string.format("hash_tables %.0f", total))
