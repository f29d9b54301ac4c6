-- Bit operators on 32-bit patterns; ^ is exclusive or between two numbers.
print(6 & 3, 6 | 3, 6 ^ 3, 1 << 4, 256 >> 4)
print(-1 & 255, -1 >> 28, -1 | 0, 2.9 & 3, -2.9 | 0)
print(1 << 32, 1 << 33, 2 << -1, 1 << 31)
print(1 + 2 & 3, 2 * 3 | 1, 1 << 2 << 3, 2 ^ 3 & 1, 6 & 3 ^ 1)
print(0 ^ 0, 5 ^ 5, 255 ^ 15, 0xffffffff ^ 1)
print(4294967296 | 0, 4294967297 & 1, 1e20 | 0)
local a, b = 0x0f0f, 0x00ff
print(a & b, a | b, a ^ b, a << 4, a >> 4)
print("2" ^ 3, 2 ^ "3", math.pow(2, 10))
print(pcall(function() return "6" & 3 end))
print(pcall(function() local s = "x"; return s | 1 end))
print(pcall(function() return {} << 1 end))
