// Motion_Query: the instance and collision queries: shapes against a target, the caller placed
// elsewhere, nearest and furthest, destroying and changing what covers a point, box distances.
// The shape queries take their candidates from the collision index (Motion_CollisionIndex.h) and
// answer in list order as the list walks do.
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Motion/Motion_CollisionIndex.h"
#include "Motion/Motion_Main.h"
#include "Motion/Motion_Target.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFarAway = 1000000.0f;

// The region a shape over the bounds (x1, y1) .. (x2, y2) can reach, or null when the index
// cannot bound it.
const IndexRegion* ShapeRegion(float x1, float y1, float x2, float y2, IndexRegion* region)
{
    return IndexRegion_FromBounds(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
                                  region)
               ? region
               : nullptr;
}

// The shared frame of the four shape queries.
template <class Test>
CInstance* ShapeQuery(CInstance* caller, int32_t target, bool notMe, float x1, float y1, float x2, float y2,
                      Test&& test)
{
    if (notMe && caller && target == caller->id) return nullptr;
    CollisionIndex_Sync();
    IndexRegion region;
    return Target_WalkNear(target, ShapeRegion(x1, y1, x2, y2, &region),
                           [&](CInstance* i) { return !(notMe && i == caller) && test(i); });
}

// The caller's region at its probe (null when it shows a skeleton).
const IndexRegion* CallerRegion(CInstance* caller, IndexRegion* region)
{
    return IndexRegion_OfInstance(caller, region) ? region : nullptr;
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
    CollisionIndex_Sync();
    ProbePosition probe(caller, x, y);
    IndexRegion region;
    // The free tests look only at the destroyed flag: an instance deactivated earlier in this
    // stage still stands in the active list and still counts.
    return WalkDomain_Near({WalkDomain::ACTIVE, nullptr}, CallerRegion(caller, &region), nullptr,
                           [&](CInstance* i) {
                               return (!solidOnly || i->solid) && Collision_Instance(caller, i, true);
                           }) == nullptr;
}

// Performs `act` on every instance of the active list that contains the point and that `takes`
// admits, in list order, reading the next instance before acting (the act runs event code).
template <class Takes, class Act> void PositionWalk(float x, float y, Takes&& takes, Act&& act)
{
    const WalkDomain active{WalkDomain::ACTIVE, nullptr};
    IndexRegion region;
    const IndexRegion* near = ShapeRegion(x, y, x, y, &region);
    auto hits = [&](CInstance* i) { return takes(i) && i->ContainsPoint(x, y, true); };
    CInstance* from = Instance_ActiveFirst();
    for (bool resumed = false; from; resumed = true)
    {
        CollisionIndex_Sync();
        // The next instance read before the act may have left the list since: the walk goes on
        // from it as the walk over the list did.
        if (near == nullptr || from->list != &Instance_ActiveList())
        {
            for (CInstance* i = from; i;)
            {
                CInstance* next = i->activeNext;
                if (hits(i)) act(i);
                i = next;
            }
            return;
        }
        const WalkKey at = WalkDomain_From(active, from);
        CInstance* hit = WalkDomain_Near(active, near, resumed ? &at : nullptr, hits);
        if (hit == nullptr) return;
        from = hit->activeNext;
        act(hit);
    }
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
    return ShapeQuery(caller, target, notMe, x, y, x, y,
                      [&](CInstance* i) { return i->ContainsPoint(x, y, precise); });
}

CInstance* Collision_Rectangle(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notMe)
{
    return ShapeQuery(caller, target, notMe, x1, y1, x2, y2,
                      [&](CInstance* i) { return i->CollidesRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Ellipse(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                             bool precise, bool notMe)
{
    return ShapeQuery(caller, target, notMe, x1, y1, x2, y2,
                      [&](CInstance* i) { return i->CollidesEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Line(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                          bool precise, bool notMe)
{
    return ShapeQuery(caller, target, notMe, x1, y1, x2, y2,
                      [&](CInstance* i) { return i->CollidesLine(x1, y1, x2, y2, precise); });
}

CInstance* Instance_Position(float x, float y, int32_t target)
{
    return ShapeQuery(nullptr, target, false, x, y, x, y,
                      [&](CInstance* i) { return i->ContainsPoint(x, y, true); });
}

CInstance* Instance_Place(CInstance* caller, float x, float y, int32_t target)
{
    if (caller == nullptr) return nullptr;
    CollisionIndex_Sync();
    ProbePosition probe(caller, std::floor(x), std::floor(y));
    IndexRegion region;
    return Target_WalkNear(target, CallerRegion(caller, &region),
                           [&](CInstance* i) { return Collision_Instance(caller, i, true); });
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
    PositionWalk(
        x, y, [](CInstance* i) { return !i->destroy_done; }, [](CInstance* i) { Run_DestroyInstance(i); });
}

void Position_Change(float x, float y, int32_t objectIndex, bool performEvents)
{
    if (!Object_Exists(objectIndex))
    {
        Error_ReportRuntime(Run_MessageWithNumber("Asking to change into non-existing object: ", objectIndex),
                            false);
        return;
    }
    PositionWalk(
        x, y, [](CInstance*) { return true; },
        [&](CInstance* i) { Run_ChangeInstance(i, objectIndex, performEvents); });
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
