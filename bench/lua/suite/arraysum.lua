-- An array of n small numbers summed reps times. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local a = {}
for i = 0, n - 1 do a[i] = i % 17 end
local s = 0
for _ = 1, reps do
  for i = 0, n - 1 do s = s + a[i] end
end
print(string.format("%.17g %.17g", os.clock() - t, s))
