// CPath: control points, the computed polyline (straight or smooth), positions along it and the
// transforms. Every change of points, kind, closed flag or precision ends with Recompute, so a
// reader never sees a stale polyline.
#include "Path/Path_Class.h"
#include "Base/Convert.h"
#include "Graphics/Graphics_Primitive.h"
#include "Runner/Runner_Form.h"

#include <cmath>
#include <cstring>

namespace
{
// Half-sums and curve midpoints are formed in double and rounded to float, on x, y and speed alike.
PathControlPoint Half(const PathControlPoint& a, const PathControlPoint& b)
{
    return {float((double(a.x) + double(b.x)) / 2.0), float((double(a.y) + double(b.y)) / 2.0),
            float((double(a.speed) + double(b.speed)) / 2.0)};
}

// This is the point at parameter one half of the quadratic curve q0, q1, q2, that is (q0 + 2*q1 +
// q2) / 4. For 0, 10, 0 it gives 5, so the curve reaches only half way to its control point.
float CurveMid(float q0, float q1, float q2)
{
    return float(((double(q0) + double(q1)) + double(q1) + double(q2)) * 0.25);
}

// Leaves out the root, so callers compare with a squared limit. Speed plays no part in the
// distance.
double SquaredLeg(const PathControlPoint& a, const PathControlPoint& b)
{
    double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
    return dx * dx + dy * dy;
}
} // namespace

CPath::~CPath()
{
    ClearPoints();
}

PathControlPoint CPath::GetPoint(int32_t index) const
{
    if (index < 0 || index >= m_count) return {0.0f, 0.0f, 1.0f};
    return m_points[index];
}

// Makes room only; m_count is left to the caller. The block may move, so a pointer into m_points
// taken before this call must not be used after it.
void CPath::EnsureControl(int32_t need, int32_t growTo)
{
    if (need <= m_controlCapacity) return;
    if (growTo < need) growTo = need;
    m_points = static_cast<PathControlPoint*>(MM_Realloc(m_points, size_t(growTo) * sizeof(PathControlPoint)));
    m_controlCapacity = growTo;
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    // Growing to m_count + 6 leaves spare slots: the first point allocates six, and the next five
    // additions need no reallocation.
    EnsureControl(m_count + 1, m_count + 6);
    m_points[m_count] = {x, y, speed};
    ++m_count;
    Recompute();
    return m_count - 1;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index > m_count) return;
    EnsureControl(m_count + 1, m_count + 6);
    // The ranges overlap, hence memmove. Inserting at 1 among three points moves two of them, from
    // 1..2 to 2..3. With index equal to m_count nothing moves and the point is appended.
    std::memmove(m_points + index + 1, m_points + index, size_t(m_count - index) * sizeof(PathControlPoint));
    m_points[index] = {x, y, speed};
    ++m_count;
    Recompute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index >= m_count) return;
    m_points[index] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t index)
{
    if (index < 0 || index >= m_count) return;
    // Closes the gap by moving the points behind it down: deleting 1 of four moves two, and
    // deleting the last moves none. The capacity is kept.
    std::memmove(m_points + index, m_points + index + 1, size_t(m_count - index - 1) * sizeof(PathControlPoint));
    --m_count;
    Recompute();
}

void CPath::ClearPoints()
{
    MemoryManager_Free(m_points);
    MemoryManager_Free(m_computed);
    m_points = nullptr;
    m_computed = nullptr;
    // The capacities must drop to zero together with the pointers, or EnsureControl and
    // AddComputed would take the freed arrays for usable room.
    m_controlCapacity = m_computedCapacity = 0;
    m_count = m_computedCount = 0;
    m_length = 0.0f;
}

void CPath::SetKind(int32_t kind)
{
    m_kind = (kind == 1) ? 1 : 0;
    Recompute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision)
{
    // Each step deeper can double the points of a curve, so the range is held to 0..8. Values from
    // a record bypass this clamp; ComputeSmooth limits those itself.
    m_precision = precision < 0 ? 0 : (precision > 8 ? 8 : precision);
    Recompute();
}

// --- The computed polyline ---------------------------------------------------------------------

void CPath::AddComputed(const PathControlPoint& p)
{
    // Recompute resets the count but not the capacity, so a rebuild of similar size reuses the
    // buffer. The distance stored here is a placeholder until ComputeLength fills it in.
    if (m_computedCount >= m_computedCapacity)
    {
        m_computedCapacity += 10;
        m_computed = static_cast<PathPoint*>(MM_Realloc(m_computed, size_t(m_computedCapacity) * sizeof(PathPoint)));
    }
    m_computed[m_computedCount++] = {p.x, p.y, p.speed, 0.0f};
}

void CPath::Recompute()
{
    m_computedCount = 0;
    if (m_kind == 1)
        ComputeSmooth();
    else
        ComputeStraight();
    // Must come last, because it walks the finished polyline and writes a distance into each of
    // its points.
    ComputeLength();
}

void CPath::ComputeStraight()
{
    for (int32_t i = 0; i < m_count; ++i) AddComputed(m_points[i]);
    // Repeating the first point gives the closing side its share of the length: a closed square of
    // side 100 has five computed points and length 400, an open one four points and length 300.
    if (m_closed && m_count > 0) AddComputed(m_points[0]);
}

// Splits the curve at its midpoint and emits first half, midpoint, second half, so points arrive
// in order along the curve. The ends q0 and q2 are never emitted here. Depth d yields at most 2^d
// - 1 points, 15 for depth 4, and depth 0 or less yields none.
void CPath::SubdivideCurve(int32_t depth, const PathControlPoint& q0, const PathControlPoint& q1,
                           const PathControlPoint& q2)
{
    if (depth <= 0) return;
    PathControlPoint mid = {CurveMid(q0.x, q1.x, q2.x), CurveMid(q0.y, q1.y, q2.y),
                            CurveMid(q0.speed, q1.speed, q2.speed)};
    // A half is split further only while its control leg is longer than 4 units (16 squared),
    // which keeps short curves from filling up with points. For (0,0), (10,0), (10,10) the
    // midpoint is (7.5, 2.5), and the first half continues with control point (5,0).
    if (SquaredLeg(q0, q1) > 16.0) SubdivideCurve(depth - 1, q0, Half(q0, q1), mid);
    AddComputed(mid);
    if (SquaredLeg(q1, q2) > 16.0) SubdivideCurve(depth - 1, mid, Half(q1, q2), q2);
}

// Each curve runs from the middle of one leg to the middle of the next, with the control point
// between them as its handle. Neighbouring curves therefore meet at a shared midpoint with the
// same direction, and the path bends towards inner control points without passing through them.
void CPath::ComputeSmooth()
{
    const int32_t n = m_count;
    if (n == 0) return;
    // A depth read from a broken data file could ask for 2^n points; 8 is the most a path can be
    // given at run time, so deeper stored values compute as 8.
    const int32_t depth = m_precision > 8 ? 8 : m_precision;
    if (!m_closed) AddComputed(m_points[0]);
    // An open path has curves only around its inner points: four points give curves around 1 and
    // 2, with the end points added separately. A closed one has a curve around each point, and the
    // modulo wraps the neighbours, so four points give curves around 1, 2, 3 and 0.
    const int32_t last = m_closed ? n : n - 2;
    for (int32_t i = 1; i <= last; ++i)
    {
        const PathControlPoint& a = m_points[(i - 1) % n];
        const PathControlPoint& b = m_points[i % n];
        const PathControlPoint& c = m_points[(i + 1) % n];
        SubdivideCurve(depth, Half(a, b), b, Half(b, c));
    }
    if (m_closed)
    {
        // With precision 0 a closed path has nothing to repeat.
        if (m_computedCount > 0)
        {
            // Taken by value, since AddComputed may reallocate m_computed while adding the repeat
            // that closes the loop.
            PathPoint first = m_computed[0];
            AddComputed({first.x, first.y, first.speed});
        }
    }
    else
        AddComputed(m_points[n - 1]);
}

// Stores the running length in each point. Points (0,0), (3,4), (3,10) get distances 0, 5 and 11.
// The distances never decrease along the polyline, and the search in GetPosition depends on that.
void CPath::ComputeLength()
{
    m_length = 0.0f;
    if (m_computedCount == 0) return;
    m_computed[0].distance = 0.0f;
    for (int32_t i = 1; i < m_computedCount; ++i)
    {
        float dx = m_computed[i].x - m_computed[i - 1].x;
        float dy = m_computed[i].y - m_computed[i - 1].y;
        float sum = float(double(dx) * dx + double(dy) * dy);
        float step = float(std::sqrt(double(sum)));
        m_length = m_length + step;
        m_computed[i].distance = m_length;
    }
}

PathPoint CPath::GetPosition(double t) const
{
    if (m_computedCount == 0) return {0.0f, 0.0f, 100.0f, 0.0f};
    // These cases have no segment to interpolate on or lie at the start. NaN is tested by name
    // because it fails both range comparisons.
    if (m_computedCount == 1 || m_length == 0.0f || t <= 0.0 || std::isnan(t)) return m_computed[0];
    if (t >= 1.0) return m_computed[m_computedCount - 1];
    float d = float(double(m_length) * t);
    // Finds the segment holding distance d; the bound m_computedCount - 2 keeps i + 1 a valid
    // index. With distances 0, 100, 300 and t = 0.5, d is 150 and i stops at 1, so the result lies
    // 50 / 200, a quarter, along the second segment.
    int32_t i = 0;
    while (i < m_computedCount - 2 && d >= m_computed[i + 1].distance) ++i;
    const PathPoint& a = m_computed[i];
    const PathPoint& b = m_computed[i + 1];
    float f = d - a.distance;
    float span = b.distance - a.distance;
    // Guards the divisions below when the last two computed points coincide; earlier zero-length
    // segments are stepped over by the search.
    if (span == 0.0f) return a;
    PathPoint r;
    r.x = a.x + (b.x - a.x) * f / span;
    r.y = a.y + (b.y - a.y) * f / span;
    r.speed = a.speed + (b.speed - a.speed) * f / span;
    r.distance = d;
    return r;
}

// --- Transforms --------------------------------------------------------------------------------

void CPath::GetCenter(float& x, float& y) const
{
    if (m_count == 0)
    {
        x = y = 0.0f;
        return;
    }
    float minX = 100000000.0f, minY = 100000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (m_points[i].x < minX) minX = m_points[i].x;
        if (m_points[i].x > maxX) maxX = m_points[i].x;
        if (m_points[i].y < minY) minY = m_points[i].y;
        if (m_points[i].y > maxY) maxY = m_points[i].y;
    }
    x = (maxX + minX) / 2.0f;
    y = (maxY + minY) / 2.0f;
}

// Leaves the polyline untouched so that a transform can shift to the origin and back and rebuild
// once. Callers must finish with Recompute.
void CPath::ShiftRaw(float dx, float dy)
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_points[i].x += dx;
        m_points[i].y += dy;
    }
}

void CPath::Shift(float dx, float dy)
{
    ShiftRaw(dx, dy);
    Recompute();
}

// Swaps left and right about the box centre: x values 10, 20, 40 have centre 25 and become 40, 30,
// 10. The centre is read before the first shift because that shift moves it.
void CPath::Mirror()
{
    float cx, cy;
    GetCenter(cx, cy);
    ShiftRaw(-cx, -cy);
    for (int32_t i = 0; i < m_count; ++i) m_points[i].x = -m_points[i].x;
    ShiftRaw(cx, cy);
    Recompute();
}

void CPath::Flip()
{
    float cx, cy;
    GetCenter(cx, cy);
    ShiftRaw(-cx, -cy);
    for (int32_t i = 0; i < m_count; ++i) m_points[i].y = -m_points[i].y;
    ShiftRaw(cx, cy);
    Recompute();
}

// Positive angles take (1,0) to (0,-1) at 90 degrees, which is counterclockwise where y grows
// downwards. The pivot is found anew on each call, and a turn can move the box centre, so turning
// back by the same angle need not restore the points.
void CPath::Rotate(float degrees)
{
    float cx, cy;
    GetCenter(cx, cy);
    ShiftRaw(-cx, -cy);
    float r = degrees * 3.1415927f / 180.0f;
    float c = float(std::cos(double(r)));
    float s = float(std::sin(double(r)));
    for (int32_t i = 0; i < m_count; ++i)
    {
        // Both old coordinates are saved first, as the new y still needs the old x.
        float x = m_points[i].x, y = m_points[i].y;
        m_points[i].x = c * x + s * y;
        m_points[i].y = c * y - s * x;
    }
    ShiftRaw(cx, cy);
    Recompute();
}

// The box centre stays in place: x from 10 to 30 scaled by 2 becomes 0 to 40. A negative factor
// also mirrors that axis.
void CPath::Rescale(float xscale, float yscale)
{
    float cx, cy;
    GetCenter(cx, cy);
    ShiftRaw(-cx, -cy);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_points[i].x *= xscale;
        m_points[i].y *= yscale;
    }
    ShiftRaw(cx, cy);
    Recompute();
}

void CPath::Reverse()
{
    if (m_count < 2) return;
    // Swaps pairs from the ends inwards; four points swap 0 with 3 and 1 with 2, and with an odd
    // count the middle point swaps with itself. Speeds travel with their points.
    for (int32_t i = 0; i <= (m_count - 1) / 2; ++i)
    {
        PathControlPoint t = m_points[i];
        m_points[i] = m_points[m_count - 1 - i];
        m_points[m_count - 1 - i] = t;
    }
    Recompute();
}

void CPath::Append(const CPath* other)
{
    if (!other || other->m_count == 0) return;
    // Copy first: appending a path to itself reads the points it is growing.
    const int32_t add = other->m_count;
    // other->m_points is read only after this call, so when other is this path the copy uses the
    // array at its new place. Kind, closed flag and precision of this path stay.
    EnsureControl(m_count + add, m_count + add);
    std::memmove(m_points + m_count, other->m_points, size_t(add) * sizeof(PathControlPoint));
    m_count += add;
    Recompute();
}

void CPath::Assign(const CPath* other)
{
    if (!other || other == this) return;
    m_kind = other->m_kind;
    m_closed = other->m_closed;
    m_precision = other->m_precision;
    m_count = 0;
    EnsureControl(other->m_count, other->m_count);
    // Two empty paths may both hold null arrays, which memcpy must not be given even for zero
    // bytes.
    if (other->m_count > 0)
        std::memcpy(m_points, other->m_points, size_t(other->m_count) * sizeof(PathControlPoint));
    m_count = other->m_count;
    Recompute();
}

// --- Drawing -----------------------------------------------------------------------------------

int32_t CPath::DrawVertexCount() const
{
    return Real_ToInt32Round(double(m_length) * 0.25);
}

void CPath::Draw(float x, float y, bool absolute) const
{
    const int32_t k = DrawVertexCount();
    if (k <= 0) return;
    PathPoint start = GetPosition(0.0);
    // Relative drawing puts the path's start at (x, y): with a start of (100, 50) and a target of
    // (10, 10) the offset is (-90, -40). Absolute drawing adds x and y to the path's own
    // coordinates.
    float ox = absolute ? x : x - start.x;
    float oy = absolute ? y : y - start.y;
    Draw_PrimitiveBegin(3, -1);
    // k counts the steps, so k + 1 vertices are sent; the last has t exactly 1 and lands on the
    // path's end.
    for (int32_t i = 0; i <= k; ++i)
    {
        PathPoint p = GetPosition(double(i) / double(k));
        Draw_Vertex(p.x + ox, p.y + oy);
    }
    Draw_PrimitiveEnd();
}

// --- Data --------------------------------------------------------------------------------------

bool CPath::LoadFromRecord(const uint8_t* record, uint32_t available)
{
    if (available < 20) return false;
    uint32_t kind = Form_U32(record + 4);
    uint32_t closed = Form_U32(record + 8);
    uint32_t precision = Form_U32(record + 12);
    uint32_t count = Form_U32(record + 16);
    // Dividing the room left avoids the overflow that 12 * count could have. 56 available bytes
    // allow (56 - 20) / 12 = 3 points. Failing here leaves the path as it was, since nothing has
    // been cleared yet.
    if (count > (available - 20) / 12) return false;
    ClearPoints();
    // Kind and precision are kept as read; any kind but 1 computes as straight.
    m_kind = int32_t(kind);
    m_closed = closed != 0;
    m_precision = int32_t(precision);
    EnsureControl(int32_t(count), int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* p = record + 20 + 12 * i;
        std::memcpy(&m_points[i].x, p, 4);
        std::memcpy(&m_points[i].y, p + 4, 4);
        std::memcpy(&m_points[i].speed, p + 8, 4);
    }
    m_count = int32_t(count);
    Recompute();
    return true;
}

bool CPath::LoadFromData(const uint8_t* record, const uint8_t* base)
{
    uint32_t at = uint32_t(record - base);
    uint32_t count = 0;
    if (!Form_ReadU32(at + 16, count)) return false;
    // Worked out in 64 bits because 12 * count can exceed 32 bits and wrap to a small size that
    // would pass the bounds check. Three points make 56 bytes.
    uint64_t size = 20ull + 12ull * count;
    if (size > 0xFFFFFFFFull || !Form_InBounds(at, uint32_t(size))) return false;
    return LoadFromRecord(record, uint32_t(size));
}
