-- A recursive-descent expression evaluator over a tokenised string.
local function tokenize(s)
  local toks = {}
  local i = 1
  while i <= string.len(s) do
    local c = string.sub(s, i, i)
    if string.find(c, "%s") then
      i = i + 1
    elseif string.find(c, "%d") then
      local _, e = string.find(s, "^%d+%.?%d*", i)
      table.insert(toks, {kind = "num", value = tonumber(string.sub(s, i, e))})
      i = e + 1
    else
      table.insert(toks, {kind = c})
      i = i + 1
    end
  end
  table.insert(toks, {kind = "eof"})
  return toks
end
local function parse(s)
  local toks, pos = tokenize(s), 1
  local function peek() return toks[pos].kind end
  local function take() pos = pos + 1; return toks[pos - 1] end
  local expr
  local function atom()
    if peek() == "num" then return take().value end
    if peek() == "(" then take(); local v = expr(); take(); return v end
    if peek() == "-" then take(); return -atom() end
    error("unexpected " .. peek())
  end
  local function term()
    local v = atom()
    while peek() == "*" or peek() == "/" do
      if take().kind == "*" then v = v * atom() else v = v / atom() end
    end
    return v
  end
  expr = function()
    local v = term()
    while peek() == "+" or peek() == "-" do
      if take().kind == "+" then v = v + term() else v = v - term() end
    end
    return v
  end
  return expr()
end
for _, e in ipairs({"1 + 2 * 3", "(1 + 2) * 3", "10 / 4", "-3 + 5", "2 * (3 + 4) * 5", "1.5 * 4", "((7))"}) do
  print(e, "=", parse(e))
end
print(pcall(parse, "2 * )"))
