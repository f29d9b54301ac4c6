-- Size hints at the start of a table constructor.
local a = {&8}
local b = {&0 &16}
local c = {&4 &2; 1, 2, 3}
print(type(a), table.getn(a), table.getn(b), table.getn(c), c[3])
a.x = 1
b[1] = "one"
print(a.x, b[1], table.getn(b))
local d = {&2 &2 x = 1, y = 2, 10, 20}
print(d.x, d.y, d[1], d[2])
local f, msg = loadstring("return {&x}")
print(f, string.find(msg, "size expected following & (line 1)", 1, true) ~= nil)
local big = {&0 &1000}
for i = 1, 1000 do big[i] = i end
print(table.getn(big), big[1000])
