// Draws kept back out of order (see Graphics_DrawOrder.h).
#include "Graphics/Graphics_DrawOrder.h"

#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Shader.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The states a kept batch carries: what the blend modes and alpha blending set.
constexpr int kBlendStates[3] = {GR_STATE_SRCBLEND, GR_STATE_DESTBLEND, GR_STATE_ALPHABLENDENABLE};
constexpr uint64_t kBlendMask = (uint64_t(1) << GR_STATE_SRCBLEND) | (uint64_t(1) << GR_STATE_DESTBLEND) |
                                (uint64_t(1) << GR_STATE_ALPHABLENDENABLE);
// What may be kept at once before everything is drawn.
constexpr int kMaxGroups = 128;
constexpr int kMaxVertices = 65536;
// What a batch looks through to find its group: the groups nearest the end, and each one's
// footprints; past kMaxFootprints a group's last footprint grows to cover the next. Keeping a
// batch thus costs at most kSearchGroups x kMaxFootprints comparisons, whatever the frame draws.
constexpr int kSearchGroups = 8;
constexpr size_t kMaxFootprints = 64;
// A group keeps this much of its memory for the next frame; a larger one gives its memory back.
constexpr size_t kKeptCapacity = 32 * 1024;
// Pixels added around a footprint: the device's half-pixel shift, its snapping of positions to
// sub-pixel steps and the rounding of this estimate all stay well inside it.
constexpr double kMargin = 2.0;
constexpr double kFar = 1 << 30;

// A footprint in pixels, ends exclusive.
struct Rect
{
    double x0, y0, x1, y1;
};

bool Meet(const Rect& a, const Rect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

Rect Union(const Rect& a, const Rect& b)
{
    return {std::fmin(a.x0, b.x0), std::fmin(a.y0, b.y0), std::fmax(a.x1, b.x1), std::fmax(a.y1, b.y1)};
}

struct Run
{
    int first, count;
};

// Batches kept with one primitive type, layout and blend state, drawn one after another.
struct Group
{
    int type = 0;
    uint32_t format = 0;
    int stride = 0;
    int32_t blend[3] = {};
    uint32_t colourNotes = 0;
    Rect bounds = {};
    std::vector<uint8_t> bytes;
    std::vector<Run> runs;
    std::vector<Rect> footprints;
};

struct KeptState
{
    std::vector<Group> groups = std::vector<Group>(kMaxGroups);
    int used = 0;
    int vertices = 0;
    bool enabled = true;
};
// Never destroyed: the batch's shutdown may run from another object's destructor at exit.
KeptState& k = *new KeptState;

// The pixels the vertices may cover under the current transform, or false when the transform
// divides by w (a perspective projection) or a position is not finite.
bool Footprint(const uint8_t* vertices, int stride, int count, Rect* out)
{
    const Matrix4& m = GR_GetMatrixStore()[GR_MATRIX_WORLDVIEWPROJ];
    if (!Matrix_KeepsW(m.m)) return false;
    double sx, sy;
    GR_GetDeviceViewportSize(&sx, &sy);
    sx *= 0.5, sy *= 0.5;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (int i = 0; i < count; ++i)
    {
        float p[3];
        std::memcpy(p, vertices + size_t(i) * size_t(stride), sizeof p);
        const double x =
            (double(p[0]) * m.m[0] + double(p[1]) * m.m[4] + double(p[2]) * m.m[8] + m.m[12]) * sx;
        const double y =
            (double(p[0]) * m.m[1] + double(p[1]) * m.m[5] + double(p[2]) * m.m[9] + m.m[13]) * sy;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        x0 = std::fmin(x0, x), x1 = std::fmax(x1, x);
        y0 = std::fmin(y0, y), y1 = std::fmax(y1, y);
    }
    *out = {std::fmax(std::floor(x0) - kMargin, -kFar), std::fmax(std::floor(y0) - kMargin, -kFar),
            std::fmin(std::ceil(x1) + kMargin, kFar), std::fmin(std::ceil(y1) + kMargin, kFar)};
    return true;
}

bool Covers(const Group& g, const Rect& r)
{
    if (!Meet(g.bounds, r)) return false;
    for (const Rect& f : g.footprints)
        if (Meet(f, r)) return true;
    return false;
}

bool SameKind(const Group& g, int type, uint32_t format, int stride, const int32_t* blend)
{
    return g.type == type && g.format == format && g.stride == stride &&
           std::memcmp(g.blend, blend, sizeof g.blend) == 0;
}

// The group a batch joins: the last one of its kind among the last kSearchGroups, when no group
// kept after it covers a pixel the batch may cover (the batch then moves before them); -1 when none.
int GroupToJoin(int type, uint32_t format, int stride, const int32_t* blend, const Rect& r)
{
    for (int i = k.used - 1; i >= 0 && i >= k.used - kSearchGroups; --i)
    {
        if (SameKind(k.groups[size_t(i)], type, format, stride, blend)) return i;
        if (Covers(k.groups[size_t(i)], r)) return -1;
    }
    return -1;
}

void Append(Group& g, int type, const uint8_t* vertices, int count, uint32_t colourNotes, const Rect& r)
{
    // A list's triangles follow the last run's; strips and fans stay draws of their own.
    if (type == GR_PRIM_TRIANGLELIST && !g.runs.empty())
        g.runs.back().count += count;
    else
        g.runs.push_back({int(g.bytes.size() / size_t(g.stride)), count});
    g.bytes.insert(g.bytes.end(), vertices, vertices + size_t(count) * size_t(g.stride));
    g.colourNotes |= colourNotes;
    if (g.footprints.size() < kMaxFootprints)
        g.footprints.push_back(r);
    else
        g.footprints.back() = Union(g.footprints.back(), r);
    g.bounds = g.footprints.size() == 1 ? r : Union(g.bounds, r);
}
// Empties the first `count` groups (the others are empty already).
void ClearGroups(int count)
{
    for (int i = 0; i < count; ++i)
    {
        Group& g = k.groups[size_t(i)];
        if (g.bytes.capacity() > kKeptCapacity) std::vector<uint8_t>().swap(g.bytes);
        g.bytes.clear();
        g.runs.clear();
        g.footprints.clear();
        g.colourNotes = 0;
    }
    k.used = 0;
    k.vertices = 0;
}
} // namespace

bool DrawOrder_OnlyBlendWaiting(uint64_t dirtyStates, uint64_t dirtySamplers)
{
    return dirtySamplers == 0 && (dirtyStates & ~kBlendMask) == 0;
}

bool DrawOrder_Keep(int type, uint32_t format, int stride, const uint8_t* vertices, int count,
                    uint32_t colourNotes)
{
    if (!k.enabled || count <= 0 || stride < 12 || k.vertices + count > kMaxVertices) return false;
    if (type != GR_PRIM_TRIANGLELIST && type != GR_PRIM_TRIANGLESTRIP && type != GR_PRIM_TRIANGLEFAN)
        return false;
    if (type == GR_PRIM_TRIANGLELIST && count % 3 != 0) return false;
    const CShader* shader = Shader_GetCurrent();
    if (shader && shader->program) return false; // a game's vertex program may move anything
    Rect r;
    if (!Footprint(vertices, stride, count, &r)) return false;
    int32_t blend[3];
    for (int i = 0; i < 3; ++i)
        blend[i] = g_RenderStateCache.AppliedState(kBlendStates[i]);
    int at = GroupToJoin(type, format, stride, blend, r);
    if (at < 0)
    {
        if (k.used == kMaxGroups) return false;
        at = k.used++;
        Group& g = k.groups[size_t(at)];
        g.type = type;
        g.format = format;
        g.stride = stride;
        std::memcpy(g.blend, blend, sizeof blend);
    }
    Append(k.groups[size_t(at)], type, vertices, count, colourNotes, r);
    k.vertices += count;
    return true;
}

bool DrawOrder_AnyKept()
{
    return k.used > 0;
}

void DrawOrder_DrawKept(DrawOrder_DrawFn draw)
{
    if (k.used == 0) return;
    // Taken off the list first: nothing the draws do can see them again.
    const int used = k.used;
    k.used = 0;
    k.vertices = 0;
    int32_t onDevice[3];
    for (int i = 0; i < 3; ++i)
        onDevice[i] = g_RenderStateCache.AppliedState(kBlendStates[i]);
    auto setBlend = [&](const int32_t* wanted)
    {
        for (int i = 0; i < 3; ++i)
            if (onDevice[i] != wanted[i])
            {
                GR_D3D_SetRenderState(kBlendStates[i], wanted[i]);
                onDevice[i] = wanted[i];
            }
    };
    for (int i = 0; i < used; ++i)
    {
        const Group& g = k.groups[size_t(i)];
        setBlend(g.blend);
        for (const Run& run : g.runs)
            draw(g.type, g.format, g.stride, g.bytes.data() + size_t(run.first) * size_t(g.stride), run.count,
                 g.colourNotes);
    }
    int32_t applied[3];
    for (int i = 0; i < 3; ++i)
        applied[i] = g_RenderStateCache.AppliedState(kBlendStates[i]);
    setBlend(applied);
    ClearGroups(used);
}

void DrawOrder_Forget()
{
    ClearGroups(k.used);
}

void DrawOrder_SetEnabled(bool on)
{
    k.enabled = on;
}
