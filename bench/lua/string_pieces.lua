-- Strings grown a piece at a time: a line built character by character and
-- word by word with `..`, chains of short pieces joined in one expression,
-- padding made with string.rep, and lines gathered for table.concat.
local mod = math.fmod or math.mod
local words = {"lantern", "moss", "wren", "hollow", "thorn", "mere", "fern", "bramble"}
local checksum = 0
for round = 1, 400 do
  local line = ""
  for i = 1, 400 do
    line = line .. string.char(97 + mod(i * round, 26))
  end
  local sentence = ""
  for i = 1, 300 do
    local w = words[mod(i + round, 8) + 1]
    sentence = sentence .. w .. " "
    if string.len(sentence) > 200 then
      checksum = checksum + string.len(sentence)
      sentence = ""
    end
  end
  local rows = {}
  for i = 1, 500 do
    local w = words[mod(i, 8) + 1]
    local pad = string.rep(".", 12 - string.len(w))
    rows[i] = "[" .. round .. "] " .. w .. pad .. i .. "/" .. i * 2 .. " <" .. string.sub(line, i - 5, i) .. ">"
  end
  local page = table.concat(rows, "\n")
  checksum = checksum + string.len(line) + string.len(page) + string.byte(page, 300 + round)
end
print(string.format("string_pieces %.0f", checksum))
