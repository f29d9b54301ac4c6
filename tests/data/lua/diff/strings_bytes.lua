-- Byte-level work: char/byte round trips, a Caesar cipher, hex dumps.
local function caesar(s, k)
  local out = {}
  for i = 1, string.len(s) do
    local c = string.byte(s, i)
    if c >= 97 and c <= 122 then
      c = math.mod(c - 97 + k, 26) + 97
    elseif c >= 65 and c <= 90 then
      c = math.mod(c - 65 + k, 26) + 65
    end
    table.insert(out, string.char(c))
  end
  return table.concat(out)
end
local msg = "Attack at Dawn, Zebra!"
local enc = caesar(msg, 3)
print(enc, caesar(enc, 23))
local function hex(s)
  return (string.gsub(s, ".", function(c) return string.format("%02x", string.byte(c)) end))
end
print(hex("Lua\0\1\255"))
local all = {}
for i = 0, 255 do table.insert(all, string.char(i)) end
local s = table.concat(all)
print(string.len(s), string.byte(s, 1), string.byte(s, 256), string.byte(s, 128))
print(string.upper("abc\200xyz") == "ABC\200XYZ")
local rev = {}
for i = string.len(msg), 1, -1 do table.insert(rev, string.sub(msg, i, i)) end
print(table.concat(rev))
