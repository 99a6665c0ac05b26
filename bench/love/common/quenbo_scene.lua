-- QUENBO's level as both LOVE 11.4 ports replay it (bench/love/quenbo and bench/love/quenbo-plain):
-- the per-frame work of the level room as the runner does it, on the level the runner exports
-- (VANTOR_BENCH_EXPORT of BM_QuenboLevel: every drawn box, the ball, the checkpoints and the goal,
-- then per frame the view, the ball and the GUI's numbers). A port hands run() how it draws a box,
-- the trail and the GUI's gradient; everything else is here, so both ports do the same work.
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
local clock = require("clock")

local scene = {W = 1280, H = 720}
local W, H = scene.W, scene.H
local VIEW_W, VIEW_H = 640, 360
local OBJ_BOX_ROT, OBJ_PLAYER = 2, 3
local TRAIL = 60

local level, frames, startup
local boxes = {}
local order = {}
local active = {} -- the boxes the game has active, in the export's order
local app, shadow
local backdrop, backdropQuad
local font
local trail = {} -- the ball's last TRAIL places, oldest first: {x, y, direction in degrees}
local hue = 0
local ball
local port

-- GM colours are BGR words.
function scene.colour(bgr, alpha)
    return (bgr % 256) / 255, (math.floor(bgr / 256) % 256) / 255, (math.floor(bgr / 65536) % 256) / 255, alpha
end
local colour = scene.colour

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
    return b
end

-- One step of a box: bobbing, swinging, the footprint and its two projected layers (low and top:
-- corner i at [2i + 1], [2i + 2], from 0).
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

local BACKDROP = {{3, 5}, {5, 10}} -- each layer: how much slower than the view it moves, its scale
local SHADOW_AT = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}
local TEXT_AT = {{31, 30}, {28, 30}, {30, 29}, {30, 31}}

local function draw(frame)
    local f = level.frames[frame]
    local vx, vy = f[1], f[2]
    local r1, g1, b1 = hsv(hue, 150, 100)
    local r2, g2, b2 = hsv(hue + 30, 150, 100)
    if port.prepare then port.prepare(order, ball, trail, r1, g1, b1, r2, g2, b2) end
    love.graphics.setCanvas(app)
    love.graphics.clear(16 / 255, 16 / 255, 24 / 255, 1)
    love.graphics.push()
    love.graphics.scale(W / VIEW_W, H / VIEW_H)
    love.graphics.translate(-vx, -vy)
    -- The backdrop, tiled twice at half alpha, moving against the view.
    love.graphics.setColor(1, 1, 1, 0.5)
    for _, layer in ipairs(BACKDROP) do
        local s = layer[2]
        local ox, oy = vx / -layer[1], vy / -layer[1]
        backdropQuad:setViewport(vx - ox, vy - oy, VIEW_W / s * s, VIEW_H / s * s, 16, 16)
        love.graphics.draw(backdrop, backdropQuad, vx, vy, 0, s, s)
    end
    love.graphics.setColor(1, 1, 1, 1)
    -- The shadows, subtracted four times a pixel apart.
    love.graphics.setBlendMode("subtract")
    for _, d in ipairs(SHADOW_AT) do love.graphics.draw(shadow, vx + d[1], vy + d[2]) end
    love.graphics.setBlendMode("alpha")
    for _, b in ipairs(order) do
        if b == ball and #trail >= 2 then port.drawTrail(ball, trail) end
        port.drawBox(b)
    end
    love.graphics.pop()
    love.graphics.setCanvas()
    -- The application surface to the window, then the GUI.
    love.graphics.setBlendMode("replace", "premultiplied")
    love.graphics.draw(app, 0, 0)
    love.graphics.setBlendMode("add")
    port.drawGradient(r1, g1, b1, r2, g2, b2)
    love.graphics.setBlendMode("alpha")
    local text = "Strokes left: " .. tostring(f[5])
    love.graphics.setFont(font)
    for _, at in ipairs(TEXT_AT) do
        love.graphics.setColor(r1, g1, b1, 0.5)
        love.graphics.print(text, at[1], at[2], 0, 2, 2)
    end
    love.graphics.setColor(1, 1, 1, 1)
    love.graphics.print(text, 30, 30, 0, 2, 2)
    love.graphics.setColor(1, 1, 1, f[6])
    love.graphics.rectangle("fill", 0, 0, W, H)
    love.graphics.setColor(1, 1, 1, 1)
end

local function load(args)
    local path = args[1]
    frames = tonumber(args[2] or "3000")
    startup = args[3] == "--startup"
    local chunk = assert(loadfile(path))
    level = chunk()
    frames = math.min(frames, #level.frames)
    for _, record in ipairs(level.instances) do
        local b = newBox(record)
        if port.newBox then port.newBox(b) end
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
    font = love.graphics.newFont(12)
end

-- Installs love.run for a port: drawBox(box), drawTrail(ball, trail) (at least two places),
-- drawGradient(r1, g1, b1, r2, g2, b2) (top and bottom colours, the blend mode set) and optionally
-- newBox(box), called once a box as the level loads, and prepare(order, ball, trail, r1, g1, b1,
-- r2, g2, b2), called at the start of each frame's drawing with the boxes in drawing order.
-- Usage of a port: love <port> <level.lua> [frames] [--startup]
function scene.run(drawing)
    port = drawing
    function love.run()
        load(love.arg.parseGameArguments(arg))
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
end

return scene
