-- A tokenizer as a state machine (between tokens, in a number, in a name) over 3,000 generated
-- lines of numbers, names and operators; the tokens, the numbers' sum, a hash of the names and
-- the operators' character codes.
local t = os.clock()
local seed, tokens, numsum, idhash, ops = 99, 0, 0, 0, 0
for l = 1, 3000 do
  local src = ""
  for k = 1, 80 do
    seed = (seed * 48271) % 2147483647
    local r = seed % 10
    if r < 4 then
      for q = 1, 1 + seed % 4 do
        seed = (seed * 48271) % 2147483647
        src = src .. string.char(48 + seed % 10)
      end
    elseif r < 7 then
      for q = 1, 1 + seed % 6 do
        seed = (seed * 48271) % 2147483647
        src = src .. string.char(97 + seed % 26)
      end
    else
      src = src .. string.sub("+-*/()=;", 1 + seed % 8, 1 + seed % 8)
    end
    if seed % 3 == 0 then src = src .. " " end
  end
  src = src .. " " -- ends the last token
  local len = #src
  local state, num, idh, p = 0, 0, 0, 1
  while p <= len do
    local c = string.byte(src, p)
    if state == 0 then
      if c >= 48 and c <= 57 then
        state = 1
        num = c - 48
      elseif c >= 97 and c <= 122 then
        state = 2
        idh = c
      elseif c ~= 32 then
        ops = ops + c
        tokens = tokens + 1
      end
      p = p + 1
    elseif state == 1 then
      if c >= 48 and c <= 57 then
        num = (num * 10 + c - 48) % 1000003
        p = p + 1
      else
        numsum = numsum + num
        tokens = tokens + 1
        state = 0
      end
    elseif state == 2 then
      if c >= 97 and c <= 122 then
        idh = (idh * 31 + c) % 1000003
        p = p + 1
      else
        idhash = (idhash + idh) % 1000003
        tokens = tokens + 1
        state = 0
      end
    end
  end
end
print(string.format("%.17g %.17g", os.clock() - t, ((numsum * 1000003 + idhash * 7 + ops) % 1000000007) * 1000000 + tokens))
