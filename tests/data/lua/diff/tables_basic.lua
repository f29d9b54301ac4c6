-- Table constructors, fields, nesting and the table library.
local t = {10, 20, 30, x = 1, ["y z"] = 2, [5] = 50}
print(t[1], t[3], t.x, t["y z"], t[5], t[4])
local nested = {a = {b = {c = "deep"}}, list = {{1, 2}, {3, 4}}}
print(nested.a.b.c, nested.list[2][1], nested["a"]["b"].c)
local arr = {}
for i = 1, 10 do arr[i] = i * i end
print(table.getn(arr), arr[10], table.concat(arr, ","))
table.insert(arr, 121)
table.insert(arr, 1, 0)
print(table.getn(arr), arr[1], arr[12], table.concat(arr, " "))
print(table.remove(arr), table.remove(arr, 1), table.getn(arr))
print(table.remove({}), table.getn({}))
print(table.concat({1, 2, 3}), table.concat({"a", "b"}, ", "), table.concat({}, "x") == "")
print(table.concat({"a", "b", "c", "d"}, "-", 2, 3))
local keys = {}
for k in pairs({alpha = 1, beta = 2, gamma = 3, delta = 4}) do table.insert(keys, k) end
table.sort(keys)
print(table.concat(keys, " "))
for i, v in ipairs({"x", "y", "z"}) do print(i, v) end
for i, v in ipairs({1, 2, nil, 4}) do print("ipairs", i, v) end
local t2 = {}
t2[1.0] = "float key"
print(t2[1])
t2[2] = "two"; t2["2"] = "string two"
print(t2[2], t2["2"])
local ok, err = pcall(function() local z = {}; z[nil] = 1 end)
print(ok, err)
print(next({}), type(next({5})))
print(unpack({1, 2, 3}))
print(rawget({a = 1}, "a"), rawequal(t, t), rawequal(t, {}))
local r = {}
rawset(r, "k", "v")
print(r.k)
