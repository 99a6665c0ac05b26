-- A bottom-up merge sort of 20,000 numbers from a fixed generator, ten times: runs of doubling
-- width merged from one array into another and copied back; a weighted sum of the sorted arrays.
local t = os.clock()
local n, seed, check = 20000, 31337, 0
local src, dst = {}, {}
for r = 1, 10 do
  for i = 0, n - 1 do
    seed = (seed * 48271) % 2147483647
    src[i] = seed % 100000
  end
  local width = 1
  while width < n do
    local lo = 0
    while lo < n do
      local mid = math.min(lo + width, n)
      local hi = math.min(lo + 2 * width, n)
      local a, b, k = lo, mid, lo
      while a < mid and b < hi do
        if src[a] <= src[b] then
          dst[k] = src[a]
          a = a + 1
        else
          dst[k] = src[b]
          b = b + 1
        end
        k = k + 1
      end
      while a < mid do
        dst[k] = src[a]
        a = a + 1
        k = k + 1
      end
      while b < hi do
        dst[k] = src[b]
        b = b + 1
        k = k + 1
      end
      lo = lo + 2 * width
    end
    for i = 0, n - 1 do src[i] = dst[i] end
    width = width * 2
  end
  for i = 0, n - 1 do check = check + src[i] * (i % 5 + 1) end
end
print(string.format("%.17g %.17g", os.clock() - t, check))
