-- Binary trees of two-element arrays, made and walked: depths 4 to 14 by two, 2^(16 - d) trees
-- each; the nodes counted.
local function make(d)
  if d == 0 then return {0, 0} end
  return {make(d - 1), make(d - 1)}
end
local function check(t, d)
  if d == 0 then return 1 end
  return 1 + check(t[1], d - 1) + check(t[2], d - 1)
end
local t0 = os.clock()
local total = 0
for d = 4, 14, 2 do
  for _ = 1, 1 << (16 - d) do
    total = total + check(make(d), d)
  end
end
print(string.format("%.17g %.17g", os.clock() - t0, total))
