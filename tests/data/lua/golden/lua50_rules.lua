-- Rules of this language that later versions changed.
local shared = {}
for i = 1, 3 do shared[i] = function() return i end end
print(shared[1](), shared[2](), shared[3]())
for i = 1, 10 do
  i = i + 4
  print("modified", i)
end
local t = {1, 2, 3}
table.setn(t, 10)
print(table.getn(t))
table.insert(t, "x")
print(table.getn(t), t[11])
local u = {n = 2, "a", "b", "c"}
print(table.getn(u))
table.setn(u, 5)
print(u.n, table.getn(u))
print(table.getn({n = 0, 1, 2}))
local function va(...) return arg.n, arg[1], arg[3] end
print(va(10, 20, 30))
print(va())
print(_VERSION, type(gcinfo()), math.mod(7, 3))
for w in string.gfind("a b", "%a") do print("gfind", w) end
local r = {}
table.insert(r, "v")
table.setn(r, 0)
print(table.getn(r), r[1])
