-- A state machine whose six states are texts, driven by 20 M events from a fixed generator; the
-- score the states give and the last state's length.
local t = os.clock()
local seed, st, score = 7, "idle", 0
for k = 1, 20000000 do
  seed = (seed * 48271) % 2147483647
  local e = seed % 4
  if st == "idle" then
    if e == 0 then st = "walk" elseif e == 1 then st = "jump" end
    score = score + 1
  elseif st == "walk" then
    if e < 2 then st = "run" elseif e == 3 then st = "idle" end
    score = score + 2
  elseif st == "run" then
    if e == 0 then st = "jump" elseif e == 1 then st = "walk" end
    score = score + 3
  elseif st == "jump" then
    st = "fall"
    score = score + 5
  elseif st == "fall" then
    if e == 0 then st = "land" end
    score = score + 7
  elseif st == "land" then
    st = "idle"
    score = score + 11
  end
end
print(string.format("%.17g %.17g", os.clock() - t, score * 10 + #st))
