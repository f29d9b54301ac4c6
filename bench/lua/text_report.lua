-- A score report built with string.format, cut up with string.sub and
-- string.byte, and joined with table.concat.
local checksum = 0
for round = 1, 40 do
  local lines = {}
  local count = 0
  for i = 1, 4000 do
    count = count + 1
    lines[count] = string.format("%d. %s scored %d points", i, "player" .. i, i * 7)
  end
  local report = table.concat(lines, "\n")
  local bytes = 0
  for i = 1, count do
    local line = lines[i]
    local head = string.sub(line, 1, 6)
    bytes = bytes + string.byte(head, 1) + string.len(string.sub(line, -6))
    for k = 1, string.len(line), 4 do bytes = bytes + string.byte(line, k) end
  end
  checksum = checksum + string.len(report) + bytes
end
print(string.format("text_report %.0f", checksum))
