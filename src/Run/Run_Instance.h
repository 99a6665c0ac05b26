// Run_Instance: the instance record as far as the game data, variables and events read it: id,
// object index, the marked and deactivated flags, the slot array of the compiled game (or a
// variable list when the game declares no slots), the creation stamp and the persistent flag;
// plus the instance id hash, the active list and the pending change lists that selectors walk.
// The rest of the instance (position, motion, drawing) is added by the instances area.
// Depends on: values, Variable_Main (CVariableList). Main thread only.
#pragma once
#include <cstdint>

#include "Code/Code_Value.h"

class CVariableList;

class CInstance
{
public:
    // Registers the instance in the id hash and at the end of the active list when addToLists is
    // set; gives it the descriptor's number of slots (all Real 0), or a variable list without.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToLists);
    virtual ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    float x;
    float y;
    int32_t id;
    int32_t object_index;
    bool marked = false;      // destroyed, waiting for removal
    bool deactivated = false;
    bool persistent = false;
    int64_t creationStamp;
    Value* slots = nullptr;   // slotCount Values
    int32_t slotCount = 0;
    CVariableList* variables = nullptr;
    CInstance* activeNext = nullptr;
    CInstance* activePrev = nullptr;
    bool inLists = false;
};

// The creation counter the constructor copies (every event dispatch advances it).
extern int64_t InstanceCreationCounter;
// Last instance id handed out (from the game header).
extern uint32_t LastInstanceId;
void SetLastInstanceId(uint32_t id);

CInstance* Instance_FindById(int32_t id);
// The live room's active list, first to last.
CInstance* Instance_ActiveFirst();
// Instances whose change of object / activation is queued but not applied yet.
struct InstancePendingList
{
    CInstance** items;
    int32_t count;
    int32_t capacity;
};
extern InstancePendingList PendingObjectChanges;
extern InstancePendingList PendingActivationChanges;
void InstancePendingList_Add(InstancePendingList& list, CInstance* instance);
void InstancePendingList_Remove(InstancePendingList& list, CInstance* instance);
void InstancePendingList_Clear(InstancePendingList& list);
