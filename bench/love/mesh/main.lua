-- The runner's mesh scenes (bench/Graphics/Mesh_bench.cpp) in LOVE 11.4:
--   frozen  a static 10,000-triangle Mesh drawn 100 times per frame;
--   rewrite that mesh rewritten every frame (Mesh:setVertices) and drawn;
--   model   a 12-triangle mesh (a block's faces) drawn 1,000 times at moving positions;
--   shader  the same under a shader whose uniform changes before every draw (Shader:send).
--
-- Usage: love bench/love/mesh <frozen|rewrite|model|shader> [frames]
local source = love.filesystem.getSource()
package.path = source .. "/../common/?.lua;" .. package.path
local clock = require("clock")

local SIZE, TRIANGLES = 256, 10000
local scene, frames, mesh, vertices, shader

local function write(frame)
    local n = 0
    for t = 0, TRIANGLES - 1 do
        local x, y = (t * 7 + frame) % (SIZE - 4), (t * 13) % (SIZE - 4)
        for _, c in ipairs({{x, y}, {x + 4, y}, {x, y + 4}}) do
            n = n + 1
            local v = vertices[n]
            v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8] = c[1], c[2], 0, 0, 1, 1, 1, 1
        end
    end
end

local function step(frame)
    if scene == "rewrite" then
        write(frame)
        mesh:setVertices(vertices)
    end
end

local function draw(frame)
    if scene == "frozen" then
        for _ = 1, 100 do love.graphics.draw(mesh) end
    elseif scene == "rewrite" then
        love.graphics.draw(mesh)
    else
        if shader then love.graphics.setShader(shader) end
        for i = 0, 999 do
            if shader then shader:send("u_Tint", {(i % 7) / 7, 1, 1, 1}) end
            love.graphics.draw(mesh, (i * 37 + frame) % (SIZE - 8), (i * 53) % (SIZE - 8))
        end
        love.graphics.setShader()
    end
end

-- Meshes drawn a frame (the runner's benchmarks report the same).
local function objects()
    if scene == "frozen" then return 100 elseif scene == "rewrite" then return 1 else return 1000 end
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    scene = args[1] or "frozen"
    frames = tonumber(args[2] or "100")
    if scene == "frozen" or scene == "rewrite" then
        vertices = {}
        for i = 1, TRIANGLES * 3 do vertices[i] = {0, 0, 0, 0, 1, 1, 1, 1} end
        write(0)
        mesh = love.graphics.newMesh(vertices, "triangles", scene == "frozen" and "static" or "stream")
    else
        -- The block's six faces seen from the front: 12 triangles of a 6 x 6 square.
        local block = {}
        for _ = 1, 6 do
            for _, c in ipairs({{0, 0}, {0, 6}, {6, 6}, {6, 6}, {6, 0}, {0, 0}}) do
                block[#block + 1] = {c[1], c[2], 0, 0, 1, 1, 1, 1}
            end
        end
        mesh = love.graphics.newMesh(block, "triangles", "static")
        if scene == "shader" then
            shader = love.graphics.newShader([[
                uniform vec4 u_Tint;
                vec4 effect(vec4 colour, Image tex, vec2 uv, vec2 px) { return colour * u_Tint; }
            ]])
        end
    end
    return function()
        clock.run_frames(frames, step, draw, objects)
        return 0
    end
end
