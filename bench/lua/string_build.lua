-- String building: string.format, concatenation and table.concat.
local total = 0
for round = 1, 120 do
  local parts = {}
  local n = 0
  for i = 1, 5000 do
    n = n + 1
    parts[n] = string.format("%d:%s;", i, "item" .. i)
  end
  local s = table.concat(parts, ",")
  total = total + string.len(s) + string.len(string.rep("ab", round))
end
print(string.format("string_build %.0f", total))
