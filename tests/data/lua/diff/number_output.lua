-- Number to text conversion in print, tostring, concatenation and format.
local values = {0, 1, -1, 0.5, 1 / 3, 2 / 3, 100, 1e14, 1e15, 123456789012, 1234567890123456,
  0.1, 0.01, 1e-5, 1.5e-10, 3.0, 2.50, 1e100, 255 / 256, 22 / 7}
for _, v in ipairs(values) do
  print(v, tostring(v), "" .. v, string.format("%g|%.3f|%e", v, v, v))
end
print(1 / 0 > 0, -1 / 0 < 0)
print(math.pow(2, 31), math.pow(2, 32), math.pow(2, 63))
print(7 * 1.1, 3 * 0.1, 0.7 + 0.1)
print(string.format("%5.2f%%", 12.345))
