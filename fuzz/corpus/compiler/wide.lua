local w = L"wide \x263A text" .. 1
print L"call"
local t = {[L"k"] = "\x41\x4g\65\n", 'single', [[long
string]]}
function t:m(a, ...) return self, a, arg end
local a, b = -3, not nil
a, t[a] = b, a
return w, t, a > b, a ~= b, a >= 1
