-- Four counted loops of n rounds each with empty bodies, reps times, the value each counter ends
-- at summed (the other side reads its counter after the loop; a numeric for's is gone by then):
-- up to n, up to and including n from 1, up to n again (`!=` on the other side) and down from
-- 2n - 1 to n. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local s = 0
for _ = 1, reps do
  for i = 0, n - 1 do end
  s = s + n
  for i = 1, n do end
  s = s + (n + 1)
  for i = 0, n - 1 do end
  s = s + n
  for i = n + n - 1, n, -1 do end
  s = s + (n - 1)
end
print(string.format("%.17g %.17g", os.clock() - t, s))
