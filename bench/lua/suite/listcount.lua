-- A list of n digits from a fixed generator, its items equal to r mod 7 counted for each of reps
-- rounds r. Lua reads a list's item by indexing it, where the other side calls its built-in
-- ds_list_find_value. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local l = {}
local seed = 7
for i = 0, n - 1 do
  seed = (seed * 48271) % 2147483647
  l[i] = seed % 10
end
local c = 0
for r = 0, reps - 1 do
  local k = r % 7
  for i = 0, n - 1 do
    if l[i] == k then c = c + 1 end
  end
end
print(string.format("%.17g %.17g", os.clock() - t, c))
