-- The game of life on a 100 x 100 torus in a 2-D array, 120 generations from a fixed random
-- start; the live cells and the sum of their positions.
local t = os.clock()
local w, h, seed = 100, 100, 4242
local cell, nxt = {}, {}
for i = 0, w - 1 do
  cell[i] = {}
  nxt[i] = {}
  for j = 0, h - 1 do
    seed = (seed * 48271) % 2147483647
    if seed % 3 == 0 then cell[i][j] = 1 else cell[i][j] = 0 end
  end
end
for g = 1, 120 do
  for i = 0, w - 1 do
    local im = (i + w - 1) % w
    local ip = (i + 1) % w
    for j = 0, h - 1 do
      local jm = (j + h - 1) % h
      local jp = (j + 1) % h
      local n = cell[im][jm] + cell[im][j] + cell[im][jp] + cell[i][jm] + cell[i][jp] + cell[ip][jm] +
                cell[ip][j] + cell[ip][jp]
      if n == 3 or (n == 2 and cell[i][j] == 1) then nxt[i][j] = 1 else nxt[i][j] = 0 end
    end
  end
  for i = 0, w - 1 do
    for j = 0, h - 1 do cell[i][j] = nxt[i][j] end
  end
end
local alive, sum = 0, 0
for i = 0, w - 1 do
  for j = 0, h - 1 do
    if cell[i][j] == 1 then
      alive = alive + 1
      sum = sum + i * w + j
    end
  end
end
print(string.format("%.17g %.17g", os.clock() - t, sum * 100000 + alive))
