-- QUENBO's level, ported to LOVE 11.4 for the frame-cost comparison: the per-frame work of the
-- level room as the runner does it, on the level the runner exports (VANTOR_BENCH_EXPORT of
-- BM_QuenboLevel: every drawn box, the ball, the checkpoints and the goal, then per frame the
-- view, the ball and the GUI's numbers).
--
-- Each frame, as the runner: the boxes bob, swing and are projected away from the view centre
-- (two corner layers), sorted by depth; the ball's trail and shadow follow the recorded path. Only
-- the boxes the game keeps active are stepped and drawn: ten times a second QUENBO deactivates
-- what lies more than 100 pixels outside the view, and the export lists the active set whenever
-- it changes.
-- Drawing goes through a canvas the size of the runner's application surface (1280 x 720, the
-- 640 x 360 view doubled): the tiled backdrop twice, the shadow canvas subtracted four times a
-- pixel apart, per box its silhouette (subtract), walls and top (add) as triangle strips, the
-- trail (add); then the canvas to the window and the GUI: the hue gradient (add), the stroke count
-- in five copies and the fade.
-- The boxes, the trail and the gradient are rewritten every frame: their vertices are written
-- into ByteData (the meshes' own vertex format, through its FFI pointer) and handed over whole with
-- Mesh:setVertices(data), as a LOVE program that streams geometry does.
--
-- Usage: love bench/love/quenbo <level.lua> [frames] [--startup]
local source = love.filesystem.getSource()
package.path = source .. "/../common/?.lua;" .. package.path
local clock = require("clock")
local ffi = require("ffi")

-- A vertex in LOVE's default mesh format: position, texture coordinate, colour (unorm8).
ffi.cdef [[
typedef struct { float x, y, u, v; uint8_t r, g, b, a; } bench_vertex;
]]
local VERTEX_SIZE = ffi.sizeof("bench_vertex")

-- A stream mesh of n vertices and the ByteData its vertices are written into.
local function newStream(n, mode)
    local data = love.data.newByteData(n * VERTEX_SIZE)
    return {mesh = love.graphics.newMesh(n, mode or "strip", "stream"), data = data,
            v = ffi.cast("bench_vertex*", data:getFFIPointer()), n = n}
end

local function upload(stream)
    stream.mesh:setVertices(stream.data)
end

local W, H = 1280, 720
local VIEW_W, VIEW_H = 640, 360
local OBJ_BOX_ROT, OBJ_PLAYER = 2, 3
local TRAIL = 60

local level, frames, startup
local boxes = {}
local order = {}
local active = {} -- the boxes the game has active, in the export's order
local app, shadow
local backdrop, backdropQuad
local trailMesh, gradient, font
local trail = {}
local hue = 0

-- GM colours are BGR words.
local function colour(bgr, alpha)
    return (bgr % 256) / 255, (math.floor(bgr / 256) % 256) / 255, (math.floor(bgr / 65536) % 256) / 255, alpha
end

local function merge(a, b, t)
    local ar, ag, ab = colour(a, 1)
    local br, bg, bb = colour(b, 1)
    return ar + (br - ar) * t, ag + (bg - ag) * t, ab + (bb - ab) * t
end

local function hsv(h, s, v)
    h, s, v = (h % 256) / 255 * 6, s / 255, v / 255
    local i = math.floor(h)
    local f = h - i
    local p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    i = i % 6
    if i == 0 then return v, t, p elseif i == 1 then return q, v, p elseif i == 2 then return p, v, t
    elseif i == 3 then return p, q, v elseif i == 4 then return t, p, v end
    return v, p, q
end

local function newBox(record)
    local b = {
        object = record[1], x = record[2], y = record[3], xs = record[4], ys = record[5],
        angle = record[6], col = record[7], sine = record[8] ~= 0, baseHeight = record[9],
        amplitude = record[10], height = record[11], bouncer = record[12] ~= 0,
        base = 0, extra = 0, angleFade = 0, depth = 0,
        corner = {}, low = {}, top = {},
    }
    b.xx = b.x / 120 + b.y / 120
    local sr, sg, sb = merge(b.col, 0, 0.5)
    b.shade = {sr, sg, sb}
    b.silhouette, b.walls, b.face = newStream(40), newStream(16), newStream(4)
    return b
end

-- One step of a box: bobbing, swinging, the footprint and its two projected layers.
local function stepBox(b, frame, vx, vy, cx, cy)
    if b.object == OBJ_BOX_ROT then
        if frame % 60 == 0 then b.angleFade = 1 end
        b.angleFade = b.angleFade - b.angleFade / 10
        if b.angleFade < 0.015 then b.angleFade = 0 end
        b.angle = b.angleFade * 90
    end
    b.extra = b.base + (0.5 * b.base + b.height)
    b.xx = b.xx + 0.08
    if b.sine then b.height = b.baseHeight + math.sin(b.xx) * b.amplitude end
    if b.bouncer then b.height = 0.2 end
    local x, y, c = b.x, b.y, b.corner
    local w, h = 32 * b.xs, 32 * b.ys
    if b.object == OBJ_PLAYER then x, y, w, h = x - 4, y - 4, 8, 8 end
    b.depth = math.sqrt((x + 0.5 * b.xs - cx) ^ 2 + (y + 0.5 * b.ys - cy) ^ 2)
    c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8] = x, y, x + w, y, x + w, y + h, x, y + h
    if b.angle ~= 0 then
        local mx, my = x + w / 2, y + h / 2
        local r = math.rad(b.angle)
        local cs, sn = math.cos(r), math.sin(r)
        for k = 1, 7, 2 do
            local dx, dy = c[k] - mx, c[k + 1] - my
            c[k], c[k + 1] = mx + dx * cs + dy * sn, my - dx * sn + dy * cs
        end
    end
    for k = 1, 7, 2 do
        b.low[k] = c[k] - (cx - c[k]) * b.base
        b.low[k + 1] = c[k + 1] - (cy - c[k + 1]) * b.base
        b.top[k] = c[k] - (cx - c[k]) * b.extra
        b.top[k + 1] = c[k + 1] - (cy - c[k + 1]) * b.extra
    end
end

local WALLS = {{true, 0}, {true, 1}, {false, 0}, {false, 1}, {false, 1}, {false, 2}, {true, 1}, {true, 2},
               {true, 2}, {true, 3}, {false, 2}, {false, 3}, {false, 3}, {false, 0}, {true, 3}, {true, 0}}
local FACE = {0, 1, 3, 2}
local OUT = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}

-- Vertex i (from 0) of a stream: a position and a colour given in 0..1.
local function put(stream, i, x, y, r, g, b, a)
    local v = stream.v[i]
    v.x, v.y, v.u, v.v = x, y, 0, 0
    v.r, v.g, v.b, v.a = r * 255 + 0.5, g * 255 + 0.5, b * 255 + 0.5, a * 255 + 0.5
end

-- Corner i (from 0) of a box's top or low layer, a pixel further out when grown: a function of its
-- own rather than a closure made for every box drawn (LuaJIT compiles no closure creation).
local function corner(b, top, i, grown)
    local layer = top and b.top or b.low
    local x, y = layer[2 * i + 1], layer[2 * i + 2]
    if grown then
        local out = OUT[i + 1]
        x, y = x + out[1], y + out[2]
    end
    return x, y
end

local function drawBox(b)
    local sv, n = b.silhouette, 0
    for _, i in ipairs(FACE) do local x, y = corner(b, true, i, true); put(sv, n, x, y, 1, 1, 1, 1); n = n + 1 end
    for _, w in ipairs(WALLS) do local x, y = corner(b, w[1], w[2], false); put(sv, n, x, y, 1, 1, 1, 1); n = n + 1 end
    for _, w in ipairs(WALLS) do local x, y = corner(b, w[1], w[2], true); put(sv, n, x, y, 1, 1, 1, 1); n = n + 1 end
    for _, i in ipairs(FACE) do local x, y = corner(b, true, i, true); put(sv, n, x, y, 1, 1, 1, 1); n = n + 1 end
    upload(sv)
    love.graphics.setBlendMode("subtract")
    love.graphics.draw(sv.mesh)

    local cr, cg, cb = colour(b.col, 1)
    local wv = b.walls
    for k, w in ipairs(WALLS) do
        local x, y = corner(b, w[1], w[2], false)
        if w[1] then put(wv, k - 1, x, y, cr, cg, cb, 0.7)
        else put(wv, k - 1, x, y, b.shade[1], b.shade[2], b.shade[3], 0.7) end
    end
    upload(wv)
    love.graphics.setBlendMode("add")
    love.graphics.draw(wv.mesh)
    local fv = b.face
    for k, i in ipairs(FACE) do
        local x, y = corner(b, true, i, false)
        put(fv, k - 1, x, y, cr, cg, cb, 1)
    end
    upload(fv)
    love.graphics.draw(fv.mesh)
    love.graphics.setBlendMode("alpha")
end

local function drawTrail(ball)
    local n = #trail
    if n < 2 then return end
    if not trailMesh or trailMesh.n ~= 2 * n + 1 then trailMesh = newStream(2 * n + 1) end
    local cr, cg, cb = colour(ball.col, 1)
    local k = 0
    for i = 1, n do
        local p = trail[i]
        local t = (i - 1) / n
        for side = -90, 90, 180 do
            local r = math.rad(p[3] + side)
            put(trailMesh, k, p[1] + math.cos(r) * 4, p[2] - math.sin(r) * 4, cr * t, cg * t, cb * t, 1)
            k = k + 1
        end
    end
    put(trailMesh, k, ball.x, ball.y, cr, cg, cb, 1)
    upload(trailMesh)
    love.graphics.setBlendMode("add")
    love.graphics.draw(trailMesh.mesh)
    love.graphics.setBlendMode("alpha")
end

local ball

local function fartherFirst(a, b)
    return a.depth > b.depth
end

local function step(frame)
    local f = level.frames[frame]
    local vx, vy = f[1], f[2]
    local cx, cy = vx + VIEW_W * 0.5, vy + VIEW_H * 0.5
    hue = hue + 2
    if ball then
        local last = trail[#trail]
        local dir = last and math.deg(math.atan2(last[2] - f[4], f[3] - last[1])) or 0
        ball.x, ball.y = f[3], f[4]
        trail[#trail + 1] = {f[3], f[4], dir}
        if #trail > TRAIL then table.remove(trail, 1) end
    end
    if f.active then
        active, order = {}, {}
        for _, k in ipairs(f.active) do
            active[#active + 1] = boxes[k]
            order[#order + 1] = boxes[k]
        end
    end
    for _, b in ipairs(active) do stepBox(b, frame, vx, vy, cx, cy) end
    -- Depth order, far first (the runner re-places every box in its depth list each step).
    table.sort(order, fartherFirst)
    -- The ball's shadow into the shadow canvas.
    love.graphics.setCanvas(shadow)
    love.graphics.clear(0, 0, 0, 0)
    if ball then
        local e = 4
        love.graphics.setColor(1, 1, 1, 1)
        love.graphics.polygon("fill", ball.x - vx - e, ball.y - vy, ball.x - vx, ball.y - vy - e,
            ball.x - vx + e, ball.y - vy, ball.x - vx, ball.y - vy + e)
    end
    love.graphics.setCanvas()
end

local function draw(frame)
    local f = level.frames[frame]
    local vx, vy = f[1], f[2]
    love.graphics.setCanvas(app)
    love.graphics.clear(16 / 255, 16 / 255, 24 / 255, 1)
    love.graphics.push()
    love.graphics.scale(W / VIEW_W, H / VIEW_H)
    love.graphics.translate(-vx, -vy)
    -- The backdrop, tiled twice at half alpha, moving against the view.
    love.graphics.setColor(1, 1, 1, 0.5)
    for _, layer in ipairs({{3, 5}, {5, 10}}) do
        local s = layer[2]
        local ox, oy = vx / -layer[1], vy / -layer[1]
        backdropQuad:setViewport(vx - ox, vy - oy, VIEW_W / s * s, VIEW_H / s * s, 16, 16)
        love.graphics.draw(backdrop, backdropQuad, vx, vy, 0, s, s)
    end
    love.graphics.setColor(1, 1, 1, 1)
    -- The shadows, subtracted four times a pixel apart.
    love.graphics.setBlendMode("subtract")
    for _, d in ipairs({{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) do love.graphics.draw(shadow, vx + d[1], vy + d[2]) end
    love.graphics.setBlendMode("alpha")
    for _, b in ipairs(order) do
        if b == ball then drawTrail(ball) end
        drawBox(b)
    end
    love.graphics.pop()
    love.graphics.setCanvas()
    -- The application surface to the window, then the GUI.
    love.graphics.setBlendMode("replace", "premultiplied")
    love.graphics.draw(app, 0, 0)
    love.graphics.setBlendMode("add")
    local r1, g1, b1 = hsv(hue, 150, 100)
    local r2, g2, b2 = hsv(hue + 30, 150, 100)
    put(gradient, 0, 0, 0, r1, g1, b1, 1)
    put(gradient, 1, W, 0, r1, g1, b1, 1)
    put(gradient, 2, 0, H, r2, g2, b2, 1)
    put(gradient, 3, W, H, r2, g2, b2, 1)
    upload(gradient)
    love.graphics.draw(gradient.mesh)
    love.graphics.setBlendMode("alpha")
    local text = "Strokes left: " .. tostring(f[5])
    love.graphics.setFont(font)
    for _, at in ipairs({{31, 30}, {28, 30}, {30, 29}, {30, 31}}) do
        love.graphics.setColor(r1, g1, b1, 0.5)
        love.graphics.print(text, at[1], at[2], 0, 2, 2)
    end
    love.graphics.setColor(1, 1, 1, 1)
    love.graphics.print(text, 30, 30, 0, 2, 2)
    love.graphics.setColor(1, 1, 1, f[6])
    love.graphics.rectangle("fill", 0, 0, W, H)
    love.graphics.setColor(1, 1, 1, 1)
end

function love.load(args)
    local path = args[1]
    frames = tonumber(args[2] or "3000")
    startup = args[3] == "--startup"
    local chunk = assert(loadfile(path))
    level = chunk()
    frames = math.min(frames, #level.frames)
    for _, record in ipairs(level.instances) do
        local b = newBox(record)
        boxes[#boxes + 1] = b
        if b.object == OBJ_PLAYER then ball = b end
    end
    app = love.graphics.newCanvas(W, H)
    shadow = love.graphics.newCanvas(VIEW_W, VIEW_H)
    local pixels = love.image.newImageData(16, 16)
    pixels:mapPixel(function(x, y) local on = (math.floor(x / 4) + math.floor(y / 4)) % 2 == 0
        return on and 1.0 or 0.97, on and 0.86 or 0.82, on and 1.0 or 0.98, 1 end)
    backdrop = love.graphics.newImage(pixels)
    backdrop:setWrap("repeat", "repeat")
    backdrop:setFilter("nearest", "nearest")
    backdropQuad = love.graphics.newQuad(0, 0, VIEW_W, VIEW_H, 16, 16)
    gradient = newStream(4)
    font = love.graphics.newFont(12)
end

function love.run()
    love.load(love.arg.parseGameArguments(arg))
    return function()
        if startup then
            step(1)
            love.graphics.origin()
            love.graphics.clear(0, 0, 0, 1)
            draw(1)
            love.graphics.present()
            clock.first_frame_presented()
            return 0
        end
        clock.run_frames(frames, step, draw, function() return #active end, app)
        return 0
    end
end
