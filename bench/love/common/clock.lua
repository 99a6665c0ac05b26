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
-- "RESULT frames=N wall_ms=W main_cpu_ms=C draws=D drawn=F objects=O width=X height=Y
-- surface_width=SX surface_height=SY" (per-frame means; drawn counts the frames drawn; objects is
-- what objects(frame) answers each frame, averaged; the surface is what the scene draws into
-- before the window, the window itself when it names none). The comparison checks these against
-- the runner's.
function clock.run_frames(frames, step, draw, objects, surface)
    local wall, draws, drawn, active = 0, 0, 0, 0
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
        drawn = drawn + 1
        if objects then active = active + objects(frame) end
    end
    local cpu = clock.thread_cpu() - cpu0
    local width, height = love.graphics.getPixelDimensions()
    local sw, sh = width, height
    if surface then sw, sh = surface:getPixelDimensions() end
    io.write(string.format("RESULT frames=%d wall_ms=%.3f main_cpu_ms=%.3f draws=%.1f drawn=%d objects=%.2f " ..
        "width=%d height=%d surface_width=%d surface_height=%d\n", frames, wall / frames / 1000,
        cpu / frames / 1000, draws / frames, drawn, active / frames, width, height, sw, sh))
    io.flush()
end

-- Prints the first-presented-frame line the runner prints, once.
function clock.first_frame_presented()
    io.write(string.format("First frame presented at monotonic %d us\n", math.floor(clock.monotonic())))
    io.flush()
end

return clock
