-- A character walk: a text of n bytes (a 64-character line repeated), read character by
-- character with its code, and each code's successor made a character again, several passes.
-- Arguments: the text's length (a multiple of 64), the passes.
local t = os.clock()
local n, passes = tonumber(arg[1]), tonumber(arg[2])
local s = string.rep("The quick brown fox jumps over the lazy dog, 0123456789; ABCDEFG", n // 64)
local h, up = 0, 0
for pass = 1, passes do
  for p = 1, #s do
    local c = string.sub(s, p, p)
    local o = string.byte(c)
    if string.char(o + 1) == "f" then up = up + 1 end
    h = (h * 31 + o) % 1000003
  end
end
print(string.format("%.17g %.17g", os.clock() - t, h * 1000000 + up))
