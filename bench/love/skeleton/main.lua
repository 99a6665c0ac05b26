-- The runner's skeleton scene (bench/Sprite/Skeleton_bench.cpp) in LOVE 11.4: 1,000 instances of
-- a 20-bone skeleton (bone k > 0 hangs 6 px along bone (k - 1) / 2, set up turned k * 10 mod 60
-- degrees) with an 8 x 8 quad on each of bones 10 .. 19. Every frame each instance takes its own
-- time of a 1-second loop in which every bone turns 0 -> 20 -> 0 degrees, its bones' world
-- transforms are chained in Lua (data y-up, drawn y-down as the runner does), and its ten quads are
-- drawn at their bones.
--
-- Usage: love bench/love/skeleton [frames]
local source = love.filesystem.getSource()
package.path = source .. "/../common/?.lua;" .. package.path
local clock = require("clock")

local SIZE, INSTANCES, BONES, REGIONS = 256, 1000, 20, 10
local frames, image
local quads, parent, setup = {}, {}, {}
local wa, wb, wc, wd, wx, wy = {}, {}, {}, {}, {}, {}
local frameNumber = 0

local function step() frameNumber = frameNumber + 1 end

local function wave(t)
    if t < 0.5 then return 40 * t end
    return 40 * (1 - t)
end

local function draw()
    local rad = math.pi / 180
    for i = 0, INSTANCES - 1 do
        local f = (frameNumber + i % 30) % 30
        local turn = wave(f / 30)
        local x, y = (i * 37) % SIZE, (i * 91) % SIZE
        for k = 0, BONES - 1 do
            -- The runner sets the root's turn from the instance's angle (0) after the animation.
            local r = k == 0 and 0 or (setup[k] + turn) * rad
            local c, s = math.cos(r), math.sin(r)
            local pa, pb, pc, pd, px, py
            if k == 0 then
                pa, pb, pc, pd, px, py = 1, 0, 0, -1, x, y
            else
                local p = parent[k]
                pa, pb, pc, pd, px, py = wa[p], wb[p], wc[p], wd[p], wx[p], wy[p]
            end
            local bx = k == 0 and 0 or 6
            wx[k] = pa * bx + px
            wy[k] = pc * bx + py
            wa[k], wb[k] = pa * c + pb * s, -pa * s + pb * c
            wc[k], wd[k] = pc * c + pd * s, -pc * s + pd * c
        end
        for q = 0, REGIONS - 1 do
            local k = BONES - REGIONS + q
            -- The bone's world transform is a turn and a mirror in y: draw the quad turned by
            -- atan2(c, a) and mirrored, about its centre.
            love.graphics.draw(image, quads[q], wx[k], wy[k], math.atan2(wc[k], wa[k]), 1, -1, 4, 4)
        end
    end
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    frames = tonumber(args[1] or "200")
    local pixels = love.image.newImageData(128, 8)
    pixels:mapPixel(function(x)
        local region = math.floor(x / 8)
        return (40 + region * 20) / 255, (250 - region * 20) / 255, 128 / 255, 1
    end)
    image = love.graphics.newImage(pixels)
    image:setFilter("nearest", "nearest")
    for q = 0, REGIONS - 1 do quads[q] = love.graphics.newQuad(q * 8, 0, 8, 8, 128, 8) end
    for k = 0, BONES - 1 do
        parent[k] = math.floor((k - 1) / 2)
        setup[k] = k == 0 and 0 or (k * 10) % 60
    end
    return function()
        clock.run_frames(frames, step, draw, function() return INSTANCES end)
        return 0
    end
end
