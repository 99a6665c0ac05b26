-- Edit distances between pairs of random texts over a four-letter alphabet, 30 pairs of 240
-- letters each, by the full table of a local 2-D array (each cell the least of its three
-- neighbours' costs); the distances folded into one checksum.
local t = os.clock()
local n, seed, check = 240, 777, 0
local a, b, d = {}, {}, {}
for i = 0, n do d[i] = {} end
for _ = 1, 30 do
  for i = 1, n do
    seed = (seed * 48271) % 2147483647
    a[i] = seed % 4
    seed = (seed * 48271) % 2147483647
    b[i] = seed % 4
  end
  for i = 0, n do
    d[i][0] = i
    d[0][i] = i
  end
  for i = 1, n do
    for j = 1, n do
      local cost = 1
      if a[i] == b[j] then cost = 0 end
      local best = d[i - 1][j - 1] + cost
      local alt = d[i - 1][j] + 1
      if alt < best then best = alt end
      alt = d[i][j - 1] + 1
      if alt < best then best = alt end
      d[i][j] = best
    end
  end
  check = (check * 31 + d[n][n]) % 1000003
end
print(string.format("%.17g %.17g", os.clock() - t, check * 1000 + d[n // 2][n // 3]))
