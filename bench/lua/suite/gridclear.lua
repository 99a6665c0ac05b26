-- A grid of 100 rows of n / 100 cells cleared reps times, one cell marked after each clear; the
-- cells folded into a checksum at the end. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local w, h = 100, n // 100
local g = {}
for i = 0, w - 1 do g[i] = {} end
for r = 1, reps do
  for i = 0, w - 1 do
    local row = g[i]
    for j = 0, h - 1 do row[j] = 0 end
  end
  g[r % w][r % h] = r
end
local s = 0
for i = 0, w - 1 do
  for j = 0, h - 1 do s = (s * 3 + g[i][j]) % 1000003 end
end
print(string.format("%.17g %.17g", os.clock() - t, s))
