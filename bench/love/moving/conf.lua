-- The runner's window for this scene: 640 x 360, no vertical sync, no audio.
function love.conf(t)
    t.identity = "vantor-bench-moving"
    t.window.title = "moving sprites"
    t.window.width = 640
    t.window.height = 360
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
