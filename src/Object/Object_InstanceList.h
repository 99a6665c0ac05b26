// Object_InstanceList: the lists of instances an object keeps (its own instances, and those of it
// and its descendants), with their nodes. Shared by the objects (Object_Main) and the instances
// (Run_Instance), which hold their first two nodes in themselves. Main thread only.
#pragma once
#include <cstdint>

class CInstance;

// A list of instances {head, tail, count} in the order they joined. Each node belongs to its
// instance as well as to its list: an instance keeps its nodes chained through `sibling` (one per
// list it stands in), so leaving a list takes no walk over the list. `dead` counts the members
// that are destroyed or deactivated (CInstance::IsDead), so the live count needs no walk either;
// `stamp` takes a new value from InstanceListStamp whenever the members or their liveness change,
// which is how a remembered place in the list (instance_find) knows that it still holds.
struct InstanceNodeList;
struct InstanceNode
{
    InstanceNode* next;
    InstanceNode* prev;
    CInstance* instance;
    InstanceNodeList* list;
    InstanceNode* sibling; // the instance's next node, in another list (or a later one in this)
    bool dead;             // counted in list->dead
    bool embedded;         // one of the instance's own two nodes (CInstance::listNodes), not freed
};
struct InstanceNodeList
{
    InstanceNode* head = nullptr;
    InstanceNode* tail = nullptr;
    int32_t count = 0;
    int32_t dead = 0;
    uint64_t stamp = 0;
    void Append(CInstance* instance);
    // Unlinks the first node holding the instance; false when there is none.
    bool Remove(CInstance* instance);
    // Frees the nodes (the instances stay, without them).
    void Clear();
    int32_t Live() const { return count - dead; }
};
// Source of the lists' stamps (instance node lists and the room's instance lists): every change
// takes the next value, so equal stamps mean the same list unchanged.
extern uint64_t InstanceListStamp;
// Unlinks one node from its list and from its instance's chain, and frees it (or frees the
// instance's own node for the next list it joins).
void InstanceNode_Unlink(InstanceNode* node);
