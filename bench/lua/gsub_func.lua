-- string.gsub with function replacements: a message template filled from a
-- table, words capitalised, numbers rewritten, and key=value pairs swapped.
local vars = {name = "Wren", garden = "Moss Hollow", count = "12", level = "7", item = "lantern"}
local template = "Hello $name, welcome to $garden! You carry $count seeds and a $item at level $level. "
local function lookup(key) return vars[key] or "?" end
local function capital(first, rest) return string.upper(first) .. rest end
local function double(digits) return tostring(tonumber(digits) * 2) end
local function swap(k, v) return v .. "=" .. k end

local checksum = 0
for round = 1, 30000 do
  vars.count = tostring(round)
  local text = string.gsub(template, "%$(%w+)", lookup)
  local caps, words = string.gsub(text, "(%a)(%w*)", capital)
  local doubled, numbers = string.gsub(caps, "%d+", double)
  local pairs_text = "alpha=1 beta=2 gamma=3 delta=" .. round .. " epsilon=5"
  local swapped, n = string.gsub(pairs_text, "(%w+)=(%w+)", swap)
  checksum = checksum + string.len(doubled) + words + numbers + n + string.len(swapped)
  checksum = checksum + string.byte(doubled, round - math.floor(round / 60) * 60 + 1)
end
print(string.format("gsub_func %.0f", checksum))
