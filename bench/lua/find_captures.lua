-- string.find with captures: reading settings lines ("key = value"),
-- coordinates, balanced brackets and positions out of generated text.
local lines = {}
local count = 0
for i = 1, 2000 do
  count = count + 1
  lines[count] = "  setting_" .. i .. " = (" .. i * 3 .. "," .. i * 7 .. ") tag[" .. i .. "]  "
end
local checksum = 0
for round = 1, 60 do
  for i = 1, count do
    local line = lines[i]
    local s, e, key, value = string.find(line, "^%s*([%w_]+)%s*=%s*(.-)%s*$")
    if s then
      local _, _, x, y = string.find(value, "%((%d+),(%d+)%)")
      local bs, be = string.find(value, "%b[]")
      local _, _, p1, word, p2 = string.find(line, "()(%a+)()", e - 8)
      checksum = checksum + string.len(key) + tonumber(x) + tonumber(y) + (be - bs) + p1 + p2
      if word then checksum = checksum + string.len(word) end
    end
    if string.find(line, "setting_1", 1, true) then checksum = checksum + 1 end
  end
end
print(string.format("find_captures %.0f", checksum))
