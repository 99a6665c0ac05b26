-- The primes below 30,000 by a plain sieve over one array, sixty times: their count, summed.
local t = os.clock()
local n = 30000
local s = {}
local count = 0
for _ = 1, 60 do
  for i = 0, n - 1 do s[i] = 1 end
  local i = 2
  while i * i < n do
    if s[i] == 1 then
      for j = i * i, n - 1, i do s[j] = 0 end
    end
    i = i + 1
  end
  for k = 2, n - 1 do count = count + s[k] end
end
print(string.format("%.17g %.17g", os.clock() - t, count))
