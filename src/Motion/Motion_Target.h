// The walk over a target selector shared by the queries, the planners and the game built-ins.
// Depends on: Run_Instance (active list, id hash), Object_Main (with-descendants lists).
#pragma once
#include "Motion/Motion_Main.h"
#include "Object/Object_Main.h"
#include "Run/Run_Instance.h"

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
