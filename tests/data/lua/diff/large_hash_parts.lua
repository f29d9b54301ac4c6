-- Tables whose hash parts are large (thousands of nodes): every node starts
-- empty, keys of all kinds land in them, deletions and regrowth keep every
-- entry reachable, and a traversal visits each live key once.
local function count(t)
  local n, sum = 0, 0
  for k, v in pairs(t) do
    n = n + 1
    if type(v) == "number" then sum = sum + v end
  end
  return n, sum
end

for _, size in ipairs({700, 2000}) do
  local t = {}
  for i = 1, size do t["k" .. i] = i end
  for i = 1, size do t[i * 2.5] = -i end
  for i = 1, size, 3 do t["k" .. i] = nil end
  local missing = 0
  for i = 1, size do
    local want = math.mod(i - 1, 3) ~= 0 and i or nil
    if t["k" .. i] ~= want or t[i * 2.5] ~= -i then missing = missing + 1 end
  end
  print(size, missing, count(t))
  -- refill into the emptied nodes, then a second table of the same shape
  for i = 1, size, 3 do t["k" .. i] = 0 end
  local u = {}
  for k, v in pairs(t) do u[k] = v end
  print(size, count(u))
  print(t["k1"], t["k2"], u["k" .. size], u[size * 2.5], t.absent)
end
