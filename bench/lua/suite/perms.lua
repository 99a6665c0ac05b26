-- Every permutation of nine elements, four times over, by Heap's recursive algorithm, swapping in a shared array;
-- a running hash of each permutation's first and last element, and the count.
local global = {n = 9, perm = {}, count = 0, check = 0}
local function heap(k)
  if k == 1 then
    global.count = global.count + 1
    global.check = (global.check * 31 + global.perm[0] * 10 + global.perm[global.n - 1]) % 1000003
    return
  end
  heap(k - 1)
  for i = 0, k - 2 do
    if k % 2 == 0 then
      local t = global.perm[i]
      global.perm[i] = global.perm[k - 1]
      global.perm[k - 1] = t
    else
      local t = global.perm[0]
      global.perm[0] = global.perm[k - 1]
      global.perm[k - 1] = t
    end
    heap(k - 1)
  end
end
local t = os.clock()
for r = 1, 4 do
  for i = 0, global.n - 1 do global.perm[i] = i + r end
  heap(global.n)
end
print(string.format("%.17g %.17g", os.clock() - t, global.check * 1000000 + global.count))
