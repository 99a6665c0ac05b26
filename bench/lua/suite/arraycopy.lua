-- An array of n numbers copied into a second reps times, one item of the first changed after each
-- copy; the copy folded into a checksum at the end. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local a, b = {}, {}
for i = 0, n - 1 do a[i] = i % 17 end
for k = 0, reps - 1 do
  for i = 0, n - 1 do b[i] = a[i] end
  a[k % n] = k
end
local s = 0
for i = 0, n - 1 do s = (s * 31 + b[i]) % 1000003 end
print(string.format("%.17g %.17g", os.clock() - t, s))
