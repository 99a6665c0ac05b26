-- LÖVE 11.4's love.physics on the work of vantor_bench's BM_PhysicsPyramidBox2D/Runner: 1,000
-- dynamic 1 m boxes (density 1, friction 0.6) stacked in rows of 45, 44, ... on a static 100 m
-- ground at y 50, gravity 10 m/s² down, one metre a unit, 600 steps of 1/60 s with 10 velocity and
-- 10 position iterations from the same start.
-- Usage: love bench/love/physics [steps]; prints "love_physics pyramid <ms per step> <contacts>".
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local steps = tonumber(args[1]) or 600
    love.physics.setMeter(1)
    local world = love.physics.newWorld(0, 10, true)

    local ground = love.physics.newBody(world, 0, 50, "static")
    local groundFixture = love.physics.newFixture(ground, love.physics.newPolygonShape(0, 0, 100, 0, 100, 1, 0, 1))
    groundFixture:setFriction(0.6)

    local boxShape = love.physics.newPolygonShape(0, 0, 1, 0, 1, 1, 0, 1)
    local made, row = 0, 0
    while made < 1000 do
        for c = 0, 44 - row do
            if made >= 1000 then break end
            -- The runner places instances on whole tenths of a metre (its room's pixels).
            local x = math.floor((10 + row * 0.525 + c * 1.05) * 10 + 0.5) / 10
            local y = math.floor((50 - 1 - row) * 10 + 0.5) / 10
            local body = love.physics.newBody(world, x, y, "dynamic")
            love.physics.newFixture(body, boxShape, 1):setFriction(0.6)
            made = made + 1
        end
        row = row + 1
    end

    local start = love.timer.getTime()
    for _ = 1, steps do world:update(1 / 60, 10, 10) end
    local elapsed = love.timer.getTime() - start
    print(string.format("love_physics pyramid %.4f %d", elapsed * 1000 / steps, world:getContactCount()))
    return function() return 0 end
end
