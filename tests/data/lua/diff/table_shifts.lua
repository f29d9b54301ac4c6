-- table.insert and table.remove at every kind of position, on lists whose
-- elements sit in the array part and on lists that outgrow it, checked
-- against a copy kept by hand; queues that nil the slots they take; sorts
-- with script comparators on lists in and beyond the array part.
local seed = 12345
local function rand(n)
  seed = math.mod and math.mod(seed * 16807, 2147483647) or math.fmod(seed * 16807, 2147483647)
  return math.floor(seed / 2147483647 * n)
end
local function same(t, model, n)
  if table.getn(t) ~= n then return false end
  for i = 1, n do
    if t[i] ~= model[i] then return false end
  end
  return t[n + 1] == nil
end

-- A table whose integer keys land in the spare nodes of a hash part made
-- for named fields: they stay out of the array part until it fills up.
local function hashed()
  local fields = {}
  for i = 1, 40 do fields[i] = "f" .. i .. " = " .. i end
  local make = loadstring("return {" .. table.concat(fields, ", ") .. "}")
  return make()
end

for round = 1, 8 do
  local t = round > 4 and hashed() or {}
  local model, n = {}, 0
  local limit = round * 40
  local ok = true
  for step = 1, limit * 3 do
    local op = rand(10)
    if op <= 5 or n == 0 then
      local pos = rand(n + 1) + 1
      local v = round * 1000 + step
      if op <= 2 then
        table.insert(t, pos, v)
      else
        pos = n + 1
        table.insert(t, v)
      end
      for i = n, pos, -1 do model[i + 1] = model[i] end
      model[pos] = v
      n = n + 1
    elseif op <= 7 then
      local pos = rand(n) + 1
      local got = table.remove(t, pos)
      if got ~= model[pos] then ok = false end
      for i = pos, n - 1 do model[i] = model[i + 1] end
      model[n] = nil
      n = n - 1
    elseif op == 8 then
      local got = table.remove(t)
      if got ~= model[n] then ok = false end
      model[n] = nil
      n = n - 1
    else
      local got = table.remove(t, 1)
      if got ~= model[1] then ok = false end
      for i = 1, n - 1 do model[i] = model[i + 1] end
      model[n] = nil
      n = n - 1
    end
    if not same(t, model, n) then ok = false end
  end
  print("round", round, ok, n, t[1], t[n])
end

-- Removing from an empty list, and past the end.
local e = {}
print(table.remove(e), table.getn(e))
local f = {10, 20, 30}
print(table.remove(f, 3), table.getn(f), f[1], f[2], f[3])
table.insert(f, 1, "a")
table.insert(f, 2, "b")
print(table.concat(f, ","))

-- A queue that takes from the front by nil-ing slots; the live window moves
-- far beyond where the list started.
local q, first, last = {}, 1, 0
local sum = 0
for i = 1, 5000 do
  last = last + 1
  q[last] = i
  if math.mod and math.mod(i, 3) == 0 or math.fmod and math.fmod(i, 3) == 0 then
    sum = sum + q[first]
    q[first] = nil
    first = first + 1
  end
end
while first <= last do
  sum = sum + q[first]
  q[first] = nil
  first = first + 1
end
print("queue", sum, first, last, next(q))

-- Sorts with comparators: a list in the array part, a list whose elements
-- were stored from the back (first in the hash part), records by two keys.
local a = {}
for i = 1, 300 do a[i] = rand(1000) end
table.sort(a, function(x, y) return x > y end)
local sorted = true
for i = 2, 300 do if a[i - 1] < a[i] then sorted = false end end
print("sort array", sorted, a[1], a[300])
local b = hashed()
for i = 1, 20 do b[i] = rand(100) * 1000 + i end
table.sort(b, function(x, y) return x < y end)
sorted = true
for i = 2, 20 do if b[i - 1] > b[i] then sorted = false end end
print("sort in the hash part", sorted, b[1], b[20], b.f7)
local recs = {}
for i = 1, 150 do recs[i] = {group = rand(5), id = i} end
table.sort(recs, function(x, y)
  if x.group ~= y.group then return x.group < y.group end
  return x.id > y.id
end)
local line = {}
for i = 1, 150, 15 do line[table.getn(line) + 1] = recs[i].group .. ":" .. recs[i].id end
print(table.concat(line, " "))
local strs = {}
for i = 1, 100 do strs[i] = "s" .. rand(50) end
table.sort(strs)
print(strs[1], strs[50], strs[100])
