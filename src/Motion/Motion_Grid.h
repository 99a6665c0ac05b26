// Motion_Grid: motion-planning grids. A grid lays equal cells over the room; cells are blocked by
// hand or from instances, and a breadth-first search over the free cells writes the shortest
// route into a path. Grids live in an id table until destroyed or shutdown (room changes keep
// them). Depends on: Run_Instance (boxes, rectangle tests), Path_Class, the ds_grid table and the
// 2D primitives. Main thread only.
#pragma once
#include "Motion/Motion_Startup.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

class CInstance;
class CPath;

class CGrid
{
  public:
    // Every cell starts free. A cell size below 1 is taken as 1, so no coordinate conversion
    // divides by zero; negative cell counts are taken as 0 (a grid with no cells).
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, "Motion_Grid", __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

    void ClearAll();
    void ClearCell(int32_t h, int32_t v);
    void AddCell(int32_t h, int32_t v);
    // The cell value (0 free, -1 blocked); -1 outside the grid.
    int32_t GetCell(int32_t h, int32_t v) const;
    void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void AddInstance(CInstance* instance, bool precise);
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
    void Draw() const;

    int32_t left, top;
    int32_t cellWidth, cellHeight;
    int32_t hcells, vcells;
    int32_t* cells; // column by column: cell (h, v) is entry h * vcells + v
    int32_t cellCount;

  private:
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    bool Inside(int32_t h, int32_t v) const { return h >= 0 && h < hcells && v >= 0 && v < vcells; }
    int32_t& At(int32_t h, int32_t v) { return cells[int64_t(h) * vcells + v]; }
    int32_t At(int32_t h, int32_t v) const { return cells[int64_t(h) * vcells + v]; }
};

// The id of a new grid in the first empty slot; -1 (with a console line) when the cell array
// would be larger than kMaxCells.
constexpr int64_t MPGRID_MAX_CELLS = int64_t(1) << 26;
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
// The grid of an id, or null.
CGrid* MPGrid_Get(int32_t id);
void MPGrid_Destroy(int32_t id);
void MPGrid_ClearAll(int32_t id);
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddCell(int32_t id, int32_t h, int32_t v);
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
void MPGrid_Draw(int32_t id);
void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid);
