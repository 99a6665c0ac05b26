-- Sprite throughput in LOVE 11.4 for the comparison with the runner's BM_Sprites: N copies of one
-- 32 x 32 image moving across a 1280 x 720 window, drawn one by one with love.graphics.draw (LOVE
-- batches consecutive draws of one texture itself) and presented, frame after frame.
--
-- Usage: love bench/love/sprites <count> [frames]
local source = love.filesystem.getSource()
package.path = source .. "/../common/?.lua;" .. package.path
local clock = require("clock")
local box = require("box")

local W, H = 1280, 720
local count, frames, image

local function step() end

local function draw(frame)
    for i = 0, count - 1 do
        love.graphics.draw(image, (i * 37 + frame * 3) % W, (i * 91 + frame * 2) % H)
    end
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    count = tonumber(args[1] or "10000")
    frames = tonumber(args[2] or "200")
    image = box()
    return function()
        clock.run_frames(frames, step, draw, function() return count end)
        return 0
    end
end
