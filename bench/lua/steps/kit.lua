-- What the game-step ports share: what the runner does for an instance's speed and direction, in
-- Lua's doubles (the direction from one point to another in degrees, 0 right and 90 up; the
-- horizontal and vertical speeds of a speed and a direction, each snapped to the whole number
-- within 0.0001 of it), the games' arguments, the bullets' directions, and the destroyed taken
-- out of a list.
local M = {}

local pi, atan, cos, sin, floor, abs = math.pi, math.atan, math.cos, math.sin, math.floor, math.abs

function M.point_direction(x1, y1, x2, y2)
  local dx, dy = x2 - x1, y2 - y1
  if dx == 0 then
    if dy > 0 then return 270 elseif dy < 0 then return 90 else return 0 end
  end
  local a = atan(dy, dx) * 180 / pi
  if a > 0 then return 360 - a else return -a end
end

local function snap(v)
  local r = floor(v + 0.5)
  if abs(v - r) < 0.0001 then return r end
  return v
end

-- Sets i.h and i.v from i.speed and i.direction.
function M.speeds(i)
  local a = i.direction * pi / 180
  i.h = snap(i.speed * cos(a))
  i.v = snap(-i.speed * sin(a))
end

-- The arguments every game takes: n, frames, room width and height.
function M.args()
  return tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4])
end

-- The sixteen directions of whole 3-4-5 and 5-12-13 moves and their speeds.
function M.directions()
  local vx, vy, vd, vs = {}, {}, {}, {}
  local a, b = {[0] = 3, 4, 5, 12}, {[0] = 4, 3, 12, 5}
  for k = 0, 15 do
    vx[k] = a[k % 4] * (1 - 2 * ((k // 4) % 2))
    vy[k] = b[k % 4] * (1 - 2 * (k // 8))
    vd[k] = M.point_direction(0, 0, vx[k], vy[k])
    vs[k] = math.sqrt(vx[k] * vx[k] + vy[k] * vy[k])
  end
  return vd, vs
end

-- Takes the items whose `field` is set out of the list, keeping the order of the others.
function M.compact(list, field)
  local kept = 0
  for i = 1, #list do
    local item = list[i]
    list[i] = nil
    if not item[field] then
      kept = kept + 1
      list[kept] = item
    end
  end
end

M.P = 1000000007

return M
