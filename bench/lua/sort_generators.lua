-- Records produced by coroutine generators, sorted with script comparators
-- and read back through another generator: a leaderboard rebuilt each round.
local seed = 11
local function random(n)
  seed = math.fmod and math.fmod(seed * 16807, 2147483647) or math.mod(seed * 16807, 2147483647)
  return math.floor(seed / 2147483647 * n)
end
local function players(count)
  return coroutine.wrap(function()
    for i = 1, count do
      coroutine.yield({id = i, group = random(8), score = random(5000)})
    end
  end)
end
local function by_rank(a, b)
  if a.group ~= b.group then return a.group < b.group end
  if a.score ~= b.score then return a.score > b.score end
  return a.id < b.id
end
local function pages(list, size, total)
  return coroutine.wrap(function()
    for first = 1, total, size do
      local last = first + size - 1
      if last > total then last = total end
      coroutine.yield(list[first], list[last])
    end
  end)
end
local checksum = 0
for round = 1, 8 do
  local list = {}
  local n = 0
  for p in players(12000) do
    n = n + 1
    list[n] = p
  end
  table.sort(list, by_rank)
  for first, last in pages(list, 10, n) do
    checksum = checksum + first.id - last.id + first.score
  end
  local names = {}
  for i = 1, 3000 do names[i] = "p" .. list[i].id end
  table.sort(names, function(a, b) return a > b end)
  checksum = checksum + string.len(names[1]) + list[1].id + list[n].id
end
print(string.format("sort_generators %.0f", checksum))
