-- The LÖVE side of the pyramid benchmark (see main.lua): no window, only the modules it uses.
function love.conf(t)
    t.window = false
    t.modules.window = false
    t.modules.graphics = false
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.touch = false
    t.modules.video = false
end
