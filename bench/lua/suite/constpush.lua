-- A text constant of 10 x the second argument bytes taken into a local again and again, its
-- length summed. Argument: the number of takes.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local constant = string.rep("0123456789", reps)
local total = 0
for i = 1, n do
  local s = constant
  total = total + #s
end
print(string.format("%.17g %.17g", os.clock() - t, total))
