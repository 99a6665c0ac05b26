-- n global variables made by name ("v0" .. "v<n-1>", set to their number), then each read back by
-- name; prints the processor seconds and the sum read.
local n = tonumber(arg[1])
local t = os.clock()
for i = 0, n - 1 do _G["v" .. i] = i end
local sum = 0
for i = 0, n - 1 do sum = sum + _G["v" .. i] end
t = os.clock() - t
print(string.format("%.6f %.17g", t, sum))
