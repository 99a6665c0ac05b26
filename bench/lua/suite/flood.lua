-- Flood fills over a 2-D grid with a wall around it, 48 times from a fixed random start: each
-- open cell's region is numbered by a fill that keeps its own stack in two 1-D arrays; the
-- regions and the sum of the squares of their sizes.
local t = os.clock()
local w, h, seed = 160, 160, 2024
local grid, sx, sy = {}, {}, {}
local regions, total = 0, 0
for i = 0, w + 1 do grid[i] = {} end
for _ = 1, 48 do
  for i = 0, w + 1 do
    for j = 0, h + 1 do
      seed = (seed * 48271) % 2147483647
      if i == 0 or j == 0 or i > w or j > h or seed % 5 >= 3 then grid[i][j] = -1 else grid[i][j] = 0 end
    end
  end
  local mark = 0
  for i = 1, w do
    for j = 1, h do
      if grid[i][j] == 0 then
        mark = mark + 1
        grid[i][j] = mark
        sx[0] = i
        sy[0] = j
        local sp, size = 1, 0
        while sp > 0 do
          sp = sp - 1
          local cx, cy = sx[sp], sy[sp]
          size = size + 1
          if grid[cx - 1][cy] == 0 then grid[cx - 1][cy] = mark; sx[sp] = cx - 1; sy[sp] = cy; sp = sp + 1 end
          if grid[cx + 1][cy] == 0 then grid[cx + 1][cy] = mark; sx[sp] = cx + 1; sy[sp] = cy; sp = sp + 1 end
          if grid[cx][cy - 1] == 0 then grid[cx][cy - 1] = mark; sx[sp] = cx; sy[sp] = cy - 1; sp = sp + 1 end
          if grid[cx][cy + 1] == 0 then grid[cx][cy + 1] = mark; sx[sp] = cx; sy[sp] = cy + 1; sp = sp + 1 end
        end
        total = total + size * size
      end
    end
  end
  regions = regions + mark
end
print(string.format("%.17g %.17g", os.clock() - t, total * 100000 + regions))
