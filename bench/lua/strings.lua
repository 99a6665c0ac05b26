-- A million short texts built from a prefix and a number; the total length.
local t = os.clock()
local n = 0
for i = 0, 999999 do
  local s = "item" .. tostring(i)
  n = n + #s
end
print(os.clock() - t, n)
