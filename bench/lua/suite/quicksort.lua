-- A hand-written recursive quicksort (middle pivot, recursing on the shorter side) of 30,000
-- numbers from a fixed generator, twelve times; a weighted sum of the sorted arrays and the
-- count of pairs out of order.
local global = {arr = {}}
local function qsort(lo, hi)
  while lo < hi do
    local p = global.arr[(lo + hi) // 2]
    local i, j = lo, hi
    while i <= j do
      while global.arr[i] < p do i = i + 1 end
      while global.arr[j] > p do j = j - 1 end
      if i <= j then
        local t = global.arr[i]
        global.arr[i] = global.arr[j]
        global.arr[j] = t
        i = i + 1
        j = j - 1
      end
    end
    if j - lo < hi - i then
      qsort(lo, j)
      lo = i
    else
      qsort(i, hi)
      hi = j
    end
  end
end
local t = os.clock()
local n, seed, check, bad = 30000, 777, 0, 0
for r = 1, 12 do
  for i = 0, n - 1 do
    seed = (seed * 48271) % 2147483647
    global.arr[i] = seed % 1000000
  end
  qsort(0, n - 1)
  for i = 1, n - 1 do
    check = check + global.arr[i] * (i % 7)
    if global.arr[i - 1] > global.arr[i] then bad = bad + 1 end
  end
end
print(string.format("%.17g %.17g", os.clock() - t, check * 10 + bad))
