-- Arithmetic on numbers, precedence and number formatting.
print(1 + 2, 7 - 10, 6 * 7, 7 / 2, -3 / 4)
print(2 + 3 * 4, (2 + 3) * 4, 10 - 4 - 3, 100 / 10 / 5)
print(-2 * -3, -(2 + 3), - -4)
print(1 / 3, 2 / 3, 10 / 3)
print(1e10, 1e15, 1e16, 123456789012345)
print(0.1 + 0.2, 1 - 0.9, 3.14159 * 2)
print(1e300 * 1e10 > 1e308, 2 ^ 0 == 2 ^ 0)
print(math.pow(2, 10), math.pow(2, 0.5), math.pow(10, -2))
print(math.pow(2, 53), math.pow(2, 53) + 1)
print(5 == 5.0, 3 < 4, 4 <= 4, 5 > 6, 5 >= 6, 1 ~= 2)
local a, b = 17, 5
print(math.mod(a, b), math.mod(-a, b), math.mod(a, -b))
print(math.floor(a / b), math.ceil(a / b), math.floor(-3.5), math.ceil(-3.5))
print(12345.6789 * 1000, 0.000012345)
print(255, 0xff, 0x10 + 1)
local big = 1
for i = 1, 20 do big = big * 3 end
print(big, big / 7)
