-- Allocation and collection: build and walk many short-lived binary trees.
local function make(depth)
  if depth == 0 then return {} end
  depth = depth - 1
  return { make(depth), make(depth) }
end
local function check(tree)
  if tree[1] then return 1 + check(tree[1]) + check(tree[2]) end
  return 1
end
local maxdepth = 14
local total = check(make(maxdepth + 1))
local long = make(maxdepth)
for depth = 4, maxdepth, 2 do
  local iterations = 1
  for i = 1, maxdepth - depth + 4 do iterations = iterations * 2 end
  local sum = 0
  for i = 1, iterations do sum = sum + check(make(depth)) end
  total = total + sum
end
total = total + check(long)
print(string.format("binary_trees %.0f", total))
