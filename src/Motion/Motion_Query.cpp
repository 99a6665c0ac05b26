// Motion_Query: the instance and collision queries: shapes against a target, the caller placed
// elsewhere, nearest and furthest, destroying and changing what covers a point, box distances.
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Motion/Motion_Main.h"
#include "Motion/Motion_Target.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"

#include <cmath>

namespace
{
constexpr float kFarAway = 1000000.0f;

// The shared frame of the four shape queries.
template <class Test> CInstance* ShapeQuery(CInstance* caller, int32_t target, bool notMe, Test&& test)
{
    if (notMe && caller && target == caller->id) return nullptr;
    return Target_Walk(target, [&](CInstance* i) { return !(notMe && i == caller) && test(i); });
}

// Puts the caller at (x, y) for a probe and back afterwards.
struct ProbePosition
{
    CInstance* caller;
    float x, y;
    ProbePosition(CInstance* c, float px, float py) : caller(c), x(c->x), y(c->y) { c->SetPosition(px, py); }
    ~ProbePosition() { caller->SetPosition(x, y); }
    ProbePosition(const ProbePosition&) = delete;
    ProbePosition& operator=(const ProbePosition&) = delete;
};

bool PlaceClear(CInstance* caller, float x, float y, bool solidOnly)
{
    if (caller == nullptr) return true;
    ProbePosition probe(caller, x, y);
    // The free tests look only at the destroyed flag: an instance deactivated earlier in this
    // stage still stands in the active list and still counts.
    for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
    {
        if (solidOnly && !i->solid) continue;
        if (Collision_Instance(caller, i, true)) return false;
    }
    return true;
}

CInstance* Extreme(float x, float y, int32_t target, bool nearest)
{
    if (target != TARGET_ALL && (target < 0 || target >= INSTANCE_ID_BASE)) return nullptr;
    // The best distance is held in single precision, as the comparisons were always made.
    float best = nearest ? 3.4028235e38f : -1.0f;
    CInstance* found = nullptr;
    Target_Walk(target,
                [&](CInstance* i)
                {
                    const double dx = double(i->x) - x, dy = double(i->y) - y;
                    const double d = dx * dx + dy * dy;
                    if (nearest ? d < best : d > best)
                    {
                        best = float(d);
                        found = i;
                    }
                    return false;
                });
    return found;
}
} // namespace

CInstance* Collision_Point(CInstance* caller, float x, float y, int32_t target, bool precise, bool notMe)
{
    return ShapeQuery(caller, target, notMe, [&](CInstance* i) { return i->ContainsPoint(x, y, precise); });
}

CInstance* Collision_Rectangle(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notMe)
{
    return ShapeQuery(caller, target, notMe,
                      [&](CInstance* i) { return i->CollidesRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Ellipse(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                             bool precise, bool notMe)
{
    return ShapeQuery(caller, target, notMe,
                      [&](CInstance* i) { return i->CollidesEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Line(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                          bool precise, bool notMe)
{
    return ShapeQuery(caller, target, notMe,
                      [&](CInstance* i) { return i->CollidesLine(x1, y1, x2, y2, precise); });
}

CInstance* Instance_Position(float x, float y, int32_t target)
{
    return Target_Walk(target, [&](CInstance* i) { return i->ContainsPoint(x, y, true); });
}

CInstance* Instance_Place(CInstance* caller, float x, float y, int32_t target)
{
    if (caller == nullptr) return nullptr;
    ProbePosition probe(caller, std::floor(x), std::floor(y));
    return Target_Walk(target, [&](CInstance* i) { return Collision_Instance(caller, i, true); });
}

bool Place_Empty(CInstance* caller, float x, float y)
{
    return PlaceClear(caller, x, y, false);
}

bool Place_Free(CInstance* caller, float x, float y)
{
    return PlaceClear(caller, x, y, true);
}

CInstance* Instance_Nearest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, true);
}

CInstance* Instance_Furthest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, false);
}

void Position_Destroy(float x, float y)
{
    for (CInstance* i = Instance_ActiveFirst(); i;)
    {
        CInstance* next = i->activeNext;
        if (!i->destroy_done && i->ContainsPoint(x, y, true)) Run_DestroyInstance(i);
        i = next;
    }
}

void Position_Change(float x, float y, int32_t objectIndex, bool performEvents)
{
    if (!Object_Exists(objectIndex))
    {
        Error_ReportRuntime(Run_MessageWithNumber("Asking to change into non-existing object: ", objectIndex),
                            false);
        return;
    }
    for (CInstance* i = Instance_ActiveFirst(); i;)
    {
        CInstance* next = i->activeNext;
        if (i->ContainsPoint(x, y, true)) Run_ChangeInstance(i, objectIndex, performEvents);
        i = next;
    }
}

float Instance_BoxDistance(CInstance* a, CInstance* b)
{
    if (a == nullptr || b == nullptr || a == b || a->marked || a->deactivated) return kFarAway;
    a->RefreshBoundingBox();
    b->RefreshBoundingBox();
    int32_t dx = 0, dy = 0;
    if (a->bbox_right < b->bbox_left)
        dx = a->bbox_right - b->bbox_left;
    else if (b->bbox_right < a->bbox_left)
        dx = a->bbox_left - b->bbox_right;
    if (a->bbox_bottom < b->bbox_top)
        dy = a->bbox_bottom - b->bbox_top;
    else if (b->bbox_bottom < a->bbox_top)
        dy = a->bbox_top - b->bbox_bottom;
    return float(std::sqrt(double(dx) * dx + double(dy) * dy));
}

float Instance_DistanceToObject(CInstance* caller, CInstance* other, int32_t target)
{
    float best = kFarAway;
    auto consider = [&](CInstance* i)
    {
        const float d = Instance_BoxDistance(i, caller);
        if (d < best) best = d;
        return false;
    };
    if (target == -2)
    {
        if (Instance_IsLive(other)) consider(other);
        return best;
    }
    if (target == -1) return best;
    Target_Walk(target, consider);
    return best;
}
