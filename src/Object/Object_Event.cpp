// Object_Event and Object_Lists: events, the event performer and the per-event object lists.
#include "Object/Object_Event.h"

#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Form.h"

// Minus one stands for no event. PerformEvent saves these three before a handler and puts them
// back after it, so an outer event reads its own values again once a nested one returns.
int32_t CurrentEventObject = -1;
int32_t CurrentEventType = -1;
int32_t CurrentEventNumber = -1;
int32_t PerformEventDepth = 0;
bool ArgumentRelative = false;
// Indexed by type, then number. ObjectLists_Build refills the entries and keeps their arrays for
// reuse; ObjectLists_Free gives the arrays back.
ObjectEventList ObjectEventLists[12][256] = {};
CollisionPair* CollisionPairs = nullptr;
int32_t CollisionPairCount = 0;

namespace
{
// Allocated length of CollisionPairs in entries. It must go back to 0 whenever that array is
// freed, or the next build would write through a null pointer.
int32_t g_pairCapacity = 0;

// Publishes the current event where the error report reads it.
void SetCurrentEvent(CInstance* self, int32_t object, int32_t type, int32_t number)
{
    CurrentEventObject = object;
    CurrentEventType = type;
    CurrentEventNumber = number;
    CurrentErrorContext.objectIndex = object;
    CurrentErrorContext.eventType = type;
    CurrentErrorContext.eventNumber = number;
    CurrentErrorContext.actionIndex = 0;
    // Clears the name of an enclosing event's context, which PerformEvent has already copied and
    // restores later.
    CurrentErrorContext.name = nullptr;
    CurrentErrorContext.self = self;
}

// Walks an object's parent chain (the object first) for an event of (type, number). A chain that
// loops back is walked at most once around.
CEvent* FindInChain(int32_t objectIndex, int32_t type, int32_t number, int32_t* foundObject)
{
    int32_t steps = 0;
    // The bound exceeds any chain without a loop: with 3 objects the limit is 4, so at most 5
    // links are examined.
    int32_t limit = Object_Count() + 1;
    for (CObject* o = Object_GetByIndex(objectIndex); o && steps <= limit; ++steps)
    {
        // The nearest handler wins, so a child's event hides its parent's. foundObject is written
        // on a hit alone; callers set their own default first.
        if (CEvent* event = o->GetEvent(type, number))
        {
            *foundObject = o->index;
            return event;
        }
        if (o->parentIndex < 0) break;
        o = Object_GetByIndex(o->parentIndex);
    }
    return nullptr;
}

void ListAppend(ObjectEventList& list, int32_t objectIndex)
{
    // Grows five entries at a time. An empty list has 0 == 0, so its first append requests 20
    // bytes, and the sixth requests 40.
    if (list.count == list.capacity)
    {
        list.capacity += 5;
        list.objects = static_cast<int32_t*>(MM_Realloc(list.objects, sizeof(int32_t) * list.capacity));
    }
    list.objects[list.count++] = objectIndex;
}
} // namespace

// --- CEvent ----------------------------------------------------------------------------------
CEvent::~CEvent()
{
    // The event owns its code object, which is why the class forbids copying.
    delete code;
}

bool CEvent::Load(const uint8_t* actionList, uint8_t* base)
{
    text = "";
    // The container is read by offset rather than by pointer, so the list's address is turned into
    // its distance from base.
    uint32_t at = static_cast<uint32_t>(actionList - base);
    uint32_t actionCount;
    if (!Form_ReadU32(at, actionCount)) return false;
    if (actionCount == 0) return true; // no action: the event has no code
    uint32_t actionOffset, codeIndex;
    // Only the first action's code is bound. Both reads come before the old code is deleted, so a
    // failed read leaves the event as it was.
    if (!Form_ReadU32(at + 4, actionOffset) || !Form_ReadU32(actionOffset + 32, codeIndex)) return false;
    delete code;
    // Nulled at once because the paths below may return without making new code, and the
    // destructor would otherwise delete the old one twice.
    code = nullptr;
    // Byte code takes precedence: the source-text flag counts only when no byte code is present.
    // This decides whether codeIndex is a code number or a text offset.
    const bool sourceText = (GameLoad.headerFlags & GAME_HEADER_SOURCE_TEXT) && !GameLoad.byteCodePresent;
    if (!sourceText)
        code = new CCode(static_cast<int32_t>(codeIndex), 0);
    else if (codeIndex != 0 && codeIndex != 0xFFFFFFFFu)
    {
        bool ok = true;
        const char* source = Form_String(codeIndex, &ok);
        if (!ok) return false;
        if (source && *source) code = new CCode(source, 0);
    }
    return true;
}

bool CEvent::Prepare(const char* name)
{
    // Nothing to compile counts as success, so repeated calls cost little. The null test must stay
    // first.
    if (code == nullptr || !code->m_fromText || code->m_compiled) return true;
    if (code->Compile(name)) return true;
    // The joined report belongs to this function and is freed once shown.
    char* report = String_Concat("COMPILATION ERROR in code action\n", CodeErrorText ? CodeErrorText : "");
    Error_Show(report, false);
    MemoryManager_Free(report);
    return false;
}

void CEvent::Execute(CInstance* self, CInstance* other)
{
    // Kept on the stack so that nested events each restore the flag of the handler that caused
    // them.
    bool saved = ArgumentRelative;
    ArgumentRelative = false;
    // A handler's return value is not used, but it must still be released.
    Value result = Value_MakeUndefined();
    Code_ExecuteReport(self, other, code, result);
    Value_Release(result);
    ArgumentRelative = saved;
}

// --- Lookup and performing -------------------------------------------------------------------
CEvent* FindObjectEvent(int32_t objectIndex, int32_t type, int32_t number, int32_t* foundObject)
{
    // Most lookups find nothing (every step asks every instance without a sprite for its
    // animation-end event): the object's bits answer those at once.
    if (type >= 0 && type < EVENT_TYPE_COUNT && type != EVENT_COLLISION && number >= 0 && number < OBJECT_EVENT_BITS)
    {
        CObject* object = Object_GetByIndex(objectIndex);
        // The walk below is skipped on a negative answer, so FindsEvent has to account for
        // inherited handlers as well as the object's own.
        if (object == nullptr || !object->FindsEvent(type, number))
        {
            if (foundObject) *foundObject = objectIndex;
            return nullptr;
        }
    }
    int32_t found = objectIndex;
    CEvent* event = FindInChain(objectIndex, type, number, &found);
    // The exact object is tried along the whole chain before any ancestor of the other. If A has
    // parent P and B has parent C, A meeting B tries A:B, P:B, A:C, then P:C, so an inherited
    // handler for B beats A's own for C.
    if (event == nullptr && type == EVENT_COLLISION && Object_Exists(number))
    {
        // A handler for an ancestor of the other object counts, nearest ancestor first.
        CObject* other = Object_GetByIndex(number);
        int32_t steps = 0;
        int32_t limit = Object_Count() + 1;
        for (CObject* a = Object_GetByIndex(other->parentIndex); a && steps <= limit && !event; ++steps)
        {
            event = FindInChain(objectIndex, type, a->index, &found);
            if (a->parentIndex < 0) break;
            a = Object_GetByIndex(a->parentIndex);
        }
    }
    // On a miss the caller gets back the index it asked about.
    if (foundObject) *foundObject = event ? found : objectIndex;
    return event;
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    int32_t found = objectIndex;
    CEvent* event = FindObjectEvent(objectIndex, type, number, &found);
    if (event == nullptr) return;
    // Counts handlers nested inside one another. 32 levels may run; the 33rd raises the count to
    // 33, is reported and is undone before returning, so the counter stays balanced.
    if (++PerformEventDepth > PERFORM_EVENT_MAX_DEPTH)
    {
        Error_ReportRuntime(
            "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
            true);
        --PerformEventDepth;
        return;
    }
    int32_t savedObject = CurrentEventObject, savedType = CurrentEventType, savedNumber = CurrentEventNumber;
    ErrorContext savedContext = CurrentErrorContext;
    // Publishes the object that holds the handler, which may be an ancestor of self's object.
    SetCurrentEvent(self, found, type, number);
    ++InstanceCreationCounter;
    event->Execute(self, other);
    --PerformEventDepth;
    CurrentEventObject = savedObject;
    CurrentEventType = savedType;
    CurrentEventNumber = savedNumber;
    CurrentErrorContext = savedContext;
}

void PerformObjectEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    // A pending room change (any state but -1) holds back events, except the create event of a
    // persistent instance. PerformEvent itself makes no such check.
    bool persistentCreate = self && self->persistent && type == EVENT_CREATE;
    if (RoomChangeState == -1 || persistentCreate) PerformEvent(self, other, objectIndex, type, number);
}

void PerformInstanceEvent(CInstance* self, CInstance* other, int32_t type, int32_t number)
{
    if (self == nullptr) return;
    PerformObjectEvent(self, other, self->object_index, type, number);
}

void PerformEventForAll(int32_t type, int32_t number)
{
    if (RoomChangeState != -1) return;
    for (CInstance* instance = Instance_ActiveFirst(); instance;)
    {
        // Read before the event runs, since the handler may change this instance's links.
        CInstance* next = instance->activeNext;
        if (!instance->marked && !instance->deactivated)
        {
            // Tested again for each instance because an earlier handler in this loop may have
            // begun a room change. The rest of the pass is then abandoned.
            if (RoomChangeState != -1 && !(instance->persistent && type == EVENT_CREATE)) break;
            PerformEvent(instance, instance, instance->object_index, type, number);
        }
        instance = next;
    }
}

// --- Per-event object lists ------------------------------------------------------------------
void ObjectLists_Build()
{
    // Each row is a type and its last number, inclusive: {2, 12} builds 13 alarm lists. Both must
    // fit the 12 by 256 table. Collision is left out because pairs serve it, and trigger has no
    // row.
    static const struct
    {
        int32_t type;
        int32_t last;
    } kLists[] = {{0, 0},   {1, 0},   {2, 12},  {3, 16},   {5, 255},
                  {6, 128}, {7, 128}, {9, 255}, {10, 255}, {8, 0}};
    int32_t count = Object_Count();
    for (const auto& l : kLists)
        for (int32_t n = 0; n <= l.last; ++n)
        {
            ObjectEventList& list = ObjectEventLists[l.type][n];
            // Only the count is reset, so a rebuild appends into the array already allocated.
            // Objects end up in ascending index order.
            list.count = 0;
            for (int32_t i = 0; i < count; ++i)
            {
                CObject* object = Object_GetByIndex(i);
                if (object && object->FindEvent(l.type, n)) ListAppend(list, i);
            }
        }
    for (ObjectEventList& list : ObjectEventLists[EVENT_COLLISION])
        list.count = 0;
    ObjectLists_BuildCollisionPairs();
}

void ObjectLists_BuildCollisionPairs()
{
    CollisionPairCount = 0;
    int32_t count = Object_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        CObject* first = Object_GetByIndex(i);
        if (first == nullptr) continue;
        // Runs over every index, not just those above i, because the handler may sit on either
        // side: when only 7 handles 3, the pair is found at i = 7 and stored as {7, 3}.
        for (int32_t j = 0; j < count; ++j)
        {
            int32_t found;
            if (FindObjectEvent(i, EVENT_COLLISION, j, &found) == nullptr) continue;
            // Handlers on both sides must give one pair. If 3 and 7 handle each other, {3, 7} is
            // stored first and the later 7 with 3 is dropped.
            bool known = false;
            for (int32_t k = 0; k < CollisionPairCount && !known; ++k)
                known = (CollisionPairs[k].first == i && CollisionPairs[k].second == j) ||
                        (CollisionPairs[k].first == j && CollisionPairs[k].second == i);
            if (known) continue;
            if (CollisionPairCount == g_pairCapacity)
            {
                g_pairCapacity += 5;
                CollisionPairs = static_cast<CollisionPair*>(
                    MM_Realloc(CollisionPairs, sizeof(CollisionPair) * g_pairCapacity));
            }
            // The object pointers are borrowed, so the pairs have to be rebuilt when objects are
            // replaced. The first object is the one whose lookup found the handler.
            CollisionPairs[CollisionPairCount++] = {i, j, first, Object_GetByIndex(j)};
        }
    }
}

void ObjectLists_Free()
{
    for (auto& row : ObjectEventLists)
        for (ObjectEventList& list : row)
        {
            if (list.objects) MemoryManager_Free(list.objects);
            // Zeroes the capacity along with the pointer, so a later build allocates afresh.
            list = {};
        }
    if (CollisionPairs) MemoryManager_Free(CollisionPairs);
    CollisionPairs = nullptr;
    CollisionPairCount = 0;
    g_pairCapacity = 0;
}
