-- n movers (a table of objects, as `with` walks an object's instances), each updating six of its
-- fields per frame for reps frames: bouncing off the sides, falling, counting its landings and
-- its age. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local global = {}
local movers = {}
for i = 0, n - 1 do
  local k = {px = 0, py = 0, vx = 0, vy = 0, hits = 0, age = 0} -- what the object's create event sets
  movers[#movers + 1] = k
  k.px = i % 640
  k.py = (i * 7) % 480
  k.vx = i % 9 - 4
  k.vy = i % 5
end
for r = 1, reps do
  for _, m in ipairs(movers) do
    m.px = m.px + m.vx
    if m.px < 0 or m.px >= 640 then m.vx = -m.vx end
    m.py = m.py + m.vy
    m.vy = m.vy + 1
    if m.py >= 480 then
      m.py = m.py - m.vy
      m.vy = -(m.vy // 2)
      m.hits = m.hits + 1
    end
    m.age = m.age + 1
  end
end
global.total = 0
for _, m in ipairs(movers) do
  global.total = global.total + (m.px + m.py * 7 + m.vx * 31 + m.vy * 127 + m.hits * 1009 + m.age)
end
print(string.format("%.17g %.17g", os.clock() - t, global.total))
