// Motion_Grid: CGrid, the grid id table and the shared search queue.
#include "Motion/Motion_Grid.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Graphics/Graphics_Primitive.h"
#include "Path/Path_Class.h"
#include "Run/Run_Instance.h"
#include "Support/DS_Common.h"
#include "Support/DS_Grid.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
// Grid ids are indexes into this table. A destroyed grid leaves a null entry for a later create to
// reuse, and the count drops only when the whole table is freed.
CGrid** g_grids = nullptr;
int32_t g_gridCount = 0;

// The breadth-first queue of cell numbers, shared by every grid: a ring that starts at 4096
// entries and doubles (keeping its order) whenever an append would fill it.
struct GridQueue
{
    int32_t* items = nullptr;
    int32_t capacity = 0;
    int32_t head = 0;
    int32_t count = 0;

    // Must run before the first Push: it makes the buffer, and with a capacity of 0 the modulo in
    // Push would divide by zero. A buffer grown by an earlier search is kept, and entries left
    // over from a search that stopped at its goal are dropped.
    void Clear()
    {
        head = count = 0;
        if (items == nullptr)
        {
            capacity = 4096;
            items = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * size_t(capacity), false));
        }
    }
    void Push(int32_t cell)
    {
        // One slot always stays free: with 4096 slots the ring holds 4095 entries, and the next
        // push moves it to 8192.
        if (count + 1 >= capacity)
        {
            // The entries are copied out from head onward, so the wrapped part lands after the
            // rest and the new ring can start at 0.
            int32_t* grown = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * size_t(capacity) * 2, false));
            for (int32_t k = 0; k < count; ++k)
                grown[k] = items[(head + k) % capacity];
            MemoryManager_Free(items);
            items = grown;
            capacity *= 2;
            head = 0;
        }
        items[(head + count) % capacity] = cell;
        ++count;
    }
    // Does not test for an empty ring; the caller checks count first.
    int32_t Pop()
    {
        const int32_t cell = items[head];
        head = (head + 1) % capacity;
        --count;
        return cell;
    }
    void Free()
    {
        if (items) MemoryManager_Free(items);
        *this = {};
    }
};
GridQueue g_queue;

// Integer division truncating toward zero, as every coordinate conversion of the grids does;
// worked in 64 bits so far-away coordinates cannot overflow, and kept in the int32 range.
int32_t CellOf(int64_t offset, int32_t size)
{
    // An offset of -5 with a size of 32 gives 0, not -1, so a point just left of or above a grid
    // maps to its first column or row. Callers that must refuse such points test the area
    // themselves. The size must not be 0, which the CGrid constructor ensures.
    return int32_t(std::clamp<int64_t>(offset / size, INT32_MIN, INT32_MAX));
}

// The room coordinate of a cell edge: origin + index * size.
float EdgeOf(int32_t origin, int32_t index, int32_t size)
{
    return float(int64_t(origin) + int64_t(index) * size);
}
} // namespace

// Cell sizes are raised to at least 1 because every coordinate conversion divides by them.
// Negative cell counts become 0, giving a grid with no cells whose buffer still has room for one.
// The product is taken in 32 bits, so the size limit has to be checked before construction, as
// MPGrid_Create does.
CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t cw, int32_t ch)
    : left(l), top(t), cellWidth(std::max(cw, 1)), cellHeight(std::max(ch, 1)), hcells(std::max(h, 0)),
      vcells(std::max(v, 0))
{
    cellCount = hcells * vcells;
    cells = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * size_t(std::max(cellCount, 1)), true));
}

CGrid::~CGrid()
{
    MemoryManager_Free(cells);
}

void CGrid::ClearAll()
{
    std::memset(cells, 0, sizeof(int32_t) * size_t(cellCount));
}

void CGrid::ClearCell(int32_t h, int32_t v)
{
    if (Inside(h, v)) At(h, v) = 0;
}

// Between searches a cell holds 0 when free and -1 when blocked; positive values exist only while
// FindPath runs. A position outside the grid is ignored.
void CGrid::AddCell(int32_t h, int32_t v)
{
    if (Inside(h, v)) At(h, v) = -1;
}

// Outside the grid everything reads as blocked.
int32_t CGrid::GetCell(int32_t h, int32_t v) const
{
    return Inside(h, v) ? At(h, v) : -1;
}

// The corners may come in either order and both edges count: with left 0 and 32-pixel cells, x
// from 70 to 10 covers columns 0 to 2. The range is clipped to the grid, and one lying beyond the
// right or bottom edge ends up with its first index above its last, so the loops do nothing.
void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    const int32_t h0 = std::max(CellOf(int64_t(std::min(x1, x2)) - left, cellWidth), 0);
    const int32_t h1 = std::min(CellOf(int64_t(std::max(x1, x2)) - left, cellWidth), hcells - 1);
    const int32_t v0 = std::max(CellOf(int64_t(std::min(y1, y2)) - top, cellHeight), 0);
    const int32_t v1 = std::min(CellOf(int64_t(std::max(y1, y2)) - top, cellHeight), vcells - 1);
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v)
            At(h, v) = value;
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SetRectangle(x1, y1, x2, y2, 0);
}

void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SetRectangle(x1, y1, x2, y2, -1);
}

void CGrid::AddInstance(CInstance* instance, bool precise)
{
    if (instance == nullptr) return;
    // The box may be out of date after a move, and the cell range below is taken from it.
    instance->RefreshBoundingBox();
    const int32_t h0 = std::max(CellOf(int64_t(instance->bbox_left) - left, cellWidth), 0);
    const int32_t h1 = std::min(CellOf(int64_t(instance->bbox_right) - left, cellWidth), hcells - 1);
    const int32_t v0 = std::max(CellOf(int64_t(instance->bbox_top) - top, cellHeight), 0);
    const int32_t v1 = std::min(CellOf(int64_t(instance->bbox_bottom) - top, cellHeight), vcells - 1);
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v)
        {
            // Without the precise test, every cell the bounding box touches is blocked, even where
            // the instance's shape leaves it empty.
            if (!precise)
            {
                At(h, v) = -1;
                continue;
            }
            // A cell already blocked cannot change, so the collision test is spared.
            if (At(h, v) == -1) continue;
            const float cl = EdgeOf(left, h, cellWidth), ct = EdgeOf(top, v, cellHeight);
            // The last pixel of the cell, not the first of the next: at origin 0 with 32-pixel
            // cells, column 0 is tested from 0 to 31. An instance that only touches pixel 32
            // therefore leaves it free.
            const float cr = EdgeOf(left, h + 1, cellWidth) - 1.0f,
                        cb = EdgeOf(top, v + 1, cellHeight) - 1.0f;
            if (instance->CollidesRectangle(cl, ct, cr, cb, true)) At(h, v) = -1;
        }
}

// Floods outward from the start, writing into each reached cell its step count plus one, then
// walks the falling numbers back from the goal to build the path. A diagonal step counts the same
// as a straight one. When no route is found the path is left as it was.
bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal)
{
    if (path == nullptr) return false;
    g_queue.Clear();
    // Tested on the coordinates themselves because CellOf would round a point just outside into
    // the first cell. The far edges are exclusive. A grid with no cells fails here too, which
    // keeps the division by vcells below valid.
    auto inArea = [&](int32_t x, int32_t y)
    {
        return int64_t(x) >= left && int64_t(x) < int64_t(left) + int64_t(hcells) * cellWidth &&
               int64_t(y) >= top && int64_t(y) < int64_t(top) + int64_t(vcells) * cellHeight;
    };
    if (!inArea(xs, ys) || !inArea(xg, yg)) return false;
    const int32_t hs = CellOf(int64_t(xs) - left, cellWidth), vs = CellOf(int64_t(ys) - top, cellHeight);
    const int32_t hg = CellOf(int64_t(xg) - left, cellWidth), vg = CellOf(int64_t(yg) - top, cellHeight);
    if (At(hs, vs) < 0 || At(hg, vg) < 0) return false;

    // The start holds 1 rather than 0, since 0 means free and unvisited; a goal three steps away
    // ends up holding 4.
    At(hs, vs) = 1;
    // Cells are queued as column * vcells + row: with 10 rows, column 3 and row 4 make 34, split
    // again by the division and remainder after Pop.
    g_queue.Push(hs * vcells + vs);
    bool found = false;
    while (g_queue.count > 0)
    {
        const int32_t cell = g_queue.Pop();
        const int32_t h = cell / vcells, v = cell % vcells;
        if (h == hg && v == vg)
        {
            found = true;
            break;
        }
        const int32_t w = At(h, v) + 1;
        auto open = [&](int32_t nh, int32_t nv) { return Inside(nh, nv) && At(nh, nv) == 0; };
        // All eight neighbours are noted before any is visited. A visit writes a number into its
        // cell, so a side cell tested afterwards would no longer read as free and the diagonals
        // beside it would be lost.
        const bool l = open(h - 1, v), r = open(h + 1, v), u = open(h, v - 1), d = open(h, v + 1);
        const bool dl = open(h - 1, v + 1), ul = open(h - 1, v - 1), dr = open(h + 1, v + 1),
                   ur = open(h + 1, v - 1);
        // The number is written when the cell is queued, not when it is popped, so no cell enters
        // the queue twice.
        auto visit = [&](int32_t nh, int32_t nv)
        {
            At(nh, nv) = w;
            g_queue.Push(nh * vcells + nv);
        };
        if (l) visit(h - 1, v);
        if (r) visit(h + 1, v);
        if (u) visit(h, v - 1);
        if (d) visit(h, v + 1);
        // A diagonal needs both side cells noted free: it never cuts a blocked corner.
        if (diagonal)
        {
            if (dl && l && d) visit(h - 1, v + 1);
            if (ul && l && u) visit(h - 1, v - 1);
            if (dr && r && d) visit(h + 1, v + 1);
            if (ur && r && u) visit(h + 1, v - 1);
        }
    }

    if (found)
    {
        path->ClearPoints();
        path->SetKind(0);
        path->SetClosed(false);
        // Points are added from goal to start and reversed at the end. Both ends use the exact
        // coordinates given, and the cells between contribute their centres, so a start and goal
        // in the same cell give just two points.
        path->AddPoint(float(xg), float(yg), 100.0f);
        int32_t h = hg, v = vg;
        // Step back from the goal to a neighbour one nearer the start.
        static const int32_t kOrth[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        // The straight steps are tried first, so a diagonal is walked back only when no straight
        // neighbour holds the wanted number.
        static const int32_t kDiag[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        while (!(h == hs && v == vs))
        {
            const int32_t want = At(h, v) - 1;
            bool stepped = false;
            for (int32_t k = 0; k < 8 && !stepped; ++k)
            {
                if (k >= 4 && !diagonal) break;
                const int32_t* o = k < 4 ? kOrth[k] : kDiag[k - 4];
                const int32_t nh = h + o[0], nv = v + o[1];
                // A diagonal step back, like one of the search, never cuts a blocked corner.
                if (k >= 4 && (!Inside(nh, v) || At(nh, v) < 0 || !Inside(h, nv) || At(h, nv) < 0)) continue;
                if (Inside(nh, nv) && At(nh, nv) == want)
                {
                    h = nh, v = nv;
                    stepped = true;
                }
            }
            if (!stepped) break; // cannot happen on a finished search; never loop forever
            if (h == hs && v == vs) break;
            // The centre of the cell: column 2 of 32-pixel cells with left at 0 gives 64 + 16 =
            // 80.
            path->AddPoint(float(int64_t(h) * cellWidth + left + cellWidth / 2),
                           float(int64_t(v) * cellHeight + top + cellHeight / 2), 100.0f);
        }
        path->AddPoint(float(xs), float(ys), 100.0f);
        path->Reverse();
    }
    // Wipes the step numbers whether or not a route was found; left in place, they would look
    // occupied to the next search. Blocked cells are negative and stay.
    for (int32_t k = 0; k < cellCount; ++k)
        if (cells[k] > 0) cells[k] = 0;
    return found;
}

void CGrid::Draw() const
{
    for (int32_t h = 0; h < hcells; ++h)
        for (int32_t v = 0; v < vcells; ++v)
        {
            const uint32_t c = At(h, v) == -1 ? 255u : 0x8000u;
            // Neighbouring cells share their edge here, without the one-pixel reduction
            // AddInstance makes.
            Draw_RectangleColour(EdgeOf(left, h, cellWidth), EdgeOf(top, v, cellHeight),
                                 EdgeOf(left, h + 1, cellWidth), EdgeOf(top, v + 1, cellHeight), c, c, c, c,
                                 false);
        }
}

// --- The grid table ------------------------------------------------------------------------------
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight)
{
    // Multiplied in 64 bits so that huge counts cannot wrap around and pass the test. Negative
    // counts are taken as 0, as the constructor does.
    if (int64_t(std::max(hcells, 0)) * std::max(vcells, 0) > MPGRID_MAX_CELLS)
    {
        DebugConsole->Output("mp_grid_create: %d x %d cells is too large\n", hcells, vcells);
        return -1;
    }
    // The lowest free slot is taken: with grids 0, 1 and 2, destroying 1 makes the next create
    // return 1 again. The table grows by one entry only when no slot is free.
    int32_t slot = 0;
    while (slot < g_gridCount && g_grids[slot] != nullptr)
        ++slot;
    if (slot == g_gridCount)
    {
        g_grids = static_cast<CGrid**>(MM_Realloc(g_grids, sizeof(CGrid*) * size_t(g_gridCount + 1)));
        ++g_gridCount;
    }
    g_grids[slot] = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    return slot;
}

// Null for an id out of range and for a destroyed grid alike; the calls below rely on this to do
// nothing for such ids.
CGrid* MPGrid_Get(int32_t id)
{
    return id >= 0 && id < g_gridCount ? g_grids[id] : nullptr;
}

void MPGrid_Destroy(int32_t id)
{
    if (CGrid* g = MPGrid_Get(id))
    {
        delete g;
        // Clearing the entry frees the slot for reuse and makes a second destroy of the same id do
        // nothing.
        g_grids[id] = nullptr;
    }
}

void MPGrid_ClearAll(int32_t id)
{
    if (CGrid* g = MPGrid_Get(id)) g->ClearAll();
}

void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v)
{
    if (CGrid* g = MPGrid_Get(id)) g->ClearCell(h, v);
}

void MPGrid_AddCell(int32_t id, int32_t h, int32_t v)
{
    if (CGrid* g = MPGrid_Get(id)) g->AddCell(h, v);
}

int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v)
{
    CGrid* g = MPGrid_Get(id);
    // A missing grid reads as blocked, the same answer as a cell outside an existing one.
    return g ? g->GetCell(h, v) : -1;
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* g = MPGrid_Get(id)) g->ClearRectangle(x1, y1, x2, y2);
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* g = MPGrid_Get(id)) g->AddRectangle(x1, y1, x2, y2);
}

void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise)
{
    if (CGrid* g = MPGrid_Get(id)) g->AddInstance(instance, precise);
}

bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal)
{
    CGrid* g = MPGrid_Get(id);
    return g ? g->FindPath(path, xs, ys, xg, yg, diagonal) : false;
}

void MPGrid_Draw(int32_t id)
{
    if (CGrid* g = MPGrid_Get(id)) g->Draw();
}

void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid)
{
    int32_t dsCount = 0;
    CDS_Grid** table = DsGrid_GetTable(&dsCount);
    CGrid* g = MPGrid_Get(id);
    CDS_Grid* d = dsGrid >= 0 && dsGrid < dsCount && table ? table[dsGrid] : nullptr;
    if (g == nullptr || d == nullptr)
    {
        Error_ReportRuntime("Invalid source or destination grid", false);
        return;
    }
    // The sizes must match exactly, and nothing is written when they differ. Cells then keep their
    // column and row, arriving as 0 for free and -1 for blocked.
    if (d->Width() != g->hcells || d->Height() != g->vcells)
    {
        Error_ReportRuntime("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    Value cell;
    for (int32_t v = 0; v < g->vcells; ++v)
        for (int32_t h = 0; h < g->hcells; ++h)
        {
            Value_SetReal(cell, g->GetCell(h, v));
            d->SetCell(h, v, cell);
        }
}

// Destroyed slots are null, which delete accepts. Table and queue return to their initial empty
// state, so grids can be created and searched again afterwards.
void MPGrid_FreeAll()
{
    for (int32_t k = 0; k < g_gridCount; ++k)
        delete g_grids[k];
    if (g_grids) MemoryManager_Free(g_grids);
    g_grids = nullptr;
    g_gridCount = 0;
    g_queue.Free();
}
