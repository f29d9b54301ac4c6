-- A large array filled in tight numeric loops: smallest-factor table, then
-- boolean marks for the composites, as a level's grid would be.
local n = 400000
local checksum = 0
for round = 1, 6 do
  local factor = {}
  for i = 1, n do factor[i] = 0 end
  for i = 2, n do
    if factor[i] == 0 then
      for k = i, n, i do
        if factor[k] == 0 then factor[k] = i end
      end
    end
  end
  local composite = {}
  for i = 1, n do composite[i] = false end
  for i = 2, n do
    if factor[i] ~= i then composite[i] = true end
  end
  local primes = 0
  for i = 2, n do
    if not composite[i] then primes = primes + 1 end
  end
  checksum = checksum + primes + factor[n - 1] + factor[n - 3]
end
print(string.format("prime_table %.0f", checksum))
