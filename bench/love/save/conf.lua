-- The LÖVE side of the saved-game benchmark (see main.lua): no window, only the modules it uses.
function love.conf(t)
    t.identity = "vantor_bench_save"
    t.window = false
    t.modules.audio = false
    t.modules.sound = false
    t.modules.graphics = false
    t.modules.window = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
