-- n objects held in an array (the other side holds instance ids, which it resolves to instances),
-- one field of each summed reps times. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local ids = {}
for i = 0, n - 1 do
  local k = {hp = 0} -- what the object's create event sets
  k.hp = i % 13
  ids[i] = k
end
local s = 0
for _ = 1, reps do
  for i = 0, n - 1 do s = s + ids[i].hp end
end
print(string.format("%.17g %.17g", os.clock() - t, s))
