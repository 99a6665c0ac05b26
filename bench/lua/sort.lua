-- table.sort of n integers below 2^24 from a fixed generator (the same numbers as the ds_list_sort
-- benchmark), or with "texts" of their decimal texts; prints the processor seconds of the sort and
-- a weighted sum of the sorted numbers.
local n, texts = tonumber(arg[1]), arg[2] == "texts"
local a, x = {}, 12345
for i = 1, n do
  x = (x * 1103515245 + 12345) % 2147483648
  a[i] = texts and tostring(x % 16777216) or x % 16777216
end
local t = os.clock()
table.sort(a)
t = os.clock() - t
local check = 0
for i = 1, n do check = check + ((i - 1) % 7) * tonumber(a[i]) end
print(string.format("%.6f %.17g", t, check))
