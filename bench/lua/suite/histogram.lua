-- A histogram of 30,000 random values below 1024, its prefix sums and a moving sum over the
-- values, 80 times, all in 1-D arrays: a checksum of the sums.
local t = os.clock()
local n, seed, check = 30000, 99, 0
local data, hist, pre = {}, {}, {}
for _ = 1, 80 do
  for k = 0, 1023 do hist[k] = 0 end
  for i = 0, n - 1 do
    seed = (seed * 48271) % 2147483647
    data[i] = seed % 1024
  end
  for i = 0, n - 1 do hist[data[i]] = hist[data[i]] + 1 end
  pre[0] = hist[0]
  for k = 1, 1023 do pre[k] = pre[k - 1] + hist[k] end
  local s = 0
  for i = 0, n - 1 do
    s = s + data[i]
    if i >= 64 then s = s - data[i - 64] end
    check = (check + s) % 1000003
  end
  for k = 0, 1023, 8 do check = (check + pre[k + 7] - pre[k]) % 1000003 end
end
print(string.format("%.17g %.17g", os.clock() - t, check * 100000 + pre[1023]))
