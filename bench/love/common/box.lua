-- The box sprite's look as the ports draw it: a 32 x 32 light face inside a two-texel darker rim.
return function()
    local pixels = love.image.newImageData(32, 32)
    pixels:mapPixel(function(x, y)
        local rim = x < 2 or y < 2 or x > 29 or y > 29
        return rim and 0.53 or 0.91, rim and 0.56 or 0.93, rim and 0.66 or 0.96, 1
    end)
    return love.graphics.newImage(pixels)
end
