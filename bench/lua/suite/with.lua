-- `with` over 300 instances of one object, 15,000 times: each moves and wraps, counting its wraps
-- in itself and in a global.
local t = os.clock()
local global = {}
local units = {}
for i = 0, 299 do
  local k = {pos = 0, vel = 1, hits = 0, energy = 0} -- what the object's create event sets
  units[#units + 1] = k
  k.pos = i * 3
  k.vel = i % 5 + 1
end
global.bounces = 0
for r = 1, 15000 do
  for _, u in ipairs(units) do
    u.pos = u.pos + u.vel
    if u.pos > 1000 then
      u.pos = u.pos - 1000
      u.hits = u.hits + 1
      global.bounces = global.bounces + 1
    end
  end
end
global.total = 0
for _, u in ipairs(units) do global.total = global.total + (u.pos + u.hits * 7) end
print(string.format("%.17g %.17g", os.clock() - t, global.total * 1000 + global.bounces))
