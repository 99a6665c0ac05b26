-- The runner's vector sprite scenes (bench/Sprite/Vector_bench.cpp) in LOVE 11.4:
--   plain    a static 2,000-triangle Mesh (50 x 20 quads over 32 x 32 pixels, shared corners)
--            drawn 500 times per frame;
--   clipped  each of those draws inside a diamond Mesh (the clip shape) counted into the stencil as
--            nested clips are: the diamond drawn in with "increment", the mesh under an "equal" test,
--            the diamond drawn out with "decrement", stencil values kept (no clear per draw), as
--            the runner clips.
--
-- Usage: love bench/love/vector <plain|clipped> [frames]
local source = love.filesystem.getSource()
package.path = source .. "/../common/?.lua;" .. package.path
local clock = require("clock")

local SIZE, DRAWS, COLUMNS, ROWS, EXTENT = 256, 500, 50, 20, 32
local scene, frames, mesh, diamond

local function grid()
    local vertices, map = {}, {}
    local r, g, b = 0xC0 / 255, 0x80 / 255, 0x40 / 255
    for y = 0, ROWS do
        for x = 0, COLUMNS do
            vertices[#vertices + 1] = {x * EXTENT / COLUMNS, y * EXTENT / ROWS, 0, 0, r, g, b, 1}
        end
    end
    for y = 0, ROWS - 1 do
        for x = 0, COLUMNS - 1 do
            local a = y * (COLUMNS + 1) + x + 1
            local c = a + COLUMNS + 1
            for _, i in ipairs({a, a + 1, c + 1, a, c + 1, c}) do map[#map + 1] = i end
        end
    end
    local m = love.graphics.newMesh(vertices, "triangles", "static")
    m:setVertexMap(map)
    return m
end

local function step() end

local function draw()
    for i = 0, DRAWS - 1 do
        local x, y = (i * 37) % (SIZE - 32), (i * 53) % (SIZE - 32)
        if diamond then
            local shape = function() love.graphics.draw(diamond, x, y) end
            love.graphics.stencil(shape, "increment", 1, true)
            love.graphics.setStencilTest("equal", 1)
            love.graphics.draw(mesh, x, y)
            love.graphics.setStencilTest()
            love.graphics.stencil(shape, "decrement", 1, true)
        else
            love.graphics.draw(mesh, x, y)
        end
    end
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    scene = args[1] or "plain"
    frames = tonumber(args[2] or "20")
    mesh = grid()
    if scene == "clipped" then
        diamond = love.graphics.newMesh({{16, 0}, {32, 16}, {16, 32}, {0, 16}}, "fan", "static")
    end
    return function()
        clock.run_frames(frames, step, draw, function() return DRAWS end)
        return 0
    end
end
