-- Recursive fib(30), timed around the work; prints seconds and the result.
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local t = os.clock()
local r = fib(30)
print(os.clock() - t, r)
