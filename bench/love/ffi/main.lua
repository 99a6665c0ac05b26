-- LuaJIT's FFI (LÖVE 11.4) calling the exports of the tests' library that vantor_bench's
-- BM_DllCallTwoReals and BM_DllCallFourMixed call: two reals, and real, text, real, text.
-- Usage: love bench/love/ffi <library path> <calls>; prints "love_ffi <name> <ns per call>".
local ffi = require("ffi")
ffi.cdef([[
double vt_rr_r(double a0, double a1);
double vt_rsrs_r(double a0, const char* a1, double a2, const char* a3);
]])

function love.run()
    local args = love.arg.parseGameArguments(arg)
    local lib = ffi.load(args[1])
    local calls = tonumber(args[2]) or 20000000
    local function time(name, call)
        local sum = 0
        for _ = 1, 100000 do
            sum = sum + call()
        end
        local start = love.timer.getTime()
        for _ = 1, calls do
            sum = sum + call()
        end
        local elapsed = love.timer.getTime() - start
        print(string.format("love_ffi %s %.3f %g", name, elapsed * 1e9 / calls, sum))
    end
    time("two_reals", function() return lib.vt_rr_r(1.5, 2.5) end)
    time("four_mixed", function() return lib.vt_rsrs_r(1.5, "ab", 2.5, "cd") end)
    io.stdout:flush()
    return function()
        return 0
    end
end
