-- Iterating over matches (string.gfind; string.gmatch where only that
-- exists): word counts over a text and key=value pairs out of a record.
local gfind = string.gfind or string.gmatch
local words = {"moss", "fern", "lantern", "hollow", "wren", "thorn", "mere", "seed", "bloom", "path"}
local parts = {}
local n = 0
for i = 1, 3000 do
  n = n + 1
  parts[n] = words[i - math.floor(i / 10) * 10 + 1]
  if i - math.floor(i / 7) * 7 == 0 then
    n = n + 1
    parts[n] = "x" .. i
  end
end
local text = table.concat(parts, " ")
local record = "id=17 kind=fern height=42 colour=green age=3 owner=wren"
local checksum = 0
for round = 1, 300 do
  local counts = {}
  local total = 0
  for w in gfind(text, "%a+") do
    counts[w] = (counts[w] or 0) + 1
    total = total + 1
  end
  for k, v in gfind(record, "(%w+)=(%w+)") do
    checksum = checksum + string.len(k) + string.len(v)
  end
  for digits in gfind(text, "%d+") do checksum = checksum + tonumber(digits) end
  checksum = checksum + total + counts.moss + counts.x
end
print(string.format("gfind_words %.0f", checksum))
