-- math.mod on whole numbers of both signs and sizes up to and past 2^53,
-- zero results (whose sign shows as -0), fractions, and infinite or
-- undefined operands.
local big = 9007199254740992 -- 2^53
local cases = {
  {10, 3}, {-10, 3}, {10, -3}, {-10, -3}, {9, 3}, {-9, 3}, {0, 5}, {-0, 5},
  {7, 1}, {-7, 1}, {1, 7}, {-1, 7}, {2147483647, 16807}, {-2147483648, 10},
  {4294967296, 3}, {big - 1, 10}, {-(big - 1), 10}, {big, 10}, {big + 2, 7},
  {1e300, 7}, {123456789012, 1000}, {5, big - 1}, {-5, big + 2},
  {10.5, 3}, {-10.5, 3}, {7, 2.5}, {0.3, 0.1}, {-7.25, -2},
}
for i = 1, table.getn(cases) do
  local a, b = cases[i][1], cases[i][2]
  print(a, b, math.mod(a, b))
end
local inf = 1 / 0
local function undefined(x) return x ~= x end
print(undefined(math.mod(5, 0)), undefined(math.mod(-5, 0)), undefined(math.mod(0, 0)))
print(undefined(math.mod(inf, 3)), undefined(math.mod(-inf, 3)), math.mod(5, inf), math.mod(-5, inf))
print(undefined(math.mod(0 / 0, 3)), undefined(math.mod(3, 0 / 0)))
print(math.mod("17", "5"), math.mod(17, "-5"))
-- a remainder used as a loop's counter and as a key
local counts = {}
for i = -20, 20 do
  local r = math.mod(i, 4)
  counts[r] = (counts[r] or 0) + 1
end
for r = -3, 3 do print(r, counts[r]) end
