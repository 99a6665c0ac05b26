-- A state machine whose six states are texts (four kinds of event), driven by 20 M events from a
-- fixed generator; the total the states give and the last state's length.
local t = os.clock()
local seed, st, total = 7, "idle", 0
for k = 1, 20000000 do
  seed = (seed * 48271) % 2147483647
  local e = seed % 4
  if st == "idle" then
    if e == 0 then st = "walk" elseif e == 1 then st = "jump" end
    total = total + 1
  elseif st == "walk" then
    if e < 2 then st = "run" elseif e == 3 then st = "idle" end
    total = total + 2
  elseif st == "run" then
    if e == 0 then st = "jump" elseif e == 1 then st = "walk" end
    total = total + 3
  elseif st == "jump" then
    st = "fall"
    total = total + 5
  elseif st == "fall" then
    if e == 0 then st = "land" end
    total = total + 7
  elseif st == "land" then
    st = "idle"
    total = total + 11
  end
end
print(string.format("%.17g %.17g", os.clock() - t, total * 10 + #st))
