-- A list of n reals from a fixed generator (with repeats), sorted ascending, then a weighted sum
-- of the sorted items; reps lists in turn. Arguments: n, reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local seed, check = 4711, 0.0
for r = 1, reps do
  local list = {}
  for i = 1, n do
    seed = (seed * 48271) % 2147483647
    list[i] = (seed % 1000000) / 16
  end
  table.sort(list)
  for i = 1, n do check = check + list[i] * ((i - 1) % 7 + 1) end
end
print(string.format("%.17g %.17g", os.clock() - t, check))
