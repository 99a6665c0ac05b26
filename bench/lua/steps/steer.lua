-- n enemies steering towards a bouncing player by its direction at speeds 2 to 4, each caught
-- within 12 pixels and sent back to a place from its own seed. Arguments: n, frames, room width
-- and height; prints the frames' seconds and the checksum.
local M = dofile((arg[0]:match("(.*/)") or "") .. "kit.lua")
local n, frames, W, H = M.args()
local point_direction, speeds, abs = M.point_direction, M.speeds, math.abs
local g = {made = 0, caught = 0}
local player = {x = W / 2, y = H / 2, h = 3, v = 2}
local enemies = {}
local s = 777
for _ = 1, n do
  s = (s * 48271) % 2147483647
  g.made = g.made + 1
  local e = {x = s % W, y = (s // 1024) % H, seed = g.made, speed = 2 + g.made % 3, direction = 0, h = 0, v = 0}
  speeds(e)
  enemies[#enemies + 1] = e
end

local t = os.clock()
for _ = 1, frames do
  -- step
  local p = player
  if p.x + p.h < 0 or p.x + p.h > W then p.h = -p.h end
  if p.y + p.v < 0 or p.y + p.v > H then p.v = -p.v end
  for _, e in ipairs(enemies) do
    e.direction = point_direction(e.x, e.y, p.x, p.y)
    speeds(e)
    if abs(e.x - p.x) + abs(e.y - p.y) < 12 then
      g.caught = g.caught + 1
      e.seed = (e.seed * 48271) % 2147483647
      e.x = 16 + e.seed % (W - 32)
      e.seed = (e.seed * 48271) % 2147483647
      e.y = 16 + e.seed % (H - 32)
    end
  end
  -- motion
  p.x = p.x + p.h
  p.y = p.y + p.v
  for _, e in ipairs(enemies) do
    e.x = e.x + e.h
    e.y = e.y + e.v
  end
end
t = os.clock() - t

local sum = 0
for _, e in ipairs(enemies) do sum = sum + e.seed % 1000003 end
print(string.format("%.17g %.17g", t, (g.caught * 1000003 + sum) % M.P))
