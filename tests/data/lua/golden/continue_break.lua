-- continue and multi-level break/continue.
for i = 1, 5 do
  if i == 3 then continue end
  print("for", i)
end
local i = 0
while i < 6 do
  i = i + 1
  if math.mod(i, 2) == 0 then continue end
  print("while", i)
end
local n = 0
repeat
  n = n + 1
  if n == 2 then continue end
  print("repeat", n)
until n >= 4
for _, v in ipairs({"a", "b", "c"}) do
  if v == "b" then continue end
  print("ipairs", v)
end
for a = 1, 3 do
  for b = 1, 3 do
    if b == 2 then break 2 end
    print("break 2", a, b)
  end
end
for a = 1, 3 do
  for b = 1, 3 do
    if b == 2 then continue 2 end
    print("continue 2", a, b)
  end
end
for a = 1, 2 do
  local k = 0
  while true do
    k = k + 1
    if k > 2 then break end
    print("inner", a, k)
  end
end
local fns = {}
for j = 1, 3 do
  local v = j * 10
  fns[j] = function() return v end
  if j == 2 then continue end
end
print(fns[1](), fns[2](), fns[3]())
local function compile_error(src)
  local f, msg = loadstring(src)
  return f == nil and msg
end
print(string.find(compile_error("break 2"), "no loop to break", 1, true) ~= nil)
print(string.find(compile_error("while true do continue 2 end"), "no loop to continue", 1, true) ~= nil)
print(string.find(compile_error("while true do break 0 end"), "loop block number out of range", 1, true) ~= nil)
print(string.find(compile_error("while true do break 101 end"), "loop block number out of range", 1, true) ~= nil)
print(string.find(compile_error("while true do break 1.5 end"), "loop block number must be integer", 1, true) ~= nil)
print(compile_error("while true do continue x = 1 end") ~= false)
print(continue_ok == nil)
