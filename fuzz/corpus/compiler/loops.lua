-- loops with continue and counted break
local s = 0
for i = 1, 10 do
  if i & 1 == 1 then continue end
  while true do s = s + i break end
end
repeat s = s - 1 if s > 3 then continue end until s <= 0
for k, v in pairs({&4 &2; 1, 2, x = 3}) do
  for j = 1, 2 do if j == 2 then break 2 end end
end
return s << 2 >> 1 | 0xff ^ 0x0f
