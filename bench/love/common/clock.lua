-- Monotonic and thread CPU clocks in microseconds (the runner prints the same CLOCK_MONOTONIC),
-- and the result line the comparison script reads.
local ffi = require("ffi")
ffi.cdef [[
typedef struct { long tv_sec; long tv_nsec; } bench_timespec;
int clock_gettime(int clock, bench_timespec* out);
]]
local ts = ffi.new("bench_timespec")
local clock = {}
local function read(id)
    ffi.C.clock_gettime(id, ts)
    return tonumber(ts.tv_sec) * 1e6 + tonumber(ts.tv_nsec) / 1e3
end
function clock.monotonic() return read(1) end
function clock.thread_cpu() return read(3) end

-- Runs `frames` frames of step() and draw(), each presented, and prints
-- "RESULT frames=N wall_ms=W main_cpu_ms=C draws=D" (per-frame means).
function clock.run_frames(frames, step, draw)
    local wall, draws = 0, 0
    local cpu0 = clock.thread_cpu()
    for frame = 1, frames do
        local t0 = clock.monotonic()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return end
        end
        step(frame)
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        draw(frame)
        draws = draws + love.graphics.getStats().drawcalls
        love.graphics.present()
        wall = wall + (clock.monotonic() - t0)
    end
    local cpu = clock.thread_cpu() - cpu0
    io.write(string.format("RESULT frames=%d wall_ms=%.3f main_cpu_ms=%.3f draws=%.1f\n", frames,
        wall / frames / 1000, cpu / frames / 1000, draws / frames))
    io.flush()
end

-- Prints the first-presented-frame line the runner prints, once.
function clock.first_frame_presented()
    io.write(string.format("First frame presented at monotonic %d us\n", math.floor(clock.monotonic())))
    io.flush()
end

return clock
