-- Coroutine ping-pong: resume and yield in a tight loop.
local producer = coroutine.create(function()
  local i = 0
  while true do
    i = i + 1
    coroutine.yield(i)
  end
end)
local sum = 0
for k = 1, 1500000 do
  local ok, v = coroutine.resume(producer)
  sum = sum + v
end
local gen = coroutine.wrap(function(a)
  while true do a = coroutine.yield(a * 2) end
end)
for k = 1, 600000 do sum = sum + gen(k) end
print(string.format("coroutines %.0f", sum))
