-- Nested counted loops (repeat inside repeat inside repeat) with a fractional body, then a
-- triangle of nested for loops with a test in the middle.
local t = os.clock()
local total, a = 0.0, 0.5
for r1 = 1, 2000 do
  local b = a
  for r2 = 1, 200 do
    local c = b * 0.75 + 0.125
    for r3 = 1, 10 do
      c = c * 0.5 + b * 0.25
      total = total + c
    end
    b = b + 0.001
  end
  a = a * 0.999 + 0.0005
end
local hits = 0
for i = 0, 2999 do
  for j = i, 2999 do
    if (i + j) % 3 == 0 then hits = hits + (i - j * 0.5) end
  end
end
print(string.format("%.17g %.17g", os.clock() - t, total + hits))
