-- Vector maths through functions that return (x, y) pairs as new two-element arrays: a point
-- falling, turning and being pulled back, n steps. The sum of x - y over the steps.
-- Argument: the number of steps.
local t = os.clock()
local n = tonumber(arg[1])
local function vec_make(x, y) return {x, y} end
local function vec_add(a, b) return {a[1] + b[1], a[2] + b[2]} end
local function vec_scale(a, k) return {a[1] * k, a[2] * k} end
local function vec_rot(a, c, s) return {a[1] * c - a[2] * s, a[1] * s + a[2] * c} end
local function vec_len(a) return math.sqrt(a[1] * a[1] + a[2] * a[2]) end
local p = vec_make(0, 0)
local v = vec_make(1, 0.5)
local g = vec_make(0, -1 / 128)
local rc, rs = 24 / 25, 7 / 25
local total = 0.0
for i = 1, n do
  v = vec_add(v, g)
  v = vec_rot(v, rc, rs)
  p = vec_add(p, vec_scale(v, 0.5))
  if vec_len(p) > 100 then p = vec_scale(p, 0.5) end
  total = total + p[1] - p[2]
end
print(string.format("%.17g %.17g", os.clock() - t, total))
