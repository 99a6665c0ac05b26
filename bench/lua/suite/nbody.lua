-- Sixty bodies pulling on each other for 600 steps, positions, velocities and masses in flat
-- arrays; the total kinetic energy at the end.
local t = os.clock()
local n = 60
local px, py, vx, vy, m = {}, {}, {}, {}, {}
for i = 0, n - 1 do
  px[i] = (i % 7) * 1.5 + i * 0.25
  py[i] = (i % 5) * 2.25 - i * 0.125
  vx[i] = 0.0
  vy[i] = 0.0
  m[i] = 1 + (i % 3) * 0.5
end
for step = 1, 600 do
  for i = 0, n - 1 do
    for j = i + 1, n - 1 do
      local dx = px[j] - px[i]
      local dy = py[j] - py[i]
      local d2 = dx * dx + dy * dy + 0.01
      local f = 0.001 / (d2 * math.sqrt(d2))
      vx[i] = vx[i] + dx * m[j] * f
      vy[i] = vy[i] + dy * m[j] * f
      vx[j] = vx[j] - dx * m[i] * f
      vy[j] = vy[j] - dy * m[i] * f
    end
  end
  for i = 0, n - 1 do
    px[i] = px[i] + vx[i] * 0.01
    py[i] = py[i] + vy[i] * 0.01
  end
end
local e = 0.0
for i = 0, n - 1 do e = e + 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i]) end
print(string.format("%.17g %.17g", os.clock() - t, e))
