-- Three million calls of a five-argument function.
local function mix5(a, b, c, d, e)
  return (a * 3 + b * 5 + c * 7 + d * 11 + e) % 65521
end
local t = os.clock()
local h = 1
for i = 0, 2999999 do h = mix5(h, i, h % 13, i % 7, 17) end
print(string.format("%.17g %.17g", os.clock() - t, h))
