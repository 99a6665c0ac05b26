-- The anchor of LayoutVsLua (bench/Code/ValueWalks_bench.cpp): a value of nested tables written in
-- the saved-value layout of the ds_* texts (int32 kind words, row counts and row lengths, doubles,
-- little-endian; a table is an array of one row) and read back into new tables, `rounds` times.
-- Shape 0: a tree of n levels, each table holding the one below twice (written at each place);
-- 1: a chain n deep ending in 7; 2: n pairs {k, k} in one row. Both walks keep their own stacks.
-- Prints the seconds of the rounds and a hash of one write's bytes (FNV-1a over little-endian
-- 32-bit words, as the C++ side computes it), outside the seconds.
local shape, n, rounds = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3])
local pack, unpack, concat = string.pack, string.unpack, table.concat

-- A table's items run on in rows of `width` (its field, else all in one row), as vantor's 1-D
-- indexes from 32000 on do.
local v
if shape == 0 then
  v = {1}
  for _ = 1, n do v = {v, v} end
elseif shape == 1 then
  v = 7
  for _ = 1, n do v = {v} end
else
  v = {width = 32000}
  for k = 1, n do v[k] = {k - 1, k - 1} end
end

local function rowsOf(t)
  local w = t.width or #t
  return w > 0 and (#t + w - 1) // w or 0, w
end

local function write(top)
  local out, k = {}, 0
  local tabs, idx, depth = {}, {}, 0
  local x = top
  while x ~= nil do
    k = k + 1
    if type(x) == "table" then
      local rows, w = rowsOf(x)
      out[k] = pack("<i4i4", 2, rows)
      depth = depth + 1
      tabs[depth], idx[depth] = x, 0
    else
      out[k] = pack("<i4d", 0, x)
    end
    x = nil
    while depth > 0 do
      local t, i = tabs[depth], idx[depth]
      local len = #t
      if i < len then
        local w = t.width or len
        if i % w == 0 then
          k = k + 1
          out[k] = pack("<i4", math.min(w, len - i))
        end
        idx[depth], x = i + 1, t[i + 1]
        break
      end
      depth = depth - 1
    end
  end
  return concat(out)
end

local function read(s)
  local pos, top = 1, nil
  local tabs, rows, left, depth = {}, {}, {}, 0
  repeat
    local kind, x
    kind, pos = unpack("<i4", s, pos)
    local count = 0
    if kind == 0 then
      x, pos = unpack("<d", s, pos)
    else
      count, pos = unpack("<i4", s, pos)
      x = {}
    end
    if depth == 0 then top = x else
      local t = tabs[depth]
      t[#t + 1] = x
      left[depth] = left[depth] - 1
    end
    if count > 0 then
      depth = depth + 1
      tabs[depth], rows[depth], left[depth] = x, count, 0
    end
    -- the next row's length, or the end of each array whose rows are all read
    while depth > 0 and left[depth] == 0 do
      if rows[depth] == 0 then
        depth = depth - 1
      else
        left[depth], pos = unpack("<i4", s, pos)
        rows[depth] = rows[depth] - 1
      end
    end
  until depth == 0
  return top
end

local function hash(s)
  local h = 2166136261
  for pos = 1, #s - 3, 4 do
    h = ((h ~ unpack("<I4", s, pos)) * 16777619) & 0xffffffff
  end
  return h
end

local t = os.clock()
local s
for _ = 1, rounds do
  s = write(v)
  read(s)
end
local seconds = os.clock() - t
print(seconds, hash(s))
