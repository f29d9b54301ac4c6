-- table.foreach, foreachi, getn and insertion patterns.
local t = {"a", "b", "c"}
table.foreachi(t, function(i, v) print(i, v) end)
print(table.foreachi(t, function(i, v) if v == "b" then return i * 10 end end))
local h = {one = 1}
table.foreach(h, function(k, v) print(k, v) end)
print(table.foreach({x = 5}, function(k, v) return v + 1 end))
local q = {}
for i = 1, 5 do table.insert(q, i) end
while table.getn(q) > 0 do
  local first = table.remove(q, 1)
  if math.mod(first, 2) == 0 then print("even", first) else print("odd", first) end
end
local matrix = {}
for i = 1, 3 do
  matrix[i] = {}
  for j = 1, 3 do matrix[i][j] = i * j end
end
for i = 1, 3 do print(table.concat(matrix[i], " ")) end
local stack = {}
table.insert(stack, "x"); table.insert(stack, "y"); table.insert(stack, "z")
print(table.remove(stack), table.remove(stack), table.getn(stack))
local mixed = {1, "two", 3.5}
print(table.concat(mixed, "/"))
