-- The runner's window: 1280 x 720, no vertical sync, no audio.
function love.conf(t)
    t.identity = "vantor-bench-quenbo-plain"
    t.window.title = "QUENBO (plain port)"
    t.window.width = 1280
    t.window.height = 720
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
