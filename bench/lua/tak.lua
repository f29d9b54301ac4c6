-- Recursive calls of small functions: Takeuchi's function (three arguments,
-- deep recursion) and Ackermann's (two arguments, very deep).
local function tak(x, y, z)
  if y >= x then return z end
  return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
end
local function ack(m, n)
  if m == 0 then return n + 1 end
  if n == 0 then return ack(m - 1, 1) end
  return ack(m - 1, ack(m, n - 1))
end
local checksum = 0
for round = 1, 2 do
  checksum = checksum + tak(22, 14, 6) + tak(24, 16, 8) + round
end
for round = 1, 12 do
  checksum = checksum + ack(2, 300 + round) + ack(3, 6)
end
print(string.format("tak %.0f", checksum))
