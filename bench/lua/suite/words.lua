-- Word counts in a map: a vocabulary of 400 made-up words, then 3,000 lines of 60 words drawn
-- from it by a fixed generator, each line scanned letter by letter into words that are counted.
local t = os.clock()
local seed = 12345
local words = {}
for k = 0, 399 do
  seed = (seed * 48271) % 2147483647
  local len = 3 + seed % 6
  local w = ""
  for r = 1, len do
    seed = (seed * 48271) % 2147483647
    w = w .. string.char(97 + seed % 26)
  end
  words[k] = w
end
local map, size = {}, 0
for l = 1, 3000 do
  local line = ""
  for r = 1, 60 do
    seed = (seed * 48271) % 2147483647
    line = line .. words[seed % 400] .. " "
  end
  local cur = ""
  for p = 1, #line do
    local c = string.sub(line, p, p)
    if c == " " then
      if map[cur] ~= nil then map[cur] = map[cur] + 1 else map[cur] = 1; size = size + 1 end
      cur = ""
    else
      cur = cur .. c
    end
  end
end
local sum = 0
for k = 0, 399 do sum = sum + map[words[k]] * (k + 1) end
print(string.format("%.17g %.17g", os.clock() - t, sum * 1000 + size))
