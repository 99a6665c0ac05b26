// Run_Instance: CInstance, one live instance of an object in a room: position and motion, sprite
// and image state, the lazily computed bounding box, alarms, path and time-line state, flags and
// variables (the compiled game's slot array, or a variable list when the game declares no slots).
// Also the instance lists: the depth-ordered active list of the live room (InstanceList), the id
// hash and the three pending change lists applied after every stage of the step.
// Depends on: values, Variable_Main (CVariableList), Object_Main, the sprite and path queries,
// IBuffer (saved games). Main thread only.
#pragma once
#include <cstdint>

#include "Code/Code_Value.h"

class CCode;
class CObject;
class CPhysicsObject;
class CRoom;
class CVariableList;
class IBuffer;
class CInstance;
class CSkeletonInstance;

// A doubly linked list of instances through activeNext / activePrev, ordered by listDepth,
// smallest first; among equal depths the instance placed last stands last. A NaN depth has no
// place in that order: while one is listed, insertion walks from the front as it always did.
struct InstanceList
{
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
    int32_t unordered = 0; // members whose depth is NaN
    // Sorted insertion by depth; stores listDepth = depth.
    void Insert(CInstance* instance);
    // Appends without sorting (the deactivated list).
    void Append(CInstance* instance);
    void Remove(CInstance* instance);
};

class CInstance
{
  public:
    // Takes the object's defaults; with addToLists set the instance also enters its object's
    // instance lists, the id hash and the current active list (by depth). Room code constructs
    // with addToLists clear and links the instance itself.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToLists);
    virtual ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    // Identity and object.
    void SetObject(int32_t objectIndex, bool addToObjectLists);
    void ChangeObject(int32_t objectIndex);
    void ApplyObjectChange();
    void EnterObjectLists();
    void LeaveObjectLists();
    // Copies the state of another instance (instance_copy, carried persistent instances).
    void CopyFrom(const CInstance& source, bool addToObjectLists);

    // Setters that keep the derived state. SetPosition is in line: the interpreter's records store
    // x and y through it.
    void SetPosition(float px, float py)
    {
        if (px != x || py != y) bbox_dirty = true;
        x = px;
        y = py;
    }
    void SetImageXScale(float s);
    void SetImageYScale(float s);
    void SetImageAngle(float a);
    void SetMaskIndex(int32_t i);
    void SetSpriteIndex(int32_t i);
    void SetDirection(float d);
    void SetSpeed(float s);
    void SetHspeed(float h);
    void SetVspeed(float v);
    void SetPathPosition(float p);
    void SetPathPositionPrevious(float p);
    void SetPathSpeed(float s) { path_speed = s; }
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);
    void SetDepth(float d);

    // Motion and animation.
    void UpdateDirectionSpeed();
    void UpdateHVSpeed();
    void AddMotion(float dir, float spd);
    void ApplyFrictionGravity();
    int32_t GetImageNumber() const;
    // The skeleton state of a skeleton sprite, made on first use (null for other sprites).
    CSkeletonInstance* GetSkeleton();
    void StartPath(int32_t path, float speed, float scale, float orientation, bool absolute,
                   int32_t endAction);
    // True when the path end was passed this step.
    bool AdvancePath();

    // Bounding box and collisions.
    void ComputeBoundingBox();
    void RefreshBoundingBox()
    {
        if (bbox_dirty) ComputeBoundingBox();
    }
    bool ContainsPoint(float px, float py, bool precise);
    bool CollidesRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollidesEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollidesLine(float x1, float y1, float x2, float y2, bool precise);
    // Instance against instance when this one has a skeleton state.
    bool CollidesSkeleton(CInstance* other, bool precise);

    // Physics (src/Physics): the body made from the object's physics shape when the room has a
    // world; Recreate destroys the present body first.
    void CreatePhysicsBody(CRoom* room);
    void RecreatePhysicsBody(CRoom* room);

    // Saved games. Save answers the first value's answer other than SERIALISE_OK (the record is
    // cut there), else SERIALISE_OK.
    SerialiseResult Save(IBuffer* buffer);
    bool Load(IBuffer* buffer, bool inCurrentRoom);

    Value* slots = nullptr; // slotCount Values
    int32_t slotCount = 0;
    bool bbox_dirty = true;
    bool visible = false;
    bool solid = false;
    bool persistent = false;
    bool marked = false; // destroyed, waiting for removal
    bool deactivated = false;
    bool destroy_done = false;
    bool carried_over = false;
    bool create_done = false;
    int64_t creationStamp;
    int32_t id;
    int32_t object_index = 0;
    CObject* object = nullptr;
    int32_t sprite_index = -1;
    float image_index = 0.0f;
    float image_speed = 1.0f;
    float image_xscale = 1.0f;
    float image_yscale = 1.0f;
    float image_angle = 0.0f;
    float image_alpha = 1.0f;
    uint32_t image_blend = 0xFFFFFF;
    int32_t mask_index = -1;
    bool precise = false;
    float x;
    float y;
    float xstart, ystart, xprevious, yprevious;
    float direction = 0.0f;
    float speed = 0.0f;
    float friction = 0.0f;
    float gravity_direction = 270.0f;
    float gravity = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    int32_t alarm[12];
    CVariableList* variables = nullptr;
    int32_t path_index = -1;
    float path_position = 0.0f;
    float path_positionprevious = 0.0f;
    float path_speed = 0.0f;
    float path_scale = 1.0f;
    float path_orientation = 0.0f;
    int32_t path_endaction = 0;
    float path_xorigin = 0.0f, path_yorigin = 0.0f;
    int32_t timeline_index = -1;
    float timeline_positionprevious = 0.0f;
    float timeline_position = 0.0f;
    float timeline_speed = 1.0f;
    bool timeline_running = false;
    bool timeline_loop = false;
    bool outside_room = false;
    CCode* creation_code = nullptr;
    CObject* previous_object = nullptr;
    bool mouse_over = false;
    CInstance* activeNext = nullptr;
    CInstance* activePrev = nullptr;
    float depth = 0.0f;
    float list_depth = 0.0f;

    // Bookkeeping: the list the instance is linked in, whether it is in the id hash and in its
    // object's instance lists.
    InstanceList* list = nullptr;
    bool inHash = false;
    uint8_t pendingIn = 0; // bits of the pending lists that hold this instance
    bool inObjectLists = false;
    CPhysicsObject* physics_object = nullptr; // owned; null without a body
    CSkeletonInstance* skeleton = nullptr;    // owned; skeleton sprites only
};

// StageCounter: the creation stamp a new instance takes; each stage (and every event dispatch)
// advances it, so an instance made during a stage carries a stamp newer than the stage's value.
extern int64_t InstanceCreationCounter;
inline int64_t Stage_Next()
{
    return InstanceCreationCounter++;
}
// Last instance id handed out (from the game header).
extern uint32_t LastInstanceId;
void SetLastInstanceId(uint32_t id);

// The id cache in front of the id hash: the instance an id finds, kept in the slot its low bits
// name, so that ids taken in a row (as instances take them) each have a slot of their own and a
// find costs one compare. A slot holds a live id and the answer for it, or -1; the cache keeps
// between two and sixteen times as many slots as there are ids, whatever their values.
struct InstanceIdSlot
{
    int32_t id;
    CInstance* instance;
};
extern InstanceIdSlot* InstanceIdSlots;
extern uint32_t InstanceIdMask;
// The hash's answer for an id the cache does not hold (null for none and for a negative id),
// which then takes the id's slot.
CInstance* Instance_FindByIdInHash(int32_t id);
// The instance of an id (of those sharing an id, the one added first), or null. A find the cache
// does not hold writes the id's slot (Instance_FindByIdInHash): a lookup too changes shared
// state, so it is main thread only.
inline CInstance* Instance_FindById(int32_t id)
{
    const InstanceIdSlot& slot = InstanceIdSlots[static_cast<uint32_t>(id) & InstanceIdMask];
    return slot.id == id ? slot.instance : Instance_FindByIdInHash(id);
}
// Renewed whenever the hash's answers may change (an instance added or removed): an instance
// found by id while it stands is still the answer, and still there.
extern uint64_t InstanceHashEpoch;
void InstanceHash_Add(CInstance* instance);
void InstanceHash_Remove(CInstance* instance);
// The current live room's active list (a list of its own while no room is current).
InstanceList& Instance_ActiveList();
CInstance* Instance_ActiveFirst();
// Makes a list the active one (the run sets it to the live room's list).
void Instance_SetActiveList(InstanceList* list);

// Instances whose change of object / depth / activation is queued but not applied yet. Each list
// has its own bit in CInstance::pendingIn, so asking whether an instance is queued costs nothing.
struct InstancePendingList
{
    CInstance** items;
    int32_t count;
    int32_t capacity;
    uint8_t bit;
};
extern InstancePendingList PendingObjectChanges;
extern InstancePendingList PendingDepthChanges;
extern InstancePendingList PendingActivationChanges;
void InstancePendingList_Add(InstancePendingList& list, CInstance* instance);
void InstancePendingList_Remove(InstancePendingList& list, CInstance* instance);
void InstancePendingList_Clear(InstancePendingList& list);
// Empties the list after its changes were applied (keeps its block).
void InstancePendingList_Reset(InstancePendingList& list);

bool Collision_Instance(CInstance* self, CInstance* other, bool precise);
struct IntRect
{
    int32_t left, top, right, bottom;
};
bool PointInEllipse(const IntRect& rect, float px, float py);
