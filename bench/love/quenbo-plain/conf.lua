-- The level port's window and modules (bench/love/quenbo/conf.lua), under a name of its own.
dofile(love.filesystem.getSource() .. "/../quenbo/conf.lua")
local conf = love.conf
function love.conf(t)
    conf(t)
    t.identity = "vantor-bench-quenbo-plain"
    t.window.title = "QUENBO (plain port)"
end
