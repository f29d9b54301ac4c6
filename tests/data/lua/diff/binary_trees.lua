-- Allocation-heavy tree building and walking.
local function make(depth)
  if depth == 0 then return {} end
  depth = depth - 1
  return {make(depth), make(depth)}
end
local function check(t)
  if t[1] then return 1 + check(t[1]) + check(t[2]) end
  return 1
end
for d = 2, 10, 2 do
  local total = 0
  for i = 1, 4 do total = total + check(make(d)) end
  print(d, total)
end
local function insert(tree, v)
  if not tree then return {value = v} end
  if v < tree.value then tree.left = insert(tree.left, v) else tree.right = insert(tree.right, v) end
  return tree
end
local function walk(tree, out)
  if tree then walk(tree.left, out); table.insert(out, tree.value); walk(tree.right, out) end
  return out
end
local root
for _, v in ipairs({50, 30, 70, 20, 40, 60, 80, 35, 65}) do root = insert(root, v) end
print(table.concat(walk(root, {}), " "))
local function height(t) if not t then return 0 end return 1 + math.max(height(t.left), height(t.right)) end
print(height(root))
collectgarbage()
print("collected")
