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

// A place in a domain's order: the active list is ordered by depth and, among equal depths, by
// the order of placing; an object's lists by the order of entry (CInstance::activeStamp,
// listStamp).
struct WalkKey
{
    float depth;
    uint64_t stamp;
    bool operator<(const WalkKey& o) const
    {
        return depth < o.depth || (depth == o.depth && stamp < o.stamp);
    }
};

inline WalkKey WalkDomain_Key(const WalkDomain& d, const CInstance* i)
{
    return d.kind == WalkDomain::ACTIVE ? WalkKey{i->list_depth, i->activeStamp}
                                        : WalkKey{0.0f, i->listStamp};
}

// The key just before the instance's: what follows it is the instance and all after it.
inline WalkKey WalkDomain_KeyBefore(const WalkDomain& d, const CInstance* i)
{
    WalkKey k = WalkDomain_Key(d, i);
    --k.stamp;
    return k;
}

// Whether the keys give the list's order: not while a NaN depth stands in the active list or
// left it out of order (an object's lists always are in the order of their stamps).
inline bool WalkDomain_InOrder(const WalkDomain& d)
{
    return d.kind != WalkDomain::ACTIVE || Instance_ActiveList().InStampOrder();
}

enum class WalkHeld : uint8_t
{
    NO,
    YES,
    UNKNOWN // a parent chain that loops: only the list tells
};

// Whether the domain's list holds the instance (the domain in order).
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

// Calls visit(instance) for the members of the domain's list in order, from the one after `after`
// (all when null; the domain must be in order then), until visit answers true; answers that
// instance or null. The next entry is read before the current one is visited.
template <class Visit> CInstance* WalkDomain_List(const WalkDomain& d, const WalkKey* after, Visit&& visit)
{
    auto pass = [&](CInstance* i) { return (after == nullptr || *after < WalkDomain_Key(d, i)) && visit(i); };
    if (d.kind == WalkDomain::ACTIVE)
    {
        for (CInstance* i = Instance_ActiveFirst(); i;)
        {
            CInstance* next = i->activeNext;
            if (pass(i)) return i;
            i = next;
        }
        return nullptr;
    }
    const InstanceNodeList& list =
        d.kind == WalkDomain::OWN ? d.object->instances : d.object->instancesWithDescendants;
    for (InstanceNode* n = list.head; n;)
    {
        InstanceNode* next = n->next;
        if (pass(n->instance)) return n->instance;
        n = next;
    }
    return nullptr;
}

// The walk of WalkDomain_List over the instances the collision index gathers for the region. Every
// instance it leaves out has a box that misses the region, so a visit whose test rejects by the
// box first would have answered false for it, changing nothing: the answer, and whatever the
// visits did, are those of walking the whole list. Without a region (a shape the index cannot
// bound), or when the keys do not give the list's order, the list itself is walked. Call
// CollisionIndex_Sync first, before any probe moves; the visit must not run script code.
template <class Visit>
CInstance* WalkDomain_Near(const WalkDomain& d, const IndexRegion* region, const WalkKey* after,
                           Visit&& visit)
{
    if (region == nullptr || !WalkDomain_InOrder(d)) return WalkDomain_List(d, after, visit);
    CInstance** gathered;
    const int32_t count = CollisionIndex_Gather(*region, &gathered);
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        CInstance* i = gathered[k];
        const WalkHeld held = WalkDomain_Holds(d, i);
        if (held == WalkHeld::UNKNOWN) return WalkDomain_List(d, after, visit);
        if (held == WalkHeld::YES && (after == nullptr || *after < WalkDomain_Key(d, i)))
            gathered[kept++] = i;
    }
    std::sort(gathered, gathered + kept,
              [&](const CInstance* a, const CInstance* b)
              { return WalkDomain_Key(d, a) < WalkDomain_Key(d, b); });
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
