-- The plain join: 200,000 numbers appended one by one to one text, naively; its length.
local t = os.clock()
local items = {}
for i = 0, 199999 do items[i] = tostring(i) end
local s = ""
for i = 0, 199999 do s = s .. "," .. items[i] end
print(os.clock() - t, #s)
