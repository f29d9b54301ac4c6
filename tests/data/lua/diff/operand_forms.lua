-- Arithmetic, comparisons and table accesses with register and constant
-- operands. Each instruction runs many times while the values in its
-- registers change kind (numbers, numeric strings, other strings, booleans,
-- nil, a table with metamethods), so that an instruction first met with
-- numbers later meets everything else; errors are caught and printed.
local mt = {}
mt.__add = function(a, b) return "add" end
mt.__sub = function(a, b) return "sub" end
mt.__mul = function(a, b) return "mul" end
mt.__div = function(a, b) return "div" end
mt.__lt = function(a, b) return true end
mt.__le = function(a, b) return false end
mt.__eq = function(a, b) return true end
mt.__index = function(t, k) return "idx:" .. type(k) end
mt.__newindex = function(t, k, v) rawset(t, "new:" .. type(k), v) end

-- Plain values (kinds[9] is nil), then tables whose metatable has the
-- metamethods above. A table only ever stands left of an arithmetic
-- operator here, where both languages take its metamethod.
local kinds = {7, -2.5, "3", " 4 ", "1e1", "abc", true, false}
local nkinds = 9
local objects = {setmetatable({}, mt), setmetatable({}, mt)}

local function show(v)
  if type(v) == "table" then return "table" end
  return tostring(v)
end

-- Runs f(x, y); a result or the error message.
local function try(f, x, y)
  local ok, r = pcall(f, x, y)
  if ok then return show(r) end
  return "error: " .. r
end

-- The values an operand runs through: plain ones, then (when tables are
-- allowed) the tables.
local function operands(tables)
  local list = {}
  for i = 1, nkinds do list[i] = kinds[i] end
  if tables then
    for i = 1, 2 do list[nkinds + i] = objects[i] end
  end
  return list, tables and nkinds + 2 or nkinds
end

-- {text, function, whether x may be a table}
local with_constant = {
  {"x + 1", function(x) return x + 1 end, true},
  {"1 + x", function(x) return 1 + x end},
  {"x - 2", function(x) return x - 2 end, true},
  {"2 - x", function(x) return 2 - x end},
  {"x * 3", function(x) return x * 3 end, true},
  {"3 * x", function(x) return 3 * x end},
  {"x / 4", function(x) return x / 4 end, true},
  {"4 / x", function(x) return 4 / x end},
  {"x + '2'", function(x) return x + "2" end, true},
  {"'5' - x", function(x) return "5" - x end},
  {"x < 5", function(x) return x < 5 end, true},
  {"5 < x", function(x) return 5 < x end, true},
  {"x <= 5", function(x) return x <= 5 end, true},
  {"5 <= x", function(x) return 5 <= x end, true},
  {"x > 5", function(x) return x > 5 end, true},
  {"x >= 5", function(x) return x >= 5 end, true},
  {"x < 'b'", function(x) return x < "b" end, true},
  {"x == 7", function(x) return x == 7 end, true},
  {"x == '3'", function(x) return x == "3" end, true},
  {"7 == x", function(x) return 7 == x end, true},
  {"x ~= nil", function(x) return x ~= nil end, true},
  {"t[x]", function(x) local t = {10, 20, 30, a = "A"} return t[x] end, true},
  {"o[x]", function(x) return objects[1][x] end},
  {"u[x] = 5", function(x) local u = {} u[x] = 5 return u[x] end, true},
}

-- Reads and writes through the value itself: tables, and nil.
local with_table = {
  {"x[2]", function(x) return x[2] end},
  {"x.a", function(x) return x.a end},
  {"x.f = 1", function(x) x.f = 1 return x.f end},
  {"x[1] = 'c'", function(x) x[1] = "c" return x[1] end},
  {"x[3] = y", function(x, y) x[3] = y return x[3] end},
}

-- {text, function, whether two booleans are left out (an ordering of two
-- booleans is reported differently by the two languages)}
local with_registers = {
  {"x + y", function(x, y) return x + y end},
  {"x - y", function(x, y) return x - y end},
  {"x * y", function(x, y) return x * y end},
  {"x / y", function(x, y) return x / y end},
  {"x < y", function(x, y) return x < y end, true},
  {"x <= y", function(x, y) return x <= y end, true},
  {"x == y", function(x, y) return x == y end},
  {"x ~= y", function(x, y) return x ~= y end},
  {"u[x] = y", function(x, y) local u = {1, 2} u[x] = y return u[x] end},
  {"t[x]", function(x, y) local t = {y, y, y} return t[x] end},
}

for _, op in ipairs(with_constant) do
  local list, n = operands(op[3])
  local line = {}
  for a = 1, n do table.insert(line, try(op[2], list[a])) end
  print(op[1], table.concat(line, " | "))
end

local targets = {objects[1], objects[2], {}, {}}
for _, op in ipairs(with_table) do
  local line = {}
  for a = 1, 5 do table.insert(line, try(op[2], targets[a], kinds[a])) end
  print(op[1], table.concat(line, " | "))
end

for _, op in ipairs(with_registers) do
  local left, nleft = operands(true)
  for a = 1, nleft do
    local right, nright = operands(type(left[a]) == "table")
    local line = {}
    for b = 1, nright do
      if op[3] and type(left[a]) == "boolean" and type(right[b]) == "boolean" then
        table.insert(line, "-")
      else
        table.insert(line, try(op[2], left[a], right[b]))
      end
    end
    print(op[1], show(left[a]), table.concat(line, " | "))
  end
end

-- Array slots and keys past them, set and read back in loops.
local arr = {}
for i = 1, 40 do arr[i] = i * 2 end
for i = 0, 45, 3 do arr[i] = arr[i] and arr[i] + 1 or -i end
local sum = 0
for i = 45, 0, -1 do sum = sum + (arr[i] or 0) end
print("array", sum, arr[0], arr[39], arr[41], arr[42], arr[45])
local ok, e = pcall(function() local t = {} local k = 0 / 0 t[k] = 1 end)
print("nan key", ok, e)
ok, e = pcall(function() local t = {} local k t[k] = 1 end)
print("nil key", ok, e)

-- Booleans stored by the instruction right after the one that loads them,
-- into array slots, past them, through "__newindex", and under a nil key
-- met after the store had run once.
local flags = {}
for i = 1, 12 do flags[i] = false end
for i = 2, 14, 3 do flags[i] = true end
local marks = {}
for i = 1, 14 do marks[i] = tostring(flags[i]) end
print("flags", table.concat(marks, " "))
local guarded = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, tostring(v) .. "!") end})
for i = 1, 3 do guarded[i] = true end
print("guarded", guarded[1], guarded[2], guarded[3])
for i = 1, 3 do guarded[i] = false end
print("guarded", guarded[1], guarded[2], guarded[3])
local keys = {1, 2}
print(pcall(function() local t = {} for i = 1, 3 do t[keys[i]] = false end end))
print(pcall(function() local t = {} for i = 1, 3 do local b = true t[keys[i]] = b end return t[1], t[2] end))

-- Names in messages about values an instruction read after it had run
-- without error before.
local record = {a = {b = 1}, n = 2, f = function() return "called" end}
local function deep(r) return r.a.b + r.n end
local function call(r) return r.f() end
local function cmp(r) return r.n < 5 end
print(pcall(deep, record), pcall(call, record), pcall(cmp, record))
record.a, record.n, record.f = nil, "x", nil
print(pcall(deep, record))
record.a = {b = 1}
print(pcall(deep, record))
print(pcall(call, record))
record.n = {}
print(pcall(cmp, record))

-- A function gives the same chunk before and after it has run.
local function sample(x, y)
  local t = {}
  t[x] = y
  t.k = x + 1
  return t[x], x < y, 2 * y, x == y, t.k - x, 10 / y
end
local before = string.dump(sample)
for i = 1, 3 do sample(i, i + 1) end
print("same chunk after running", string.dump(sample) == before)
print(loadstring(string.dump(sample))(5, 6))
