-- The primes below three million by a segmented sieve: the base primes below 1733 from a plain
-- sieve, then segments of 30,000 numbers marked from them; the count and the sum.
local t = os.clock()
local limit, seg = 3000000, 30000
local small, base, nbase = {}, {}, 0
for i = 0, 1732 do small[i] = 1 end
for i = 2, 1732 do
  if small[i] == 1 then
    base[nbase] = i
    nbase = nbase + 1
    local j = i * i
    while j <= 1732 do small[j] = 0; j = j + i end
  end
end
local flag = {}
local count, sum = 0, 0
local lo = 2
while lo < limit do
  local hi = lo + seg
  if hi > limit then hi = limit end
  for i = 0, hi - lo - 1 do flag[i] = 1 end
  for k = 0, nbase - 1 do
    local p = base[k]
    if p * p >= hi then break end
    local j = ((lo + p - 1) // p) * p
    if j < p * p then j = p * p end
    while j < hi do flag[j - lo] = 0; j = j + p end
  end
  for i = 0, hi - lo - 1 do
    if flag[i] == 1 then count = count + 1; sum = sum + lo + i end
  end
  lo = hi
end
print(string.format("%.17g %.17g", os.clock() - t, sum * 1000 + count))
