// Object_Main and Object_Class: CObject (flags, sprite, mask, depth, parent, physics settings,
// twelve per-type event lists and two instance lists) and the object table (clear, OBJT loading,
// parent links, prepare, find, add, delete, free). Event lookup and performing are in
// Object_Event.h. Depends on: Runner_Form (container access), Object_Event (CEvent).
// Main thread only.
#pragma once
#include <cstdint>

#include "Object/Object_InstanceList.h"

class CEvent;
class CInstance;

constexpr int32_t EVENT_TYPE_COUNT = 12;
constexpr uint32_t OBJECT_FLAG_SOLID = 1u;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 2u;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 4u;

struct EventList
{
    int32_t count;
    CEvent** events; // count entries; empty entries are null
};

struct ObjectPoint
{
    float x;
    float y;
};

class CObject
{
  public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void Reset();
    bool Prepare();
    // The event of this object alone with code, or null. A type outside 0..11 or a negative number
    // is the fatal "Invalid event argument".
    CEvent* GetEvent(int32_t type, int32_t number);
    bool HasEvent(int32_t type, int32_t number);
    CEvent* FindEvent(int32_t type, int32_t number);
    bool HasAncestor(int32_t objectIndex);
    // Whether the lookup through the parent chain (FindObjectEvent) finds an event of a type other
    // than collisions and a number below 256: a bit test, the bits made again after any change of
    // events, parents or the table (ObjectEventsStamp).
    bool FindsEvent(int32_t type, int32_t number);
    // One word of those bits (up to date after a FindsEvent call).
    uint64_t EventBits(int32_t type, int32_t word) const { return m_eventBits[type][word]; }
    // Parent index = parent; the parent pointer follows it (null outside 0..999999 or for no
    // object). The instances of this object and of its descendants leave the old ancestors'
    // lists of instances with descendants and join the new ones'.
    void SetParent(int32_t parentIndex);
    // The instances of this object and of its descendants leave the lists of instances with
    // descendants of every ancestor (before the parent pointer changes or the parent goes).
    void LeaveAncestorLists();
    void AddInstance(CInstance* instance);

    uint32_t flags = OBJECT_FLAG_VISIBLE;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    const char* name = nullptr; // the object table's copy; null: no name
    int32_t index;
    bool usesPhysics = false;
    bool physicsSensor = false;
    int32_t physicsShape = 0;
    int32_t physicsGroup = 0;
    float density = 0.0f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float friction = 0.0f;
    bool awake = false;
    bool kinematic = false;
    int32_t shapePointCount = 0;
    ObjectPoint* shapePoints = nullptr;
    CObject* parent = nullptr;
    EventList events[EVENT_TYPE_COUNT] = {};
    InstanceNodeList instances = {};
    InstanceNodeList instancesWithDescendants = {};

  private:
    void FillEventBits();
    uint64_t m_eventBitsStamp = 0;
    uint64_t m_eventBits[EVENT_TYPE_COUNT][4] = {}; // numbers 0..255 of each type
};

// Events with numbers below 256 that FindsEvent answers from its bits.
constexpr int32_t OBJECT_EVENT_BITS = 256;
// Changes whenever an object's events, a parent link or the object table change: what any lookup
// of an event through the parent chain found before may have changed.
extern uint64_t ObjectEventsStamp;
inline void Object_EventsChanged()
{
    ++ObjectEventsStamp;
}
// Whether any object of the table finds the event (types other than collisions, numbers below
// 256): when none does, a walk for that event has nothing to do.
bool Object_AnyFindsEvent(int32_t type, int32_t number);

// Bit 31 of a sprite word (with bits 28..30 clear) is gathered here for the debug overlay.
extern uint32_t ObjectSpriteMarkerFlags;

void Object_Clear();
// The OBJT reader; false when a count, offset or record lies outside the container.
bool Object_Load(uint8_t* body, uint32_t length, uint8_t* base);
// Reads one object record into an object (reset first); false when it overruns the container.
bool Object_LoadFromData(CObject* object, const uint8_t* record, uint8_t* base);
bool Object_Prepare();
bool Object_Exists(int32_t index);
CObject* Object_GetByIndex(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_Find(const char* name);
int32_t Object_Count();
int32_t Object_Add();
bool Object_Delete(int32_t index);
void Object_LinkParents();
void Object_ClearAllInstanceLists();
void Object_Free();
void ObjectClass_Quit();
float FloatMod(float a, float b);
