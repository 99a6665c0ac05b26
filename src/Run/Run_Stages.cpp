// Run_Stages: the event stages of the step. Each stage takes a stage value from the creation
// counter, walks the per-event object lists and the objects' own instance lists, and skips
// instances that are destroyed, deactivated or newer than the stage.
#include "Run/Run_Main.h"

#include "Debug/Debug_Profiler.h"
#include "Graphics/Graphics_Room.h"
#include "IO/IO_Frame.h"
#include "IO/IO_Gamepad.h"
#include "IO/IO_Input.h"
#include "Linux/Platform_Pad.h"
#include "Motion/Motion_CollisionIndex.h"
#include "Motion/Motion_Target.h"
#include "Networking/Networking_Async.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Main.h"
#include "Run/Run_Hooks.h"
#include "Run/Run_Instance.h"
#include "Sprite/Sprite_Query.h"
#include "TimeLine/TimeLine_Main.h"

#include <cmath>

uint32_t JoystickPresentMask = 0;

namespace
{
float g_mouseX = 0.0f, g_mouseY = 0.0f;
float g_mousePrevX = 0.0f, g_mousePrevY = 0.0f;

inline bool Takes(const CInstance* i, int64_t stage)
{
    return !i->marked && !i->deactivated && i->creationStamp <= stage;
}

// Calls f(instance) for every instance of every object listed for (type, number).
template <typename F> void WalkListed(int32_t type, int32_t number, int64_t stage, F f)
{
    if (number < 0 || number > 255) return;
    const ObjectEventList& list = ObjectEventLists[type][number];
    for (int32_t k = 0; k < list.count; ++k)
    {
        CObject* object = Object_GetByIndex(list.objects[k]);
        if (object == nullptr) continue;
        for (InstanceNode* n = object->instances.head; n; n = n->next)
        {
            CInstance* i = n->instance;
            if (Takes(i, stage)) f(i);
        }
    }
}

void CommonWalk(int32_t type, int32_t number)
{
    int64_t stage = Stage_Next();
    WalkListed(type, number, stage, [&](CInstance* i) { PerformInstanceEvent(i, i, type, number); });
}

void MouseAt(int32_t number)
{
    int64_t stage = Stage_Next();
    WalkListed(EVENT_MOUSE, number, stage,
               [&](CInstance* i)
               {
                   if (i->ContainsPoint(g_mouseX, g_mouseY, true))
                       PerformInstanceEvent(i, i, EVENT_MOUSE, number);
               });
}

void Mouse(int32_t number)
{
    CommonWalk(EVENT_MOUSE, number);
}

// The instance's box when its sprite or mask names a sprite, else its position as a point box.
bool BoxOf(CInstance* i, float* l, float* t, float* r, float* b)
{
    SpriteCollisionInfo info;
    if (Sprite_GetCollisionInfo(i->sprite_index, &info) || Sprite_GetCollisionInfo(i->mask_index, &info))
    {
        i->RefreshBoundingBox();
        *l = static_cast<float>(i->bbox_left), *t = static_cast<float>(i->bbox_top);
        *r = static_cast<float>(i->bbox_right), *b = static_cast<float>(i->bbox_bottom);
        return true;
    }
    return false;
}

bool PointIn(float px, float py, float l, float t, float r, float b)
{
    return px >= l && px <= r && py >= t && py <= b;
}
} // namespace

void HandleStep(int32_t number)
{
    ProfileMark mark(PROFILE_PHASE, PHASE_HANDLE_STEP);
    CommonWalk(EVENT_STEP, number);
}

void HandleAlarm()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_HANDLE_ALARM);
    int64_t stage = Stage_Next();
    for (int32_t a = 0; a < 12; ++a)
        WalkListed(EVENT_ALARM, a, stage,
                   [&](CInstance* i)
                   {
                       if (i->alarm[a] < 0) return;
                       if (--i->alarm[a] == 0) PerformInstanceEvent(i, i, EVENT_ALARM, a);
                   });
}

void Events_Timelines()
{
    int64_t stage = Stage_Next();
    for (CInstance* i = Instance_ActiveFirst(); i;)
    {
        CInstance* next = i->activeNext;
        if (Takes(i, stage) && i->timeline_running && i->timeline_index >= 0) TimeLine_Advance(i);
        i = next;
    }
}

void Events_Keyboard()
{
    bool anyDown = false, anyPressed = false, anyReleased = false;
    for (int32_t key = 8; key < 256; ++key)
    {
        bool down = Keyboard_Down[key] != 0, pressed = Keyboard_Pressed[key] != 0;
        bool released = Keyboard_Released[key] != 0;
        if (down || pressed)
        {
            anyDown = true;
            CommonWalk(EVENT_KEYBOARD, key);
        }
        if (pressed)
        {
            anyPressed = true;
            CommonWalk(EVENT_KEYPRESS, key);
        }
        if (released)
        {
            anyReleased = true;
            CommonWalk(EVENT_KEYRELEASE, key);
        }
    }
    CommonWalk(EVENT_KEYBOARD, anyDown ? 1 : 0);
    CommonWalk(EVENT_KEYPRESS, anyPressed ? 1 : 0);
    CommonWalk(EVENT_KEYRELEASE, anyReleased ? 1 : 0);
}

// Joystick position queries belong to the input area; without them no joystick is present.
void Events_Joystick()
{
    if (JoystickPresentMask & 0x10000)
    {
        JoystickPresentMask &= ~0x10000u;
        Joystick_DetectConnected();
    }
    // Joystick 1: events 16..19 (left, right, up, down) and 21..28 (buttons 1..8); joystick 2 the
    // same from 31 and 36.
    for (int32_t k = 0; k < 2; ++k)
    {
        PlatformJoystickState s;
        if (!(JoystickPresentMask & (1u << k)) || !Joystick_Query(k + 1, &s)) continue;
        const int32_t base = k == 0 ? 16 : 31;
        if (s.axes[0] < 20000) Mouse(base);
        if (s.axes[0] > 44000) Mouse(base + 1);
        if (s.axes[1] < 20000) Mouse(base + 2);
        if (s.axes[1] > 44000) Mouse(base + 3);
        for (int32_t n = 1; n <= 8; ++n)
            if (s.buttons & (1u << (n - 1))) Mouse(base + 4 + n);
    }
}

void HandleMouse()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_HANDLE_MOUSE);
    if (!Window_IsVisible()) return;
    g_mousePrevX = g_mouseX, g_mousePrevY = g_mouseY;
    g_mouseX = Window_GetDeviceMouseRoomX(0);
    g_mouseY = Window_GetDeviceMouseRoomY(0);
    bool any = false;
    for (int b = 1; b <= 3; ++b)
        if (Mouse_ButtonDown(b, 0) || Mouse_ButtonPressed(b, 0))
        {
            any = true;
            MouseAt(b - 1);
            Mouse(b + 49);
        }
    if (!any) MouseAt(3);
    for (int b = 1; b <= 3; ++b)
        if (Mouse_ButtonPressed(b, 0))
        {
            MouseAt(b + 3);
            Mouse(12);
            Mouse(b + 52);
        }
    for (int b = 1; b <= 3; ++b)
        if (Mouse_ButtonReleased(b, 0))
        {
            MouseAt(b + 6);
            Mouse(13);
            Mouse(b + 55);
        }
    int64_t stage = Stage_Next();
    WalkListed(EVENT_MOUSE, 10, stage,
               [&](CInstance* i)
               {
                   bool inside = i->ContainsPoint(g_mouseX, g_mouseY, true);
                   if (inside && !i->mouse_over) PerformInstanceEvent(i, i, EVENT_MOUSE, 10);
                   if (inside) i->mouse_over = true;
               });
    stage = Stage_Next();
    WalkListed(EVENT_MOUSE, 11, stage,
               [&](CInstance* i)
               {
                   bool inside = i->ContainsPoint(g_mouseX, g_mouseY, true);
                   if (!inside && !i->mouse_over) return;
                   if (inside)
                   {
                       i->mouse_over = true;
                       return;
                   }
                   PerformInstanceEvent(i, i, EVENT_MOUSE, 11);
                   i->mouse_over = false;
               });
    if (Mouse_WheelUp(0)) Mouse(60);
    if (Mouse_WheelDown(0)) Mouse(61);
}

bool HandleInstanceMovement(bool someFollowPath)
{
    ProfileMark mark(PROFILE_PHASE, PHASE_HANDLE_INSTANCE_MOVEMENT);
    if (Run_Room == nullptr) return false;
    if (Run_Room->physics_world)
    {
        PhysicsWorldUpdate(Run_Room->speed, someFollowPath);
        return true;
    }
    int64_t stage = Stage_Next();
    // Only the instances with motion: for the others the stage would change nothing. The next one
    // is found after the current one moved, from its place in the list as it stands then.
    for (CInstance* i = Run_Room->instances.FirstWith(WORK_MOVES); i; i = Instance_AfterWith(i, WORK_MOVES))
    {
        if (i->marked || i->deactivated) continue;
        i->ApplyFrictionGravity();
        if (i->AdvancePath() && i->creationStamp <= stage) PerformInstanceEvent(i, i, EVENT_OTHER, 8);
        i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
        i->RefreshMotionWork(); // come to rest, or its path ended
    }
    return false;
}

// One stage per view event group: `boundary` selects "not wholly inside the view" (50 + v), else
// "wholly outside the view" (40 + v).
static void ViewEvents(const CRoom* room, int baseEvent, bool boundary)
{
    const int64_t stage = Stage_Next();
    for (int v = 0; v < 8; ++v)
    {
        const RoomView& view = room->views[v];
        if (!view.visible) continue;
        float vl = std::round(view.xview), vt = std::round(view.yview);
        float vr = std::round(view.xview + view.wview), vb = std::round(view.yview + view.hview);
        WalkListed(EVENT_OTHER, baseEvent + v, stage,
                   [&](CInstance* i)
                   {
                       float l, t, r, b;
                       bool keep = false;
                       if (BoxOf(i, &l, &t, &r, &b))
                           keep = boundary ? (l >= vl && r <= vr && t >= vt && b <= vb)
                                           : (r >= vl && l <= vr && b >= vt && t <= vb);
                       if (keep || PointIn(i->x, i->y, vl, vt, vr, vb)) return;
                       PerformInstanceEvent(i, i, EVENT_OTHER, baseEvent + v);
                   });
    }
}

void HandleOther()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_HANDLE_OTHER);
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);
    int64_t stage = Stage_Next();
    WalkListed(EVENT_OTHER, 0, stage,
               [&](CInstance* i)
               {
                   float l, t, r, b;
                   bool inside = BoxOf(i, &l, &t, &r, &b) ? (r >= 0 && l <= w && b >= 0 && t <= h) : false;
                   inside = inside || PointIn(i->x, i->y, 0, 0, w, h);
                   if (inside)
                   {
                       i->outside_room = false;
                       return;
                   }
                   if (!i->outside_room) PerformInstanceEvent(i, i, EVENT_OTHER, 0);
                   i->outside_room = true;
               });
    stage = Stage_Next();
    WalkListed(EVENT_OTHER, 1, stage,
               [&](CInstance* i)
               {
                   float l, t, r, b;
                   bool inside = BoxOf(i, &l, &t, &r, &b) ? (l >= 0 && r <= w && t >= 0 && b <= h) : false;
                   if (inside || PointIn(i->x, i->y, 0, 0, w, h)) return;
                   PerformInstanceEvent(i, i, EVENT_OTHER, 1);
               });
    if (!room->views_enabled) return;
    // Outside-view events (40 + v) fire when the box leaves the view entirely; boundary events
    // (50 + v) when it stops being wholly inside.
    ViewEvents(room, 40, false);
    ViewEvents(room, 50, true);
}

void Async_Process()
{
    IAP_ProcessEvents();
    Push_Update();
    ScriptCallbacks_Process();
    HTTP_ReapThreads();
    Async_ProcessRequests();
}

void Events_AsyncOther(int32_t subtype)
{
    bool handled = (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
    if (!handled) return;
    int64_t stage = Stage_Next();
    WalkListed(EVENT_OTHER, subtype, stage,
               [&](CInstance* i) { PerformEvent(i, i, i->object_index, EVENT_OTHER, subtype); });
}

void Events_IAP()
{
    int64_t stage = Stage_Next();
    WalkListed(EVENT_OTHER, 66, stage, [&](CInstance* i) { PerformInstanceEvent(i, i, EVENT_OTHER, 66); });
}

void Events_Network(bool dataEvent)
{
    int64_t stage = Stage_Next();
    WalkListed(EVENT_OTHER, 68, stage,
               [&](CInstance* i)
               {
                   if (dataEvent)
                       PerformEvent(i, i, i->object_index, EVENT_OTHER, 68);
                   else
                       PerformInstanceEvent(i, i, EVENT_OTHER, 68);
               });
}

namespace
{
// A pair that met: solid ones are moved back, both perform their collision events, and solid ones
// move again by their (maybe changed) speeds, and back once more when they still meet.
void Collide(CInstance* q, CInstance* r)
{
    bool solid = q->solid || r->solid;
    if (solid)
    {
        q->SetPosition(q->xprevious, q->yprevious);
        r->SetPosition(r->xprevious, r->yprevious);
        q->path_position = q->path_positionprevious;
        r->path_position = r->path_positionprevious;
    }
    PerformInstanceEvent(q, r, EVENT_COLLISION, r->object_index);
    PerformInstanceEvent(r, q, EVENT_COLLISION, q->object_index);
    if (solid)
    {
        q->AdvancePath();
        r->AdvancePath();
        q->SetPosition(q->x + q->hspeed, q->y + q->vspeed);
        r->SetPosition(r->x + r->hspeed, r->y + r->vspeed);
        if (Collision_Instance(q, r, true))
        {
            q->SetPosition(q->xprevious, q->yprevious);
            r->SetPosition(r->xprevious, r->yprevious);
        }
    }
}

// q against the instances of b's own list in its order, with the candidates from the collision
// index: each walk finds the next instance that meets q; the events it then runs may move,
// create, destroy or change anything, so the next walk starts afresh after it (instances made
// meanwhile stand after it and are newer than the stage).
void CollideWithObject(CInstance* q, CObject* b, int64_t stage)
{
    const WalkDomain own{WalkDomain::OWN, b};
    WalkKey after{};
    for (bool first = true; Takes(q, stage); first = false)
    {
        CollisionIndex_Sync();
        IndexRegion region;
        const IndexRegion* near = IndexRegion_OfInstance(q, &region) ? &region : nullptr;
        CInstance* r =
            WalkDomain_Near(own, near, first ? nullptr : &after,
                            [&](CInstance* i) { return Takes(i, stage) && Collision_Instance(q, i, true); });
        if (r == nullptr) return;
        after = WalkDomain_After(own, r);
        Collide(q, r);
    }
}
} // namespace

void HandleCollision()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_HANDLE_COLLISION);
    for (int32_t p = 0; p < CollisionPairCount; ++p)
    {
        CObject* a = Object_GetByIndex(CollisionPairs[p].first);
        CObject* b = Object_GetByIndex(CollisionPairs[p].second);
        if (a == nullptr || b == nullptr || a->instances.head == nullptr) continue;
        int64_t stage = Stage_Next();
        for (InstanceNode* nq = a->instances.head; nq; nq = nq->next)
        {
            CInstance* q = nq->instance;
            if (Takes(q, stage)) CollideWithObject(q, b, stage);
        }
    }
}
