-- Array writes and reads: the sieve of Eratosthenes, repeated.
local count = 0
for round = 1, 60 do
  local flags = {}
  local n = 100000
  for i = 2, n do flags[i] = true end
  count = 0
  for i = 2, n do
    if flags[i] then
      count = count + 1
      for k = i + i, n, i do flags[k] = false end
    end
  end
end
print(string.format("sieve %.0f", count))
