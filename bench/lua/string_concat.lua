-- Strings built with `..` and string.format: log lines, a growing
-- paragraph cut back when long, and padded report columns.
local names = {"moss", "fern", "lantern", "hollow", "wren", "thorn", "mere"}
local checksum = 0
for round = 1, 40 do
  local paragraph = ""
  for i = 1, 3000 do
    local name = names[i - math.floor(i / 7) * 7 + 1]
    local line = "item " .. i .. ": " .. name .. " x" .. i * 3 .. " at (" .. round .. "," .. i .. ")"
    paragraph = paragraph .. line .. "; "
    if string.len(paragraph) > 1500 then
      checksum = checksum + string.len(paragraph)
      paragraph = ""
    end
    local row = string.format("%-8s|%5d|%6.2f|%s", name, i, i / 8, "r" .. round)
    checksum = checksum + string.len(row) + string.len(line)
  end
  checksum = checksum + string.len(string.format("%s/%s/%d", paragraph, names[1], round))
end
print(string.format("string_concat %.0f", checksum))
