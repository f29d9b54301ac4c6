-- Metatables: arithmetic, comparison, indexing, calls, tostring.
local V = {}
V.__index = V
local function vec(x, y) return setmetatable({x = x, y = y}, V) end
V.__add = function(a, b) return vec(a.x + b.x, a.y + b.y) end
V.__sub = function(a, b) return vec(a.x - b.x, a.y - b.y) end
V.__mul = function(a, k) return vec(a.x * k, a.y * k) end
V.__unm = function(a) return vec(-a.x, -a.y) end
V.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V.__lt = function(a, b) return a:len2() < b:len2() end
V.__le = function(a, b) return a:len2() <= b:len2() end
V.__tostring = function(a) return "(" .. a.x .. "," .. a.y .. ")" end
V.__concat = function(a, b) return tostring(a) .. tostring(b) end
function V:len2() return self.x * self.x + self.y * self.y end
local a, b = vec(1, 2), vec(3, 4)
print(tostring(a + b), tostring(b - a), tostring(a * 3), tostring(-a))
print(a == vec(1, 2), a == b, a < b, b <= a, a ~= b)
print(a .. b, a:len2())
local defaults = setmetatable({}, {__index = function(t, k) return k .. "!" end})
print(defaults.foo, defaults[1])
local log = {}
local guarded = setmetatable({}, {__newindex = function(t, k, v) table.insert(log, k); rawset(t, k, v) end})
guarded.a = 1; guarded.b = 2; guarded.a = 3
print(table.concat(log, ","), guarded.a, guarded.b)
local callable = setmetatable({}, {__call = function(self, x, y) return x + y end})
print(callable(2, 3))
local chain = setmetatable({}, {__index = setmetatable({mid = "m"}, {__index = {base = "b"}})})
print(chain.mid, chain.base, chain.none)
local proxy = setmetatable({}, {__metatable = "locked"})
print(getmetatable(proxy), pcall(setmetatable, proxy, {}))
local mt = {}
local obj = setmetatable({}, mt)
print(getmetatable(obj) == mt, rawget(obj, "x"))
local Account = {balance = 0}
Account.__index = Account
function Account.new(b) return setmetatable({balance = b}, Account) end
function Account:deposit(v) self.balance = self.balance + v end
local acc = Account.new(100)
acc:deposit(50)
print(acc.balance, Account.balance)
local Special = setmetatable({}, {__index = Account})
Special.__index = Special
function Special:deposit(v) Account.deposit(self, v * 2) end
local s = setmetatable({balance = 0}, Special)
s:deposit(10)
print(s.balance)
