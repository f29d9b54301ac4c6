-- Tables with many keys of several kinds: growth, lookups, traversal, deletion.
local function sorted_keys(t)
  local keys = {}
  for k in pairs(t) do table.insert(keys, tostring(k)) end
  table.sort(keys)
  return keys
end
for _, n in ipairs({1, 2, 3, 7, 8, 9, 12, 16, 17, 20, 33, 64, 100, 257}) do
  local t = {}
  for i = 1, n do t["k" .. i] = i end
  local count, sum = 0, 0
  for k, v in pairs(t) do count = count + 1; sum = sum + v end
  print(n, count, sum, t["k" .. n], t["k" .. (n + 1)])
end
local mixed = {}
for i = 1, 50 do
  mixed[i] = i
  mixed[-i] = -i
  mixed[i + 0.5] = "half"
  mixed["s" .. i] = i * 2
end
mixed[true] = "t"
mixed[false] = "f"
local keys = sorted_keys(mixed)
print(table.getn(keys), keys[1], keys[100], keys[table.getn(keys)])
for i = 1, 50, 2 do mixed["s" .. i] = nil; mixed[i] = nil end
local left = 0
for k, v in pairs(mixed) do left = left + 1 end
print(left)
local t = {}
for i = 1, 40 do t["x" .. i] = i end
for k in pairs(t) do t[k] = nil end
print(next(t))
local sparse = {}
for i = 1, 1000, 37 do sparse[i] = i end
local total = 0
for k, v in pairs(sparse) do total = total + v end
print(total, sparse[1], sparse[38], sparse[39])
local grow = {}
for i = 1, 300 do grow[i] = i end
for i = 1, 300 do grow["n" .. i] = i end
local c = 0
for _ in pairs(grow) do c = c + 1 end
print(c, table.getn(grow))
