-- A small simulation: inventory records, reports and string formatting.
local items = {
  {name = "seed", price = 0.25, qty = 120},
  {name = "pot", price = 3.5, qty = 12},
  {name = "watering can", price = 12.99, qty = 3},
  {name = "fertilizer", price = 7.45, qty = 0},
  {name = "gloves", price = 4.0, qty = 8},
}
local function total(list)
  local sum = 0
  for _, it in ipairs(list) do sum = sum + it.price * it.qty end
  return sum
end
print(string.format("total value: %.2f", total(items)))
table.sort(items, function(a, b) return a.price * a.qty > b.price * b.qty end)
for i, it in ipairs(items) do
  print(string.format("%2d. %-14s %6.2f x %3d = %8.2f", i, it.name, it.price, it.qty, it.price * it.qty))
end
local out_of_stock = {}
for _, it in ipairs(items) do if it.qty == 0 then table.insert(out_of_stock, it.name) end end
print("out of stock: " .. table.concat(out_of_stock, ", "))
local function restock(list, name, n)
  for _, it in ipairs(list) do
    if it.name == name then it.qty = it.qty + n return true end
  end
  return false
end
print(restock(items, "fertilizer", 5), restock(items, "shovel", 1))
print(string.format("total value: %.2f", total(items)))
local by_letter = {}
for _, it in ipairs(items) do
  local letter = string.upper(string.sub(it.name, 1, 1))
  by_letter[letter] = (by_letter[letter] or 0) + 1
end
local letters = {}
for l, c in pairs(by_letter) do table.insert(letters, l .. c) end
table.sort(letters)
print(table.concat(letters, " "))
