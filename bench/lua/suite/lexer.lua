-- A tokenizer whose states are texts over 8,000 lines of 60 characters from a fixed generator:
-- its words counted in a map, its numbers and token counts kept in a second object's fields.
local t = os.clock()
local seed = 4711
local map, size = {}, 0
local unit = {pos = 0, vel = 1, hits = 0, energy = 0} -- what the object's create event sets
for l = 1, 8000 do
  local src = ""
  for r = 1, 60 do
    seed = (seed * 48271) % 2147483647
    local k = seed % 10
    if k < 5 then src = src .. string.char(97 + seed % 6)
    elseif k < 8 then src = src .. string.char(48 + seed % 10)
    else src = src .. " " end
  end
  src = src .. " "
  local st, tok = "gap", ""
  for p = 1, #src do
    local c = string.sub(src, p, p)
    local b = string.byte(c)
    if st == "gap" then
      if b >= 97 then st = "word"; tok = c
      elseif b >= 48 then st = "number"; unit.pos = unit.pos + (b - 48) end
    elseif st == "word" then
      if b >= 48 then tok = tok .. c
      else
        if map[tok] ~= nil then map[tok] = map[tok] + 1 else map[tok] = 1; size = size + 1 end
        unit.hits = unit.hits + 1
        st = "gap"
      end
    elseif st == "number" then
      if b >= 97 then st = "word"; tok = c; unit.energy = unit.energy + 1
      elseif b >= 48 then unit.pos = (unit.pos * 10 + b - 48) % 1000003
      else unit.vel = unit.vel + 1; st = "gap" end
    end
  end
end
local probe, k = 0, 0
for a = 0, 41 do
  local key
  if a < 6 then key = string.char(97 + a)
  else key = string.char(97 + (a - 6) // 6) .. string.char(97 + (a - 6) % 6) end
  k = k + 1
  if map[key] ~= nil then probe = probe + map[key] * k end
end
print(string.format("%.17g %.17g", os.clock() - t,
  ((probe * 1000003 + size) % 1000000007) * 1000000 +
  (unit.pos * 7 + unit.hits * 11 + unit.energy * 13 + unit.vel) % 1000000))
