-- Recursive functions.
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(0), fib(1), fib(10), fib(20))
local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
print(fact(5), fact(10), fact(20))
local function ack(m, n)
  if m == 0 then return n + 1 end
  if n == 0 then return ack(m - 1, 1) end
  return ack(m - 1, ack(m, n - 1))
end
print(ack(2, 3), ack(3, 3))
local moves = {}
local function hanoi(n, from, to, via)
  if n == 0 then return end
  hanoi(n - 1, from, via, to)
  table.insert(moves, from .. to)
  hanoi(n - 1, via, to, from)
end
hanoi(4, "A", "C", "B")
print(table.getn(moves), table.concat(moves, " "))
local function gcd(a, b) if b == 0 then return a end return gcd(b, math.mod(a, b)) end
print(gcd(48, 18), gcd(17, 5), gcd(1071, 462))
local function sum_tail(n, acc) if n == 0 then return acc end return sum_tail(n - 1, acc + n) end
print(sum_tail(10000, 0))
local function perms(a, n, out)
  if n == 0 then table.insert(out, table.concat(a)) return end
  for i = 1, n do
    a[n], a[i] = a[i], a[n]
    perms(a, n - 1, out)
    a[n], a[i] = a[i], a[n]
  end
end
local out = {}
perms({"a", "b", "c"}, 3, out)
table.sort(out)
print(table.getn(out), table.concat(out, ","))
local function is_even(n) if n == 0 then return true end return is_odd(n - 1) end
function is_odd(n) if n == 0 then return false end return is_even(n - 1) end
print(pcall(is_even, 4))
