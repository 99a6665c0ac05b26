-- A walk by character over a UTF-8 text of 64 K characters (one to three bytes each), 16 times:
-- each character read as a text, its code point added to a hash, and those above 127 counted.
-- Lua indexes bytes, so its port walks the characters in order with utf8.codes, the same work.
local t = os.clock()
local s = string.rep("aé€b cü☃d eñλf gå❤h", 4096)
local h, k = 0, 0
for pass = 1, 16 do
  for _, cp in utf8.codes(s) do
    local c = utf8.char(cp)
    h = (h * 31 + utf8.codepoint(c, 1)) % 1000003
    if cp > 127 then k = k + 1 end
  end
end
print(string.format("%.17g %.17g", os.clock() - t, h * 1000000 + k))
