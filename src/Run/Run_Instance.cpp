// Run_Instance: instance construction and destruction, derived state (box, motion, image, path),
// the collision primitives, copies and the saved-game record; the id hash, the instance lists and
// the pending change lists.
#include "Run/Run_Instance.h"

#include "Base/Convert.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Debug/Debug_Profiler.h"
#include "Object/Object_Main.h"
#include "Object/Object_Startup.h"
#include "Path/Path_Query.h"
#include "Motion/Motion_CollisionIndex.h"
#include "Physics/Physics_Object.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Current.h"
#include "Run/Run_Main.h"
#include "Runner/Runner_Form.h"
#include "Sprite/SkeletonAnimation_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Query.h"
#include "Variable/Variable_Main.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

// Creates, tracks, moves, collides and destroys game instances, and keeps the shared lists that
// refer to them consistent. An id hash with a small slot cache answers lookups, each object's
// lists count their dead members, and three pending lists hold object, depth and activation
// changes that take effect later. The constructor joins these structures and the destructor leaves
// them, so an instance must not be freed any other way. Setters keep speed and direction in step
// with hspeed and vspeed and mark the box dirty, and the collision tests bring the box up to date
// before using it. Save and Load must agree field for field.
int64_t InstanceCreationCounter = 0;
uint32_t LastInstanceId = 0;
// The last value is the list's own bit in an instance's pendingIn, which makes the membership test
// a single mask. The bits must stay distinct powers of two, or joining one list would look like
// joining another.
InstancePendingList PendingObjectChanges = {nullptr, 0, 0, 1};
InstancePendingList PendingDepthChanges = {nullptr, 0, 0, 2};
InstancePendingList PendingActivationChanges = {nullptr, 0, 0, 4};

namespace
{
std::unordered_map<int32_t, CInstance*> g_idHash;
// Later instances that share an id with one in g_idHash, in the order they were added: a find
// answers the first one added, and the next one takes its place when it leaves.
std::multimap<int32_t, CInstance*> g_idLater;

// The id cache's first slots, in use while few instances live (and before any).
constexpr uint32_t kIdSlotsFirst = 256;
constexpr InstanceIdSlot kNoIdSlot = {-1, nullptr};
// A zero-filled slot would claim id 0 with a null instance, so each slot starts as -1, an id that
// a lookup never asks for.
constexpr std::array<InstanceIdSlot, kIdSlotsFirst> EmptyIdSlots()
{
    std::array<InstanceIdSlot, kIdSlotsFirst> slots{};
    for (InstanceIdSlot& s : slots)
        s = kNoIdSlot;
    return slots;
}
std::array<InstanceIdSlot, kIdSlotsFirst> g_idSlotsFirst = EmptyIdSlots();
InstanceList g_looseList; // active list while no room is current
InstanceList* g_activeList = &g_looseList;

constexpr float kPiF = 3.1415927f;

// Snaps a value to the nearest integer when it lies within 0.0001 of it.
float Snap(float v)
{
    // 2.99995 becomes 3, while 2.9995 stays as it is. This removes the tiny remainders sine and
    // cosine leave, which would otherwise count as motion.
    float r = std::round(v);
    return std::fabs(v - r) < 0.0001f ? r : v;
}

// Banker's rounding as the box computation wants it (ties to even).
int32_t RoundEven(double v)
{
    return Real_ToInt32Round(v);
}

// Brings an angle into 0..360. fmod first, so a huge value cannot make the loop long; NaN and
// infinities are kept as they are.
float NormaliseAngle(float d)
{
    if (!std::isfinite(d)) return d;
    d = std::fmod(d, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // A tiny negative angle plus 360 rounds to 360 itself in a float, so the upper end needs its
    // own test: -0.000001 ends as 0, and -90 as 270.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

} // namespace

void SetLastInstanceId(uint32_t id)
{
    LastInstanceId = id;
}

InstanceList& Instance_ActiveList()
{
    return *g_activeList;
}

CInstance* Instance_ActiveFirst()
{
    return g_activeList->first;
}

// Null selects the loose list, so the active list pointer is never null. The collision index is
// told only when the list really changes, since setting the same list again invalidates nothing.
void Instance_SetActiveList(InstanceList* list)
{
    InstanceList* now = list ? list : &g_looseList;
    if (now != g_activeList) CollisionIndex_ActiveListChanged();
    g_activeList = now;
}

// Raised by each add and each removal that takes effect, so a value noted earlier shows whether an
// answer from the hash may have gone stale.
uint64_t InstanceHashEpoch = 1;
InstanceIdSlot* InstanceIdSlots = g_idSlotsFirst.data();
// The slot count is a power of two and the mask is one less, so masking an id gives a valid slot
// index.
uint32_t InstanceIdMask = kIdSlotsFirst - 1;

namespace
{
InstanceIdSlot& IdSlotOf(int32_t id)
{
    // Each id has just one possible slot. With 256 slots, ids 100001 and 100257 both fall on slot
    // 161 and displace each other, so a slot's id must be compared before its instance is used.
    return InstanceIdSlots[static_cast<uint32_t>(id) & InstanceIdMask];
}

// Makes the id cache again from the hash when the count of ids has left a half to a sixteenth of
// its slots, at four times the count: its size follows the instances that live, never the span of
// their ids (ids in the tens of millions after a long run, or as large as game data gives them).
void FitIdSlots()
{
    // With 129 ids in 256 slots, 258 exceeds 256 and the size doubles until it reaches 516, giving
    // 1024. That table shrinks only below 64 ids: at 63, 1008 is under 1024 and the size returns
    // to 256. The wide gap between the two bounds keeps a count that wavers from rebuilding the
    // table each time.
    const uint64_t count = g_idHash.size(), size = uint64_t{InstanceIdMask} + 1;
    if (count * 2 <= size && (size == kIdSlotsFirst || count * 16 >= size)) return;
    uint64_t fit = kIdSlotsFirst;
    while (fit < count * 4)
        fit *= 2;
    if (fit == size) return;
    // The old slots can go before the new ones exist because the hash holds everything they held.
    // The first array is static storage and must never reach the memory manager.
    if (InstanceIdSlots != g_idSlotsFirst.data()) MemoryManager_Free(InstanceIdSlots);
    InstanceIdSlots = fit == kIdSlotsFirst ? g_idSlotsFirst.data()
                                           : static_cast<InstanceIdSlot*>(MM_Alloc(sizeof(InstanceIdSlot) * fit, false));
    InstanceIdMask = static_cast<uint32_t>(fit - 1);
    std::fill_n(InstanceIdSlots, fit, kNoIdSlot);
    // Where two ids share a slot, the one visited last stays. The other is still found through the
    // hash.
    for (const auto& [id, instance] : g_idHash)
        if (id >= 0) IdSlotOf(id) = {id, instance};
}

// After the hash's answer for an id changed: a slot that holds the id takes the new answer (or
// lets the id go when there is none).
void RefreshIdSlot(int32_t id, CInstance* answer)
{
    // The slot may by now belong to another id that shares it, and that entry is still right, so
    // it is left alone.
    InstanceIdSlot& slot = IdSlotOf(id);
    if (slot.id == id) slot = answer ? InstanceIdSlot{id, answer} : kNoIdSlot;
}
} // namespace

// Files an instance under its id once, with inHash guarding against a second add. When the id is
// already taken, the newcomer waits in g_idLater and the slot cache is untouched, because the
// answer for that id has not changed. Negative ids enter the hash but get no slot.
void InstanceHash_Add(CInstance* instance)
{
    if (instance->inHash) return;
    ++InstanceHashEpoch;
    instance->inHash = true;
    if (!g_idHash.emplace(instance->id, instance).second)
    {
        g_idLater.emplace(instance->id, instance);
        return;
    }
    if (instance->id >= 0) IdSlotOf(instance->id) = {instance->id, instance};
    FitIdSlots();
}

void InstanceHash_Remove(CInstance* instance)
{
    if (!instance->inHash) return;
    instance->inHash = false;
    ++InstanceHashEpoch;
    // The search uses the current id, so an instance's id must not change while inHash is set, or
    // its entry would stay behind and point to a freed instance after deletion.
    auto it = g_idHash.find(instance->id);
    if (it != g_idHash.end() && it->second == instance)
    {
        auto next = g_idLater.find(instance->id); // the earliest of the later ones
        if (next == g_idLater.end())
        {
            g_idHash.erase(it);
            RefreshIdSlot(instance->id, nullptr);
            FitIdSlots();
            return;
        }
        // With A, B and C added under one id, removing A makes B the answer and leaves C waiting.
        // The number of distinct ids is unchanged, so the slots need no refit.
        it->second = next->second;
        g_idLater.erase(next);
        RefreshIdSlot(instance->id, it->second);
        return;
    }
    // The instance was not the answer for its id, so it leaves the waiting ones and neither hash
    // nor slot changes.
    auto [first, last] = g_idLater.equal_range(instance->id);
    for (auto later = first; later != last; ++later)
        if (later->second == instance)
        {
            g_idLater.erase(later);
            return;
        }
}

// Looks an id up in the hash and refills its slot on the way. A negative id answers null even if
// an instance was filed under it, which keeps the empty-slot mark -1 out of lookups.
CInstance* Instance_FindByIdInHash(int32_t id)
{
    if (id < 0) return nullptr;
    auto it = g_idHash.find(id);
    if (it == g_idHash.end()) return nullptr;
    IdSlotOf(id) = {id, it->second}; // the id met last keeps a slot two live ids share
    return it->second;
}

void InstancePendingList_Add(InstancePendingList& list, CInstance* instance)
{
    // The bit makes a repeated add do nothing, so an instance appears at most once in a list, and
    // one removal is enough to be rid of it.
    if (instance->pendingIn & list.bit) return;
    instance->pendingIn |= list.bit;
    if (list.count == list.capacity)
    {
        list.capacity = list.capacity ? list.capacity * 2 : 8;
        list.items = static_cast<CInstance**>(MM_Realloc(list.items, sizeof(CInstance*) * list.capacity));
    }
    list.items[list.count++] = instance;
}

void InstancePendingList_Remove(InstancePendingList& list, CInstance* instance)
{
    if (!(instance->pendingIn & list.bit)) return;
    instance->pendingIn &= uint8_t(~list.bit);
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i] == instance)
        {
            // The later entries move down one place instead of the last filling the gap, so the
            // remaining changes keep the order in which they were queued.
            for (int32_t j = i + 1; j < list.count; ++j)
                list.items[j - 1] = list.items[j];
            --list.count;
            return;
        }
}

void InstancePendingList_Clear(InstancePendingList& list)
{
    // The reset must come first, since it reads the items to clear each instance's bit. A bit left
    // set would keep the instance from ever being queued again.
    InstancePendingList_Reset(list);
    if (list.items) MemoryManager_Free(list.items);
    list.items = nullptr;
    list.capacity = 0;
}

// Empties the list but keeps its array for reuse. It writes to each listed instance, so all of
// them must still be alive, which the destructor ensures by taking itself off the lists.
void InstancePendingList_Reset(InstancePendingList& list)
{
    for (int32_t i = 0; i < list.count; ++i)
        list.items[i]->pendingIn &= uint8_t(~list.bit);
    list.count = 0;
}

void Instance_DeleteAll()
{
    // The first entry is read anew each round because the destructor unlinks the instance from its
    // list and the hash. An iterator kept across the delete would be invalid, and instances
    // waiting under a shared id move up and are reached in turn.
    while (CInstance* first = g_looseList.first)
        delete first;
    // Instances of rooms are deleted with their rooms; whatever is left in the hash goes here.
    while (!g_idHash.empty())
        delete g_idHash.begin()->second;
}

// --- Construction ------------------------------------------------------------------------------
CInstance::CInstance(float px, float py, int32_t pid, int32_t objectIndex, bool addToLists)
    : creationStamp(InstanceCreationCounter), id(pid), x(px), y(py), xstart(px), ystart(py), xprevious(px),
      yprevious(py)
{
    // -1 marks an alarm that is not set, the same answer GetAlarm gives for an index outside
    // 0..11.
    for (int32_t& a : alarm)
        a = -1;
    // Variables live in one of two forms for the whole life of the instance: a fixed array when
    // the game descriptor gives a slot count, otherwise a CVariableList. Copying, saving and
    // loading each branch on which one exists.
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
    // Must run before the insertion into the active list below, because it takes the depth from
    // the object and that list is placed by depth.
    SetObject(objectIndex, addToLists);
    MarkBoxDirty();
    if (addToLists)
    {
        InstanceHash_Add(this);
        Instance_ActiveList().Insert(this);
    }
}

CInstance::~CInstance()
{
    // Every structure that may hold a pointer to this instance is left before its own data is
    // freed. The hash removal still needs the id, and the list removals still need the nodes.
    Physics_DestroyInstanceBody(this);
    InstanceHash_Remove(this);
    if (list) list->Remove(this);
    LeaveObjectLists();
    CollisionIndex_Forget(this);
    // Nodes it may hold without having joined through its object (none in a consistent state)
    // must not outlive it.
    while (objectNodes)
        InstanceNode_Unlink(objectNodes);
    // A freed instance must not stay behind in any pending list.
    InstancePendingList_Remove(PendingObjectChanges, this);
    InstancePendingList_Remove(PendingDepthChanges, this);
    InstancePendingList_Remove(PendingActivationChanges, this);
    // Each value is released before the array goes, as freeing the array alone would not give up
    // what the values hold.
    for (int32_t i = 0; i < slotCount; ++i)
        Value_Release(slots[i]);
    if (slots) MemoryManager_Free(slots);
    delete variables;
    delete skeleton;
}

// Without an object there is nothing to join, and inObjectLists prevents a second set of nodes for
// an instance that has already joined.
void CInstance::EnterObjectLists()
{
    if (object && !inObjectLists)
    {
        object->AddInstance(this);
        inObjectLists = true;
        TouchIndex();
    }
}

void CInstance::LeaveObjectLists()
{
    if (!inObjectLists) return;
    // Its own nodes are exactly the lists its holder (the object it joined through) and the
    // holder's ancestors keep for it.
    while (objectNodes)
        InstanceNode_Unlink(objectNodes);
    inObjectLists = false;
    listedIn = nullptr;
    TouchIndex();
}

void CInstance::SetMarked(bool on)
{
    // The state before the write is compared with the one after, so the dead counts move only when
    // IsDead itself flips and not at each write of a flag.
    const bool wasDead = IsDead();
    marked = on;
    if (IsDead() != wasDead) LivenessChanged();
    RefreshWork();
}

void CInstance::SetDeactivated(bool on)
{
    const bool wasDead = IsDead();
    deactivated = on;
    if (IsDead() != wasDead) LivenessChanged();
    RefreshWork();
}

void CInstance::SetVisible(bool on)
{
    visible = on;
    RefreshWork();
}

void CInstance::SetGravity(float g)
{
    gravity = g;
    RefreshMotionWork();
}

// Each node remembers the state it was last counted with, so a list's dead count moves by exactly
// one per flip, however often this is called. Each list touched gets a fresh stamp from the shared
// counter, which shows that its content has changed.
void CInstance::LivenessChanged()
{
    const bool isDead = IsDead();
    for (InstanceNode* node = objectNodes; node; node = node->sibling)
        if (node->dead != isDead)
        {
            node->dead = isDead;
            node->list->dead += isDead ? 1 : -1;
            node->list->stamp = ++InstanceListStamp;
        }
    if (list && listDead != isDead)
    {
        listDead = isDead;
        list->dead += isDead ? 1 : -1;
        list->stamp = ++InstanceListStamp;
    }
}

// Makes the instance one of the given object at once, unlike ChangeObject, which leaves the lists
// for later. Index -1 is taken as 0. When no such object exists, the pointer is null, no list is
// joined, and mask, depth, flags and sprite keep their earlier values.
void CInstance::SetObject(int32_t objectIndex, bool addToObjectLists)
{
    if (objectIndex == -1) objectIndex = 0;
    LeaveObjectLists();
    previous_object = nullptr;
    object_index = objectIndex;
    object = Object_GetByIndex(objectIndex);
    if (object)
    {
        if (addToObjectLists) EnterObjectLists();
        mask_index = object->maskIndex;
        depth = static_cast<float>(object->depth);
        solid = (object->flags & OBJECT_FLAG_SOLID) != 0;
        visible = (object->flags & OBJECT_FLAG_VISIBLE) != 0;
        persistent = (object->flags & OBJECT_FLAG_PERSISTENT) != 0;
        SetSpriteIndex(object->spriteIndex);
    }
    MarkBoxDirty();
    RefreshWork();
}

// Takes on the new object's fields now but stays in the old object's lists until
// ApplyObjectChange, so that lists being walked are not altered under the walker.
void CInstance::ChangeObject(int32_t objectIndex)
{
    InstancePendingList_Add(PendingObjectChanges, this);
    // Only the first change in a row records the old object: going from A to B to C before the
    // change is applied still leaves A here, the object whose lists hold the instance.
    if (previous_object == nullptr) previous_object = object;
    object_index = objectIndex;
    object = Object_GetByIndex(objectIndex);
    // With an unknown index the change stays queued with a null object, and applying it then takes
    // the instance out of the old lists without joining new ones.
    if (object == nullptr) return;
    mask_index = object->maskIndex;
    depth = static_cast<float>(object->depth);
    solid = (object->flags & OBJECT_FLAG_SOLID) != 0;
    visible = (object->flags & OBJECT_FLAG_VISIBLE) != 0;
    persistent = (object->flags & OBJECT_FLAG_PERSISTENT) != 0;
    SetSpriteIndex(object->spriteIndex);
    InstancePendingList_Add(PendingDepthChanges, this);
    RecreatePhysicsBody(Run_Room);
    MarkBoxDirty();
    RefreshWork();
}

void CInstance::ApplyObjectChange()
{
    bool wasListed = inObjectLists;
    LeaveObjectLists();
    previous_object = nullptr;
    // An instance that was deactivated and in no object list stays out. One that was listed is
    // moved over even if deactivated.
    if (wasListed || !deactivated) EnterObjectLists();
    // Back into the active list by its depth; one in the deactivated list (activated during the
    // stage) is placed by the activation that follows.
    if (!deactivated && list == &Instance_ActiveList())
    {
        InstanceList* l = list;
        l->Remove(this);
        l->Insert(this);
    }
}

// Turns this instance into a copy of another, including its id, object and variables. It leaves
// the object lists first, since its nodes belong to the old object, and rejoins only when asked.
void CInstance::CopyFrom(const CInstance& s, bool addToObjectLists)
{
    LeaveObjectLists();
    object = nullptr;
    carried_over = false;
    // The id is overwritten without touching the id hash, so this must not run on an instance
    // filed there under a different id.
    id = s.id;
    sprite_index = s.sprite_index;
    image_index = s.image_index;
    image_speed = s.image_speed;
    image_xscale = s.image_xscale;
    image_yscale = s.image_yscale;
    image_angle = s.image_angle;
    image_alpha = s.image_alpha;
    image_blend = s.image_blend;
    mask_index = s.mask_index;
    depth = s.depth;
    precise = s.precise;
    x = s.x, y = s.y, xstart = s.xstart, ystart = s.ystart, xprevious = s.xprevious, yprevious = s.yprevious;
    direction = s.direction, speed = s.speed, friction = s.friction;
    gravity_direction = s.gravity_direction, gravity = s.gravity, hspeed = s.hspeed, vspeed = s.vspeed;
    bbox_dirty = s.bbox_dirty;
    bbox_left = s.bbox_left, bbox_top = s.bbox_top, bbox_right = s.bbox_right, bbox_bottom = s.bbox_bottom;
    // The box was written directly together with its dirty flag, so the collision index has to be
    // told here.
    TouchIndex();
    visible = s.visible, solid = s.solid, persistent = s.persistent;
    object_index = s.object_index;
    object = s.object;
    for (int i = 0; i < 12; ++i)
        alarm[i] = s.alarm[i];
    // Without two variable lists, slots are copied up to the shorter count, and any further slots
    // of this instance keep their values. Each old value is released before it is overwritten.
    if (variables && s.variables)
        variables->Copy(*s.variables);
    else
        for (int32_t i = 0; i < slotCount && i < s.slotCount; ++i)
        {
            Value_Release(slots[i]);
            Value_Copy(slots[i], s.slots[i]);
        }
    // At this point the instance is in no object list, so these setters can affect only the active
    // list's dead count. EnterObjectLists must come later, once the flags are final.
    SetMarked(s.marked);
    SetDeactivated(s.deactivated);
    path_index = s.path_index, path_position = s.path_position,
    path_positionprevious = s.path_positionprevious;
    path_speed = s.path_speed, path_scale = s.path_scale, path_orientation = s.path_orientation;
    path_endaction = s.path_endaction, path_xorigin = s.path_xorigin, path_yorigin = s.path_yorigin;
    timeline_index = s.timeline_index, timeline_positionprevious = s.timeline_positionprevious;
    timeline_position = s.timeline_position, timeline_speed = s.timeline_speed;
    timeline_running = s.timeline_running, timeline_loop = s.timeline_loop;
    outside_room = s.outside_room;
    creation_code = s.creation_code;
    if (addToObjectLists) EnterObjectLists();
    RefreshWork();
    if (s.skeleton && !s.skeleton->Orphaned())
    {
        // The copy gets a skeleton state of its own, because each instance deletes the one it
        // points to. An orphaned source state is passed over, as its data has already been freed.
        delete skeleton;
        skeleton = new CSkeletonInstance(static_cast<const SkSkeletonData*>(nullptr));
        skeleton->CopyFrom(*s.skeleton);
    }
}

// --- Setters -----------------------------------------------------------------------------------
void CInstance::SetImageXScale(float s)
{
    // Only a real change dirties the box, which spares the recomputation when a game assigns the
    // same scale in every step.
    if (s != image_xscale) MarkBoxDirty();
    image_xscale = s;
}

void CInstance::SetImageYScale(float s)
{
    if (s != image_yscale) MarkBoxDirty();
    image_yscale = s;
}

void CInstance::SetImageAngle(float a)
{
    if (a != image_angle) MarkBoxDirty();
    image_angle = a;
}

void CInstance::SetMaskIndex(int32_t i)
{
    if (i != mask_index) MarkBoxDirty();
    mask_index = i;
}

// Assigning an existing sprite drops the skeleton state even when the index is the same, so its
// animation starts afresh. An index without a sprite leaves the old state in place.
void CInstance::SetSpriteIndex(int32_t i)
{
    sprite_index = i;
    RefreshWork();
    if (Sprite_Exists(i))
    {
        delete skeleton;
        skeleton = nullptr;
        GetSkeleton();
    }
    MarkBoxDirty();
    SpriteCollisionInfo info;
    int32_t frames = Sprite_GetCollisionInfo(i, &info) ? info.frames : 0;
    // The frame position survives the change unless it lies past the end: with 4 frames, 3.7 is
    // kept and 4.2 becomes 0.
    if (Real_TruncToInt32OrMin(image_index) >= frames) image_index = 0.0f;
}

void CInstance::SetDirection(float d)
{
    direction = NormaliseAngle(d);
    UpdateHVSpeed();
}

// Speed may be negative, which moves the instance against its direction. The direction itself is
// not turned round.
void CInstance::SetSpeed(float s)
{
    if (s == speed) return;
    speed = s;
    UpdateHVSpeed();
}

// Recomputes direction and speed from the two components, so a negative speed set earlier comes
// back as a positive one with the matching direction.
void CInstance::SetHspeed(float h)
{
    if (h == hspeed) return;
    hspeed = h;
    UpdateDirectionSpeed();
}

void CInstance::SetVspeed(float v)
{
    if (v == vspeed) return;
    vspeed = v;
    UpdateDirectionSpeed();
}

void CInstance::SetPathPosition(float p)
{
    path_position = std::clamp(p, 0.0f, 1.0f);
}

void CInstance::SetPathPositionPrevious(float p)
{
    path_positionprevious = std::clamp(p, 0.0f, 1.0f);
}

int32_t CInstance::GetAlarm(int32_t index) const
{
    return index >= 0 && index < 12 ? alarm[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (index >= 0 && index < 12) alarm[index] = value;
}

void CInstance::SetDepth(float d)
{
    if (d == depth) return;
    depth = d;
    // The active list still has the instance at its old place. Queuing the change lets the move
    // happen later, when no one is walking the list.
    InstancePendingList_Add(PendingDepthChanges, this);
}

// --- Motion ------------------------------------------------------------------------------------
void CInstance::UpdateDirectionSpeed()
{
    if (hspeed != 0.0f)
    {
        // Screen y grows downwards while directions turn counter-clockwise, so the sign is
        // reversed. With hspeed 3 and vspeed -3, atan2 gives -45 and the direction is 45; with
        // vspeed 3 it gives 45 and the direction is 315.
        float d = static_cast<float>(std::atan2(vspeed, hspeed) * 180.0 / M_PI);
        direction = d <= 0.0f ? -d : 360.0f - d;
    }
    else
    {
        // With no horizontal part, moving down is 270 and up is 90. At rest the direction becomes
        // 0, so the former direction is lost.
        direction = vspeed > 0.0f ? 270.0f : vspeed < 0.0f ? 90.0f : 0.0f;
    }
    direction = NormaliseAngle(Snap(direction));
    speed = Snap(std::sqrt(hspeed * hspeed + vspeed * vspeed));
    MarkBoxDirty();
    RefreshMotionWork();
}

// Derives the components from direction and speed without writing those two back, so repeated
// calls build up no rounding error. Speed 4 at direction 90 gives hspeed 0, once the remainder
// near 1e-16 is snapped, and vspeed -4.
void CInstance::UpdateHVSpeed()
{
    double a = direction * M_PI / 180.0;
    hspeed = Snap(static_cast<float>(speed * std::cos(a)));
    vspeed = Snap(static_cast<float>(-speed * std::sin(a)));
    MarkBoxDirty();
    RefreshMotionWork();
}

// Adds a vector to the present motion, then derives direction and speed from the sum. A push of
// 0.5 at direction 270 raises vspeed by 0.5, since vspeed is positive downwards.
void CInstance::AddMotion(float dir, float spd)
{
    double a = dir * M_PI / 180.0;
    hspeed = static_cast<float>(hspeed + std::cos(a) * spd);
    vspeed = static_cast<float>(vspeed - std::sin(a) * spd);
    UpdateDirectionSpeed();
}

void CInstance::ApplyFrictionGravity()
{
    if (friction != 0.0f && speed != 0.0f)
    {
        float n = speed > 0.0f ? speed - friction : speed + friction;
        // Friction may stop the instance but never reverse it: speed 0.3 with friction 0.5 would
        // give -0.2 and becomes 0. A speed of -2 moves towards zero in the same way, to -1.5.
        if ((speed > 0.0f && n < 0.0f) || (speed < 0.0f && n > 0.0f))
        {
            speed = 0.0f;
            UpdateHVSpeed();
        }
        else if (n != speed)
        {
            speed = n;
            UpdateHVSpeed();
        }
    }
    // Gravity comes after friction, so the speed it adds in this call is not slowed until the next
    // one.
    if (gravity != 0.0f) AddMotion(gravity_direction, gravity);
}

CSkeletonInstance* CInstance::GetSkeleton()
{
    // A state whose skeleton data was freed under it (its sprite deleted, replaced or assigned
    // over) points into freed memory: it goes, and a skeleton sprite shown now makes a new one.
    if (skeleton && skeleton->Orphaned())
    {
        delete skeleton;
        skeleton = nullptr;
    }
    const CSprite* sprite = Sprite_Exists(sprite_index) ? Sprite_Data(sprite_index) : nullptr;
    // The state is made at first use, for sprites of kind 2 that carry skeleton data, and then
    // kept. The instance owns it.
    if (sprite && sprite->kind == 2 && sprite->skeleton && !skeleton) skeleton = new CSkeletonInstance(sprite->skeleton);
    return skeleton;
}

int32_t CInstance::GetImageNumber() const
{
    const CSprite* sprite = Sprite_Exists(sprite_index) ? Sprite_Data(sprite_index) : nullptr;
    // A skeleton counts the frames of one loop of its current animation at the room speed.
    if (sprite && sprite->kind == 2)
    {
        // The const is cast away because asking for the skeleton may create or drop the state.
        CSkeletonInstance* state = const_cast<CInstance*>(this)->GetSkeleton();
        return state ? state->FramesPerLoop() : 0;
    }
    SpriteCollisionInfo info;
    return Sprite_GetCollisionInfo(sprite_index, &info) ? info.frames : 0;
}

void CInstance::StartPath(int32_t path, float spd, float scale, float orientation, bool absolute,
                          int32_t endAction)
{
    path_index = path;
    if (path < 0) return;
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!(Path_GetLength(path) > 0.0f))
    {
        path_index = -1;
        return;
    }
    path_speed = spd;
    // A path followed backwards begins at its far end, so that a negative speed has somewhere to
    // go.
    path_position = path_positionprevious = spd >= 0.0f ? 0.0f : 1.0f;
    path_scale = scale;
    if (scale < 0.0f)
    {
        path_index = -1;
        return;
    }
    path_orientation = orientation;
    path_endaction = endAction;
    if (absolute)
    {
        float px, py, f;
        Path_GetPoint(path, path_position, &px, &py, &f);
        SetPosition(px, py);
    }
    // Taken after the optional jump to the path's point, because AdvancePath adds its offsets to
    // this origin. A relative path is therefore laid out from where the instance stands.
    path_xorigin = x;
    path_yorigin = y;
    RefreshMotionWork();
}

// Moves the position along the path by one step, handles reaching an end, and places the instance
// there directly. Answers true when an end was reached while path_speed was not zero.
bool CInstance::AdvancePath()
{
    if (path_index < 0) return false;
    float length = Path_GetLength(path_index);
    if (!(length > 0.0f)) return false;
    float o = path_orientation * kPiF / 180.0f;
    float c = std::cos(o), s = std::sin(o);
    float px, py, f;
    Path_GetPoint(path_index, path_position, &px, &py, &f);
    // The fraction covered is the speed, scaled by the point's percentage, over the length. Speed
    // 5 at 100 percent and scale 1 on a length of 200 adds 0.025. Scale 2 adds 0.0125, so the
    // enlarged path is followed at the same speed on screen.
    path_position += path_speed * (f / (path_scale * 100.0f)) / length;
    bool ended = false;
    if (path_position >= 1.0f || path_position <= 0.0f)
    {
        ended = path_speed != 0.0f;
        switch (path_endaction)
        {
        case 1:
            // The overshoot is carried into the next round, so the pace stays even: 1.03 continues
            // at 0.03, and -0.02 at 0.98.
            path_position += path_position < 0.0f ? 1.0f : -1.0f;
            break;
        case 2:
        {
            float x0, y0, x1, y1;
            Path_GetPoint(path_index, 0.0f, &x0, &y0, &f);
            Path_GetPoint(path_index, 1.0f, &x1, &y1, &f);
            float dx = x1 - x0, dy = y1 - y0;
            // The vector from the path's start to its end, turned and scaled as the path is.
            // Moving the origin by it makes the next round begin where this one stopped, without a
            // jump back.
            float ex = (c * dx + s * dy) * path_scale, ey = (c * dy - s * dx) * path_scale;
            if (path_position < 0.0f)
            {
                path_xorigin -= ex, path_yorigin -= ey;
                path_position += 1.0f;
            }
            else
            {
                path_xorigin += ex, path_yorigin += ey;
                path_position -= 1.0f;
            }
            break;
        }
        case 3:
            if (path_position < 0.0f)
            {
                path_position = -path_position;
                path_speed = std::fabs(path_speed);
            }
            else
            {
                // Reflects the overshoot at the end, so 1.03 becomes 0.97 and the speed turns
                // negative. At the start, -0.02 becomes 0.02 and the speed turns positive.
                path_position = 2.0f - path_position;
                path_speed = -std::fabs(path_speed);
            }
            break;
        default:
            if (path_speed != 0.0f)
            {
                path_position = 1.0f;
                path_index = -1;
            }
            break;
        }
    }
    // The target uses the path even when the stop above ended following it.
    int32_t path = path_index >= 0 ? path_index : 0;
    float x0, y0, tx0, ty0;
    Path_GetPoint(path, 0.0f, &x0, &y0, &f);
    Path_GetPoint(path, path_position, &tx0, &ty0, &f);
    float dx = tx0 - x0, dy = ty0 - y0;
    // Turns the offset from the path's first point counter-clockwise on a screen whose y grows
    // downwards. At orientation 90, an offset of (10, 0) becomes (0, -10), so a path leading right
    // leads up.
    float tx = (c * dx + s * dy) * path_scale + path_xorigin;
    float ty = (c * dy - s * dx) * path_scale + path_yorigin;
    // The components are set only so that direction follows the path. The speed is then cleared,
    // which keeps the direction, because the position is written here and ordinary motion would
    // otherwise move the instance a second time.
    SetHspeed(tx - x);
    SetVspeed(ty - y);
    if (speed != 0.0f)
    {
        speed = 0.0f;
        UpdateHVSpeed();
    }
    if (tx != x || ty != y)
    {
        x = tx;
        y = ty;
        MarkBoxDirty();
    }
    return ended;
}

// --- Bounding box and collisions --------------------------------------------------------------
namespace
{
// The last pixel before an edge. A position out of the integer range rounds to the lowest
// integer (NaN does too), which has no pixel before it: it stays.
int32_t PixelBefore(int32_t edge)
{
    return edge == INT32_MIN ? edge : edge - 1;
}
} // namespace

// Rebuilds the box in whole pixels, all four edges inclusive, from the mask sprite if one is set
// and else the shown sprite. Without collision data the box shrinks to the single pixel at the
// position and the instance is not precise.
void CInstance::ComputeBoundingBox()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_COMPUTE_BOUNDING_BOX);
    SpriteCollisionInfo s;
    int32_t sprite = mask_index >= 0 ? mask_index : sprite_index;
    if (!Sprite_GetCollisionInfo(sprite, &s))
    {
        bbox_left = bbox_right = Real_TruncToInt32OrMin(x);
        bbox_top = bbox_bottom = Real_TruncToInt32OrMin(y);
        precise = false;
        bbox_dirty = false;
        return;
    }
    float xs = image_xscale, ys = image_yscale;
    if (image_angle == 0.0f)
    {
        int32_t l = RoundEven(x + (s.left - s.originX) * xs);
        // The width is added to the rounded left edge, so it does not vary with the fraction of x.
        // With x 100, origin 16 and columns 0..31, the edges are 84 and 116 and the box 84..115.
        // Scale -1 gives 116 and 84, which the swap turns into the same box.
        int32_t r = RoundEven(l + (s.right - s.left + 1) * xs);
        if (r < l) std::swap(l, r);
        int32_t t = RoundEven(y + (s.top - s.originY) * ys);
        int32_t b = RoundEven(t + (s.bottom - s.top + 1) * ys);
        if (b < t) std::swap(t, b);
        bbox_left = l, bbox_right = PixelBefore(r), bbox_top = t, bbox_bottom = PixelBefore(b);
    }
    else
    {
        float x0 = (std::min(s.left, s.right) - s.originX) * xs;
        float x1 = (std::max(s.left, s.right) - s.originX + 1) * xs;
        float y0 = (std::min(s.top, s.bottom) - s.originY) * ys;
        float y1 = (std::max(s.top, s.bottom) - s.originY + 1) * ys;
        float a = image_angle * kPiF / 180.0f;
        float c = std::cos(a), sn = std::sin(a);
        // Each extreme of the turned rectangle is the sum of the extremes of its two terms, so the
        // four corners need not be compared. At 100,100 and 90 degrees, a shape spanning -16..16
        // by -4..4 gets the box 96..103 by 84..115.
        bbox_left = RoundEven(x + std::min(c * x0, c * x1) + std::min(sn * y0, sn * y1));
        bbox_right = PixelBefore(RoundEven(x + std::max(c * x0, c * x1) + std::max(sn * y0, sn * y1)));
        bbox_top = RoundEven(y + std::min(c * y0, c * y1) - std::max(sn * x0, sn * x1));
        bbox_bottom = PixelBefore(RoundEven(y + std::max(c * y0, c * y1) - std::min(sn * x0, sn * x1)));
    }
    precise = s.precise;
    bbox_dirty = false;
}

// The collision sprite of an instance (mask, else sprite) when it exists with frames.
namespace
{
CSprite* CollisionSpriteData(const CInstance* i)
{
    CSprite* s = Sprite_Data(i->mask_index >= 0 ? i->mask_index : i->sprite_index);
    return s && s->frameCount > 0 ? s : nullptr;
}

int32_t FrameOf(const CInstance* i)
{
    // The floor matters below zero, where truncation alone would turn -0.5 into frame 0 instead of
    // -1.
    return Real_TruncToInt32OrMin(std::floor(i->image_index));
}

SpriteRect BoxOf(const CInstance* i)
{
    return {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
}

SkeletonPose PoseOf(const CInstance* i)
{
    return {FrameOf(i), i->x, i->y, i->image_xscale, i->image_yscale, i->image_angle};
}

// The skeleton state, when the instance has one, poses itself and its bounds become the
// instance's box (precise from then on).
CSkeletonInstance* SkeletonBox(CInstance* i)
{
    CSkeletonInstance* state = i->GetSkeleton();
    if (!state) return nullptr;
    SpriteRect r;
    // The pose has to be applied before the bounds are asked for, since they depend on it.
    state->Pose(PoseOf(i), nullptr);
    if (state->GetBoundingBox(&r, PoseOf(i)))
    {
        i->bbox_left = r.left, i->bbox_top = r.top, i->bbox_right = r.right, i->bbox_bottom = r.bottom;
        // Clearing the flag keeps the RefreshBoundingBox call that follows in the collision tests
        // from replacing these bounds with the sprite's.
        i->bbox_dirty = false;
        i->precise = true;
    }
    return state;
}
} // namespace

bool CInstance::ContainsPoint(float px, float py, bool askPrecise)
{
    CSkeletonInstance* state = SkeletonBox(this);
    if (marked) return false;
    RefreshBoundingBox();
    // The edges are inclusive pixels, so the box reaches up to but not including right + 1: for
    // 84..115, a point at 115.9 is inside and one at 116 is not.
    if (px < bbox_left || px >= bbox_right + 1 || py < bbox_top || py >= bbox_bottom + 1) return false;
    CSprite* s = CollisionSpriteData(this);
    if (s == nullptr) return false;
    if (!askPrecise || !precise) return true;
    if (state) return state->CollidePoint(PoseOf(this), px, py);
    return s->CollidePoint(FrameOf(this), BoxOf(this), RoundEven(x), RoundEven(y), image_xscale, image_yscale,
                           image_angle, Real_TruncToInt32OrMin(std::floor(px)), Real_TruncToInt32OrMin(std::floor(py)));
}

bool CInstance::CollidesRectangle(float x1, float y1, float x2, float y2, bool askPrecise)
{
    CSkeletonInstance* state = SkeletonBox(this);
    if (marked) return false;
    RefreshBoundingBox();
    float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (bbox_right + 1 <= minx || bbox_left > maxx || bbox_bottom + 1 <= miny || bbox_top > maxy) return false;
    // The box answer comes before the sprite is looked up, so an instance without a collision
    // sprite can still be hit here through its one-pixel box. ContainsPoint refuses such an
    // instance.
    if (!askPrecise || !precise) return true;
    CSprite* s = CollisionSpriteData(this);
    if (s == nullptr) return false;
    SpriteRect r{RoundEven(minx), RoundEven(miny), RoundEven(maxx), RoundEven(maxy)};
    if (state) return state->CollideRectangle(PoseOf(this), float(r.left), float(r.top), float(r.right), float(r.bottom));
    return s->CollideRectangle(FrameOf(this), BoxOf(this), RoundEven(x), RoundEven(y), image_xscale, image_yscale,
                               image_angle, r);
}

bool PointInEllipse(const IntRect& r, float px, float py)
{
    // In 64 bits: an ellipse far out (its corners rounded to the ends of the 32-bit range) has a
    // width and a centre that 32 bits cannot hold.
    const int64_t cx = (int64_t{r.left} + r.right) / 2, cy = (int64_t{r.top} + r.bottom) / 2;
    const int64_t rx = (int64_t{r.right} - r.left) / 2, ry = (int64_t{r.bottom} - r.top) / 2;
    // For corners 0,0 and 20,10 the centre is 10,5 and the radii 10 and 5. The point 16,8 gives
    // 0.36 + 0.36 and is inside, while 18,9 gives 0.64 + 0.64 and is outside.
    double a = (px - static_cast<float>(cx)) / static_cast<double>(rx);
    double b = (py - static_cast<float>(cy)) / static_cast<double>(ry);
    // When two edges are only one apart, the halved radius is 0 and the quotient infinite or NaN.
    // The comparison then fails, so no point counts as inside.
    return a * a + b * b <= 1.0;
}

bool CInstance::CollidesEllipse(float x1, float y1, float x2, float y2, bool askPrecise)
{
    CSkeletonInstance* state = SkeletonBox(this);
    if (marked) return false;
    RefreshBoundingBox();
    float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (bbox_right + 1 <= minx || bbox_left > maxx || bbox_bottom + 1 <= miny || bbox_top > maxy) return false;
    // A flat ellipse is its rectangle.
    if (RoundEven(x1) == RoundEven(x2) || RoundEven(y1) == RoundEven(y2))
        return CollidesRectangle(x1, y1, x2, y2, askPrecise);
    IntRect e{RoundEven(minx), RoundEven(miny), RoundEven(maxx), RoundEven(maxy)};
    // The box meets the ellipse when the centre lies within its columns or its rows, or when one
    // of its corners lies inside the ellipse.
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    // The box already overlaps the ellipse's rectangle. If it also spans the centre's column or
    // row, it must touch one of the ellipse's axes. Otherwise it lies wholly within one quarter,
    // where its nearest corner decides.
    const bool xIn = cx >= bbox_left && cx <= bbox_right, yIn = cy >= bbox_top && cy <= bbox_bottom;
    if (!xIn && !yIn &&
        !(PointInEllipse(e, bbox_left, bbox_top) || PointInEllipse(e, bbox_right, bbox_top) ||
          PointInEllipse(e, bbox_left, bbox_bottom) || PointInEllipse(e, bbox_right, bbox_bottom)))
        return false;
    if (!askPrecise || !precise) return true;
    CSprite* s = CollisionSpriteData(this);
    if (s == nullptr) return false;
    if (state) return state->CollideEllipse(PoseOf(this), {e.left, e.top, e.right, e.bottom});
    return s->CollideEllipse(FrameOf(this), BoxOf(this), RoundEven(x), RoundEven(y), image_xscale, image_yscale,
                             image_angle, {e.left, e.top, e.right, e.bottom});
}

bool CInstance::CollidesLine(float x1, float y1, float x2, float y2, bool askPrecise)
{
    CSkeletonInstance* state = SkeletonBox(this);
    if (marked) return false;
    RefreshBoundingBox();
    {
        float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
        if (bbox_right + 1 <= minx || bbox_left > maxx || bbox_bottom + 1 <= miny || bbox_top > maxy) return false;
    }
    // Running from left to right leaves one clipping case for each side of the box.
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    // Clip the segment to the box's columns, left .. right + 1, moving the ends along the line.
    const float l = static_cast<float>(bbox_left), r = static_cast<float>(bbox_right + 1);
    float ax = x1, ay = y1, bx = x2, by = y2;
    if (x2 != x1)
    {
        // For a line from 0,0 to 100,50 and columns 20..39, the clipped ends are 20,10 and 40,20.
        // A box whose top is 25 is then missed, although the line's own rectangle overlaps it.
        const float slope = (y2 - y1) / (x2 - x1);
        if (x1 < l) ax = l, ay = y1 + (l - x1) * slope;
        if (x2 > r) bx = r, by = y1 + (r - x1) * slope;
    }
    if (ay < bbox_top && by < bbox_top) return false;
    if (ay >= bbox_bottom + 1 && by >= bbox_bottom + 1) return false;
    if (!askPrecise || !precise) return true;
    CSprite* s = CollisionSpriteData(this);
    if (s == nullptr) return false;
    if (state)
        return state->CollideLine(PoseOf(this), float(RoundEven(ax)), float(RoundEven(ay)), float(RoundEven(bx)),
                                  float(RoundEven(by)));
    return s->CollideLine(FrameOf(this), BoxOf(this), RoundEven(x), RoundEven(y), image_xscale, image_yscale,
                          image_angle, RoundEven(ax), RoundEven(ay), RoundEven(bx), RoundEven(by));
}

bool Collision_Instance(CInstance* a, CInstance* b, bool askPrecise)
{
    ProfileMark mark(PROFILE_PHASE, PHASE_COLLISION_INSTANCE);
    if (a == b || a->marked || b->marked) return false;
    // A skeleton on either side takes over the test. The call is made on the instance that has
    // one, because CollidesSkeleton answers false without a state of its own.
    if (a->GetSkeleton()) return a->CollidesSkeleton(b, askPrecise);
    if (b->GetSkeleton()) return b->CollidesSkeleton(a, askPrecise);
    a->RefreshBoundingBox();
    b->RefreshBoundingBox();
    // The edges are inclusive, so sharing one pixel column is enough: 84..115 meets 115..120 but
    // not 116..120.
    if (!(b->bbox_left <= a->bbox_right && a->bbox_left <= b->bbox_right && b->bbox_top <= a->bbox_bottom &&
          a->bbox_top <= b->bbox_bottom))
        return false;
    CSprite* sa = CollisionSpriteData(a);
    CSprite* sb = sa ? CollisionSpriteData(b) : nullptr;
    if (sb == nullptr) return false;
    // Two box-shaped instances are settled by the overlap alone. One precise partner is enough to
    // call for the mask test.
    if (!askPrecise || (!a->precise && !b->precise)) return true;
    return sa->PreciseCollision(FrameOf(a), BoxOf(a), RoundEven(a->x), RoundEven(a->y), a->image_xscale,
                                a->image_yscale, a->image_angle, sb, FrameOf(b), BoxOf(b), RoundEven(b->x),
                                RoundEven(b->y), b->image_xscale, b->image_yscale, b->image_angle);
}

bool CInstance::CollidesSkeleton(CInstance* other, bool askPrecise)
{
    CSkeletonInstance* mine = SkeletonBox(this);
    CSkeletonInstance* theirs = SkeletonBox(other);
    RefreshBoundingBox();
    other->RefreshBoundingBox();
    if (!(other->bbox_left <= bbox_right && bbox_left <= other->bbox_right && other->bbox_top <= bbox_bottom &&
          bbox_top <= other->bbox_bottom))
        return false;
    // The other instance needs a collision sprite with frames even when it has a skeleton state.
    // Its state is preferred for the precise test, and the sprite mask serves when there is none.
    CSprite* sb = CollisionSpriteData(other);
    if (sb == nullptr || mine == nullptr) return false;
    if (!askPrecise || (!precise && !other->precise)) return true;
    if (theirs) return mine->CollideSkeleton(PoseOf(this), *theirs, PoseOf(other));
    return mine->CollideSpriteMask(PoseOf(this), sb, BoxOf(other), FrameOf(other), float(RoundEven(other->x)),
                                   float(RoundEven(other->y)), other->image_xscale, other->image_yscale,
                                   other->image_angle);
}

// --- Saved games -------------------------------------------------------------------------------
namespace
{
// Numbers pass through a real Value on their way to the buffer. A double holds each 32-bit integer
// exactly, so nothing is lost.
void PutI(IBuffer* b, int32_t v)
{
    Value t;
    Value_SetReal(t, v);
    b->Write(BUFFER_S32, t);
}
void PutU(IBuffer* b, uint32_t v)
{
    Value t;
    Value_SetReal(t, v);
    b->Write(BUFFER_U32, t);
}
void PutF(IBuffer* b, float v)
{
    Value t;
    Value_SetReal(t, v);
    b->Write(BUFFER_F32, t);
}
bool GetD(IBuffer* b, int32_t type, double* out)
{
    Value t;
    if (!b->Read(type, t)) return false;
    *out = Value_AsReal(t);
    Value_Release(t);
    return true;
}
bool GetI(IBuffer* b, int32_t* out)
{
    double d;
    if (!GetD(b, BUFFER_S32, &d)) return false;
    *out = Real_TruncToInt32OrMin(d);
    return true;
}
// Goes through 64 bits because the upper half of the unsigned range, such as 4294967295, does not
// fit a signed 32-bit integer.
bool GetU(IBuffer* b, uint32_t* out)
{
    double d;
    if (!GetD(b, BUFFER_U32, &d)) return false;
    *out = static_cast<uint32_t>(Real_ToInt64Trunc(d));
    return true;
}
bool GetF(IBuffer* b, float* out)
{
    double d;
    if (!GetD(b, BUFFER_F32, &d)) return false;
    *out = static_cast<float>(d);
    return true;
}
// Flags are stored as whole 32-bit integers, and any value but 0 reads as true.
bool GetB(IBuffer* b, bool* out)
{
    int32_t v;
    if (!GetI(b, &v)) return false;
    *out = v != 0;
    return true;
}
} // namespace

SerialiseResult CInstance::Save(IBuffer* b)
{
    // The stream carries the four edges but not the dirty flag, so the box has to be current
    // before it is written.
    RefreshBoundingBox();
    PutI(b, id);
    PutI(b, deactivated);
    PutI(b, object_index);
    PutI(b, sprite_index);
    for (float f : {image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha})
        PutF(b, f);
    PutU(b, image_blend);
    PutI(b, mask_index);
    PutF(b, depth);
    PutI(b, precise);
    for (float f : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity_direction,
                    gravity, hspeed, vspeed})
        PutF(b, f);
    // Left and right come before top and bottom here, unlike the order used elsewhere, and Load
    // reads them the same way. Any change to the order or type of a field has to be made in both.
    for (int32_t v : {bbox_left, bbox_right, bbox_top, bbox_bottom})
        PutI(b, v);
    PutI(b, visible), PutI(b, solid), PutI(b, persistent);
    for (int32_t a : alarm)
        PutI(b, a);
    PutI(b, marked);
    PutI(b, path_index);
    for (float f : {path_position, path_positionprevious, path_speed, path_scale, path_orientation})
        PutF(b, f);
    PutI(b, path_endaction);
    PutF(b, path_xorigin), PutF(b, path_yorigin);
    PutI(b, timeline_index);
    PutF(b, timeline_positionprevious), PutF(b, timeline_position), PutF(b, timeline_speed);
    PutI(b, timeline_running), PutI(b, timeline_loop), PutI(b, outside_room);
    if (variables) return variables->Save(b);
    PutI(b, slotCount);
    SerialiseResult result = SERIALISE_OK;
    // Stops at the first value that cannot be written and hands its result to the caller, leaving
    // what was already written in the buffer.
    for (int32_t i = 0; i < slotCount && result == SERIALISE_OK; ++i)
        result = Value_Serialise(slots[i], b);
    return result;
}

// Reads what Save wrote, in the same order. On a false answer the instance is left partly filled,
// so the caller must not go on using it as a loaded one.
bool CInstance::Load(IBuffer* b, bool inCurrentRoom)
{
    int32_t objectIndex;
    bool wasDeactivated = false, wasMarked = false;
    if (!GetI(b, &id) || !GetB(b, &wasDeactivated) || !GetI(b, &objectIndex)) return false;
    SetDeactivated(wasDeactivated);
    // The deactivated flag is read first because it decides whether the object lists are joined.
    // The object's defaults are set here too, so the stored fields must be read afterwards to
    // replace them.
    SetObject(objectIndex, !deactivated && inCurrentRoom);
    // From here on each read runs only while all the earlier ones succeeded, so a short stream
    // stops at its first gap.
    bool ok = GetI(b, &sprite_index);
    for (float* f : {&image_index, &image_speed, &image_xscale, &image_yscale, &image_angle, &image_alpha})
        ok = ok && GetF(b, f);
    ok = ok && GetU(b, &image_blend) && GetI(b, &mask_index) && GetF(b, &depth) && GetB(b, &precise);
    for (float* f : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                     &gravity_direction, &gravity, &hspeed, &vspeed})
        ok = ok && GetF(b, f);
    for (int32_t* v : {&bbox_left, &bbox_right, &bbox_top, &bbox_bottom})
        ok = ok && GetI(b, v);
    ok = ok && GetB(b, &visible) && GetB(b, &solid) && GetB(b, &persistent);
    for (int32_t& a : alarm)
        ok = ok && GetI(b, &a);
    ok = ok && GetB(b, &wasMarked) && GetI(b, &path_index);
    // Goes through the setter because the instance may already be in the object lists, whose dead
    // counts have to follow.
    SetMarked(wasMarked);
    for (float* f : {&path_position, &path_positionprevious, &path_speed, &path_scale, &path_orientation})
        ok = ok && GetF(b, f);
    ok = ok && GetI(b, &path_endaction) && GetF(b, &path_xorigin) && GetF(b, &path_yorigin) &&
         GetI(b, &timeline_index) && GetF(b, &timeline_positionprevious) && GetF(b, &timeline_position) &&
         GetF(b, &timeline_speed) && GetB(b, &timeline_running) && GetB(b, &timeline_loop) &&
         GetB(b, &outside_room);
    // Sprite, visibility, speeds and path were written straight into their fields, past the
    // setters that would have refreshed the work state.
    RefreshWork();
    if (!ok) return false;
    if (variables) return variables->Load(b);
    int32_t stored;
    if (!GetI(b, &stored) || stored < 0) return false;
    // A differing count is tolerated with a warning: surplus stored values are read and dropped,
    // and slots without a stored value keep what they had.
    if (stored != slotCount)
        DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
    for (int32_t i = 0; i < stored; ++i)
    {
        // Values beyond the game's slots are read and dropped.
        Value v{};
        if (!Value_Deserialise(v, b)) return false;
        if (i < slotCount)
        {
            Value_Release(slots[i]);
            // The slot takes over the value as it is, so v is not released on this branch. The old
            // content had to be released first.
            slots[i] = v;
        }
        else
        {
            Value_Release(v);
        }
    }
    return true;
}
