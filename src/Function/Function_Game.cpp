// The game built-ins: registration in their fixed order, argument conversion, and the handlers
// whose logic is their own (instance_find, instance_exists, instance_copy, instance_create, the
// room and game-control built-ins, the geometric tests). The queries, moves, planners and
// activation are thin wrappers over Motion; instance and room changes over the run commands.
// Depends on: Motion, Motion_Grid, Run_Main, Run_Instance, Room_Main, Path_Main, Timing.
#include "Function/Function_Game.h"

#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Register.h"
#include "Motion/Motion_Grid.h"
#include "Motion/Motion_Main.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Path/Path_Main.h"
#include "Platform/Timing.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Run/Run_GameSave.h"
#include "Run/Run_Main.h"

#include <algorithm>
#include <cmath>

// --- Geometry ------------------------------------------------------------------------------------

int32_t Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2)
{
    // Corners are not sorted: a reversed rectangle holds no point.
    return (x1 <= px && px <= x2 && y1 <= py && py <= y2) ? 1 : 0;
}

// Writes the point as x1,y1 plus u times the edge to the second vertex plus v times the edge to
// the third, then tests u and v. The order of the vertices does not matter, since swapping the
// second and third only swaps u and v. For the triangle (0,0), (8,0), (0,8) the point (2,4) gives
// u = 0.25 and v = 0.5, sum 0.75, so 1; the point (4,4) gives 0.5 and 0.5, sum 1, so 0.
int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3,
                                 float y3)
{
    const float ex = x2 - x1, ey = y2 - y1;
    const float fx = x3 - x1, fy = y3 - y1;
    const float gx = px - x1, gy = py - y1;
    const float ee = ex * ex + ey * ey;
    const float ef = ex * fx + ey * fy;
    const float ff = fx * fx + fy * fy;
    const float ge = gx * ex + gy * ey;
    const float gf = gx * fx + gy * fy;
    // The denominator is zero when the two edges lie on one line. The division then yields
    // infinity, u and v become infinite or NaN, and the final test fails, so such a triangle holds
    // no point.
    const float inv = 1.0f / (ee * ff - ef * ef);
    const float u = (ff * ge - ef * gf) * inv;
    const float v = (ee * gf - ef * ge) * inv;
    // Edges through the first vertex count as inside, the far edge does not.
    return (u >= 0.0f && v >= 0.0f && u + v < 1.0f) ? 1 : 0;
}

// A point exactly on the rim counts as inside, and a negative radius holds no point because the
// distance is never below zero.
int32_t Geometry_PointInCircle(float px, float py, float cx, float cy, float radius)
{
    const float dx = px - cx, dy = py - cy;
    const float sum = dx * dx + dy * dy;
    // The root is taken in double and narrowed back to float before the comparison, so the rim is
    // decided at float precision. Comparing squares instead could change the answer for points
    // very near it.
    return radius >= float(std::sqrt(double(sum))) ? 1 : 0;
}

// Returns 1 when the first rectangle lies wholly within the second, 2 when they only overlap, and
// 0 when they are apart. The roles are not symmetric: a first rectangle that encloses the second
// gives 2.
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1,
                                      float dx2, float dy2)
{
    // Both rectangles are sorted first, so corners may come in either order, unlike in
    // Geometry_PointInRectangle.
    const float sl = std::min(sx1, sx2), sr = std::max(sx1, sx2), st = std::min(sy1, sy2),
                sb = std::max(sy1, sy2);
    const float dl = std::min(dx1, dx2), dr = std::max(dx1, dx2), dt = std::min(dy1, dy2),
                db = std::max(dy1, dy2);
    // Containment has to be tested before overlap, because a contained rectangle passes the
    // overlap test as well and would come out as 2.
    if (sl >= dl && sr <= dr && st >= dt && sb <= db) return 1;
    // Shared edges count as overlap: (0,0)-(10,10) against (10,0)-(20,10) meets at x = 10 and
    // gives 2.
    if (sl <= dr && sr >= dl && st <= db && sb >= dt) return 2;
    return 0;
}

// The answer rests on how many of the rectangle's four corners fall in the triangle: all four give
// 1, one to three give 2, none gives 0. The edge rule of Geometry_PointInTriangle carries over, so
// a corner on the far edge is not counted.
int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2,
                                     float y2, float x3, float y3)
{
    const int32_t inside = Geometry_PointInTriangle(sx1, sy1, x1, y1, x2, y2, x3, y3) +
                           Geometry_PointInTriangle(sx2, sy1, x1, y1, x2, y2, x3, y3) +
                           Geometry_PointInTriangle(sx2, sy2, x1, y1, x2, y2, x3, y3) +
                           Geometry_PointInTriangle(sx1, sy2, x1, y1, x2, y2, x3, y3);
    return inside == 4 ? 1 : (inside > 0 ? 2 : 0);
}

// Returns 0 when the circle does not reach the rectangle, 1 when the circle holds all of it, and 2
// otherwise. The corners are not sorted here; the clamping below expects sx1 <= sx2 and sy1 <=
// sy2.
int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy,
                                   float radius)
{
    const float r2 = radius * radius;
    // Clamping the centre to the rectangle gives the rectangle's point nearest to it, and nx, ny
    // is the offset to that point. With centre (0,0), radius 5 and rectangle (3,-1)-(10,1), nx is
    // 3 and ny is 0; 9 is within 25, so they touch, but the corner (10,-1) is outside and the
    // result is 2.
    const float nx = std::min(std::max(cx, sx1), sx2) - cx;
    const float ny = std::min(std::max(cy, sy1), sy2) - cy;
    if (nx * nx + ny * ny > r2) return 0;
    auto within = [&](float x, float y)
    {
        const float dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= r2;
    };
    // Four corners are enough to prove containment because a circle is convex: whatever lies
    // between points inside it is inside too.
    return (within(sx1, sy1) && within(sx2, sy1) && within(sx2, sy2) && within(sx1, sy2)) ? 1 : 2;
}

// --- Handlers ------------------------------------------------------------------------------------
namespace
{
// Argument readers. A missing argument reads as 0, so a call with too few arguments from compiled
// code cannot read past the array.
struct Args
{
    // The ARGS macro fills this struct by position, so argc has to stay the first member and v the
    // second.
    int argc;
    const Value* v;
    double R(int k) const { return k < argc ? Value_AsReal(v[k]) : 0.0; }
    // Coordinates, sizes and angles: used as 32-bit floats.
    float F(int k) const { return float(R(k)); }
    // Indices: nearest integer, halves to even.
    int32_t I(int k) const { return Real_ToInt32Round(R(k)); }
    // Indices marked "trunc": toward zero.
    int32_t T(int k) const { return Real_TruncToInt32OrMin(R(k)); }
    // Flags: true from 0.5.
    bool B(int k) const { return R(k) >= 0.5; }
    // The kind tests are false for a missing argument, so a caller cannot take absence for a
    // string or a real.
    bool IsString(int k) const { return k < argc && v[k].Kind() == VALUE_STRING; }
    bool IsReal(int k) const { return k < argc && v[k].Kind() == VALUE_REAL; }
};

// Gives each handler the same signature, which the table's handler type requires. The parameters
// are marked maybe_unused because most handlers touch only some of them. It expands to a plain
// function head, so a template line may stand in front of it.
#define GAME_BUILTIN(name)                                                                                   \
    void name([[maybe_unused]] Value& result, [[maybe_unused]] CInstance* self,                              \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] Value* argv)
// Builds the reader a from the parameters named by GAME_BUILTIN, so it works only inside such a
// handler. The semicolon comes from the place of use.
#define ARGS                                                                                                 \
    const Args a                                                                                             \
    {                                                                                                        \
        argc, argv                                                                                           \
    }

// Turns a lookup result into the number handed to the game: the id, or TARGET_NOONE when nothing
// was found. A double holds every 32-bit id exactly.
double IdOf(const CInstance* i)
{
    return i ? double(i->id) : double(TARGET_NOONE);
}

double Truth(bool b)
{
    return b ? 1.0 : 0.0;
}

// -1 becomes the caller's id and -2 the other instance's, for the built-ins that map them.
int32_t MapSelfOther(int32_t target, const CInstance* self, const CInstance* other)
{
    // Without a caller or other instance the target becomes TARGET_NOONE, so a bare -1 or -2 is
    // not passed on to the search.
    if (target == -1) return self ? self->id : TARGET_NOONE;
    if (target == -2) return other ? other->id : TARGET_NOONE;
    return target;
}

// The path of a motion-planning built-in, or null after reporting that it does not exist.
CPath* PathArgument(int32_t index)
{
    // The existence check comes first so that callers get either a path that exists or null. On
    // null they return at once and leave result as it was passed in.
    if (!Path_Exists(index))
    {
        Error_ReportRuntime("Trying to assign to a non-existing path.", false);
        return nullptr;
    }
    return Path_Get(index);
}

// --- Motion and collisions of the caller --------------------------------------------------------
GAME_BUILTIN(F_MoveRandom)
{
    ARGS;
    Move_Random(self, a.F(0), a.F(1));
}

GAME_BUILTIN(F_PlaceFree)
{
    ARGS;
    Value_SetReal(result, Truth(Place_Free(self, a.F(0), a.F(1))));
}

GAME_BUILTIN(F_PlaceEmpty)
{
    ARGS;
    Value_SetReal(result, Truth(Place_Empty(self, a.F(0), a.F(1))));
}

GAME_BUILTIN(F_PlaceMeeting)
{
    ARGS;
    // The target is rounded here, while position_meeting and instance_place truncate theirs: 5.7
    // names object 6 here and object 5 there.
    const int32_t target = MapSelfOther(a.I(2), self, other);
    Value_SetReal(result, Truth(Instance_Place(self, a.F(0), a.F(1), target) != nullptr));
}

GAME_BUILTIN(F_PlaceSnapped)
{
    ARGS;
    Value_SetReal(result, Truth(Place_Snapped(self, a.F(0), a.F(1))));
}

GAME_BUILTIN(F_MoveSnap)
{
    ARGS;
    if (self) Run_Snap(self, a.F(0), a.F(1));
}

GAME_BUILTIN(F_MoveTowardsPoint)
{
    ARGS;
    if (self) Run_MoveTowardsPoint(self, a.F(0), a.F(1), a.F(2));
}

GAME_BUILTIN(F_MoveContact)
{
    ARGS;
    Move_ContactOrOutside(self, a.F(0));
}

// All is fixed by the table: false for move_contact_solid, true for move_contact_all. The outside
// and bounce templates below follow the same scheme, which keeps each pair on a single body.
template <bool All> GAME_BUILTIN(F_MoveContactRule)
{
    ARGS;
    Move_Contact(self, a.F(0), a.F(1), All);
}

template <bool All> GAME_BUILTIN(F_MoveOutsideRule)
{
    ARGS;
    Move_Outside(self, a.F(0), a.F(1), All);
}

// The false form is registered twice, as move_bounce and as move_bounce_solid, so a change to it
// alters both built-ins.
template <bool All> GAME_BUILTIN(F_MoveBounceRule)
{
    ARGS;
    Move_Bounce(self, a.B(0), All);
}

GAME_BUILTIN(F_MoveWrap)
{
    ARGS;
    Move_Wrap(self, a.B(0), a.B(1), a.F(2));
}

GAME_BUILTIN(F_MotionSet)
{
    ARGS;
    if (self == nullptr) return;
    self->SetDirection(a.F(0));
    self->SetSpeed(a.F(1));
}

GAME_BUILTIN(F_MotionAdd)
{
    ARGS;
    if (self) self->AddMotion(a.F(0), a.F(1));
}

GAME_BUILTIN(F_DistanceToPoint)
{
    ARGS;
    Value_SetReal(result, Distance_ToPoint(self, a.F(0), a.F(1)));
}

GAME_BUILTIN(F_DistanceToObject)
{
    ARGS;
    Value_SetReal(result, Instance_DistanceToObject(self, other, a.T(0)));
}

GAME_BUILTIN(F_PathStart)
{
    ARGS;
    // The game's argument order differs from StartPath's: the flag in argument 3 goes before the
    // integer in argument 2. The 1.0 and 0.0 between them are fixed and cannot be set from the
    // game.
    if (self) self->StartPath(a.I(0), a.F(1), 1.0f, 0.0f, a.B(3), a.I(2));
}

GAME_BUILTIN(F_PathEnd)
{
    // Ending a path uses the same call as starting one, with path index -1 and zero speed.
    if (self) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

// --- Motion planning ----------------------------------------------------------------------------
// The plain forms take their checkall flag and search every instance; the _object forms take an
// object and count every instance of it.
template <bool ByObject> GAME_BUILTIN(F_MPLinearStep)
{
    ARGS;
    // Both forms take four arguments and differ in the meaning of the last. A final 1 in
    // mp_linear_step sets all to true and searches TARGET_ALL; a final 7 in mp_linear_step_object
    // makes 7 the target, with all fixed to true.
    const int32_t target = ByObject ? a.I(3) : TARGET_ALL;
    const bool all = ByObject ? true : a.B(3);
    Value_SetReal(result, Truth(MP_LinearStep(self, a.F(0), a.F(1), a.F(2), target, all)));
}

template <bool ByObject> GAME_BUILTIN(F_MPLinearPath)
{
    ARGS;
    // The path is resolved before any planning, so an unknown index ends the call with an error
    // report and no result written.
    CPath* path = PathArgument(a.I(0));
    if (path == nullptr) return;
    const int32_t target = ByObject ? a.I(4) : TARGET_ALL;
    const bool all = ByObject ? true : a.B(4);
    Value_SetReal(result, Truth(MP_LinearPath(self, path, a.F(1), a.F(2), a.F(3), target, all)));
}

GAME_BUILTIN(F_MPPotentialSettings)
{
    ARGS;
    MP_PotentialSettings(a.F(0), a.F(1), a.F(2), a.B(3));
}

template <bool ByObject> GAME_BUILTIN(F_MPPotentialStep)
{
    ARGS;
    const int32_t target = ByObject ? a.I(3) : TARGET_ALL;
    const bool all = ByObject ? true : a.B(3);
    Value_SetReal(result, Truth(MP_PotentialStep(self, a.F(0), a.F(1), a.F(2), target, all)));
}

template <bool ByObject> GAME_BUILTIN(F_MPPotentialPath)
{
    ARGS;
    CPath* path = PathArgument(a.I(0));
    if (path == nullptr) return;
    // The same switch as in the linear forms, but in slot 5, because this planner takes one more
    // float ahead of it.
    const int32_t target = ByObject ? a.I(5) : TARGET_ALL;
    const bool all = ByObject ? true : a.B(5);
    Value_SetReal(result, Truth(MP_PotentialPath(self, path, a.F(1), a.F(2), a.F(3), a.F(4), target, all)));
}

GAME_BUILTIN(F_MPGridCreate)
{
    ARGS;
    // All six arguments are rounded with halves to even, so 16.5 becomes 16 and 17.5 becomes 18.
    Value_SetReal(result, MPGrid_Create(a.I(0), a.I(1), a.I(2), a.I(3), a.I(4), a.I(5)));
}

GAME_BUILTIN(F_MPGridDestroy)
{
    ARGS;
    MPGrid_Destroy(a.I(0));
}

GAME_BUILTIN(F_MPGridClearAll)
{
    ARGS;
    MPGrid_ClearAll(a.I(0));
}

GAME_BUILTIN(F_MPGridClearCell)
{
    ARGS;
    MPGrid_ClearCell(a.I(0), a.I(1), a.I(2));
}

GAME_BUILTIN(F_MPGridClearRectangle)
{
    ARGS;
    MPGrid_ClearRectangle(a.I(0), a.I(1), a.I(2), a.I(3), a.I(4));
}

GAME_BUILTIN(F_MPGridAddCell)
{
    ARGS;
    MPGrid_AddCell(a.I(0), a.I(1), a.I(2));
}

GAME_BUILTIN(F_MPGridGetCell)
{
    ARGS;
    Value_SetReal(result, MPGrid_GetCell(a.I(0), a.I(1), a.I(2)));
}

GAME_BUILTIN(F_MPGridAddRectangle)
{
    ARGS;
    MPGrid_AddRectangle(a.I(0), a.I(1), a.I(2), a.I(3), a.I(4));
}

// Sorts the target by kind, in this order: caller or other instance, everything, a single instance
// id, an object index. Each match is handed to MPGrid_AddInstance one at a time.
GAME_BUILTIN(F_MPGridAddInstances)
{
    ARGS;
    const int32_t target = a.I(1);
    const bool precise = a.B(2);
    if (target == -1 || target == -2)
    {
        // This branch rounds the grid index, while the ones below truncate it: 1.6 names grid 2
        // here and grid 1 there.
        MPGrid_AddInstance(a.I(0), target == -1 ? self : other, precise);
        return;
    }
    const int32_t id = a.T(0);
    // An unknown grid ends the call before any instance list is walked.
    if (MPGrid_Get(id) == nullptr) return;
    if (target == TARGET_ALL)
    {
        // The lists as they stand: no test of the destroyed and deactivated flags.
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            MPGrid_AddInstance(id, i, precise);
    }
    else if (target >= INSTANCE_ID_BASE)
    {
        // Targets from INSTANCE_ID_BASE up are instance ids, and lower non-negative ones are
        // object indices. Unlike the list walks, this branch does skip a marked or deactivated
        // instance.
        CInstance* i = Instance_FindById(target);
        if (i && !i->marked && !i->deactivated) MPGrid_AddInstance(id, i, precise);
    }
    else if (CObject* object = target >= 0 ? Object_GetByIndex(target) : nullptr)
    {
        // Walks the object's list without testing the marked and deactivated flags. Negative
        // targets not handled above give a null object and never get here, so they add nothing.
        for (InstanceNode* n = object->instancesWithDescendants.head; n; n = n->next)
            MPGrid_AddInstance(id, n->instance, precise);
    }
}

GAME_BUILTIN(F_MPGridPath)
{
    ARGS;
    // The path is argument 1 and the grid argument 0. The path is checked first, so a bad path
    // index stops the call before the grid is looked at.
    CPath* path = PathArgument(a.I(1));
    if (path == nullptr) return;
    Value_SetReal(result, Truth(MPGrid_Path(a.I(0), path, a.I(2), a.I(3), a.I(4), a.I(5), a.B(6))));
}

GAME_BUILTIN(F_MPGridDraw)
{
    ARGS;
    MPGrid_Draw(a.I(0));
}

GAME_BUILTIN(F_MPGridToDsGrid)
{
    ARGS;
    MPGrid_ToDsGrid(a.I(0), a.I(1));
}

// --- Instances and positions --------------------------------------------------------------------
GAME_BUILTIN(F_CollisionPoint)
{
    ARGS;
    // A miss comes back from the collision queries as null, which IdOf turns into TARGET_NOONE, so
    // the game receives a number either way.
    Value_SetReal(result, IdOf(Collision_Point(self, a.F(0), a.F(1), a.I(2), a.B(3), a.B(4))));
}

GAME_BUILTIN(F_CollisionRectangle)
{
    ARGS;
    Value_SetReal(result,
                  IdOf(Collision_Rectangle(self, a.F(0), a.F(1), a.F(2), a.F(3), a.I(4), a.B(5), a.B(6))));
}

GAME_BUILTIN(F_CollisionCircle)
{
    ARGS;
    const float x = a.F(0), y = a.F(1), r = a.F(2);
    // A circle is passed as the ellipse filling its bounding box: centre (50,50) with radius 10
    // becomes the box (40,40)-(60,60).
    Value_SetReal(result, IdOf(Collision_Ellipse(self, x - r, y - r, x + r, y + r, a.I(3), a.B(4), a.B(5))));
}

GAME_BUILTIN(F_CollisionEllipse)
{
    ARGS;
    Value_SetReal(result,
                  IdOf(Collision_Ellipse(self, a.F(0), a.F(1), a.F(2), a.F(3), a.I(4), a.B(5), a.B(6))));
}

GAME_BUILTIN(F_CollisionLine)
{
    ARGS;
    Value_SetReal(result, IdOf(Collision_Line(self, a.F(0), a.F(1), a.F(2), a.F(3), a.I(4), a.B(5), a.B(6))));
}

GAME_BUILTIN(F_InstanceFind)
{
    ARGS;
    Value_SetReal(result, IdOf(Instance_Find(a.T(0), a.T(1))));
}

GAME_BUILTIN(F_InstanceExists)
{
    ARGS;
    const int32_t target = a.T(0);
    bool exists;
    if (target == -1 || target == -2)
    {
        // The caller and the other instance are already at hand, so their flags are tested
        // directly instead of searching. A marked or deactivated instance counts as not existing,
        // and so does a null one.
        const CInstance* i = target == -1 ? self : other;
        exists = i && !i->marked && !i->deactivated;
    }
    else
    {
        exists = Instance_Exists(target);
    }
    Value_SetReal(result, Truth(exists));
}

GAME_BUILTIN(F_InstanceNumber)
{
    ARGS;
    const int32_t target = a.I(0);
    if (target == -1 || target == -2)
    {
        const CInstance* i = target == -1 ? self : other;
        // For -1 and -2 the count can only be 1 or 0, by the same test as in instance_exists. The
        // target is rounded here but truncated there.
        Value_SetReal(result, Truth(i && !i->marked && !i->deactivated));
        return;
    }
    Value_SetReal(result, Instance_Number(target));
}

GAME_BUILTIN(F_InstancePosition)
{
    ARGS;
    Value_SetReal(result, IdOf(Instance_Position(a.F(0), a.F(1), a.T(2))));
}

GAME_BUILTIN(F_InstanceNearest)
{
    ARGS;
    Value_SetReal(result, IdOf(Instance_Nearest(a.F(0), a.F(1), a.T(2))));
}

GAME_BUILTIN(F_InstanceFurthest)
{
    ARGS;
    Value_SetReal(result, IdOf(Instance_Furthest(a.F(0), a.F(1), a.T(2))));
}

GAME_BUILTIN(F_InstancePlace)
{
    ARGS;
    // The target is passed on as given, without MapSelfOther, which place_meeting applies before
    // making the same call.
    Value_SetReal(result, IdOf(Instance_Place(self, a.F(0), a.F(1), a.T(2))));
}

GAME_BUILTIN(F_InstanceCreate)
{
    ARGS;
    // Written first so that both failures, a string argument and a creation that yields null,
    // leave -1 as the answer.
    Value_SetReal(result, -1.0);
    if (a.IsString(0) || a.IsString(1) || a.IsString(2))
    {
        Error_ReportRuntime("instance_create( ) error: Illegal type", false);
        return;
    }
    // The game passes x, y, object, while Run_CreateInstance takes the object first.
    if (CInstance* i = Run_CreateInstance(a.T(2), a.F(0), a.F(1))) Value_SetReal(result, i->id);
}

// Makes a new instance at the caller's position, copies the caller's state over it and returns the
// new id. Without a caller or a current room the answer stays -1.
GAME_BUILTIN(F_InstanceCopy)
{
    ARGS;
    Value_SetReal(result, -1.0);
    if (self == nullptr || Run_Room == nullptr) return;
    CInstance* copy = Run_Room->CreateInstance(self->x, self->y, self->object_index);
    // The room's id for the copy is kept aside and put back after CopyFrom, so the copy cannot end
    // up sharing the caller's id, whatever CopyFrom does with that field.
    const int32_t id = copy->id;
    copy->CopyFrom(*self, true);
    copy->id = id;
    // The copy is queued before the create event runs, so it is already on PendingDepthChanges
    // while that event executes.
    InstancePendingList_Add(PendingDepthChanges, copy);
    // The flag decides whether the create event runs on the copy, with the copy as both self and
    // other. When it is false, create_done is left as CopyFrom and the room set it.
    if (a.B(0))
    {
        PerformInstanceEvent(copy, copy, EVENT_CREATE, 0);
        copy->create_done = true;
    }
    // The answer comes from the saved local, so nothing done to the copy during the event changes
    // it.
    Value_SetReal(result, id);
}

GAME_BUILTIN(F_InstanceChange)
{
    ARGS;
    if (self) Run_ChangeInstance(self, a.T(0), a.B(1));
}

GAME_BUILTIN(F_InstanceDestroy)
{
    if (self) Run_DestroyInstance(self);
}

GAME_BUILTIN(F_InstanceSprite)
{
    ARGS;
    if (self) Run_SetInstanceSprite(self, a.T(0));
}

GAME_BUILTIN(F_PositionEmpty)
{
    ARGS;
    // Empty means that a search over TARGET_ALL finds no instance at the point.
    Value_SetReal(result, Truth(Instance_Position(a.F(0), a.F(1), TARGET_ALL) == nullptr));
}

GAME_BUILTIN(F_PositionMeeting)
{
    ARGS;
    // Maps -1 and -2 before searching, because Instance_Position receives neither the caller nor
    // the other instance and could not resolve them itself.
    const int32_t target = MapSelfOther(a.T(2), self, other);
    Value_SetReal(result, Truth(Instance_Position(a.F(0), a.F(1), target) != nullptr));
}

GAME_BUILTIN(F_PositionDestroy)
{
    ARGS;
    Position_Destroy(a.F(0), a.F(1));
}

GAME_BUILTIN(F_PositionChange)
{
    ARGS;
    Position_Change(a.F(0), a.F(1), a.T(2), a.B(3));
}

// --- Activation ---------------------------------------------------------------------------------
GAME_BUILTIN(F_InstanceDeactivateAll)
{
    ARGS;
    Instance_DeactivateAll(self, a.B(0));
}

GAME_BUILTIN(F_InstanceDeactivateObject)
{
    ARGS;
    Instance_DeactivateObject(self, other, a.I(0));
}

GAME_BUILTIN(F_InstanceDeactivateRegion)
{
    ARGS;
    Instance_DeactivateRegion(self, a.F(0), a.F(1), a.F(2), a.F(3), a.B(4), a.B(5));
}

GAME_BUILTIN(F_InstanceActivateAll)
{
    Instance_ActivateAll();
}

GAME_BUILTIN(F_InstanceActivateObject)
{
    ARGS;
    Instance_ActivateObject(self, other, a.I(0));
}

GAME_BUILTIN(F_InstanceActivateRegion)
{
    ARGS;
    Instance_ActivateRegion(a.F(0), a.F(1), a.F(2), a.F(3), a.B(4));
}

// --- Rooms and game control ---------------------------------------------------------------------
GAME_BUILTIN(F_RoomGoto)
{
    ARGS;
    Run_RoomGoto(a.I(0));
}

GAME_BUILTIN(F_RoomGotoPrevious)
{
    Run_RoomGotoPrevious();
}

GAME_BUILTIN(F_RoomGotoNext)
{
    Run_RoomGotoNext();
}

GAME_BUILTIN(F_RoomPrevious)
{
    ARGS;
    Value_SetReal(result, Room_Previous(a.I(0)));
}

GAME_BUILTIN(F_RoomNext)
{
    ARGS;
    Value_SetReal(result, Room_Next(a.I(0)));
}

GAME_BUILTIN(F_RoomRestart)
{
    Run_RoomRestart();
}

GAME_BUILTIN(F_GameEnd)
{
    Run_RequestGameEnd();
}

GAME_BUILTIN(F_GameRestart)
{
    Run_RequestGameRestart();
}

// Saved games act only on exactly one argument of the right kind; the answer is -1 in every case.
GAME_BUILTIN(F_GameSave)
{
    ARGS;
    // The kind is tested before argv[0].str is read, since that member is meaningful only for a
    // string value. The -1 below is written whether or not anything was saved, so the game cannot
    // learn the outcome from it.
    if (argc == 1 && a.IsString(0)) GameSave_WriteFile(argv[0].str);
    Value_SetReal(result, -1.0);
}

GAME_BUILTIN(F_GameLoad)
{
    ARGS;
    if (argc == 1 && a.IsString(0)) GameSave_LoadFile(argv[0].str);
    Value_SetReal(result, -1.0);
}

GAME_BUILTIN(F_GameSaveBuffer)
{
    ARGS;
    // The buffer forms want a real where the file forms want a string. The argument is truncated,
    // so 3.9 names buffer 3.
    if (argc == 1 && a.IsReal(0)) GameSave_Write(a.T(0));
    Value_SetReal(result, -1.0);
}

GAME_BUILTIN(F_GameLoadBuffer)
{
    ARGS;
    if (argc == 1 && a.IsReal(0)) GameSave_Queue(a.T(0));
    Value_SetReal(result, -1.0);
}

// Serves both transition_define and transition_exists, whose argument counts differ. It reads no
// argument and answers -1 for both.
GAME_BUILTIN(F_TransitionNone)
{
    Value_SetReal(result, -1.0);
}

GAME_BUILTIN(F_Sleep)
{
    ARGS;
    // The argument is scaled by 1000 before rounding, so fractions survive: 16.5 becomes 16500.
    // The 64-bit result leaves room for long waits, as 3000000 becomes 3000000000, beyond the
    // 32-bit range.
    Timing_Sleep(Real_ToInt64Round(a.R(0) * 1000.0));
}

// --- Geometry -----------------------------------------------------------------------------------
GAME_BUILTIN(F_PointInRectangle)
{
    ARGS;
    // The geometry handlers only convert arguments to floats and pass on the integer codes. The
    // rectangle_in_ built-ins can therefore answer 0, 1 or 2, not just true or false.
    Value_SetReal(result, Geometry_PointInRectangle(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5)));
}

GAME_BUILTIN(F_PointInTriangle)
{
    ARGS;
    Value_SetReal(result,
                  Geometry_PointInTriangle(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7)));
}

GAME_BUILTIN(F_PointInCircle)
{
    ARGS;
    Value_SetReal(result, Geometry_PointInCircle(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4)));
}

GAME_BUILTIN(F_RectangleInRectangle)
{
    ARGS;
    Value_SetReal(result, Geometry_RectangleInRectangle(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5),
                                                        a.F(6), a.F(7)));
}

GAME_BUILTIN(F_RectangleInTriangle)
{
    ARGS;
    Value_SetReal(result, Geometry_RectangleInTriangle(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6),
                                                       a.F(7), a.F(8), a.F(9)));
}

GAME_BUILTIN(F_RectangleInCircle)
{
    ARGS;
    Value_SetReal(result, Geometry_RectangleInCircle(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6)));
}

// One row of the table. argCount is the number passed at registration; handlers do not rely on it,
// because Args checks the actual argc on each read.
struct Registration
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

// The fixed order of the table: compiled games bind to these by position.
const Registration kGameBuiltins[] = {
    // Motion and collisions of the caller.
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactRule<false>, 2},
    {"move_contact_all", F_MoveContactRule<true>, 2},
    {"move_outside_solid", F_MoveOutsideRule<false>, 2},
    {"move_outside_all", F_MoveOutsideRule<true>, 2},
    {"move_bounce", F_MoveBounceRule<false>, 1},
    {"move_bounce_solid", F_MoveBounceRule<false>, 1},
    {"move_bounce_all", F_MoveBounceRule<true>, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    // Motion planning.
    {"mp_linear_step", F_MPLinearStep<false>, 4},
    {"mp_linear_step_object", F_MPLinearStep<true>, 4},
    {"mp_linear_path", F_MPLinearPath<false>, 5},
    {"mp_linear_path_object", F_MPLinearPath<true>, 5},
    {"mp_potential_settings", F_MPPotentialSettings, 4},
    {"mp_potential_step", F_MPPotentialStep<false>, 4},
    {"mp_potential_step_object", F_MPPotentialStep<true>, 4},
    {"mp_potential_path", F_MPPotentialPath<false>, 6},
    {"mp_potential_path_object", F_MPPotentialPath<true>, 6},
    {"mp_grid_create", F_MPGridCreate, 6},
    {"mp_grid_destroy", F_MPGridDestroy, 1},
    {"mp_grid_clear_all", F_MPGridClearAll, 1},
    {"mp_grid_clear_cell", F_MPGridClearCell, 3},
    {"mp_grid_clear_rectangle", F_MPGridClearRectangle, 5},
    {"mp_grid_add_cell", F_MPGridAddCell, 3},
    {"mp_grid_get_cell", F_MPGridGetCell, 3},
    {"mp_grid_add_rectangle", F_MPGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MPGridAddInstances, 3},
    {"mp_grid_path", F_MPGridPath, 7},
    {"mp_grid_draw", F_MPGridDraw, 1},
    {"mp_grid_to_ds_grid", F_MPGridToDsGrid, 2},
    // Instances and positions.
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_sprite", F_InstanceSprite, 1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    // Activation.
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
    // Rooms and game control.
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_save", F_GameSave, 1},
    {"game_load", F_GameLoad, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"transition_define", F_TransitionNone, 2},
    {"transition_exists", F_TransitionNone, 1},
    {"sleep", F_Sleep, 1},
    // Geometry.
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};
// Catches an added or dropped row at compile time. It does not notice two rows changing places, so
// the order must be kept by hand.
static_assert(sizeof(kGameBuiltins) / sizeof(kGameBuiltins[0]) == 91, "the game group holds 91 built-ins");
} // namespace

// Walks the table from front to back, so the built-ins are added in exactly the order of its rows.
void GameFunctions_Register()
{
    for (const Registration& r : kGameBuiltins)
        Code_Function_Add(r.name, r.handler, r.argCount);
}

// The entry for C++ callers, who get the id as an integer. It takes the position first and the
// object last, the reverse of Run_CreateInstance, and returns -1 when no instance was made,
// matching instance_create.
int32_t Instance_CreateReturnId(float x, float y, int32_t objectIndex)
{
    CInstance* i = Run_CreateInstance(objectIndex, x, y);
    return i ? i->id : -1;
}
