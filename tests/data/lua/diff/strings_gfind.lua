-- string.gfind iterates over matches.
local words = {}
for w in string.gfind("one two  three   four", "%a+") do
  table.insert(words, w)
end
print(table.getn(words), table.concat(words, "|"))
for k, v in string.gfind("a=1, b=2, c=3", "(%w+)=(%w+)") do
  print(k, v)
end
local n = 0
for e in string.gfind("abc", "") do n = n + 1 end
print(n)
for d in string.gfind("x1y22z333", "%d+") do print(d) end
for a, pos in string.gfind("hello", "(l)()") do print(a, pos) end
local csv = "name,age,,city"
local fields = {}
for f in string.gfind(csv .. ",", "([^,]*),") do table.insert(fields, "[" .. f .. "]") end
print(table.concat(fields))
