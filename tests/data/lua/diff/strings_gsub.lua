-- string.gsub with strings, captures, functions and limits.
print(string.gsub("hello world", "o", "0"))
print(string.gsub("hello world", "o", "0", 1))
print(string.gsub("hello world", "(%w+)", "<%1>"))
print(string.gsub("hello world", "(%w+) (%w+)", "%2 %1"))
print(string.gsub("abc", "", "-"))
print(string.gsub("a,b,,c", ",", ";"))
print(string.gsub("  padded  ", "^%s+", ""))
print(string.gsub("100%", "%%", " percent"))
print(string.gsub("x = 1, y = 2", "(%w+) = (%w+)", "%2 = %1"))
print(string.gsub("$name is $age", "%$(%w+)", function(k)
  local v = {name = "Ann", age = "31"}
  return v[k]
end))
print(string.gsub("1 2 3", "%d", function(d) return d * 2 end))
print(string.gsub("abc", "%w", "%%"))
print(string.gsub("hello", "l*", "L"))
print(string.gsub("one two three", "(%a+)", string.upper))
print(string.gsub("abc", "b*", "-"))
print(string.gsub("aaa", "^a", "b"))
local count = 0
string.gsub("the rain in spain", "ain", function() count = count + 1 end)
print(count)
print(("a-b-c"):gsub("-", "+"))
