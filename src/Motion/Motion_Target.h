// The walk over a target selector shared by the queries, the planners and the game built-ins, and
// the walks that take their candidates from the collision index and still answer in list order.
// Depends on: Run_Instance (active list, id hash, list stamps), Object_Main (instance lists),
// Motion_CollisionIndex.
#pragma once
#include "Motion/Motion_CollisionIndex.h"
#include "Motion/Motion_Main.h"
#include "Object/Object_Main.h"
#include "Run/Run_Instance.h"

#include <algorithm>
#include <cstdint>

inline bool Instance_IsLive(const CInstance* i)
{
    return i != nullptr && !i->marked && !i->deactivated;
}

// Calls visit(instance) for every live instance the selector names, in list order, until visit
// answers true; answers that instance or null. The next entry is read before the current one is
// visited, so the visit may run event code.
template <class Visit> CInstance* Target_Walk(int32_t target, Visit&& visit)
{
    if (target == TARGET_ALL)
    {
        for (CInstance* i = Instance_ActiveFirst(); i;)
        {
            CInstance* next = i->activeNext;
            if (Instance_IsLive(i) && visit(i)) return i;
            i = next;
        }
        return nullptr;
    }
    if (target >= INSTANCE_ID_BASE)
    {
        CInstance* i = Instance_FindById(target);
        return Instance_IsLive(i) && visit(i) ? i : nullptr;
    }
    if (target < 0) return nullptr;
    CObject* object = Object_GetByIndex(target);
    if (object == nullptr) return nullptr;
    for (InstanceNode* n = object->instancesWithDescendants.head; n;)
    {
        InstanceNode* next = n->next;
        CInstance* i = n->instance;
        if (Instance_IsLive(i) && visit(i)) return i;
        n = next;
    }
    return nullptr;
}

// The lists a walk can follow: the current active list, an object's list of instances with
// descendants, an object's own list.
struct WalkDomain
{
    enum Kind : uint8_t
    {
        ACTIVE,
        FAMILY,
        OWN
    } kind;
    CObject* object; // FAMILY and OWN
};

// A place in a domain's order to walk on from. The active list tells its order by its order tree
// (Instance_ListBefore), so the place is an instance of it: the walk takes the members after it,
// or it and those after when `inclusive`. An object's lists are in the order of entry
// (CInstance::listStamp): the walk takes the members with a greater stamp.
struct WalkKey
{
    const CInstance* instance; // ACTIVE
    uint64_t stamp;            // FAMILY and OWN
    bool inclusive;
};

// The place just after the instance.
inline WalkKey WalkDomain_After(const WalkDomain& d, const CInstance* i)
{
    return d.kind == WalkDomain::ACTIVE ? WalkKey{i, 0, false} : WalkKey{nullptr, i->listStamp, false};
}

// The place of the instance itself: what follows it is the instance and all after it.
inline WalkKey WalkDomain_From(const WalkDomain& d, const CInstance* i)
{
    return d.kind == WalkDomain::ACTIVE ? WalkKey{i, 0, true} : WalkKey{nullptr, i->listStamp - 1, false};
}

// Whether a member of the domain's list stands at or after the place.
inline bool WalkDomain_Follows(const WalkDomain& d, const WalkKey& k, const CInstance* i)
{
    if (d.kind != WalkDomain::ACTIVE) return k.stamp < i->listStamp;
    return i == k.instance ? k.inclusive : Instance_ListBefore(k.instance, i);
}

// Whether a member of the domain's list stands before another.
inline bool WalkDomain_Before(const WalkDomain& d, const CInstance* a, const CInstance* b)
{
    return d.kind == WalkDomain::ACTIVE ? Instance_ListBefore(a, b) : a->listStamp < b->listStamp;
}

enum class WalkHeld : uint8_t
{
    NO,
    YES,
    UNKNOWN // a parent chain that loops: only the list tells
};

// Whether the domain's list holds the instance.
inline WalkHeld WalkDomain_Holds(const WalkDomain& d, const CInstance* i)
{
    if (d.kind == WalkDomain::ACTIVE) return i->list == &Instance_ActiveList() ? WalkHeld::YES : WalkHeld::NO;
    if (d.kind == WalkDomain::OWN) return i->listedIn == d.object ? WalkHeld::YES : WalkHeld::NO;
    bool found = false;
    int32_t steps = 0;
    const int32_t limit = Object_Count();
    for (const CObject* o = i->listedIn; o; o = o->parent)
    {
        found = found || o == d.object;
        if (++steps > limit) return WalkHeld::UNKNOWN;
    }
    return found ? WalkHeld::YES : WalkHeld::NO;
}

// Whether a walk can start from the place: an instance of the active list the place names is still
// there (one that left it has no place in its order).
inline bool WalkDomain_Placed(const WalkDomain& d, const WalkKey* after)
{
    return after == nullptr || d.kind != WalkDomain::ACTIVE ||
           after->instance->list == &Instance_ActiveList();
}

// Calls visit(instance) for the members of the domain's list in order, from the place `after`
// (all when null; see WalkDomain_Placed), until visit answers true; answers that instance or null.
// The next entry is read before the current one is visited.
template <class Visit> CInstance* WalkDomain_List(const WalkDomain& d, const WalkKey* after, Visit&& visit)
{
    if (d.kind == WalkDomain::ACTIVE)
    {
        CInstance* from = Instance_ActiveFirst();
        if (after)
            from = after->inclusive ? const_cast<CInstance*>(after->instance) : after->instance->activeNext;
        for (CInstance* i = from; i;)
        {
            CInstance* next = i->activeNext;
            if (visit(i)) return i;
            i = next;
        }
        return nullptr;
    }
    const InstanceNodeList& list =
        d.kind == WalkDomain::OWN ? d.object->instances : d.object->instancesWithDescendants;
    for (InstanceNode* n = list.head; n;)
    {
        InstanceNode* next = n->next;
        if ((after == nullptr || WalkDomain_Follows(d, *after, n->instance)) && visit(n->instance))
            return n->instance;
        n = next;
    }
    return nullptr;
}

// The walk of WalkDomain_List over the instances the collision index gathers for the region. Every
// instance it leaves out has a box that misses the region, so a visit whose test rejects by the
// box first would have answered false for it, changing nothing: the answer, and whatever the
// visits did, are those of walking the whole list. Without a region (a shape the index cannot
// bound) the list itself is walked. Call CollisionIndex_Sync first, before any probe moves; the
// visit must not run script code.
template <class Visit>
CInstance* WalkDomain_Near(const WalkDomain& d, const IndexRegion* region, const WalkKey* after,
                           Visit&& visit)
{
    if (region == nullptr) return WalkDomain_List(d, after, visit);
    CInstance** gathered;
    const int32_t count = CollisionIndex_Gather(*region, &gathered);
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        CInstance* i = gathered[k];
        const WalkHeld held = WalkDomain_Holds(d, i);
        if (held == WalkHeld::UNKNOWN) return WalkDomain_List(d, after, visit);
        if (held == WalkHeld::YES && (after == nullptr || WalkDomain_Follows(d, *after, i)))
            gathered[kept++] = i;
    }
    std::sort(gathered, gathered + kept,
              [&](const CInstance* a, const CInstance* b) { return WalkDomain_Before(d, a, b); });
    for (int32_t k = 0; k < kept; ++k)
        if (visit(gathered[k])) return gathered[k];
    return nullptr;
}

// Target_Walk over the instances the collision index gathers for the region (see WalkDomain_Near).
template <class Visit> CInstance* Target_WalkNear(int32_t target, const IndexRegion* region, Visit&& visit)
{
    if (target >= INSTANCE_ID_BASE || (target < 0 && target != TARGET_ALL)) return Target_Walk(target, visit);
    WalkDomain d{WalkDomain::ACTIVE, nullptr};
    if (target != TARGET_ALL)
    {
        d = {WalkDomain::FAMILY, Object_GetByIndex(target)};
        if (d.object == nullptr) return nullptr;
    }
    return WalkDomain_Near(d, region, nullptr, [&](CInstance* i) { return Instance_IsLive(i) && visit(i); });
}
