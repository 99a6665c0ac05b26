-- n actors moving up and down, each setting its depth to -y in its step, drawn (their draw event
-- run) in depth order, the highest first, after a sort each frame. Arguments: n, frames (room
-- width and height unused); prints the frames' seconds and the checksum.
local M = dofile((arg[0]:match("(.*/)") or "") .. "kit.lua")
local n, frames = M.args()
local g = {made = 0, hash = 0, drawn = 0}
local actors = {}
for _ = 1, n do
  g.made = g.made + 1
  local a = {x = (g.made * 37) % 640, y = (g.made * 91) % 480, v = 1 + g.made % 4, depth = 0}
  actors[#actors + 1] = a
end
local function deeper(a, b) return a.depth > b.depth end

local t = os.clock()
for _ = 1, frames do
  for _, a in ipairs(actors) do
    a.depth = -a.y
    if a.y + a.v < 0 or a.y + a.v > 479 then a.v = -a.v end
  end
  for _, a in ipairs(actors) do a.y = a.y + a.v end
  table.sort(actors, deeper)
  for _, a in ipairs(actors) do
    g.hash = (g.hash * 31 + a.depth + 1000) % 1000003
    g.drawn = g.drawn + 1
  end
end
t = os.clock() - t

print(string.format("%.17g %.17g", t, (g.hash * 1000003 + g.drawn) % M.P))
