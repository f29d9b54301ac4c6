-- Values carried by resume and yield, from none to a few hundred at once
-- (more than a fresh coroutine's stack holds), in both directions, and
-- through coroutine.wrap.
local function range(n, from)
  local t = {}
  for i = 1, n do t[i] = from + i end
  return t
end
local function sum(...)
  local s = 0
  for i = 1, arg.n do s = s + (arg[i] or 0) end
  return s, arg.n
end
local echo = coroutine.create(function(...)
  local got = arg
  got.n = nil
  while true do
    got = {coroutine.yield(unpack(got))}
  end
end)
for _, n in ipairs({0, 1, 2, 7, 40, 120, 300}) do
  local values = range(n, n * 10)
  local results = {coroutine.resume(echo, unpack(values))}
  local ok = table.remove(results, 1)
  print(n, table.getn(results), ok, sum(unpack(results)))
end
local producer = coroutine.wrap(function(count)
  while count > 0 do
    count = coroutine.yield(unpack(range(count, count)))
  end
  return "done"
end)
print(sum(producer(5)))
print(sum(producer(250)))
print(sum(producer(3)))
print(producer(0))
