-- A double-ended work list kept with table.insert and table.remove at both
-- ends: jobs arrive at the back, urgent ones at the front; workers take
-- from the front, and an undo step takes back the newest at the back.
local mod = math.fmod or math.mod
local checksum = 0
for round = 1, 150 do
  local jobs = {}
  for i = 1, 60 do table.insert(jobs, i) end
  local n = 60
  local done = 0
  for step = 1, 1500 do
    if mod(step, 3) == 0 then
      table.insert(jobs, 1, -step)
    else
      table.insert(jobs, step)
    end
    n = n + 1
    if mod(step, 2) == 0 then
      done = done + table.remove(jobs, 1)
      n = n - 1
    end
    if mod(step, 7) == 0 then
      done = done + table.remove(jobs) * 2
      n = n - 1
    end
    if n > 120 then
      done = done + table.remove(jobs, 1) - table.remove(jobs)
      n = n - 2
    end
  end
  while jobs[1] do
    done = done + table.remove(jobs, 1)
  end
  checksum = checksum + done + round
end
print(string.format("deque %.0f", checksum))
