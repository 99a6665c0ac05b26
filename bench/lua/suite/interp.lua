-- A stack machine's interpreter: a program of 36 instructions (emitted one by one) that sums
-- the Collatz steps of every number below 5,000, run by a dispatch on the operation code.
local code, arg, size = {}, {}, 0
local function emit(op, a)
  code[size] = op
  arg[size] = a
  size = size + 1
end
local t = os.clock()
-- 0 push, 1 load, 2 store, 3 add, 4 multiply, 5 mod, 6 less, 7 jump if zero, 8 jump, 9 halve,
-- 10 halt; registers: 0 n, 1 x, 2 steps, 3 the limit.
emit(0, 1); emit(2, 0)                                 -- n = 1
emit(1, 0); emit(1, 3); emit(6, 0); emit(7, 35)        -- 2: while n < limit
emit(1, 0); emit(2, 1)                                 -- x = n
emit(0, 1); emit(1, 1); emit(6, 0); emit(7, 30)        -- 8: while 1 < x
emit(1, 1); emit(0, 2); emit(5, 0); emit(7, 22)        -- if x mod 2 is 1
emit(1, 1); emit(0, 3); emit(4, 0); emit(0, 1); emit(3, 0); emit(8, 24) -- x * 3 + 1
emit(1, 1); emit(9, 0)                                 -- 22: else x div 2
emit(2, 1)                                             -- 24: into x
emit(1, 2); emit(0, 1); emit(3, 0); emit(2, 2)         -- steps += 1
emit(8, 8)
emit(1, 0); emit(0, 1); emit(3, 0); emit(2, 0)         -- 30: n += 1
emit(8, 2)
emit(10, 0)                                            -- 35
local reg, stack = {}, {}
reg[0] = 0
reg[1] = 0
reg[2] = 0
reg[3] = 5000
local pc, sp, running, executed = 0, 0, true, 0
while running do
  local op = code[pc]
  local a = arg[pc]
  pc = pc + 1
  executed = executed + 1
  if op == 0 then
    stack[sp] = a
    sp = sp + 1
  elseif op == 1 then
    stack[sp] = reg[a]
    sp = sp + 1
  elseif op == 2 then
    sp = sp - 1
    reg[a] = stack[sp]
  elseif op == 3 then
    sp = sp - 1
    stack[sp - 1] = stack[sp - 1] + stack[sp]
  elseif op == 4 then
    sp = sp - 1
    stack[sp - 1] = stack[sp - 1] * stack[sp]
  elseif op == 5 then
    sp = sp - 1
    stack[sp - 1] = stack[sp - 1] % stack[sp]
  elseif op == 6 then
    sp = sp - 1
    if stack[sp - 1] < stack[sp] then stack[sp - 1] = 1 else stack[sp - 1] = 0 end
  elseif op == 7 then
    sp = sp - 1
    if stack[sp] == 0 then pc = a end
  elseif op == 8 then
    pc = a
  elseif op == 9 then
    stack[sp - 1] = stack[sp - 1] // 2
  elseif op == 10 then
    running = false
  end
end
print(string.format("%.17g %.17g", os.clock() - t, reg[2] * 100000000 + executed))
