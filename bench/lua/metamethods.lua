-- Metamethods that are functions: arithmetic and comparison on small
-- number objects, a proxy whose reads and writes go through __index and
-- __newindex functions, callable objects and __concat.
local Money = {}
Money.__index = Money
local function money(units)
  return setmetatable({units = units}, Money)
end
Money.__add = function(a, b) return money(a.units + b.units) end
Money.__sub = function(a, b) return money(a.units - b.units) end
Money.__mul = function(a, k) return money(a.units * k) end
Money.__lt = function(a, b) return a.units < b.units end
Money.__eq = function(a, b) return a.units == b.units end
Money.__concat = function(a, b)
  if type(a) == "table" then a = a.units end
  if type(b) == "table" then b = b.units end
  return a .. ":" .. b
end

-- A store whose fields live in a hidden table; every access is counted.
local reads, writes = 0, 0
local function proxy()
  local fields = {}
  return setmetatable({}, {
    __index = function(_, k) reads = reads + 1 return fields[k] end,
    __newindex = function(_, k, v) writes = writes + 1 fields[k] = v end,
  })
end

local Counter = setmetatable({}, {__call = function(self, step)
  self.n = (self.n or 0) + step
  return self.n
end})

local wallet = money(0)
local best = money(0)
local equal = 0
local store = proxy()
local labels = 0
for i = 1, 150000 do
  local price = money(i - math.floor(i / 97) * 97)
  wallet = wallet + price * 2 - money(3)
  if best < price then best = price end
  if price == best then equal = equal + 1 end
  local slot = "s" .. (i - math.floor(i / 16) * 16)
  store[slot] = (store[slot] or 0) + price.units
  Counter(1)
  if i - math.floor(i / 1000) * 1000 == 0 then
    labels = labels + string.len(price .. wallet)
  end
end
local total = 0
for k = 0, 15 do total = total + store["s" .. k] end
print(string.format("metamethods %.0f %.0f %d %.0f %d %d %d %d", wallet.units, best.units, equal,
  total, reads, writes, Counter.n, labels))
