-- n invisible instances with a step event of their own and nothing to draw, beside 100 that move
-- and draw (their draw event run each frame; nothing drawn). Arguments: n, frames (room width and
-- height unused); prints the frames' seconds and the checksum.
local M = dofile((arg[0]:match("(.*/)") or "") .. "kit.lua")
local n, frames = M.args()
local g = {made = 0, hash = 0}
local quiet, drawers = {}, {}
for k = 0, n - 1 do quiet[#quiet + 1] = {t = k % 100} end
for _ = 1, 100 do
  g.made = g.made + 1
  drawers[#drawers + 1] = {x = (g.made * 37) % 640, h = 1 + g.made % 3}
end

local t = os.clock()
for _ = 1, frames do
  -- step
  for _, q in ipairs(quiet) do
    q.t = q.t + 1
    if q.t >= 100 then q.t = 0 end
  end
  for _, d in ipairs(drawers) do
    if d.x + d.h > 639 then d.x = d.x - 640 end
  end
  -- motion
  for _, d in ipairs(drawers) do d.x = d.x + d.h end
  -- draw: only the drawers have anything to draw
  for _, d in ipairs(drawers) do g.hash = (g.hash + d.x * d.x + 1) % 1000003 end
end
t = os.clock() - t

local s = 0
for _, q in ipairs(quiet) do s = s + q.t end
print(string.format("%.17g %.17g", t, (g.hash * 1000003 + s) % M.P))
