-- QUENBO's level, ported to LOVE 11.4 for the frame-cost comparison: the scene of
-- common/quenbo_scene.lua, drawn the cheapest way found for LOVE (bench/love/quenbo-plain draws
-- the same frames the plain way).
--
-- Shapes of one colour (a box's silhouette and top) go through love.graphics.polygon, which LOVE
-- gathers into its own stream buffer. What has a colour a corner (every box's walls, the trail) is
-- written, in drawing order, into one ByteData a frame in the mesh vertex format (through its FFI
-- pointer), handed to one mesh with a single Mesh:setVertices, and drawn a range at a time: one
-- stream upload a frame instead of one a strip. Putting the silhouettes and tops there too was
-- slower on one llvmpipe thread.
--
-- Usage: love bench/love/quenbo <level.lua> [frames] [--startup]
package.path = love.filesystem.getSource() .. "/../common/?.lua;" .. package.path
local scene = require("quenbo_scene")
local ffi = require("ffi")
local lg = love.graphics

-- A vertex in LOVE's default mesh format: position, texture coordinate, colour (unorm8).
ffi.cdef [[
typedef struct { float x, y, u, v; uint8_t r, g, b, a; } bench_vertex;
]]
local VERTEX_SIZE = ffi.sizeof("bench_vertex")

-- The frame's strips: a mesh, the ByteData its vertices are written into, and how many are written.
local strips = {n = 0, capacity = 0}

local function reserve(count)
    if count <= strips.capacity then return end
    local capacity = math.max(1024, strips.capacity)
    while capacity < count do capacity = capacity * 2 end
    strips.data = love.data.newByteData(capacity * VERTEX_SIZE)
    strips.v = ffi.cast("bench_vertex*", strips.data:getFFIPointer())
    strips.mesh = lg.newMesh(capacity, "strip", "stream")
    strips.capacity = capacity
end

-- Appends a vertex, its colour given in 0..1 and stored as LOVE stores a colour given in a vertex
-- table (scaled and truncated), so that both ports draw the same pixels.
local function put(x, y, r, g, b, a)
    local v = strips.v[strips.n]
    v.x, v.y, v.u, v.v = x, y, 0, 0
    v.r, v.g, v.b, v.a = r * 255, g * 255, b * 255, a * 255
    strips.n = strips.n + 1
end

local function drawStrip(first, count)
    strips.mesh:setDrawRange(first + 1, count)
    lg.draw(strips.mesh)
end

local OUT_X, OUT_Y = {[0] = -1, 1, 1, -1}, {[0] = -1, -1, 1, 1} -- a corner a pixel further out

-- A box's walls: corners i and i + 1 of the top and low layers, in the runner's strip order (even
-- walls top, top, low, low; odd ones low, low, top, top).
local WALL_TOP = {true, true, false, false, false, false, true, true, true, true, false, false, false, false, true, true}
local WALL_CORNER = {0, 1, 0, 1, 1, 2, 1, 2, 2, 3, 2, 3, 3, 0, 3, 0}

local function writeWalls(b)
    local r, g, bl = scene.colour(b.col, 1)
    local sr, sg, sb = b.shade[1], b.shade[2], b.shade[3]
    local top, low = b.top, b.low
    for k = 1, 16 do
        local i = WALL_CORNER[k]
        if WALL_TOP[k] then put(top[2 * i + 1], top[2 * i + 2], r, g, bl, 0.7)
        else put(low[2 * i + 1], low[2 * i + 2], sr, sg, sb, 0.7) end
    end
end

local function writeTrail(ball, trail)
    local n = #trail
    local r, g, b = scene.colour(ball.col, 1)
    for i = 1, n do
        local p = trail[i]
        local t = (i - 1) / n
        local a = math.rad(p[3] - 90)
        put(p[1] + math.cos(a) * 4, p[2] - math.sin(a) * 4, r * t, g * t, b * t, 1)
        a = math.rad(p[3] + 90)
        put(p[1] + math.cos(a) * 4, p[2] - math.sin(a) * 4, r * t, g * t, b * t, 1)
    end
    put(ball.x, ball.y, r, g, b, 1)
end

local function writeGradient(r1, g1, b1, r2, g2, b2)
    put(0, 0, r1, g1, b1, 1)
    put(scene.W, 0, r1, g1, b1, 1)
    put(0, scene.H, r2, g2, b2, 1)
    put(scene.W, scene.H, r2, g2, b2, 1)
end

-- Every strip of the frame, written before the first is drawn, and uploaded once.
local function prepare(order, ball, trail, r1, g1, b1, r2, g2, b2)
    reserve(16 * #order + 2 * #trail + 1 + 4)
    strips.n = 0
    for _, b in ipairs(order) do
        b.first = strips.n
        writeWalls(b)
    end
    strips.trail = strips.n
    if ball and #trail >= 2 then writeTrail(ball, trail) end
    strips.trailCount = strips.n - strips.trail
    strips.gradient = strips.n
    writeGradient(r1, g1, b1, r2, g2, b2)
    strips.mesh:setVertices(strips.data, 1, strips.n)
end

-- The polygon corners of a box's layer, a pixel further out when grown.
local function corner(layer, i, grown)
    if grown then return layer[2 * i + 1] + OUT_X[i], layer[2 * i + 2] + OUT_Y[i] end
    return layer[2 * i + 1], layer[2 * i + 2]
end

-- A wall's two triangles as the runner's strip cuts it.
local function wallTriangles(b, i, grown)
    local j = (i + 1) % 4
    local p, q = b.top, b.low
    if i % 2 == 1 then p, q = q, p end
    local ax, ay = corner(p, i, grown)
    local bx, by = corner(p, j, grown)
    local cx, cy = corner(q, i, grown)
    local dx, dy = corner(q, j, grown)
    lg.polygon("fill", ax, ay, bx, by, cx, cy)
    lg.polygon("fill", bx, by, cx, cy, dx, dy)
end

local function drawBox(b)
    -- The silhouette: the grown top, the walls and the grown walls, and the two triangles where the
    -- runner's strip joins them, so that it covers what that strip covers.
    lg.setBlendMode("subtract")
    local top = b.top
    local f0x, f0y = corner(top, 0, true)
    local f1x, f1y = corner(top, 1, true)
    local f2x, f2y = corner(top, 2, true)
    local f3x, f3y = corner(top, 3, true)
    lg.polygon("fill", f0x, f0y, f1x, f1y, f2x, f2y, f3x, f3y)
    for i = 0, 3 do wallTriangles(b, i, false) end
    for i = 0, 3 do wallTriangles(b, i, true) end
    local t0x, t0y = corner(top, 0, false)
    local t1x, t1y = corner(top, 1, false)
    local t3x, t3y = corner(top, 3, false)
    lg.polygon("fill", f3x, f3y, f2x, f2y, t0x, t0y)
    lg.polygon("fill", f2x, f2y, t0x, t0y, t1x, t1y)
    lg.polygon("fill", t3x, t3y, t0x, t0y, f0x, f0y)
    lg.polygon("fill", t0x, t0y, f0x, f0y, f1x, f1y)
    -- The walls, the box's colour at the top fading to its shade at the bottom, then the top.
    lg.setBlendMode("add")
    drawStrip(b.first, 16)
    local r, g, bl = scene.colour(b.col, 1)
    lg.setColor(r, g, bl, 1)
    lg.polygon("fill", top[1], top[2], top[3], top[4], top[5], top[6], top[7], top[8])
    lg.setColor(1, 1, 1, 1)
    lg.setBlendMode("alpha")
end

local function drawTrail()
    lg.setBlendMode("add")
    drawStrip(strips.trail, strips.trailCount)
    lg.setBlendMode("alpha")
end

local function drawGradient()
    drawStrip(strips.gradient, 4)
end

scene.run({prepare = prepare, drawBox = drawBox, drawTrail = drawTrail, drawGradient = drawGradient})
