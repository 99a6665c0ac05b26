-- A walk by character over a text of 1048576 ASCII bytes: each character read as a
-- one-character text, its code added to a hash, and compared with a character made from the hash.
local t = os.clock()
local s = string.rep("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-", 16384)
local n = #s
local h, hits = 0, 0
for pass = 1, 1 do
  for i = 1, n do
    local c = string.sub(s, i, i)
    h = (h * 31 + string.byte(c)) % 1000003
    if c == string.char(65 + h % 26) then hits = hits + 1 end
  end
end
print(string.format("%.17g %.17g", os.clock() - t, h * 1000000 + hits))
