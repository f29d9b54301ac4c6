-- Basic string functions.
local s = "Hello, World"
print(string.len(s), string.upper(s), string.lower(s))
print(string.sub(s, 1, 5), string.sub(s, -5), string.sub(s, 8, -1), string.sub(s, 0), string.sub(s, 20))
print(string.sub(s, -100, 3), string.sub(s, 5, 2) == "")
print(string.rep("ab", 3), string.rep("x", 0) == "", string.rep("-", 10))
print(string.byte("A"), string.byte("abc", 2), string.byte("abc", -1))
print(string.char(72, 105, 33), string.char())
print(s:len(), s:upper(), ("abc"):rep(2))
local parts = {}
for i = 1, string.len(s) do
  table.insert(parts, string.byte(s, i))
end
print(table.concat(parts, " "))
print("a" .. "b" .. "c", "x" .. 1 .. 2)
print("abc" < "abd", "Z" < "a", "" < "a", "abc" < "ab")
print(string.len("a\0b"), string.byte("a\0b", 2))
print("tab\tin", "quote\"in", 'single\'in', "back\\slash")
print("\65\066\067", "\n" == "\10")
