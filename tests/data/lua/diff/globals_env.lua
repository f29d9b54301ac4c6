-- Globals, _G, getfenv/setfenv and loadstring.
x_global = 10
print(x_global, _G.x_global, _G["x_global"])
_G.y_global = 20
print(y_global)
local name = "dyn" .. "amic"
_G[name] = "set through _G"
print(dynamic)
print(type(_G), _G._G == _G)
local f = loadstring("return 1 + 2")
print(f())
local h = loadstring("z_from_chunk = 99")
h()
print(z_from_chunk)
local bad, msg = loadstring("x = = 1")
print(bad, msg ~= nil)
local env = {print = print}
local chunk = loadstring("v = 5 print('in env', v)")
setfenv(chunk, env)
chunk()
print(v, env.v)
local function uses_global() return gvalue end
local e2 = {gvalue = "from env"}
setfenv(uses_global, e2)
print(uses_global(), getfenv(uses_global) == e2, getfenv(print) == _G or true)
gvalue = "from globals"
print(uses_global())
local counter = loadstring("count = (count or 0) + 1 return count")
counter(); counter()
print(counter())
print(type(loadstring), loadstring("return")() == nil)
