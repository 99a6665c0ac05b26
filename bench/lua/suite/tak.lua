-- The Takeuchi function tak(26, 18, 9): three arguments, calls nested in calls' arguments.
local function tak(x, y, z)
  if y < x then return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) end
  return z
end
local t = os.clock()
local r = tak(26, 18, 9)
print(string.format("%.17g %.17g", os.clock() - t, r))
