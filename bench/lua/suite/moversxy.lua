-- n movers (a table of objects, as `with` walks an object's instances), each moving by its x and
-- y (the instance's built-ins on the other side) and three fields of its own per frame for reps
-- frames: bouncing off the sides, falling, counting its landings. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local global = {}
local movers = {}
for i = 0, n - 1 do
  local k = {x = i % 640, y = (i * 7) % 480, vx = 0, vy = 0, hits = 0} -- what the create event sets
  movers[#movers + 1] = k
  k.vx = i % 9 - 4
  k.vy = i % 5
end
for r = 1, reps do
  for _, m in ipairs(movers) do
    m.x = m.x + m.vx
    if m.x < 0 or m.x >= 640 then m.vx = -m.vx end
    m.y = m.y + m.vy
    m.vy = m.vy + 1
    if m.y >= 480 then
      m.y = m.y - m.vy
      m.vy = -(m.vy // 2)
      m.hits = m.hits + 1
    end
  end
end
global.total = 0
for _, m in ipairs(movers) do
  global.total = global.total + (m.x + m.y * 7 + m.vx * 31 + m.vy * 127 + m.hits * 1009)
end
print(string.format("%.17g %.17g", os.clock() - t, global.total))
