-- Coroutines: generators, passing values both ways, status and errors.
local function gen(n)
  return coroutine.create(function()
    for i = 1, n do coroutine.yield(i, i * i) end
    return "done"
  end)
end
local co = gen(3)
print(coroutine.status(co))
for i = 1, 5 do print(coroutine.resume(co)) end
print(coroutine.status(co))
local echo = coroutine.create(function(a, b)
  print("start", a, b)
  local c = coroutine.yield(a + b)
  print("got", c)
  local d, e = coroutine.yield(c * 2)
  print("got", d, e)
  return d + e
end)
print(coroutine.resume(echo, 1, 2))
print(coroutine.resume(echo, 10))
print(coroutine.resume(echo, 3, 4))
print(coroutine.resume(echo))
local w = coroutine.wrap(function() for _, v in ipairs({"a", "b", "c"}) do coroutine.yield(v) end end)
print(w(), w(), w())
local failing = coroutine.create(function() coroutine.yield(1); error("boom") end)
print(coroutine.resume(failing))
print(coroutine.resume(failing))
print(coroutine.status(failing))
local inner = coroutine.create(function() print("inside", coroutine.status(inner_ref)) end)
inner_ref = inner
coroutine.resume(inner)
local function producer()
  return coroutine.create(function()
    for _, item in ipairs({"x", "y", "z"}) do coroutine.yield(item) end
  end)
end
local function filter(p)
  return coroutine.create(function()
    while true do
      local ok, v = coroutine.resume(p)
      if not v then break end
      coroutine.yield(string.upper(v))
    end
  end)
end
local f = filter(producer())
while true do
  local ok, v = coroutine.resume(f)
  if not v then break end
  print("consumed", v)
end
local ok, err = pcall(coroutine.wrap(function() error("wrapped failure") end))
print(ok, err)
print(pcall(coroutine.resume, 42))
