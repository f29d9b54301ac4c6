-- A coroutine.wrap generator driving a generic for loop.
local function range(n, step)
  return coroutine.wrap(function()
    for i = 1, n, step do coroutine.yield(i) end
  end)
end
local function evens(source)
  return coroutine.wrap(function()
    for v in source do
      if math.floor(v / 2) * 2 == v then coroutine.yield(v) end
    end
  end)
end
local checksum = 0
for round = 1, 10 do
  for v in range(100000, 1) do checksum = checksum + v end
  for v in evens(range(60000, 3)) do checksum = checksum + v end
end
print(string.format("generator %.0f", checksum))
