-- A round-robin scheduler of coroutines with a shared log.
local log = {}
local tasks = {}
local function spawn(name, n)
  table.insert(tasks, {name = name, co = coroutine.create(function()
    for i = 1, n do
      table.insert(log, name .. i)
      coroutine.yield()
    end
    return name .. " finished"
  end)})
end
spawn("a", 3); spawn("b", 1); spawn("c", 2)
while table.getn(tasks) > 0 do
  local i = 1
  while i <= table.getn(tasks) do
    local task = tasks[i]
    local ok, result = coroutine.resume(task.co)
    if coroutine.status(task.co) == "dead" then
      table.insert(log, "[" .. tostring(result) .. "]")
      table.remove(tasks, i)
    else
      i = i + 1
    end
  end
end
print(table.concat(log, " "))
local function permgen(a, n)
  if n == 0 then coroutine.yield(table.concat(a)) end
  for i = 1, n do
    a[n], a[i] = a[i], a[n]
    permgen(a, n - 1)
    a[n], a[i] = a[i], a[n]
  end
end
local out = {}
for p in coroutine.wrap(function() permgen({"1", "2", "3"}, 3) end) do table.insert(out, p) end
print(table.concat(out, " "))
local fib = coroutine.wrap(function()
  local x, y = 0, 1
  while true do coroutine.yield(x); x, y = y, x + y end
end)
local fibs = {}
for i = 1, 15 do fibs[i] = fib() end
print(table.concat(fibs, " "))
