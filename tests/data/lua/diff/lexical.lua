-- Literals, escapes, comments and long strings.
print("escapes: \a\b" == "\7\8", "\f\v" == "\12\11", "\r" == "\13")
print('single \'quoted\'', "double \"quoted\"", "mixed 'quotes'")
print("decimal \72\101\108\108\111")
print([[long string
with two lines]])
print([[
leading newline skipped]])
local s = [[has "quotes" and 'apostrophes' and \n no escapes]]
print(s, string.len(s))
--[[ a block comment
print("not printed")
]]
print("after comment") -- trailing comment
print(1e2, 1E2, .5, 5., 3.25e-2, 0x1F)
print(10 == 1e1, 0.1 == 1e-1)
local t = {
  "trailing", "comma",
}
print(table.getn(t))
local t2 = {1, 2; 3; x = 4}
print(table.getn(t2), t2.x)
