-- Small helper functions called from a recursive walk: the shape of game
-- code that splits work into one-line functions (clamp, lerp, distance,
-- a pair of results), one to four arguments each.
local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end
local function lerp(a, b, t) return a + (b - a) * t end
local function sq(x) return x * x end
local function dist2(x1, y1, x2, y2) return sq(x2 - x1) + sq(y2 - y1) end
local function minmax(a, b)
  if a < b then return a, b end
  return b, a
end
local function is_even(n)
  if n == 0 then return true end
  return not is_even(n - 1)
end

-- Quarters a square down to `depth` levels and scores each leaf.
local function walk(depth, x, y, size)
  if depth == 0 then
    local lo, hi = minmax(x, y)
    local d = clamp(dist2(x, y, 500, 500), 0, 250000)
    return d + lerp(lo, hi, 0.25) - lo
  end
  local h = size / 2
  return walk(depth - 1, x, y, h) + walk(depth - 1, x + h, y, h)
       + walk(depth - 1, x, y + h, h) + walk(depth - 1, x + h, y + h, h)
end

local checksum = 0
for round = 1, 5 do
  checksum = checksum + walk(9, round, round, 1000)
end
local evens = 0
for n = 1, 20000 do
  if is_even(n - math.floor(n / 100) * 100 + 40) then evens = evens + 1 end
end
print(string.format("small_calls %.3f %d", checksum, evens))
