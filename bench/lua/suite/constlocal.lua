-- Three constants taken into locals n times a repeat, one of them summed. Arguments: n and reps.
local t = os.clock()
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local a, b, c
local s = 0
for _ = 1, reps do
  for i = 0, n - 1 do
    a = 3
    b = 0.5
    c = -2
    s = s + a
  end
end
print(string.format("%.17g %.17g", os.clock() - t, s + b + c))
