-- Colours as three-element arrays: a ramp of four colours (an array of arrays) rebuilt every 16
-- steps, mixes that return new colours, a clamp that changes its own copy of the colour it is
-- given (the caller's stays as it was) and a luma read from a colour, 300,000 steps.
local function col_make(r, g, b) return {r, g, b} end
local function col_mix(a, b, t)
  return {a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t}
end
local function col_clamp(a)
  local c = {a[1], a[2], a[3]}
  if c[1] > 1 then c[1] = 1 end
  if c[2] > 1 then c[2] = 1 end
  if c[3] > 1 then c[3] = 1 end
  return c
end
local function col_ramp()
  local g = {}
  for k = 0, 3 do g[k + 1] = col_make(k / 4, 1 - k / 4, 0.5) end
  return g
end
local function col_luma(c) return c[1] * 0.25 + c[2] * 0.5 + c[3] * 0.25 end
local t0 = os.clock()
local total, ramp = 0, nil
for i = 0, 299999 do
  if i % 16 == 0 then ramp = col_ramp() end
  local k = i % 4
  local s = ramp[k + 1]
  local c = col_mix(s, ramp[(k + 1) % 4 + 1], (i % 8) / 8)
  local d = col_clamp(col_mix(c, col_make(1.5, 0.25, 2), 1 / 4))
  total = total + (col_luma(d) + d[3] - c[1])
end
print(string.format("%.17g %.17g", os.clock() - t0, total))
