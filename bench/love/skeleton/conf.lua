-- The runner's skeleton scene window: 256 x 256, no vertical sync, no audio.
function love.conf(t)
    t.identity = "vantor-bench-skeleton"
    t.window.title = "skeleton"
    t.window.width = 256
    t.window.height = 256
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
