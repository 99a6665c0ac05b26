// Motion_Activation: deactivating and activating instances by object, by id, all at once and by
// region. Only the flags and PendingActivationChanges change here; the room moves instances
// between its lists at the next list update (CRoom::ApplyActivation).
#include "Motion/Motion_Main.h"
#include "Motion/Motion_Target.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Query.h"


namespace
{
// The instances a call works on, gathered before any flag changes; reused between calls.
struct Scratch
{
    CInstance** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    void Add(CInstance* i)
    {
        if (count == capacity)
        {
            capacity = capacity ? capacity * 2 : 64;
            items = static_cast<CInstance**>(MM_Realloc(items, sizeof(CInstance*) * size_t(capacity)));
        }
        items[count++] = i;
    }
};
Scratch g_scratch;

// Sets the flag of every gathered instance and queues each once (the queue knows its members).
void SetGathered(bool deactivated)
{
    for (int32_t k = 0; k < g_scratch.count; ++k)
    {
        CInstance* i = g_scratch.items[k];
        i->SetDeactivated(deactivated);
        InstancePendingList_Add(PendingActivationChanges, i);
    }
}

// Gathers from both room lists: active (neither destroyed nor deactivated) or deactivated (and
// not destroyed), whichever list an instance stands in while the update is pending.
template <class Keep> void Gather(bool wantDeactivated, Keep&& keep)
{
    g_scratch.count = 0;
    InstanceList* lists[2] = {&Instance_ActiveList(), Run_Room ? &Run_Room->deactivated : nullptr};
    for (InstanceList* list : lists)
    {
        if (list == nullptr) continue;
        for (CInstance* i = list->first; i; i = i->activeNext)
            if (!i->marked && i->deactivated == wantDeactivated && keep(i)) g_scratch.Add(i);
    }
}

bool IsOfObject(CInstance* i, int32_t objectIndex)
{
    return i->object_index == objectIndex || (i->object && i->object->HasAncestor(objectIndex));
}

// True when the instance lies outside the region: by its box when it has a sprite or a mask, else
// by its position.
bool OutsideRegion(CInstance* i, float left, float top, float width, float height)
{
    SpriteCollisionInfo info;
    if (Sprite_GetCollisionInfo(i->sprite_index, &info) || Sprite_GetCollisionInfo(i->mask_index, &info))
    {
        i->RefreshBoundingBox();
        return left > i->bbox_right || i->bbox_left > left + width || top > i->bbox_bottom ||
               i->bbox_top > top + height;
    }
    return i->x < left || i->x > left + width || i->y < top || i->y > top + height;
}

void DeactivateGathered()
{
    SetGathered(true);
}

void ActivateGathered()
{
    SetGathered(false);
}
} // namespace

void Instance_Deactivate(CInstance* instance)
{
    if (instance == nullptr) return;
    InstancePendingList_Add(PendingActivationChanges, instance);
    instance->SetDeactivated(true);
}

void Instance_Activate(CInstance* instance)
{
    if (instance == nullptr) return;
    InstancePendingList_Add(PendingActivationChanges, instance);
    instance->SetDeactivated(false);
}

void Instance_DeactivateAll(CInstance* caller, bool notMe)
{
    Gather(false, [](CInstance*) { return true; });
    DeactivateGathered();
    if (notMe && caller && !caller->marked) Instance_Activate(caller);
}

void Instance_DeactivateObject(CInstance* caller, CInstance* other, int32_t target)
{
    if (target == -1 || target == -2)
    {
        Instance_Deactivate(target == -1 ? caller : other);
        return;
    }
    if (target == TARGET_ALL)
    {
        Gather(false, [](CInstance*) { return true; });
    }
    else if (target >= INSTANCE_ID_BASE)
    {
        CInstance* i = Instance_FindById(target);
        if (Instance_IsLive(i)) Instance_Deactivate(i);
        return;
    }
    else
    {
        if (target < 0 || !Object_Exists(target)) return;
        Gather(false, [&](CInstance* i) { return IsOfObject(i, target); });
    }
    DeactivateGathered();
}

void Instance_DeactivateRegion(CInstance* caller, float left, float top, float width, float height,
                               bool inside, bool notMe)
{
    Gather(false, [&](CInstance* i) { return OutsideRegion(i, left, top, width, height) != inside; });
    DeactivateGathered();
    if (notMe && caller && !caller->marked && caller->deactivated) Instance_Activate(caller);
}

void Instance_ActivateAll()
{
    Gather(true, [](CInstance*) { return true; });
    ActivateGathered();
}

void Instance_ActivateObject(CInstance* caller, CInstance* other, int32_t target)
{
    if (target == -1 || target == -2)
    {
        CInstance* i = target == -1 ? caller : other;
        if (i && !i->marked) Instance_Activate(i);
        return;
    }
    if (target == TARGET_ALL)
    {
        Gather(true, [](CInstance*) { return true; });
    }
    else if (target >= INSTANCE_ID_BASE)
    {
        CInstance* i = Instance_FindById(target);
        if (i && i->deactivated && !i->marked) Instance_Activate(i);
        return;
    }
    else
    {
        if (target < 0) return;
        Gather(true, [&](CInstance* i) { return IsOfObject(i, target); });
    }
    ActivateGathered();
}

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside)
{
    Gather(true, [&](CInstance* i) { return OutsideRegion(i, left, top, width, height) != inside; });
    ActivateGathered();
}
