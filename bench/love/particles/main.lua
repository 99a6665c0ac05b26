-- LÖVE 11.4's ParticleSystem on the work of vantor_bench's BM_ParticlesGL: N live particles of a
-- 16-pixel disk (a 64 x 64 image drawn at a quarter size) moving at 0.5 to 1 pixels a frame in
-- any direction over a 512 x 512 area, two colours and three alphas over a life longer than the
-- run; each frame one update (1/60 s) and one draw into a 512 x 512 canvas, then a one-pixel read
-- that waits for the frame. Unpaced.
-- Usage: love bench/love/particles <count> <frames>; prints "love_particles <count> <ms per frame>"
-- and the result line of bench/love/common/clock.lua (the drawing size and surface: the canvas).
local source = love.filesystem.getSource()
package.path = source .. "/../common/?.lua;" .. package.path
local clock = require("clock")

function love.run()
    local args = love.arg.parseGameArguments(arg)
    local count = tonumber(args[1]) or 10000
    local frames = tonumber(args[2]) or 300

    local disk = love.image.newImageData(64, 64)
    disk:mapPixel(function(x, y)
        local dx, dy = (x + 0.5 - 32) / 32, (y + 0.5 - 32) / 32
        local a = math.max(0, math.min(1, (1 - math.sqrt(dx * dx + dy * dy)) * 16))
        return 1, 1, 1, a
    end)
    local image = love.graphics.newImage(disk)
    image:setFilter("nearest", "nearest")

    local ps = love.graphics.newParticleSystem(image, count)
    ps:setParticleLifetime(1000000)
    ps:setEmissionRate(0)
    ps:setPosition(256, 256)
    ps:setEmissionArea("uniform", 256, 256)
    ps:setDirection(0)
    ps:setSpread(2 * math.pi)
    ps:setSpeed(30, 60) -- pixels a second: 0.5 to 1 a frame at 1/60 s
    ps:setSizes(0.25)
    ps:setColors(1, 1, 0, 1, 0.5, 0.75, 0.5, 0.8, 0, 0.5, 1, 0.5)
    ps:emit(count)

    local canvas = love.graphics.newCanvas(512, 512)
    local function frame()
        ps:update(1 / 60)
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.draw(ps)
        love.graphics.setCanvas()
        canvas:newImageData(1, 1, 0, 0, 1, 1):release()
    end
    for _ = 1, 20 do
        frame()
    end
    -- Nothing is presented, so the draw count runs on from the warm-up.
    local draws0 = love.graphics.getStats().drawcalls
    local cpu0 = clock.thread_cpu()
    local start = love.timer.getTime()
    for _ = 1, frames do
        frame()
    end
    local elapsed = love.timer.getTime() - start
    local cpu = clock.thread_cpu() - cpu0
    local draws = love.graphics.getStats().drawcalls - draws0
    print(string.format("love_particles %d %.4f %d", count, elapsed * 1000 / frames, ps:getCount()))
    print(string.format("RESULT frames=%d wall_ms=%.3f main_cpu_ms=%.3f draws=%.1f drawn=%d objects=%.2f " ..
        "width=%d height=%d surface_width=%d surface_height=%d", frames, elapsed * 1000 / frames,
        cpu / frames / 1000, draws / frames, frames, ps:getCount(), canvas:getWidth(), canvas:getHeight(),
        canvas:getWidth(), canvas:getHeight()))
    io.stdout:flush()
    return function()
        return 0
    end
end
