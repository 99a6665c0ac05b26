-- A state machine whose states are texts: six states, events from a fixed generator, each event
-- switching on the state's text. The score, moves and jumps counted, and the last state's length.
-- Argument: the number of events.
local t = os.clock()
local n = tonumber(arg[1])
local state = "idle"
local seed, points, moves, jumps = 2024, 0, 0, 0
for i = 1, n do
  seed = (seed * 48271) % 2147483647
  local ev = seed % 8
  if state == "idle" then
    if ev < 3 then state = "walk" elseif ev == 7 then state = "jump" end
    points = points + 1
  elseif state == "walk" then
    if ev < 2 then state = "run" elseif ev < 4 then state = "idle" elseif ev == 7 then state = "jump" end
    moves = moves + 1
  elseif state == "run" then
    if ev < 3 then state = "walk" elseif ev == 6 then state = "fall" end
    moves = moves + 2
  elseif state == "jump" then
    state = "fall"
    jumps = jumps + 1
  elseif state == "fall" then
    if ev < 5 then state = "land" end
    points = points + 3
  elseif state == "land" then
    if ev < 4 then state = "idle" else state = "walk" end
    points = points + ev
  end
end
local r = ((points * 1000003 + moves) % 1000000007) * 1000 + jumps % 1000
print(string.format("%.17g %.17g", os.clock() - t, r * 10 + #state))
