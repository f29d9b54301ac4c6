-- table.sort with script comparators: numbers descending, then records by
-- two fields.
local seed = 7
local function random(n)
  seed = math.fmod and math.fmod(seed * 16807, 2147483647) or math.mod(seed * 16807, 2147483647)
  return math.floor(seed / 2147483647 * n)
end
local checksum = 0
for round = 1, 6 do
  local scores = {}
  for i = 1, 30000 do scores[i] = random(1000000) end
  table.sort(scores, function(a, b) return a > b end)
  local players = {}
  for i = 1, 20000 do players[i] = {level = random(50), score = random(100000), id = i} end
  table.sort(players, function(a, b)
    if a.level ~= b.level then return a.level > b.level end
    return a.score < b.score
  end)
  checksum = checksum + scores[1] + scores[30000] + scores[15000] + players[1].id + players[20000].id
end
print(string.format("sort_scores %.0f", checksum))
