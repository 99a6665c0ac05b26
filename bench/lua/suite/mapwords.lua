-- Words of two or three syllables built by concatenation and counted in a table (present?,
-- its count, the count replaced), then the two-syllable counts summed in order. Argument: the
-- number of words.
local t = os.clock()
local n = tonumber(arg[1])
local syl = {[0] = "ka", "lo", "mi", "nu", "pe", "ra", "so", "ti", "ve", "wo", "xa", "yu", "ze", "bo", "da", "fi"}
local m, size = {}, 0
local seed = 99
for i = 1, n do
  seed = (seed * 48271) % 2147483647
  local w = syl[seed % 16] .. syl[(seed // 16) % 16]
  if (seed // 256) % 4 == 0 then w = w .. syl[(seed // 1024) % 16] end
  if m[w] ~= nil then m[w] = m[w] + 1 else m[w] = 1; size = size + 1 end
end
local total = 0
for a = 0, 15 do
  for b = 0, 15 do
    local w = syl[a] .. syl[b]
    if m[w] ~= nil then total = (total * 31 + m[w] * (a + 1)) % 1000000007 end
  end
end
print(string.format("%.17g %.17g", os.clock() - t, total * 10000 + size))
