-- n timers, each with one alarm re-armed by its own event to its period of 1 to 13 steps.
-- Arguments: n, frames (room width and height unused); prints the frames' seconds and the checksum.
local M = dofile((arg[0]:match("(.*/)") or "") .. "kit.lua")
local n, frames = M.args()
local g = {made = 0, fired = 0}
local timers = {}
for _ = 1, n do
  g.made = g.made + 1
  local period = 1 + g.made % 13
  timers[#timers + 1] = {period = period, fired = 0, alarm = period}
end

local t = os.clock()
for _ = 1, frames do
  for _, i in ipairs(timers) do
    if i.alarm >= 0 then
      i.alarm = i.alarm - 1
      if i.alarm == 0 then
        i.fired = i.fired + 1
        g.fired = g.fired + 1
        i.alarm = i.period
      end
    end
  end
end
t = os.clock() - t

local s = 0
for _, i in ipairs(timers) do s = s + i.fired * i.period end
print(string.format("%.17g %.17g", t, (g.fired * 1000003 + s) % M.P))
