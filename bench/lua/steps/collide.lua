-- n enemies of 10 x 10 pixels in a room that grows with n, turning where a step would meet another
-- enemy (place_meeting on the other side) or the room's side; n // 10 bullets a frame anywhere,
-- moving up for 40 steps, each hurting every enemy it meets (the collision event); an enemy
-- without hits left is counted and comes back elsewhere. Enemies are found through a grid of
-- 32-pixel cells filled again whenever they have moved, as a Lua game would find them.
-- Arguments: n, frames, room width and height; prints the frames' seconds and the checksum.
local M = dofile((arg[0]:match("(.*/)") or "") .. "kit.lua")
local n, frames, W, H = M.args()
local abs = math.abs
local g = {made = 0, kills = 0, spent = 0, seed = 99}
local enemies, bullets = {}, {}
local CELL, COLUMNS = 32, 4096
local s = 31337
for _ = 1, n do
  s = (s * 48271) % 2147483647
  g.made = g.made + 1
  enemies[#enemies + 1] = {x = 16 + s % (W - 32), y = 16 + (s // 4096) % (H - 32), seed = g.made, hp = 3,
                           h = (1 + g.made % 2) * (1 - 2 * ((g.made // 2) % 2))}
end

local grid
local function fill()
  grid = {}
  for _, e in ipairs(enemies) do
    local key = (e.x // CELL) * COLUMNS + e.y // CELL
    local cell = grid[key]
    if cell then cell[#cell + 1] = e else grid[key] = {e} end
  end
end

-- Whether a 10 x 10 box at (x, y) meets an enemy other than `self`.
local function blocked(x, y, self)
  for cx = (x - 9) // CELL, (x + 9) // CELL do
    for cy = (y - 9) // CELL, (y + 9) // CELL do
      local cell = grid[cx * COLUMNS + cy]
      if cell then
        for _, e in ipairs(cell) do
          if e ~= self and abs(e.x - x) <= 9 and abs(e.y - y) <= 9 then return true end
        end
      end
    end
  end
  return false
end

-- Takes a hit off every enemy a 10 x 10 box at (x, y) meets; whether it met one.
local function hurt(x, y)
  local met = false
  for cx = (x - 9) // CELL, (x + 9) // CELL do
    for cy = (y - 9) // CELL, (y + 9) // CELL do
      local cell = grid[cx * COLUMNS + cy]
      if cell then
        for _, e in ipairs(cell) do
          if abs(e.x - x) <= 9 and abs(e.y - y) <= 9 then
            e.hp = e.hp - 1
            met = true
          end
        end
      end
    end
  end
  return met
end

local t = os.clock()
for _ = 1, frames do
  -- step: the bullets there before the stage, the enemies, then the gun
  for _, b in ipairs(bullets) do
    b.life = b.life - 1
    if b.life <= 0 then
      b.gone = true
      g.spent = g.spent + 1
    end
  end
  fill()
  for _, e in ipairs(enemies) do
    if blocked(e.x + e.h, e.y, e) or e.x + e.h < 8 or e.x + e.h > W - 8 then e.h = -e.h end
  end
  for _ = 1, n // 10 do
    g.seed = (g.seed * 48271) % 2147483647
    bullets[#bullets + 1] = {x = 8 + g.seed % (W - 16), y = 160 + (g.seed // 4096) % (H - 160), life = 40,
                             dead = false, gone = false}
  end
  -- motion
  for _, e in ipairs(enemies) do e.x = e.x + e.h end
  for _, b in ipairs(bullets) do
    if not b.gone then b.y = b.y - 4 end
  end
  -- collisions
  fill()
  for _, b in ipairs(bullets) do
    if not b.gone and hurt(b.x, b.y) then b.dead = true end
  end
  -- end step
  for _, e in ipairs(enemies) do
    if e.hp <= 0 then
      g.kills = g.kills + 1
      e.hp = 3
      e.seed = (e.seed * 48271) % 2147483647
      e.y = 16 + e.seed % (H - 32)
    end
  end
  for _, b in ipairs(bullets) do
    if b.dead and not b.gone then
      b.gone = true
      g.spent = g.spent + 1
    end
  end
  -- the destroyed leave the list
  M.compact(bullets, "gone")
end
t = os.clock() - t

local sum = 0
for _, e in ipairs(enemies) do sum = sum + e.x + e.y * 7 + e.hp * 31 end
print(string.format("%.17g %.17g", t, (((g.kills * 1000003 + g.spent) % M.P) * 1000003 + sum) % M.P))
