-- Functions nested several deep, each with enough code, constants and
-- locals before and after its inner function that the compiler's arrays
-- must grow while the enclosing functions are still being compiled. The
-- code after each inner function uses the enclosing function's locals and
-- constants, and can fail there, so that its line numbers and local names
-- are checked too.
local function level_source(depth, maxdepth)
  local parts = {}
  local function add(s) parts[table.getn(parts) + 1] = s end
  add("function(seed)\n")
  for i = 1, 40 do
    add(string.format("local v%d_%d = seed * %d + %d.25\n", depth, i, i, depth * 1000 + i))
  end
  add(string.format("local name%d = 'level%d'\n", depth, depth))
  if depth < maxdepth then
    add("local inner = " .. level_source(depth + 1, maxdepth) .. "\n")
  else
    add("local inner = function(x) return x, 'leaf' end\n")
  end
  add("local sum = 0\n")
  for i = 1, 40 do
    add(string.format("sum = sum + v%d_%d * %d.5 + string.len('key%d_%d')\n", depth, i, i + 50, depth, i))
  end
  add(string.format("if FAIL_AT == %d then local broken%d; return broken%d.x end\n", depth, depth, depth))
  add("local r, n = inner(math.mod(sum, 1000))\n")
  add(string.format("return r + %d, name%d .. '/' .. n\n", depth, depth))
  add("end")
  return table.concat(parts)
end

for _, maxdepth in ipairs({1, 3, 6}) do
  local source = "return " .. level_source(1, maxdepth)
  local f = assert(loadstring(source, "=nested" .. maxdepth))()
  print(maxdepth, f(1))
  print(maxdepth, f(2.5))
  for depth = 1, maxdepth, 2 do
    FAIL_AT = depth
    print(maxdepth, depth, pcall(f, 3))
  end
  FAIL_AT = nil
end

-- Many small functions side by side, each after a large one.
local parts = {"local t = {}\n"}
for i = 1, 60 do
  local body = {}
  for j = 1, i do body[j] = string.format("s = s + %d * x", i * 100 + j) end
  parts[table.getn(parts) + 1] = string.format(
    "t[%d] = function(x) local s = 0 %s return s end\nt[%d] = function(x) return x + %d end\n",
    2 * i - 1, table.concat(body, " "), 2 * i, i)
end
parts[table.getn(parts) + 1] = "return t\n"
local t = assert(loadstring(table.concat(parts)))()
local total = 0
for i = 1, 120 do total = total + t[i](i) end
print("side by side", total)
