-- n walkers in a 40 x 30 map of 16-pixel tiles (a border two tiles thick, one tile in eight a
-- wall), each turning where its next tile is a wall and moved by its speeds. Arguments: n,
-- frames (room width and height unused); prints the frames' seconds and the checksum.
local M = dofile((arg[0]:match("(.*/)") or "") .. "kit.lua")
local n, frames = M.args()
local map = {}
local s = 4242
for tx = 0, 39 do
  map[tx] = {}
  for ty = 0, 29 do
    s = (s * 48271) % 2147483647
    map[tx][ty] = tx < 2 or ty < 2 or tx >= 38 or ty >= 28 or s % 8 == 0
  end
end
local walkers = {}
for _ = 1, n do
  local tx, ty
  repeat
    s = (s * 48271) % 2147483647
    tx = s % 40
    ty = (s // 64) % 30
  until not map[tx][ty]
  walkers[#walkers + 1] = {x = tx * 16 + 8, y = ty * 16 + 8, turns = 0,
                           h = (1 + s % 3) * (1 - 2 * ((s // 8) % 2)), v = (1 + (s // 16) % 3) * (1 - 2 * ((s // 256) % 2))}
end

local t = os.clock()
for _ = 1, frames do
  for _, w in ipairs(walkers) do
    if map[(w.x + w.h) // 16][w.y // 16] then
      w.h = -w.h
      w.turns = w.turns + 1
    end
    if map[w.x // 16][(w.y + w.v) // 16] then
      w.v = -w.v
      w.turns = w.turns + 1
    end
  end
  for _, w in ipairs(walkers) do
    w.x = w.x + w.h
    w.y = w.y + w.v
  end
end
t = os.clock() - t

local sum = 0
for _, w in ipairs(walkers) do sum = sum + w.x + w.y * 7 + w.turns * 31 end
print(string.format("%.17g %.17g", t, sum))
