// Run_Instance: instance construction, the id hash and the active list.
#include "Run/Run_Instance.h"

#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"
#include "Variable/Variable_Main.h"

#include <unordered_map>

int64_t InstanceCreationCounter = 0;
uint32_t LastInstanceId = 0;
InstancePendingList PendingObjectChanges = {};
InstancePendingList PendingActivationChanges = {};

namespace
{
std::unordered_map<int32_t, CInstance*> g_idHash;
CInstance* g_activeFirst = nullptr;
CInstance* g_activeLast = nullptr;
} // namespace

void SetLastInstanceId(uint32_t id) { LastInstanceId = id; }

CInstance::CInstance(float px, float py, int32_t pid, int32_t objectIndex, bool addToLists)
    : x(px), y(py), id(pid), object_index(objectIndex), creationStamp(InstanceCreationCounter)
{
    int32_t count = GameDescriptor ? GameDescriptor->instanceSlotCount : 0;
    if (count > 0)
    {
        slots = static_cast<Value*>(MM_Alloc(sizeof(Value) * static_cast<size_t>(count), true));
        slotCount = count;
    }
    else
    {
        variables = new CVariableList();
    }
    if (CObject* object = Object_GetByIndex(objectIndex))
    {
        persistent = (object->flags & OBJECT_FLAG_PERSISTENT) != 0;
        if (addToLists) object->AddInstance(this);
    }
    if (addToLists)
    {
        inLists = true;
        g_idHash[id] = this;
        activePrev = g_activeLast;
        if (g_activeLast) g_activeLast->activeNext = this;
        else g_activeFirst = this;
        g_activeLast = this;
    }
}

CInstance::~CInstance()
{
    if (inLists)
    {
        auto it = g_idHash.find(id);
        if (it != g_idHash.end() && it->second == this) g_idHash.erase(it);
        if (activePrev) activePrev->activeNext = activeNext;
        else g_activeFirst = activeNext;
        if (activeNext) activeNext->activePrev = activePrev;
        else g_activeLast = activePrev;
        if (CObject* object = Object_GetByIndex(object_index)) object->RemoveInstance(this);
    }
    InstancePendingList_Remove(PendingObjectChanges, this);
    InstancePendingList_Remove(PendingActivationChanges, this);
    for (int32_t i = 0; i < slotCount; ++i) Value_Release(slots[i]);
    if (slots) MemoryManager_Free(slots);
    delete variables;
}

CInstance* Instance_FindById(int32_t id)
{
    if (id < 0) return nullptr;
    auto it = g_idHash.find(id);
    return it == g_idHash.end() ? nullptr : it->second;
}

CInstance* Instance_ActiveFirst() { return g_activeFirst; }

void InstancePendingList_Add(InstancePendingList& list, CInstance* instance)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i] == instance) return;
    if (list.count == list.capacity)
    {
        list.capacity = list.capacity ? list.capacity * 2 : 8;
        list.items = static_cast<CInstance**>(MM_Realloc(list.items, sizeof(CInstance*) * list.capacity));
    }
    list.items[list.count++] = instance;
}

void InstancePendingList_Remove(InstancePendingList& list, CInstance* instance)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i] == instance)
        {
            for (int32_t j = i + 1; j < list.count; ++j) list.items[j - 1] = list.items[j];
            --list.count;
            return;
        }
}

void InstancePendingList_Clear(InstancePendingList& list)
{
    if (list.items) MemoryManager_Free(list.items);
    list = {};
}
