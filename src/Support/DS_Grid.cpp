// CDS_Grid: sizing, regions and disks, statistics, searches, row sort, shuffle, version 601 text.
#include "Support/DS_Grid.h"

#include "Base/Base_Random.h"
#include "Code/Code_Console.h"
#include "Code/Code_Text.h"
#include "Support/Support_Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Stores a two-dimensional grid of Values in one block and gives it region, disk, statistics,
// search, sort and text operations. Callers clip corners with ClipRect and pass the rectangle on;
// the region methods hand a small callback to ForEachRect or ForEachDisk, which decide the
// visiting order and stop when the callback returns false. Writes to cells funnel through
// DsGrid_ApplyOp, so set, add and multiply behave alike for a cell, a region, a disk or another
// grid. Row sorting passes its grid, column and direction to the comparison through shared
// globals, so one sort must end before another begins.
constexpr int32_t kGridVersion = 601;

Value* NewCells(int64_t n)
{
    return n > 0 ? static_cast<Value*>(MM_Alloc(sizeof(Value) * static_cast<size_t>(n), true)) : nullptr;
}

// Larger / smaller for the max and min scans: same kind word only, reals numerically, strings
// by unsigned bytes.
bool Beats(const Value& cell, const Value& candidate, int sign)
{
    // A candidate is challenged only by cells of its own kind, so the first cell visited decides
    // what a scan compares. From "b", 100, "c" the maximum is "c". Both comparisons are strict, so
    // the earliest of equal cells stays.
    if (cell.kind != candidate.kind) return false;
    if (cell.kind == VALUE_REAL) return sign > 0 ? cell.real > candidate.real : cell.real < candidate.real;
    if (cell.kind == VALUE_STRING) return DsText_Compare(cell.str, candidate.str) * sign > 0;
    return false;
}
} // namespace

void DsGrid_ApplyOp(DsGridOp op, Value& c, const Value& v)
{
    switch (op)
    {
    case DS_GRID_ADD:
        if (c.Kind() == VALUE_REAL && v.Kind() == VALUE_REAL)
        {
            c.real = c.real + v.real;
            return;
        }
        if (c.Kind() == VALUE_STRING && v.Kind() == VALUE_STRING)
        {
            // Joined whole, however long: a fixed join buffer would cut or overrun the text.
            char* joined = SharedText_Adopt(String_Concat(c.str ? c.str : "", v.str ? v.str : ""));
            // The old text goes only after the join has read it.
            SharedText_Release(c.str);
            c.str = joined;
            return;
        }
        // Kinds that cannot be added turn the add into a set: Real 3 plus "a" leaves "a". Multiply
        // differs, leaving the cell as it was unless both sides are Real.
        Value_Assign(c, v);
        return;
    case DS_GRID_MULTIPLY:
        if (c.Kind() == VALUE_REAL && v.Kind() == VALUE_REAL) c.real = c.real * v.real;
        return;
    case DS_GRID_SET:
    default: Value_Assign(c, v); return;
    }
}

int32_t DsGrid_Create(int32_t w, int32_t h)
{
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    // Tested before anything is allocated, so a refused size takes up no slot in the table.
    if (!CDS_Grid::SizeFits(w, h)) return -1;
    auto* grid = new CDS_Grid();
    grid->SetSize(w, h);
    // SetSize turns 5 x 0 into 0 x 0, so the requested sizes are written back afterwards. With
    // cells present this changes nothing.
    grid->RecordSize(w, h);
    return DsGridTable.Add(grid);
}

bool CDS_Grid::SetSize(int32_t w, int32_t h)
{
    if (!SizeFits(w, h)) return false;
    // Recorded sizes can exist without a block, so the count depends on m_cells and not on the
    // sizes alone.
    int64_t n = m_cells ? static_cast<int64_t>(m_width) * m_height : 0;
    for (int64_t i = 0; i < n; ++i) Value_Release(m_cells[i]);
    MemoryManager_Free(m_cells);
    m_cells = nullptr;
    if (w != 0 && h != 0)
    {
        m_cells = NewCells(static_cast<int64_t>(w) * h);
        m_width = w;
        m_height = h;
    }
    else
        m_width = m_height = 0;
    return true;
}

bool CDS_Grid::Resize(int32_t w, int32_t h)
{
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (!SizeFits(w, h)) return false;
    // The new block is complete before the old one is touched, because both are needed while cells
    // move across. Row offsets change with the width: going from width 3 to 5, cell (1, 2) moves
    // from index 7 to index 11.
    Value* cells = NewCells(static_cast<int64_t>(w) * h);
    if (m_cells)
    {
        for (int32_t y = 0; y < m_height; ++y)
        {
            for (int32_t x = 0; x < m_width; ++x)
            {
                Value& old = *Cell(x, y);
                if (x < w && y < h)
                    cells[x + static_cast<int64_t>(y) * w] = old; // moved: ownership passes over
                else
                    Value_Release(old);
            }
        }
        // Just the array is freed: each Value in it has by now been moved or released.
        MemoryManager_Free(m_cells);
    }
    m_cells = cells;
    m_width = w;
    m_height = h;
    return true;
}

void CDS_Grid::CopyFrom(const CDS_Grid* source)
{
    if (!source || source == this) return;
    // Drops the old contents and leaves fresh Real 0 cells for the copy loop. A source with
    // recorded sizes but no cells leaves this grid at 0 x 0.
    SetSize(source->m_width, source->m_height);
    if (!m_cells || !source->m_cells) return;
    int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) Value_Copy(m_cells[i], source->m_cells[i]);
}

// Fills the grid with v and keeps its dimensions; it does not empty the container as SetSize(0, 0)
// does.
void CDS_Grid::Clear(const Value& v)
{
    if (!m_cells) return;
    int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) Value_Assign(m_cells[i], v);
}

bool CDS_Grid::ApplyAt(int32_t id, DsGridOp op, int32_t x, int32_t y, const Value& v)
{
    // Also fails for a grid without cells, whatever sizes it has recorded.
    if (!InRange(x, y))
    {
        OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, m_width,
                              m_height);
        return false;
    }
    DsGrid_ApplyOp(op, *Cell(x, y), v);
    return true;
}

DsGridRect CDS_Grid::ClipRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // Corners may come in either order. With width 5, x1 = 7 and x2 = 2 give columns 2 to 4. A
    // span wholly outside comes out reversed, such as 0 to -2 for -4 to -2, which the loops treat
    // as empty.
    DsGridRect r;
    r.x0 = std::max(0, std::min(x1, x2));
    r.x1 = std::min(m_width - 1, std::max(x1, x2));
    r.y0 = std::max(0, std::min(y1, y2));
    r.y1 = std::min(m_height - 1, std::max(y1, y2));
    if (!m_cells) r.x1 = -1; // no cells: nothing to visit
    return r;
}

// Does no clipping of its own, and Cell does not check either, so r has to lie inside the grid as
// ClipRect delivers it.
template <class F> void CDS_Grid::ForEachRect(const DsGridRect& r, F&& f) const
{
    for (int32_t x = r.x0; x <= r.x1; ++x)
        for (int32_t y = r.y0; y <= r.y1; ++y)
            if (!f(x, y)) return;
}

template <class F> void CDS_Grid::ForEachDisk(const DsGridDisk& d, F&& f) const
{
    if (!m_cells) return;
    // Clip in doubles first: a huge or NaN centre or radius must not overflow an int.
    double fx0 = std::max(0.0, std::floor(d.xm - d.r));
    // The box is rounded outwards and the distance test below decides. A NaN bound loses both
    // comparisons inside std::max and std::min, so the grid's own edge is kept and the casts stay
    // in range.
    double fx1 = std::min(static_cast<double>(m_width - 1), std::ceil(d.xm + d.r));
    double fy0 = std::max(0.0, std::floor(d.ym - d.r));
    double fy1 = std::min(static_cast<double>(m_height - 1), std::ceil(d.ym + d.r));
    if (!(fx0 <= fx1) || !(fy0 <= fy1)) return;
    const double r2 = d.r * d.r;
    for (int32_t x = static_cast<int32_t>(fx0); x <= static_cast<int32_t>(fx1); ++x)
    {
        for (int32_t y = static_cast<int32_t>(fy0); y <= static_cast<int32_t>(fy1); ++y)
        {
            double dx = x - d.xm, dy = y - d.ym;
            // Squared distances avoid a root. Around (2, 2) with radius 1, (1, 2) gives 1 and is
            // in, while (1, 1) gives 2 and is out. A NaN centre or radius makes the test false for
            // each cell, so f is not called.
            if (dx * dx + dy * dy <= r2 && !f(x, y)) return;
        }
    }
}

void CDS_Grid::ApplyRegion(DsGridOp op, const DsGridRect& r, const Value& v)
{
    ForEachRect(r, [&](int32_t x, int32_t y) {
        DsGrid_ApplyOp(op, *Cell(x, y), v);
        return true;
    });
}

void CDS_Grid::ApplyDisk(DsGridOp op, const DsGridDisk& d, const Value& v)
{
    ForEachDisk(d, [&](int32_t x, int32_t y) {
        DsGrid_ApplyOp(op, *Cell(x, y), v);
        return true;
    });
}

void CDS_Grid::ApplyGridRegion(DsGridOp op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, int32_t xpos, int32_t ypos)
{
    // source is dereferenced unchecked, so the caller must pass a real grid; it may be this one.
    if (!m_cells || !source->m_cells) return;
    int64_t sx0 = std::max<int64_t>(0, std::min(x1, x2));
    int64_t sx1 = std::min<int64_t>(source->m_width - 1, std::max(x1, x2));
    int64_t sy0 = std::max<int64_t>(0, std::min(y1, y2));
    int64_t sy1 = std::min<int64_t>(source->m_height - 1, std::max(y1, y2));
    // Positions are held in 64 bits because negating or adding extreme int32 values would
    // overflow.
    int64_t px = xpos, py = ypos;
    if (px < 0)
    {
        // The part that would land left of column 0 is skipped in the source instead: xpos = -2
        // with sx0 = 0 starts reading at column 2 and writing at column 0.
        sx0 -= px;
        px = 0;
    }
    if (py < 0)
    {
        sy0 -= py;
        py = 0;
    }
    // Trims the source's far edge to what fits here. With width 10, source columns 2 to 8 and px =
    // 6, the last target would be 12, so sx1 becomes 5 and columns 2 to 5 land on 6 to 9.
    if (sx1 - sx0 + px > m_width - 1) sx1 = m_width + sx0 - px - 1;
    if (sy1 - sy0 + py > m_height - 1) sy1 = m_height + sy0 - py - 1;
    if (sx0 > sx1 || sy0 > sy1) return;
    // Walk against the shift so that copying a grid onto itself reads each cell before it is
    // overwritten.
    const bool xDown = sx0 < px, yDown = sy0 < py;
    // Moving columns 0 to 3 one to the right runs 3 to 4, 2 to 3, 1 to 2, 0 to 1; the other
    // direction would spread column 0 across the region.
    for (int64_t i = 0; i <= sx1 - sx0; ++i)
    {
        int64_t sx = xDown ? sx1 - i : sx0 + i;
        int64_t dx = px + sx - sx0;
        for (int64_t j = 0; j <= sy1 - sy0; ++j)
        {
            int64_t sy = yDown ? sy1 - j : sy0 + j;
            int64_t dy = py + sy - sy0;
            if (sx < 0 || sx >= source->m_width || sy < 0 || sy >= source->m_height) continue;
            if (dx < 0 || dx >= m_width || dy < 0 || dy >= m_height) continue;
            const Value& from = *source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            Value& to = *Cell(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
            if (&from == &to)
            {
                // Same cell: an add of strings would otherwise read text it is freeing.
                Value tmp;
                Value_Copy(tmp, from);
                DsGrid_ApplyOp(op, to, tmp);
                Value_Release(tmp);
            }
            else
                DsGrid_ApplyOp(op, to, from);
        }
    }
}

void CDS_Grid::GetSum(Value& result, const DsGridRect& r) const
{
    Value_Release(result);
    double sum = 0.0;
    ForEachRect(r, [&](int32_t x, int32_t y) {
        const Value& c = *Cell(x, y);
        // Cells of other kinds are passed over, so a region without Reals sums to 0.
        if (c.kind == VALUE_REAL) sum += c.real;
        return true;
    });
    Value_SetReal(result, sum);
}

void CDS_Grid::GetMean(Value& result, const DsGridRect& r) const
{
    Value_Release(result);
    double sum = 0.0;
    int64_t n = 0;
    ForEachRect(r, [&](int32_t x, int32_t y) {
        const Value& c = *Cell(x, y);
        // Only Reals enter the divisor: 4, "a" and 8 average to 6, not 4. With none, the division
        // is skipped and the mean is 0.
        if (c.kind == VALUE_REAL) sum += c.real, ++n;
        return true;
    });
    Value_SetReal(result, n > 0 ? sum / static_cast<double>(n) : 0.0);
}

void CDS_Grid::GetDiskSum(Value& result, const DsGridDisk& d) const
{
    Value_Release(result);
    double sum = 0.0;
    ForEachDisk(d, [&](int32_t x, int32_t y) {
        const Value& c = *Cell(x, y);
        if (c.kind == VALUE_REAL) sum += c.real;
        return true;
    });
    Value_SetReal(result, sum);
}

void CDS_Grid::GetDiskMean(Value& result, const DsGridDisk& d) const
{
    Value_Release(result);
    double sum = 0.0;
    int64_t n = 0;
    ForEachDisk(d, [&](int32_t x, int32_t y) {
        const Value& c = *Cell(x, y);
        // Counts as GetMean does, over the cells the disk admits.
        if (c.kind == VALUE_REAL) sum += c.real, ++n;
        return true;
    });
    Value_SetReal(result, n > 0 ? sum / static_cast<double>(n) : 0.0);
}

void CDS_Grid::GetMax(Value& result, const DsGridRect& r) const
{
    // Points into the grid during the scan, so strings are not copied for each new candidate; only
    // the winner is assigned to result.
    const Value* best = nullptr;
    ForEachRect(r, [&](int32_t x, int32_t y) {
        const Value* c = Cell(x, y);
        if (!best || Beats(*c, *best, 1)) best = c;
        return true;
    });
    if (best) Value_Assign(result, *best);
}

void CDS_Grid::GetMin(Value& result, const DsGridRect& r) const
{
    const Value* best = nullptr;
    ForEachRect(r, [&](int32_t x, int32_t y) {
        const Value* c = Cell(x, y);
        // The sign -1 reverses Beats for reals and strings alike, so kind matching and ties work
        // as in GetMax.
        if (!best || Beats(*c, *best, -1)) best = c;
        return true;
    });
    if (best) Value_Assign(result, *best);
}

void CDS_Grid::GetDiskMax(Value& result, const DsGridDisk& d) const
{
    const Value* best = nullptr;
    ForEachDisk(d, [&](int32_t x, int32_t y) {
        const Value* c = Cell(x, y);
        if (!best || Beats(*c, *best, 1)) best = c;
        return true;
    });
    if (best) Value_Assign(result, *best);
}

void CDS_Grid::GetDiskMin(Value& result, const DsGridDisk& d) const
{
    const Value* best = nullptr;
    ForEachDisk(d, [&](int32_t x, int32_t y) {
        const Value* c = Cell(x, y);
        if (!best || Beats(*c, *best, -1)) best = c;
        return true;
    });
    if (best) Value_Assign(result, *best);
}

bool CDS_Grid::FindValue(const DsGridRect& r, const Value& v, int32_t* x, int32_t* y) const
{
    bool found = false;
    ForEachRect(r, [&](int32_t cx, int32_t cy) {
        // Returning true means keep looking; the match returns false to end the walk. Without a
        // match, *x and *y are not written.
        if (!DsValue_Equal(*Cell(cx, cy), v)) return true;
        *x = cx, *y = cy, found = true;
        return false;
    });
    return found;
}

bool CDS_Grid::FindValueDisk(const DsGridDisk& d, const Value& v, int32_t* x, int32_t* y) const
{
    bool found = false;
    ForEachDisk(d, [&](int32_t cx, int32_t cy) {
        if (!DsValue_Equal(*Cell(cx, cy), v)) return true;
        *x = cx, *y = cy, found = true;
        return false;
    });
    return found;
}

void CDS_Grid::SortRows(int32_t column, int32_t direction)
{
    if (!m_cells || column < 0 || column >= m_width || m_height < 2) return;
    // DsGrid_CompareRows receives just two row numbers, so the rest of its context has to be set
    // here before the first comparison.
    DsGridSort_Grid = this;
    DsGridSort_Column = column;
    DsGridSort_Direction = direction;
    // Bottom-up merge sort of row numbers: it stays in bounds and ends whatever the comparison
    // answers (NaN and null texts make it inconsistent, which std::sort may not survive).
    const int32_t n = m_height;
    auto* order = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * 2 * static_cast<size_t>(n), false));
    int32_t* a = order;
    int32_t* b = order + n;
    for (int32_t i = 0; i < n; ++i) a[i] = i;
    for (int64_t width = 1; width < n; width *= 2)
    {
        for (int64_t lo = 0; lo < n; lo += 2 * width)
        {
            // Clamping handles short tails: with n = 5 and width = 2, the pass at lo = 4 gets mid
            // = hi = 5, so the single row is copied across. In the merge the right run wins only
            // when strictly smaller, which keeps equal rows in their old order.
            int64_t mid = std::min<int64_t>(lo + width, n), hi = std::min<int64_t>(lo + 2 * width, n);
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) b[k++] = DsGrid_CompareRows(a[j], a[i]) < 0 ? a[j++] : a[i++];
            while (i < mid) b[k++] = a[i++];
            while (j < hi) b[k++] = a[j++];
        }
        // After each pass a names the newest order, which may sit in either half, so the block is
        // freed through order and not through a.
        std::swap(a, b);
    }
    // Move whole rows into their new places; the Values move as they are.
    const size_t rowBytes = sizeof(Value) * static_cast<size_t>(m_width);
    // A raw byte copy is enough: a holds each old row number once, so every Value ends up in
    // exactly one place and ownership needs no adjusting.
    Value* old = static_cast<Value*>(MM_Alloc(rowBytes * static_cast<size_t>(n), false));
    std::memcpy(old, m_cells, rowBytes * static_cast<size_t>(n));
    for (int32_t row = 0; row < n; ++row)
        std::memcpy(m_cells + static_cast<int64_t>(row) * m_width, old + static_cast<int64_t>(a[row]) * m_width,
                    rowBytes);
    MemoryManager_Free(old);
    MemoryManager_Free(order);
    DsGridSort_Grid = nullptr;
}

void CDS_Grid::Shuffle()
{
    if (!m_cells) return;
    // Eight random swaps per cell: a 3 x 4 grid makes 96 rounds.
    int64_t rounds = static_cast<int64_t>(m_width) * m_height * 8;
    for (int64_t r = 0; r < rounds; ++r)
    {
        int32_t xa = static_cast<int32_t>(Random_Int(m_width));
        int32_t xb = static_cast<int32_t>(Random_Int(m_width));
        int32_t ya = static_cast<int32_t>(Random_Int(m_height));
        int32_t yb = static_cast<int32_t>(Random_Int(m_height));
        if (xa != xb || ya != yb) std::swap(*Cell(xa, ya), *Cell(xb, yb));
    }
}

char* CDS_Grid::WriteText(DsTextStatus* status) const
{
    auto* s = new ByteStream(0);
    // ReadText expects this exact sequence: version, width, height, then the cells. A grid without
    // cells still writes the sizes it has recorded.
    s->WriteInt32(kGridVersion);
    s->WriteInt32(m_width);
    s->WriteInt32(m_height);
    DsTextStatus made = DsTextStatus::Made;
    if (m_cells)
        for (int32_t x = 0; x < m_width && made == DsTextStatus::Made; ++x)
            for (int32_t y = 0; y < m_height && made == DsTextStatus::Made; ++y)
                made = DsValue_Write(s, *Cell(x, y));
    return DsStream_Finish(s, made, status);
}

bool CDS_Grid::ReadText(const char* text, bool legacy)
{
    ByteStream* s = DsStream_FromText(text);
    Value* block = nullptr;
    int32_t w = 0, h = 0;
    bool ok = s->ReadInt32() == kGridVersion;
    if (ok)
    {
        w = s->ReadInt32();
        h = s->ReadInt32();
        // Must come before the product below: once the size fits, w * h cannot overflow an int32.
        // Everything is read into a separate block first, so a failed read leaves the grid as it
        // was.
        ok = SizeFits(w, h);
        if (ok && w > 0 && h > 0) ok = DsValue_ReadBlock(s, w * h, legacy, &block);
    }
    delete s;
    if (!ok) return false;
    SetSize(w, h);
    if (block)
    {
        // The text runs column by column, the block row by row.
        for (int32_t x = 0; x < w; ++x)
        {
            // For w = 2 and h = 3, cell (1, 0) is entry 1 * 3 + 0 = 3 of what was read but index 1
            // in m_cells.
            for (int32_t y = 0; y < h; ++y)
            {
                *Cell(x, y) = block[static_cast<int64_t>(x) * h + y];
            }
        }
        // The Values now belong to the cells, so only the array that carried them is freed.
        MemoryManager_Free(block);
    }
    return true;
}
