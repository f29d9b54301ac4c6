-- Queues on tables: a breadth-first search whose queue nils each slot it
-- takes (the live window moves through the keys), and task lists kept with
-- table.insert and table.remove at both ends.
local W, H = 120, 120
local wall = {}
for y = 1, H do
  for x = 1, W do
    local k = (y - 1) * W + x
    wall[k] = (x * 7 + y * 13) - math.floor((x * 7 + y * 13) / 11) * 11 == 0
  end
end
local function bfs(start)
  local dist = {}
  local queue = {}
  local first, last = 1, 1
  queue[1] = start
  dist[start] = 0
  local reached = 0
  while first <= last do
    local cell = queue[first]
    queue[first] = nil
    first = first + 1
    reached = reached + 1
    local d = dist[cell] + 1
    local x = cell - math.floor((cell - 1) / W) * W
    local n1, n2, n3, n4 = cell - W, cell + W, cell - 1, cell + 1
    if n1 >= 1 and not wall[n1] and not dist[n1] then last = last + 1; queue[last] = n1; dist[n1] = d end
    if n2 <= W * H and not wall[n2] and not dist[n2] then last = last + 1; queue[last] = n2; dist[n2] = d end
    if x > 1 and not wall[n3] and not dist[n3] then last = last + 1; queue[last] = n3; dist[n3] = d end
    if x < W and not wall[n4] and not dist[n4] then last = last + 1; queue[last] = n4; dist[n4] = d end
  end
  return reached
end
local checksum = 0
for round = 1, 8 do checksum = checksum + bfs(round * 37) end

-- Task lists: appended at the end, taken from the front and the back.
for round = 1, 30 do
  local tasks = {}
  local done = 0
  for i = 1, 2000 do
    table.insert(tasks, i)
    if i - math.floor(i / 3) * 3 == 0 then done = done + table.remove(tasks, 1) end
    if i - math.floor(i / 5) * 5 == 0 then table.insert(tasks, 1, -i) end
    if i - math.floor(i / 4) * 4 == 0 then done = done + table.remove(tasks) end
  end
  local stack = {}
  for i = 1, 3000 do table.insert(stack, i * 2) end
  while stack[1] ~= nil do done = done + table.remove(stack) end
  checksum = checksum + done
end
print(string.format("queues %.0f", checksum))
