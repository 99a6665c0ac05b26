-- LÖVE 11.4 on the work of vantor_bench's BM_GameSaveLoad: a level of 500 instance records (the
-- fields of the runner's instance record: 4 integers, 6 floats, a colour, 2 integers, a float,
-- 13 floats, 4 + 3 integers, 12 alarms, 2 integers, 5 floats, an integer, 2 floats, an integer,
-- 3 floats, 3 integers) each with 8 variable slots (a kind word and a double), and 100 tiles, plus
-- the header and room fields. One pass packs it with love.data.pack, writes the file, reads it
-- back and unpacks every record into tables. Unpaced.
-- Usage: love bench/love/save [passes]; prints "love_save <ms per pass>".
local INSTANCE = "<i4i4i4i4ffffffI4i4fi4fffffffffffffi4i4i4i4i4i4i4" ..
                 "i4i4i4i4i4i4i4i4i4i4i4i4i4i4fffffi4ffi4fffi4i4i4"
local SLOT = "<i4d"
local TILE = "<ffi4i4i4i4i4fi4ffi4fi4"

local function level()
    local instances, tiles = {}, {}
    for i = 1, 500 do
        local r = {100000 + i, 0, 0, -1, 0, 1, 1, 1, 0, 1, 0xFFFFFF, -1, 0, 0,
                   i % 640, math.floor(i / 640), i % 640, math.floor(i / 640), i % 640, math.floor(i / 640), 0, 0, 0, 270, 0, 0, 0,
                   0, 0, 0, 0, 1, 0, 0}
        for _ = 1, 12 do r[#r + 1] = -1 end
        for _, v in ipairs({0, -1, 0, 0, 1, 1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0}) do r[#r + 1] = v end
        local slots = {}
        for k = 1, 8 do slots[k] = (k - 1) * 1.5 end
        instances[i] = {fields = r, slots = slots}
    end
    for i = 1, 100 do
        tiles[i] = {(i % 20) * 16, math.floor(i / 20) * 16, 0, 0, 0, 16, 16, 0, 10000000 + i, 1, 1, 0xFFFFFF, 1, 1}
    end
    return instances, tiles
end

local function pass(instances, tiles)
    local parts = {love.data.pack("string", "<i4i4i4i4i4i4", 851, 0, 0, -1, 0, 0)}
    parts[#parts + 1] = love.data.pack("string", "<i4i4i4", #tiles, #instances, 0)
    for _, t in ipairs(tiles) do parts[#parts + 1] = love.data.pack("string", TILE, unpack(t)) end
    for _, inst in ipairs(instances) do
        parts[#parts + 1] = love.data.pack("string", INSTANCE, unpack(inst.fields))
        parts[#parts + 1] = love.data.pack("string", "<i4", #inst.slots)
        for _, v in ipairs(inst.slots) do parts[#parts + 1] = love.data.pack("string", SLOT, 0, v) end
    end
    love.filesystem.write("level.sav", table.concat(parts))

    local bytes = love.filesystem.read("level.sav")
    local at = love.data.getPackedSize("<i4i4i4i4i4i4") + 1
    local tileCount, instanceCount
    tileCount, instanceCount, _, at = love.data.unpack("<i4i4i4", bytes, at)
    local outTiles, outInstances = {}, {}
    for i = 1, tileCount do
        local t = {love.data.unpack(TILE, bytes, at)}
        at = t[#t]
        t[#t] = nil
        outTiles[i] = t
    end
    for i = 1, instanceCount do
        local f = {love.data.unpack(INSTANCE, bytes, at)}
        at = f[#f]
        f[#f] = nil
        local n
        n, at = love.data.unpack("<i4", bytes, at)
        local slots = {}
        for k = 1, n do
            local _, v
            _, v, at = love.data.unpack(SLOT, bytes, at)
            slots[k] = v
        end
        outInstances[i] = {fields = f, slots = slots}
    end
    return #outInstances
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    local passes = tonumber(args[1]) or 200
    local instances, tiles = level()
    for _ = 1, 10 do pass(instances, tiles) end
    local start = love.timer.getTime()
    for _ = 1, passes do pass(instances, tiles) end
    local elapsed = love.timer.getTime() - start
    print(string.format("love_save %.4f", elapsed * 1000 / passes))
    io.stdout:flush()
    return function() return 0 end
end
