-- Numeric for loops with empty bodies: counting up, counting down by a
-- fraction, and a short inner loop started many times.
local checksum = 0
for i = 1, 60000000 do end
for i = 1000000, 1, -0.25 do end
for round = 1, 200000 do
  for j = round, round + 40, 2 do end
  checksum = checksum + 1
end
print(string.format("empty_loop %.0f", checksum))
