-- n things bouncing in a 1024 x 1024 room; a controller walks all of them each step (instance_find
-- on the other side: here the list itself), and sixteen probes each find the nearest thing. The
-- things' counters move on in the begin step. Arguments: n, frames (room width and height
-- unused); prints the frames' seconds and the checksum.
local M = dofile((arg[0]:match("(.*/)") or "") .. "kit.lua")
local n, frames = M.args()
local g = {made = 0, sum = 0, near = 0}
local things, probes = {}, {}
for _ = 1, n do
  g.made = g.made + 1
  local m = g.made
  things[#things + 1] = {x = 12 + (m * 37) % 1000, y = 12 + (m * 53) % 1000, h = m % 5 - 2, v = (m // 5) % 5 - 2,
                         hp = m % 17}
end
for k = 0, 15 do probes[#probes + 1] = {x = 64 + (k % 4) * 256, y = 64 + (k // 4) * 256} end

local t = os.clock()
for _ = 1, frames do
  -- begin step
  for _, i in ipairs(things) do i.hp = (i.hp + 1) % 17 end
  -- step
  for _, i in ipairs(things) do
    if i.x + i.h < 0 or i.x + i.h > 1023 then i.h = -i.h end
    if i.y + i.v < 0 or i.y + i.v > 1023 then i.v = -i.v end
  end
  for _, p in ipairs(probes) do
    local best, found = math.huge, nil
    for _, i in ipairs(things) do
      local dx, dy = i.x - p.x, i.y - p.y
      local d = dx * dx + dy * dy
      if d < best then best, found = d, i end
    end
    g.near = g.near + (found.x - p.x) ^ 2 + (found.y - p.y) ^ 2
  end
  local s = 0
  for k = 1, #things do s = s + things[k].hp end
  g.sum = g.sum + s
  -- motion
  for _, i in ipairs(things) do
    i.x = i.x + i.h
    i.y = i.y + i.v
  end
end
t = os.clock() - t

print(string.format("%.17g %.17g", t, ((g.sum % M.P) * 1000003 + g.near) % M.P))
