-- Moving sprites in LOVE 11.4 for the comparison with the runner's BM_MovingSprites: N copies of
-- the 32 x 32 box image drawn at a quarter of its size (8 x 8 on screen, nearest sampling as the
-- runner samples it) at fractional positions that every sprite updates each frame, in a 640 x 360
-- window, drawn straight into the window or into a 640 x 360 canvas that is then drawn onto it.
-- Each sprite is one love.graphics.draw call, as a game moving its sprites every frame writes it:
-- LOVE batches consecutive draws of one image itself, and a SpriteBatch would have to be rewritten
-- sprite by sprite each frame all the same.
--
-- Usage: love bench/love/moving <count> <window|surface> [frames]
local source = love.filesystem.getSource()
package.path = source .. "/../common/?.lua;" .. package.path
local clock = require("clock")
local box = require("box")

local W, H = 640, 360
local count, frames, image, canvas
local xs, ys, vxs, vys = {}, {}, {}, {}

-- The runner's motion rule, value for value: start places and steps from the index, a step a
-- frame, wrapping round the drawing area.
local function step()
    for i = 1, count do
        local x, y = xs[i] + vxs[i], ys[i] + vys[i]
        if x < 0 then x = x + W elseif x >= W then x = x - W end
        if y < 0 then y = y + H elseif y >= H then y = y - H end
        xs[i], ys[i] = x, y
    end
end

local function sprites()
    local draw = love.graphics.draw
    for i = 1, count do
        draw(image, xs[i], ys[i], 0, 0.25, 0.25)
    end
end

local function draw()
    if not canvas then return sprites() end
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0, 0, 0, 1)
    sprites()
    love.graphics.setCanvas()
    love.graphics.draw(canvas, 0, 0)
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    count = tonumber(args[1] or "10000")
    local target = args[2] or "window"
    frames = tonumber(args[3] or "200")
    for k = 0, count - 1 do
        xs[k + 1] = (k * 37.31) % W
        ys[k + 1] = (k * 91.77) % H
        vxs[k + 1] = (k % 7 - 3) * 0.37 + 0.13
        vys[k + 1] = (k % 5 - 2) * 0.29 + 0.11
    end
    image = box()
    image:setFilter("nearest", "nearest")
    if target == "surface" then canvas = love.graphics.newCanvas(W, H) end
    return function()
        clock.run_frames(frames, step, draw, function() return count end, canvas)
        return 0
    end
end
