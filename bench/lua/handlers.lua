-- Closures made in a loop: one callback per entity, each capturing loop
-- variables and a shared counter.
local checksum = 0
for round = 1, 25 do
  local handlers = {}
  local fired = 0
  for i = 1, 20000 do
    local weight = i + round
    handlers[i] = function(dt)
      fired = fired + 1
      return weight * dt
    end
  end
  for i = 1, 20000 do checksum = checksum + handlers[i](2) end
  local adders = {}
  for i = 1, 20000 do
    local step = i
    adders[i] = function(x) return x + step end
  end
  local v = 0
  for i = 1, 20000 do v = adders[i](v) end
  checksum = checksum + v + fired
end
print(string.format("handlers %.0f", checksum))
