-- An evaluator of postfix expressions: 1,000 random expressions of whole numbers and operations
-- (add, subtract, multiply, each modulo 10007) as two token arrays, kinds and numbers, evaluated
-- 120 times on a value stack in an array; a running checksum of the expressions' values.
local t = os.clock()
local seed, n, level, count, r = 4711, 0, 0, 0, 0
local kinds, nums, stack = {}, {}, {}
for e = 1, 1000 do
  level, count = 0, 0
  while count < 15 or level > 1 do
    seed = (seed * 48271) % 2147483647
    r = seed % 7
    if level < 2 or (level < 8 and r < 3) then
      kinds[n] = 0
      nums[n] = seed % 100
      level = level + 1
    else
      kinds[n] = r % 3 + 1
      nums[n] = 0
      level = level - 1
    end
    n = n + 1
    count = count + 1
  end
  kinds[n] = 4
  nums[n] = 0
  n = n + 1
end
kinds[n] = 5
nums[n] = 0
local total = 0
for turn = 1, 120 do
  local pos, sp, going = 0, 0, true
  while going do
    local kind = kinds[pos]
    if kind == 0 then
      stack[sp] = nums[pos]
      sp = sp + 1
    elseif kind == 1 then
      sp = sp - 1
      local u = stack[sp]
      local w = stack[sp - 1]
      stack[sp - 1] = (w + u) % 10007
    elseif kind == 2 then
      sp = sp - 1
      local u = stack[sp]
      local w = stack[sp - 1]
      if w < u then w = w + 10007 end
      stack[sp - 1] = w - u
    elseif kind == 3 then
      sp = sp - 1
      local u = stack[sp]
      local w = stack[sp - 1]
      stack[sp - 1] = (w * u) % 10007
    elseif kind == 4 then
      total = (total * 31 + stack[0] + turn) % 1000000007
      sp = 0
    else
      going = false
    end
    pos = pos + 1
  end
end
print(string.format("%.17g %.17g", os.clock() - t, total * 1000000 + n))
