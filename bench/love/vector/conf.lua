-- The runner's window for the vector sprite scenes: 256 x 256, no vertical sync, no audio.
function love.conf(t)
    t.identity = "vantor-bench-vector"
    t.window.title = "vector"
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
