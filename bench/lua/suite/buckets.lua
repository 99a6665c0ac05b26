-- A counting sort of 20,000 random values below 256, 40 times, all in arrays held in locals: the
-- counts, their running positions from the top down, the values placed by them, a sum over a
-- sliding window of 50 and every 50th value: a checksum.
local t = os.clock()
local n, m, seed, check = 20000, 256, 7, 0
local d, cnt, sorted = {}, {}, {}
for _ = 1, 40 do
  for k = 0, m - 1 do cnt[k] = 0 end
  for i = 0, n - 1 do
    seed = (seed * 16807) % 2147483647
    d[i] = seed % m
  end
  for i = 0, n - 1 do cnt[d[i]] = cnt[d[i]] + 1 end
  local pos = n
  for k = m - 1, 0, -1 do
    pos = pos - cnt[k]
    cnt[k] = pos
  end
  for i = 0, n - 1 do
    local k = d[i]
    sorted[cnt[k]] = k
    cnt[k] = cnt[k] + 1
  end
  local w, s = 50, 0
  for i = 0, w - 1 do s = s + sorted[i] end
  for i = w, n - 1 do
    s = s + sorted[i] - sorted[i - w]
    check = (check + s) % 1000003
  end
  for i = 0, n - 1, w do check = (check + sorted[i] * 3) % 1000003 end
end
print(string.format("%.17g %.17g", os.clock() - t, check))
