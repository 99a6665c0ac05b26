-- A 1000 x 2000 array filled, then summed five times.
local t = os.clock()
local a = {}
for i = 0, 999 do
  local row = {}
  for j = 0, 1999 do row[j] = i + j end
  a[i] = row
end
local s = 0
for k = 1, 5 do
  for i = 0, 999 do
    local row = a[i]
    for j = 0, 1999 do s = s + row[j] end
  end
end
print(os.clock() - t, s)
