// CDS_Grid: the ds_grid container, width x height Values in one block, cell (x, y) at
// x + y * width. Rectangles are clipped to the grid; disks cover the cells whose centres lie
// within the radius (boundary included). Rectangles and disks are visited column by column,
// each column from its lowest row. Text form: version 601 (width, height, then the cells column
// by column).
// Depends on: DS_Common, the console (out-of-bounds writes). Main thread only.
#pragma once
#include "Support/DS_Common.h"

enum DsGridOp : int32_t
{
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};

// A clipped rectangle of cells; empty when x0 > x1 or y0 > y1.
struct DsGridRect
{
    int32_t x0, y0, x1, y1;
};

// A disk as given by a script: centre and radius in cells.
struct DsGridDisk
{
    double xm, ym, r;
};

class CDS_Grid
{
public:
    // Grids larger than this many cells are refused (their byte size would not fit the
    // memory manager's 32-bit accounting and cell indexes would overflow).
    static constexpr int64_t kMaxCells = 0x7FFFFFFF / static_cast<int64_t>(sizeof(Value));
    static bool SizeFits(int64_t w, int64_t h) { return w >= 0 && h >= 0 && w * h <= kMaxCells; }

    CDS_Grid() = default;
    ~CDS_Grid() { Destroy(); }
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool InRange(int32_t x, int32_t y) const
    {
        return m_cells && x >= 0 && x < m_width && y >= 0 && y < m_height;
    }
    Value* Cell(int32_t x, int32_t y) const { return &m_cells[x + static_cast<int64_t>(y) * m_width]; }

    // Releases every cell; with both sizes non-zero the grid becomes w x h cells of Real 0,
    // otherwise it has no cells and both sizes are 0. False (nothing changed) when too large.
    bool SetSize(int32_t w, int32_t h);
    void Destroy() { SetSize(0, 0); }
    // Keeps the cells both sizes share; new cells are Real 0. False when too large.
    bool Resize(int32_t w, int32_t h);
    void CopyFrom(const CDS_Grid* source);
    void Clear(const Value& v);
    void SetCell(int32_t x, int32_t y, const Value& v) { Value_Assign(*Cell(x, y), v); }

    // Applies op at (x, y); out of range prints the out-of-bounds line (with id) and returns false.
    bool ApplyAt(int32_t id, DsGridOp op, int32_t x, int32_t y, const Value& v);
    void ApplyRegion(DsGridOp op, const DsGridRect& r, const Value& v);
    void ApplyDisk(DsGridOp op, const DsGridDisk& d, const Value& v);
    void ApplyGridRegion(DsGridOp op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t xpos, int32_t ypos);

    DsGridRect ClipRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

    // Statistics: result is set to Real 0 first (sum, mean); max and min leave it untouched
    // for an empty region.
    void GetSum(Value& result, const DsGridRect& r) const;
    void GetMean(Value& result, const DsGridRect& r) const;
    void GetMax(Value& result, const DsGridRect& r) const;
    void GetMin(Value& result, const DsGridRect& r) const;
    void GetDiskSum(Value& result, const DsGridDisk& d) const;
    void GetDiskMean(Value& result, const DsGridDisk& d) const;
    void GetDiskMax(Value& result, const DsGridDisk& d) const;
    void GetDiskMin(Value& result, const DsGridDisk& d) const;

    // The first cell in traversal order equal to v by DsValue_Compare.
    bool FindValue(const DsGridRect& r, const Value& v, int32_t* x, int32_t* y) const;
    bool FindValueDisk(const DsGridDisk& d, const Value& v, int32_t* x, int32_t* y) const;

    // Orders the rows by the cells of one column (direction 1 ascending, -1 descending).
    void SortRows(int32_t column, int32_t direction);
    void Shuffle();

    // A new hex text owned by the caller; null when refused, *status (when given) saying why.
    char* WriteText(DsTextStatus* status = nullptr) const;
    bool ReadText(const char* text, bool legacy);

    // Only DsGrid_Create records sizes without cells (a grid created as 5 x 0 reports width 5).
    void RecordSize(int32_t w, int32_t h)
    {
        m_width = w;
        m_height = h;
    }

    Value* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;

private:
    template <class F> void ForEachRect(const DsGridRect& r, F&& f) const;
    template <class F> void ForEachDisk(const DsGridDisk& d, F&& f) const;
};

// Creates a grid in the first free slot (negative sizes count as 0); -1 when w x h is too large.
int32_t DsGrid_Create(int32_t w, int32_t h);
// Applies one cell operation with value v to cell c.
void DsGrid_ApplyOp(DsGridOp op, Value& c, const Value& v);
