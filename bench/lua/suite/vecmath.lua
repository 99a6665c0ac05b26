-- Vector maths through four functions that each return a new (x, y) pair: a point turned, pushed
-- along its perpendicular and scaled, 400,000 times; a weighted sum of the points.
local function vec_add(ax, ay, bx, by) return {ax + bx, ay + by} end
local function vec_scale(x, y, k) return {x * k, y * k} end
local function vec_rot(x, y, c, s) return {x * c - y * s, x * s + y * c} end
local function vec_perp(x, y) return {-y, x} end
local t = os.clock()
local c, s, e, k = 1 - 1 / 2048, 1 / 32, 1 / 8192, 1 - 1 / 8388608
local p = vec_add(1, 0, 0, 0)
local acc = 0
for i = 0, 399999 do
  local q = vec_rot(p[1], p[2], c, s)
  local d = vec_perp(q[1], q[2])
  q = vec_add(q[1], q[2], d[1] * e, d[2] * e)
  p = vec_scale(q[1], q[2], k)
  acc = acc + (p[1] * 0.5 - p[2] * 0.25)
end
print(string.format("%.17g %.17g", os.clock() - t, acc))
