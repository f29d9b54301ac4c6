-- Joins of many operands where numbers sit at every place: whole numbers,
-- fractions, negatives, large and tiny ones, next to strings and empty
-- strings, in chains longer than a dozen operands.
local a, b, c = 7, -0.5, 1e15
local s = "x"
print(a .. b .. c .. s .. 12 .. "" .. 3.25 .. -4 .. 1e-5 .. 9007199254740992 .. a * 3 .. "end")
print(1 .. 2 .. 3 .. 4 .. 5 .. 6 .. 7 .. 8 .. 9 .. 10 .. 11 .. 12 .. 13 .. 14)
print("" .. 0 .. "" .. 100 .. "" .. 0.1 .. "" .. -7 .. "" .. 123456789012 .. "" .. 1/3)
local parts = {}
for i = 1, 20 do
  local line = i .. ":" .. i * 1.5 .. "," .. -i .. "," .. i / 8 .. "," .. i * i .. "," .. i .. "|"
  parts[i] = line
end
print(table.concat(parts))
local t = {}
for i = 1, 30 do t[i] = s .. i .. i + 0.25 .. s .. i * 1000 .. s end
print(table.concat(t, " "))
