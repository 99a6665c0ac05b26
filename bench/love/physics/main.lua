-- LÖVE 11.4's Box2D on the work of vantor_bench's BM_PhysicsPyramidBox2D: 1,000 dynamic 1 m boxes
-- stacked in rows of 44, 43, ... on a static ground, 600 steps of 1/60 s with 10 velocity and 10
-- position iterations, metres as the unit. Prints "love_physics <boxes> <ms per step>".
function love.run()
    love.physics.setMeter(1)
    local world = love.physics.newWorld(0, 10, true)
    local groundY = 50
    local ground = love.physics.newBody(world, 0, groundY, "static")
    local gf = love.physics.newFixture(ground, love.physics.newPolygonShape(0, 0, 100, 0, 100, 1, 0, 1), 0)
    gf:setFriction(0.6)
    local count = 0
    local row = 0
    while count < 1000 do
        for c = 0, 43 - row do
            if count >= 1000 then break end
            local x = math.floor((10 + row * 0.525 + c * 1.05) * 10 + 0.5) * 0.1
            local y = math.floor((groundY - 1 - row) * 10 + 0.5) * 0.1
            local body = love.physics.newBody(world, x, y, "dynamic")
            local f = love.physics.newFixture(body, love.physics.newPolygonShape(0, 0, 1, 0, 1, 1, 0, 1), 1)
            f:setFriction(0.6)
            count = count + 1
        end
        row = row + 1
    end
    local start = love.timer.getTime()
    for _ = 1, 600 do
        world:update(1 / 60, 10, 10)
    end
    local elapsed = love.timer.getTime() - start
    print(string.format("love_physics %d %.4f", count, elapsed * 1000 / 600))
    return function() return 0 end
end
