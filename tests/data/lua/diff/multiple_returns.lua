-- Multiple results, adjustment and unpack.
local function none() end
local function one() return 1 end
local function three() return 1, 2, 3 end
print(none())
print(one(), three())
print(three(), one())
print((three()))
local a, b, c, d = three()
print(a, b, c, d)
local t = {three(), three()}
print(table.getn(t), table.concat(t, ","))
local t2 = {three(), "x"}
print(table.getn(t2))
print(unpack({"p", "q", "r"}))
local function wrap(f) return f() end
print(wrap(three))
local function swap(x, y) return y, x end
print(swap(swap(1, 2)))
print(string.find("hello", "l"), "after")
print(math.max(three()), math.min(three()))
local function count_args(a, b, c) return (a and 1 or 0) + (b and 1 or 0) + (c and 1 or 0) end
print(count_args(three()), count_args(one()), count_args(none()))
print(pcall(type, nil))
