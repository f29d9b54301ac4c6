-- Loops, break, nested conditions and numeric for edge cases.

for i = 10, 1, -3 do print("down", i) end
for i = 1, 0 do print("never") end
for i = 0.5, 2, 0.5 do print("half", i) end
for i = 1, 3 do
  for j = 1, 3 do
    if j == 2 then break end
    print("pair", i, j)
  end
end
local n = 0
while true do
  n = n + 1
  if n > 5 then break end
end
print("while", n)
local k = 10
repeat k = k - 3 until k < 0
print("repeat", k)
local function classify(x)
  if x < 0 then return "negative"
  elseif x == 0 then return "zero"
  elseif x < 10 then return "small"
  else return "large" end
end
print(classify(-5), classify(0), classify(7), classify(100))
print(nil and 1, false or "default", 1 and 2, nil or false, false and nil)
print(not nil, not 0, not "", 1 == 1 and "yes" or "no")
local x = 5
do local x = 10; print("inner", x) end
print("outer", x)
local a, b, c = 1, 2
print(a, b, c)
a, b = b, a
print(a, b)
local t = {1, 2}
local function multi() return 1, 2, 3 end
local p, q = multi()
print(p, q, (multi()))
local packed = {multi(), multi()}
print(table.getn(packed))
print(multi(), "end")
local sum = 0
for v = 1, 100 do
  if math.mod(v, 3) == 0 or math.mod(v, 5) == 0 then sum = sum + v end
end
print("sum35", sum)
