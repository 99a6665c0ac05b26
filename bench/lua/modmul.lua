-- 20 million rounds of multiply and mod.
local t = os.clock()
local x = 1
for i = 0, 20000000 - 1 do x = (x * 7 + i) % 1000003 end
print(os.clock() - t, x)
