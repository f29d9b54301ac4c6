-- Readings gathered from several sensor coroutines, resumed in turn until
-- all are spent, then ordered by script comparators: by a looked-up weight,
-- by name, and by two fields with the position as the last tie-breaker.
local mod = math.fmod or math.mod
local seed = 5
local function random(n)
  seed = mod(seed * 16807, 2147483647)
  return math.floor(seed / 2147483647 * n)
end
local function sensor(id, count)
  return coroutine.create(function()
    for i = 1, count do
      coroutine.yield(id * 100000 + i, random(1000))
    end
  end)
end
local checksum = 0
for round = 1, 3 do
  local sensors = {}
  for id = 1, 12 do sensors[id] = sensor(id, 1200 + id * 50) end
  local keys, values, names = {}, {}, {}
  local n = 0
  local live = 12
  while live > 0 do
    for id = 1, 12 do
      local co = sensors[id]
      if co then
        local ok, key, value = coroutine.resume(co)
        if key then
          n = n + 1
          keys[n] = key
          values[key] = value
          names[n] = "s" .. mod(key * 7919, 100003)
        else
          sensors[id] = false
          live = live - 1
        end
      end
    end
  end
  local weight = values
  table.sort(keys, function(a, b)
    local wa, wb = weight[a], weight[b]
    if wa ~= wb then return wa < wb end
    return a < b
  end)
  table.sort(names, function(a, b) return a > b end)
  checksum = checksum + keys[1] + keys[n] + keys[math.floor(n / 2)] + string.len(names[1] .. names[n])
  local records = {}
  for i = 1, n do records[i] = {at = i, band = mod(weight[keys[i]], 7), key = keys[i]} end
  table.sort(records, function(a, b)
    if a.band ~= b.band then return a.band > b.band end
    return a.at < b.at
  end)
  checksum = checksum + records[1].key + records[n].at
end
print(string.format("sort_streams %.0f", checksum))
