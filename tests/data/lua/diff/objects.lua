-- Object orientation with metatables: classes, inheritance, super calls.
local Animal = {}
Animal.__index = Animal
function Animal.new(name, sound)
  local self = setmetatable({}, Animal)
  self.name = name
  self.sound = sound
  return self
end
function Animal:speak() return self.name .. " says " .. self.sound end
function Animal:kind() return "animal" end
local Dog = setmetatable({}, {__index = Animal})
Dog.__index = Dog
function Dog.new(name)
  local self = Animal.new(name, "woof")
  return setmetatable(self, Dog)
end
function Dog:kind() return "dog, an " .. Animal.kind(self) end
function Dog:fetch() return self.name .. " fetches" end
local a = Animal.new("cat", "meow")
local d = Dog.new("rex")
print(a:speak(), a:kind())
print(d:speak(), d:kind(), d:fetch())
print(d.fetch ~= nil, a.fetch == nil)
local Stack = {}
Stack.__index = Stack
function Stack.new() return setmetatable({items = {}, size = 0}, Stack) end
function Stack:push(v) self.size = self.size + 1; self.items[self.size] = v end
function Stack:pop()
  if self.size == 0 then return nil end
  local v = self.items[self.size]
  self.items[self.size] = nil
  self.size = self.size - 1
  return v
end
local s = Stack.new()
for i = 1, 4 do s:push(i * 11) end
print(s:pop(), s:pop(), s.size)
local Queue = {}
Queue.__index = Queue
function Queue.new() return setmetatable({first = 1, last = 0, items = {}}, Queue) end
function Queue:push(v) self.last = self.last + 1; self.items[self.last] = v end
function Queue:pop()
  if self.first > self.last then return nil end
  local v = self.items[self.first]
  self.items[self.first] = nil
  self.first = self.first + 1
  return v
end
local q = Queue.new()
q:push("a"); q:push("b"); q:push("c")
print(q:pop(), q:pop(), q:pop(), q:pop())
local Set = {}
Set.__index = Set
function Set.new(list)
  local s = setmetatable({members = {}}, Set)
  for _, v in ipairs(list) do s.members[v] = true end
  return s
end
Set.__add = function(a, b)
  local r = Set.new({})
  for k in pairs(a.members) do r.members[k] = true end
  for k in pairs(b.members) do r.members[k] = true end
  return r
end
function Set:list()
  local out = {}
  for k in pairs(self.members) do table.insert(out, k) end
  table.sort(out)
  return table.concat(out, ",")
end
print((Set.new({3, 1}) + Set.new({2, 3})):list())
