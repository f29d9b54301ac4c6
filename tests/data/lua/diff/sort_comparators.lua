-- Script comparators of table.sort: extra and missing parameters, tail
-- calls, upvalues, errors that leave the sort, yields, nested sorts.
local function fill(n, step)
  local t = {}
  for i = 1, n do t[i] = math.mod(i * step, 97) end
  return t
end
local function show(t) return table.concat(t, " ", 1, math.min(table.getn(t), 12)) end

-- a third parameter is always nil; locals start as nil
local t = fill(40, 13)
table.sort(t, function(a, b, c)
  local d
  if c ~= nil or d ~= nil then error("extra argument") end
  return a < b
end)
print(show(t))

-- a tail call into another script function, and an upvalue counting calls
local calls = 0
local function less(a, b) calls = calls + 1 return a > b end
t = fill(60, 29)
table.sort(t, function(a, b) return less(a, b) end)
print(show(t), calls > 60)

-- an error from the comparator leaves the sort, another sort ends
-- normally; repeated many times, the nesting of native calls comes back
-- each time
local failed = 0
for i = 1, 260 do
  local v = fill(10, 7)
  v[1 + math.mod(i, 10)] = 0
  local ok, msg = pcall(table.sort, v, function(a, b)
    if a == 0 or b == 0 then error("zero seen", 0) end
    return a < b
  end)
  if not ok and msg == "zero seen" then failed = failed + 1 end
  table.sort(v, function(a, b) return a > b end)
end
print("failed sorts", failed)

-- sorts inside comparators, several levels deep, still work afterwards
local function nested(depth)
  local u = fill(8, 3 + depth)
  table.sort(u, function(a, b)
    if depth > 1 and a == u[1] then nested(depth - 1) end
    return a < b
  end)
  return show(u)
end
print(pcall(nested, 30))

-- a comparator may not yield
local co = coroutine.create(function()
  local v = fill(10, 11)
  table.sort(v, function(a, b) coroutine.yield() return a < b end)
end)
print(coroutine.resume(co))

-- tables as elements, compared by two fields; comparisons made per element
local recs = {}
for i = 1, 50 do recs[i] = {k = math.mod(i * 7, 5), id = i} end
table.sort(recs, function(a, b)
  if a.k ~= b.k then return a.k < b.k end
  return a.id > b.id
end)
local ids = {}
for i = 1, 10 do ids[i] = recs[i].k .. ":" .. recs[i].id end
print(table.concat(ids, " "))
