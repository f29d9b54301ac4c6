-- A serializer with sorted keys, and string building.
local function serialize(v, indent)
  indent = indent or ""
  local t = type(v)
  if t == "number" or t == "boolean" or t == "nil" then return tostring(v) end
  if t == "string" then return string.format("%q", v) end
  local keys = {}
  for k in pairs(v) do table.insert(keys, k) end
  table.sort(keys, function(a, b)
    if type(a) == type(b) then return a < b end
    return type(a) < type(b)
  end)
  local parts = {}
  for _, k in ipairs(keys) do
    local key = type(k) == "string" and k or "[" .. tostring(k) .. "]"
    table.insert(parts, indent .. "  " .. key .. " = " .. serialize(v[k], indent .. "  "))
  end
  return "{\n" .. table.concat(parts, ",\n") .. "\n" .. indent .. "}"
end
print(serialize({name = "widget", size = 3, tags = {"a", "b"}, nested = {ok = true, ratio = 0.5}}))
print(serialize({[1] = "one", [2] = "two", x = "quote\"d"}))
local buf = {}
for i = 1, 100 do table.insert(buf, string.format("%03d", i)) end
local joined = table.concat(buf, ";")
print(string.len(joined), string.sub(joined, 1, 23), string.sub(joined, -7))
local long = string.rep("abc", 1000)
print(string.len(long), string.sub(long, 2998), string.find(long, "cab", 2990))
local lines = {}
for line in string.gfind("first\nsecond\n\nfourth\n", "([^\n]*)\n") do table.insert(lines, "<" .. line .. ">") end
print(table.concat(lines, " "))
