-- n bullets a frame from a gun sweeping the room's middle, each given one of sixteen directions
-- and its speed, moved by them, destroyed once outside the room (summing where). Arguments: n,
-- frames, room width and height; prints the frames' seconds and the checksum.
local M = dofile((arg[0]:match("(.*/)") or "") .. "kit.lua")
local n, frames, W, H = M.args()
local vd, vs = M.directions()
local g = {seed = 12345, frame = 0, gone = 0, edge = 0}
local gun = {x = 0, y = 0}
local bullets = {}

local t = os.clock()
for _ = 1, frames do
  -- step: the bullets there before the stage, then the gun (what it makes steps from the next frame)
  for _, b in ipairs(bullets) do
    if b.x < 0 or b.y < 0 or b.x > W or b.y > H then
      b.dead = true
      g.gone = g.gone + 1
      g.edge = g.edge + b.x * 3 + b.y
    end
  end
  gun.x = W / 2 - 100 + (g.frame * 7) % 200
  gun.y = H / 2 - 100 + (g.frame * 3) % 200
  g.frame = g.frame + 1
  for _ = 1, n do
    g.seed = (g.seed * 48271) % 2147483647
    local k = g.seed % 16
    local b = {x = gun.x, y = gun.y, speed = 0, direction = 0, h = 0, v = 0, dead = false}
    bullets[#bullets + 1] = b
    b.direction = vd[k]
    M.speeds(b)
    b.speed = vs[k]
    M.speeds(b)
  end
  -- motion
  for _, b in ipairs(bullets) do
    if not b.dead then
      b.x = b.x + b.h
      b.y = b.y + b.v
    end
  end
  -- the destroyed leave the list
  M.compact(bullets, "dead")
end
t = os.clock() - t

local s = 0
for _, b in ipairs(bullets) do s = s + b.x * 7 + b.y end
local result = (((g.gone * 1000003 + g.edge) % M.P) * 1000003 + s * 1000 + #bullets) % M.P
print(string.format("%.17g %.17g", t, result))
