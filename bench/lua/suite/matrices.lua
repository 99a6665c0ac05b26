-- 2x2 matrices as four-element arrays: products and transposes that return new matrices, a
-- rescale that changes its own copy of the matrix it is given (the caller's stays as it was) and
-- returns it, and a trace read from a matrix, 500,000 steps.
local function mat_make(a, b, c, d) return {a, b, c, d} end
local function mat_mul(a, b)
  return {a[1] * b[1] + a[2] * b[3], a[1] * b[2] + a[2] * b[4],
          a[3] * b[1] + a[4] * b[3], a[3] * b[2] + a[4] * b[4]}
end
local function mat_transpose(a) return {a[1], a[3], a[2], a[4]} end
local function mat_rescale(a)
  local m = {a[1], a[2], a[3], a[4]}
  local s = math.sqrt(m[1] * m[4] - m[2] * m[3])
  m[1] = m[1] / s
  m[2] = m[2] / s
  m[3] = m[3] / s
  m[4] = m[4] / s
  return m
end
local function mat_trace(a) return a[1] + a[4] end
local t = os.clock()
local c, s = 1 - 1 / 1024, 1 / 64
local r = mat_make(c, s, -s, c)
local m = mat_make(1, 0, 0, 1)
local acc = 0
for i = 0, 499999 do
  m = mat_mul(m, r)
  if i % 64 == 63 then
    local n = mat_rescale(m)
    acc = acc + (m[1] - n[1])
    m = n
  end
  local q = mat_transpose(m)
  acc = acc + (m[2] * q[2] - m[4] * 0.5 + mat_trace(q) * 0.25)
end
print(string.format("%.17g %.17g", os.clock() - t, acc))
