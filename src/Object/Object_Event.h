// Object_Event: CEvent (an event handler of an object, holding its code object), the lookup of an
// event through the parent chain (with the collision rule), the event performer with its depth
// limit and the current-event globals, the guarded performers the step stages use, and the
// per-event object lists and collision pairs (Object_Lists). Depends on: Object_Main, Code_Main,
// Code_Error, Script_Main. Main thread only.
#pragma once
#include <cstdint>

class CCode;
class CInstance;
class CObject;

enum EventType : int32_t
{
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_TRIGGER = 11,
};
// The current event type while a time-line moment runs.
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;
constexpr int32_t PERFORM_EVENT_MAX_DEPTH = 32;

class CEvent
{
  public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Binds the code of the first action of an action list (u32 count, count u32 offsets; the
    // code index at action + 32, which in a game flagged as source text is the offset of the
    // text). False when the list lies outside the container.
    bool Load(const uint8_t* actionList, uint8_t* base);
    // Compiles code given as source text, named `name` in error reports; false (with the
    // compile error shown) when it does not compile.
    bool Prepare(const char* name = "");
    void Execute(CInstance* self, CInstance* other);
    void Clear() {}

    CCode* code = nullptr;
    const char* text = "";
};

// Current event (read by event_object, event_type, event_number and the error report).
extern int32_t CurrentEventObject;
extern int32_t CurrentEventType;
extern int32_t CurrentEventNumber;
extern int32_t PerformEventDepth;
// The flag argument_relative reads; cleared while an event runs.
extern bool ArgumentRelative;

CEvent* FindObjectEvent(int32_t objectIndex, int32_t type, int32_t number, int32_t* foundObject);
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
void PerformObjectEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
void PerformInstanceEvent(CInstance* self, CInstance* other, int32_t type, int32_t number);
void PerformEventForAll(int32_t type, int32_t number);
// Performs one moment of a time line on self (TimeLine_Main): the current event type reads 100000
// and the number the moment's time meanwhile. Nothing while a room change is pending.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment);

// Per-event object lists: for type 0..11 and number 0..255 the objects with a handler.
struct ObjectEventList
{
    int32_t count;
    int32_t capacity;
    int32_t* objects;
};
extern ObjectEventList ObjectEventLists[12][256];
struct CollisionPair
{
    int32_t first;
    int32_t second;
    CObject* firstObject;
    CObject* secondObject;
};
extern CollisionPair* CollisionPairs;
extern int32_t CollisionPairCount;
void ObjectLists_Build();
void ObjectLists_BuildCollisionPairs();
void ObjectLists_Free();
