-- Keys built as "k" .. i, stored into and read back from tables.
local checksum = 0
for round = 1, 12 do
  local store = {}
  for i = 1, 30000 do store["k" .. i] = i end
  local hits = 0
  for i = 1, 30000 do
    local v = store["k" .. i]
    if v then hits = hits + v end
    local w = store["item" .. i]
    if w then hits = hits - 1 end
  end
  for i = 1, 30000, 2 do store["k" .. i] = nil end
  for i = 1, 30000 do
    if store["k" .. i] then hits = hits + 1 end
  end
  checksum = checksum + hits
end
print(string.format("named_keys %.0f", checksum))
