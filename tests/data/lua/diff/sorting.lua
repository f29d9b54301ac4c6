-- table.sort with and without comparators, ties, and several algorithms.
local seed = 12345
local function rand(n)
  seed = math.mod(seed * 1103515245 + 12345, 2147483648)
  return math.mod(math.floor(seed / 65536), n)
end
local nums = {}
for i = 1, 200 do nums[i] = rand(1000) end
local copy = {}
for i = 1, 200 do copy[i] = nums[i] end
table.sort(nums)
local ok = true
for i = 2, 200 do if nums[i - 1] > nums[i] then ok = false end end
print(ok, nums[1], nums[100], nums[200])
table.sort(copy, function(a, b) return a > b end)
print(copy[1], copy[100], copy[200])
local words = {"pear", "Apple", "fig", "banana", "cherry", "apple", "Date"}
table.sort(words)
print(table.concat(words, " "))
table.sort(words, function(a, b) return string.lower(a) < string.lower(b) end)
print(table.concat(words, " "))
table.sort(words, function(a, b) return string.len(a) < string.len(b) end)
print(table.concat(words, " "))
local people = {}
local names = {"ann", "bob", "cid", "dee", "eve", "fay", "gus", "hal", "ida", "jon", "kim", "lou"}
for i, n in ipairs(names) do people[i] = {name = n, age = 20 + math.mod(i * 7, 5)} end
table.sort(people, function(a, b) return a.age < b.age end)
local line = {}
for i, p in ipairs(people) do table.insert(line, p.name .. p.age) end
print(table.concat(line, " "))
local function insertion(a)
  for i = 2, table.getn(a) do
    local v, j = a[i], i - 1
    while j >= 1 and a[j] > v do a[j + 1] = a[j]; j = j - 1 end
    a[j + 1] = v
  end
  return a
end
print(table.concat(insertion({5, 2, 9, 1, 5, 6}), " "))
local function merge_sort(a)
  local n = table.getn(a)
  if n <= 1 then return a end
  local mid = math.floor(n / 2)
  local l, r = {}, {}
  for i = 1, mid do table.insert(l, a[i]) end
  for i = mid + 1, n do table.insert(r, a[i]) end
  l, r = merge_sort(l), merge_sort(r)
  local out, i, j = {}, 1, 1
  while i <= table.getn(l) and j <= table.getn(r) do
    if l[i] <= r[j] then table.insert(out, l[i]); i = i + 1 else table.insert(out, r[j]); j = j + 1 end
  end
  while i <= table.getn(l) do table.insert(out, l[i]); i = i + 1 end
  while j <= table.getn(r) do table.insert(out, r[j]); j = j + 1 end
  return out
end
print(table.concat(merge_sort({38, 27, 43, 3, 9, 82, 10}), " "))
local same = {3, 1, 2, 3, 1, 2, 3, 1, 2}
table.sort(same)
print(table.concat(same, ""))
print(pcall(table.sort, {3, "a", 1}))
local two = {2, 1}
table.sort(two)
print(two[1], two[2])
table.sort({})
