-- The LÖVE side of the particle benchmark (see main.lua): a 512 x 512 window, no vsync, only the
-- modules the benchmark uses.
function love.conf(t)
    t.window.title = "particles"
    t.window.width = 512
    t.window.height = 512
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
