x = 1 +
local 1 = 2