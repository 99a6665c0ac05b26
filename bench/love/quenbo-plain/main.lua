-- QUENBO's level, ported to LOVE 11.4 the plain way: the same scene as bench/love/quenbo (see
-- common/quenbo_scene.lua), each box drawn as an ordinary LOVE program draws it, as a second
-- anchor beside that port. Shapes of one colour go through love.graphics.polygon; what has a colour
-- a corner (a box's walls, the trail, the GUI's gradient) is a Mesh given a fresh table of vertices
-- every frame with Mesh:setVertices.
--
-- Usage: love bench/love/quenbo-plain <level.lua> [frames] [--startup]
package.path = love.filesystem.getSource() .. "/../common/?.lua;" .. package.path
local scene = require("quenbo_scene")
local lg = love.graphics

local OUT = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}} -- a corner a pixel further out, from 0

local function newBox(b)
    b.wallMesh = lg.newMesh(16, "strip")
end

-- Corners i (from 0) of a box's top or low layer, a pixel further out when grown, as a list of
-- coordinates for love.graphics.polygon.
local function corners(layer, grown, ...)
    local points = {}
    for _, i in ipairs({...}) do
        local out = grown and OUT[i + 1] or {0, 0}
        points[#points + 1] = layer[2 * i + 1] + out[1]
        points[#points + 1] = layer[2 * i + 2] + out[2]
    end
    return points
end

-- The two triangles of a box's wall between corners i and j = i + 1 as the runner's strip cuts it
-- (its even walls run top, top, low, low; its odd ones low, low, top, top): a grown wall's edges
-- are not parallel, and a thin one crosses itself, so only the strip's own cut covers what it covers.
local function wall(b, i, grown)
    local j = (i + 1) % 4
    local p = i % 2 == 0 and corners(b.top, grown, i, j) or corners(b.low, grown, i, j)
    local q = i % 2 == 0 and corners(b.low, grown, i, j) or corners(b.top, grown, i, j)
    lg.polygon("fill", p[1], p[2], p[3], p[4], q[1], q[2])
    lg.polygon("fill", p[3], p[4], q[1], q[2], q[3], q[4])
end

local function drawBox(b)
    -- The silhouette: the grown top, the walls and the grown walls, and the two triangles where the
    -- runner's strip joins them, so that it covers what that strip covers.
    lg.setBlendMode("subtract")
    lg.setColor(1, 1, 1, 1)
    lg.polygon("fill", corners(b.top, true, 0, 1, 2, 3))
    for i = 0, 3 do wall(b, i, false) end
    for i = 0, 3 do wall(b, i, true) end
    local grown, top = corners(b.top, true, 3, 2, 0), corners(b.top, false, 3, 0, 1)
    lg.polygon("fill", grown[1], grown[2], grown[3], grown[4], top[3], top[4])
    lg.polygon("fill", grown[3], grown[4], top[3], top[4], top[5], top[6])
    grown = corners(b.top, true, 0, 1)
    lg.polygon("fill", top[1], top[2], top[3], top[4], grown[1], grown[2])
    lg.polygon("fill", top[3], top[4], grown[1], grown[2], grown[3], grown[4])

    -- The walls, the box's colour at the top fading to its shade at the bottom, then the top.
    lg.setBlendMode("add")
    local r, g, bl = scene.colour(b.col, 1)
    local sr, sg, sb = b.shade[1], b.shade[2], b.shade[3]
    local vertices = {}
    for i = 0, 3 do
        local j = (i + 1) % 4
        local tx, ty = b.top[2 * i + 1], b.top[2 * i + 2]
        local ux, uy = b.top[2 * j + 1], b.top[2 * j + 2]
        local lx, ly = b.low[2 * i + 1], b.low[2 * i + 2]
        local mx, my = b.low[2 * j + 1], b.low[2 * j + 2]
        if i % 2 == 0 then -- the strip runs top, top, low, low, then low, low, top, top
            vertices[#vertices + 1] = {tx, ty, 0, 0, r, g, bl, 0.7}
            vertices[#vertices + 1] = {ux, uy, 0, 0, r, g, bl, 0.7}
            vertices[#vertices + 1] = {lx, ly, 0, 0, sr, sg, sb, 0.7}
            vertices[#vertices + 1] = {mx, my, 0, 0, sr, sg, sb, 0.7}
        else
            vertices[#vertices + 1] = {lx, ly, 0, 0, sr, sg, sb, 0.7}
            vertices[#vertices + 1] = {mx, my, 0, 0, sr, sg, sb, 0.7}
            vertices[#vertices + 1] = {tx, ty, 0, 0, r, g, bl, 0.7}
            vertices[#vertices + 1] = {ux, uy, 0, 0, r, g, bl, 0.7}
        end
    end
    b.wallMesh:setVertices(vertices)
    lg.draw(b.wallMesh)
    lg.setColor(r, g, bl, 1)
    lg.polygon("fill", corners(b.top, false, 0, 1, 2, 3))
    lg.setColor(1, 1, 1, 1)
    lg.setBlendMode("alpha")
end

local trailMesh

-- The trail: a strip four pixels either side of the ball's path, fading in from its tail, ending at
-- the ball.
local function drawTrail(ball, trail)
    local n = #trail
    if not trailMesh or trailMesh:getVertexCount() ~= 2 * n + 1 then trailMesh = lg.newMesh(2 * n + 1, "strip") end
    local r, g, b = scene.colour(ball.col, 1)
    local vertices = {}
    for i = 1, n do
        local p = trail[i]
        local t = (i - 1) / n
        for side = -90, 90, 180 do
            local a = math.rad(p[3] + side)
            vertices[#vertices + 1] = {p[1] + math.cos(a) * 4, p[2] - math.sin(a) * 4, 0, 0, r * t, g * t, b * t, 1}
        end
    end
    vertices[#vertices + 1] = {ball.x, ball.y, 0, 0, r, g, b, 1}
    trailMesh:setVertices(vertices)
    lg.setBlendMode("add")
    lg.draw(trailMesh)
    lg.setBlendMode("alpha")
end

local gradient

local function drawGradient(r1, g1, b1, r2, g2, b2)
    gradient = gradient or lg.newMesh(4, "strip")
    gradient:setVertices({{0, 0, 0, 0, r1, g1, b1, 1}, {scene.W, 0, 0, 0, r1, g1, b1, 1},
        {0, scene.H, 0, 0, r2, g2, b2, 1}, {scene.W, scene.H, 0, 0, r2, g2, b2, 1}})
    lg.draw(gradient)
end

scene.run({newBox = newBox, drawBox = drawBox, drawTrail = drawTrail, drawGradient = drawGradient})
