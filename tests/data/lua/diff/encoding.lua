-- Base64 and run-length encoding with arithmetic only.
local chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
local function b64(s)
  local out = {}
  local i = 1
  local n = string.len(s)
  while i <= n do
    local b1 = string.byte(s, i)
    local b2 = i + 1 <= n and string.byte(s, i + 1) or 0
    local b3 = i + 2 <= n and string.byte(s, i + 2) or 0
    local v = b1 * 65536 + b2 * 256 + b3
    local c1 = math.floor(v / 262144)
    local c2 = math.mod(math.floor(v / 4096), 64)
    local c3 = math.mod(math.floor(v / 64), 64)
    local c4 = math.mod(v, 64)
    table.insert(out, string.sub(chars, c1 + 1, c1 + 1))
    table.insert(out, string.sub(chars, c2 + 1, c2 + 1))
    table.insert(out, i + 1 <= n and string.sub(chars, c3 + 1, c3 + 1) or "=")
    table.insert(out, i + 2 <= n and string.sub(chars, c4 + 1, c4 + 1) or "=")
    i = i + 3
  end
  return table.concat(out)
end
for _, s in ipairs({"", "f", "fo", "foo", "foob", "fooba", "foobar", "Man is distinguished"}) do
  print("[" .. s .. "]", b64(s))
end
local function rle(s)
  local out = {}
  local i = 1
  while i <= string.len(s) do
    local c = string.sub(s, i, i)
    local j = i
    while string.sub(s, j + 1, j + 1) == c do j = j + 1 end
    table.insert(out, (j - i + 1) .. c)
    i = j + 1
  end
  return table.concat(out)
end
print(rle("aaabccddddde"), rle("x"), rle(""))
local function roman(n)
  local vals = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1}
  local syms = {"M", "CM", "D", "CD", "C", "XC", "L", "XL", "X", "IX", "V", "IV", "I"}
  local out = ""
  for i, v in ipairs(vals) do
    while n >= v do out = out .. syms[i]; n = n - v end
  end
  return out
end
print(roman(1994), roman(2024), roman(4), roman(3999))
