-- Sieve, n-queens, binary search, string reversal and word frequencies.
local function sieve(n)
  local is = {}
  for i = 2, n do is[i] = true end
  for i = 2, n do
    if is[i] then
      for j = i * i, n, i do is[j] = false end
    end
  end
  local out = {}
  for i = 2, n do if is[i] then table.insert(out, i) end end
  return out
end
local primes = sieve(100)
print(table.getn(primes), table.concat(primes, " "))
local function queens(n)
  local count, cols = 0, {}
  local function ok(r, c)
    for pr = 1, r - 1 do
      local pc = cols[pr]
      if pc == c or math.abs(pc - c) == r - pr then return false end
    end
    return true
  end
  local function place(r)
    if r > n then count = count + 1 return end
    for c = 1, n do
      if ok(r, c) then cols[r] = c; place(r + 1) end
    end
  end
  place(1)
  return count
end
print(queens(4), queens(6), queens(8))
local function bsearch(a, v)
  local lo, hi = 1, table.getn(a)
  while lo <= hi do
    local mid = math.floor((lo + hi) / 2)
    if a[mid] == v then return mid elseif a[mid] < v then lo = mid + 1 else hi = mid - 1 end
  end
  return nil
end
print(bsearch(primes, 37), bsearch(primes, 38), bsearch(primes, 2), bsearch(primes, 97))
local text = "the cat and the dog and the bird"
local freq = {}
for w in string.gfind(text, "%a+") do freq[w] = (freq[w] or 0) + 1 end
local ws = {}
for w in pairs(freq) do table.insert(ws, w) end
table.sort(ws, function(a, b) if freq[a] ~= freq[b] then return freq[a] > freq[b] end return a < b end)
for _, w in ipairs(ws) do print(w, freq[w]) end
local function collatz(n)
  local steps = 0
  while n ~= 1 do
    if math.mod(n, 2) == 0 then n = n / 2 else n = 3 * n + 1 end
    steps = steps + 1
  end
  return steps
end
print(collatz(27), collatz(97), collatz(1))
local function to_binary(n)
  local bits = {}
  repeat
    table.insert(bits, 1, math.mod(n, 2))
    n = math.floor(n / 2)
  until n == 0
  return table.concat(bits)
end
print(to_binary(0), to_binary(5), to_binary(255), to_binary(1024))
