// Function_Physics: the 98 physics built-ins, thin handlers over the physics area: each checks the
// room's world, the fixture, the instance's body or the joint, converts its arguments (ids and
// selectors rounded, flag words truncated to their low 32 bits, switches above 0.5, the rest as
// 32-bit reals) and calls the world. Every report is a non-fatal runtime error after which the
// handler answers its default.
#include "Base/Convert.h"
#include "Buffer/Buffer_Table.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Register.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Fixture.h"
#include "Physics/Physics_Guard.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_Particles.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// This is pi rounded to a 32-bit real and widened again, slightly above the double value. Angles
// are computed in double with it and narrowed afterwards; another constant could change the last
// bit of some results.
constexpr double kPi = 3.1415927410125732;
// Serves both as the default text of NeedWorld and as the tail that Particles puts after its
// prefix, so an edit here shows up in both kinds of report.
const char* const kNoWorld = "The current room does not have a physics world representation";
// Used where a missing room is told apart from a room without a world: in F_WorldCreate and
// SettingsWorld.
const char* const kNoRoom = "No room is available to create a physics world for";
const char* const kNoFixture = "The physics fixture does not exist";
const char* const kNoBody = "The instance does not have an associated physics representation";
const char* const kNoJoint = "A joint does not exist";
// Shared by binding and by F_RemoveFixture, so removing a fixture without a world reports this
// binding text as well.
const char* const kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";

// Names all five parameters, because the bodies and the macros built on this one refer to result,
// self, other and args directly.
#define HANDLER(name) void name(Value& result, CInstance* self, CInstance* other, int argc, Value* args)
// Silences warnings for parameters a body does not touch. The casts have no effect on later use,
// so a handler may still read any of them.
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

// The unconverted double. Angles use it directly so that the multiplication by kPi happens before
// the narrowing to 32 bits.
double D(const Value* args, int k)
{
    return Value_AsReal(args[k]);
}
int32_t I(const Value* args, int k)
{
    return Real_ToInt32Round(D(args, k));
}
float F(const Value* args, int k)
{
    return static_cast<float>(D(args, k));
}
// The bound is exclusive: exactly 0.5 is false and 0.51 is true.
bool B(const Value* args, int k)
{
    return D(args, k) > 0.5;
}
// Joint switches are rounded before the comparison.
bool JB(const Value* args, int k)
{
    // 0.6 rounds to 1 and counts as true, 0.5 rounds to 0 and counts as false, so ordinary values
    // agree with B. Beyond the 32-bit integer range the answer depends on what Real_ToInt32Round
    // returns.
    return static_cast<double>(I(args, k)) > 0.5;
}
uint32_t Flags(const Value* args, int k)
{
    // Going through 64 bits lets a word with the top bit set survive: 4294967295 gives 0xFFFFFFFF,
    // and so does -1. Fractions are cut, not rounded, so 2.9 gives 2, and 4294967297 wraps to 1.
    return static_cast<uint32_t>(static_cast<uint64_t>(Real_ToInt64Trunc(D(args, k))) & 0xFFFFFFFFu);
}

void Report(const char* message)
{
    // The false marks the error as non-fatal, so control comes back here and the calling handler
    // has to return or skip its work by itself.
    Error_ReportRuntime(message, false);
}

CPhysicsWorld* World()
{
    // Null means either no current room or a room without a world. Callers that must tell the two
    // apart test Run_Room first, as SettingsWorld does.
    return Run_Room ? Run_Room->physics_world : nullptr;
}

// The world, or null after the no-world report.
CPhysicsWorld* NeedWorld(const char* message = kNoWorld)
{
    CPhysicsWorld* w = World();
    // The report is made here, so a caller that gets null only has to stop. Reporting again would
    // give the script two errors for one cause.
    if (w == nullptr) Report(message);
    return w;
}

CPhysicsFixture* NeedFixture(const Value* args)
{
    // The fixture id is taken from args[0], so a built-in that uses this helper must have the
    // fixture as its first argument.
    CPhysicsFixture* f = PhysicsFixture_Find(I(args, 0));
    if (f == nullptr) Report(kNoFixture);
    return f;
}

CPhysicsObject* NeedBody(CInstance* self)
{
    // A missing caller, a caller without a physics object and an object without a body all end in
    // the same report. A non-null return therefore guarantees a non-null body, which Overlaps
    // relies on when it reads caller->body.
    CPhysicsObject* p = self ? self->physics_object : nullptr;
    if (p == nullptr || p->body == nullptr)
    {
        Report(kNoBody);
        return nullptr;
    }
    return p;
}

// Filters the room and object walks in ForTargets. The paths for the caller itself and for an
// instance id do not use it, so those reach marked or deactivated instances too.
bool Usable(const CInstance* i)
{
    return i && !i->marked && !i->deactivated;
}

// Walks the instances a fixture target names; false after "  is not valid." for a missing id.
template <typename Fn> bool ForTargets(CInstance* self, int32_t target, const char* prefix, Fn&& fn)
{
    // Target -1 is the calling instance. Without one nothing is visited, yet the call still counts
    // as valid, and the caller keeps its default answer.
    if (target == -1)
    {
        if (self) fn(self);
        return true;
    }
    // Target -3 walks the current room's active instances until fn returns true. With no room the
    // loop starts at null and does nothing.
    if (target == -3)
    {
        // activeNext is read after fn has run, so fn must not unlink or free the instance it is
        // given.
        for (CInstance* i = Run_Room ? Run_Room->instances.first : nullptr; i; i = i->activeNext)
            if (Usable(i) && fn(i)) break;
        return true;
    }
    // Numbers from 100000 up are instance ids and smaller ones are object indices, so 99999 is
    // still looked up as an object.
    if (target > 99999)
    {
        CInstance* i = Instance_FindById(target);
        if (i == nullptr)
        {
            // The temporary string lives until the end of the full expression, so the c_str()
            // pointer is valid throughout the call. With an empty prefix the text starts with two
            // spaces.
            Report((std::string(prefix) + "  is not valid.").c_str());
            return false;
        }
        fn(i);
        return true;
    }
    CObject* o = Object_GetByIndex(target);
    // An unknown object index is not an error: nothing is visited or reported, unlike a missing
    // instance id.
    if (o == nullptr) return true;
    // As in the room walk, fn returning true ends the loop, and the node must still be linked when
    // fn returns.
    for (InstanceNode* n = o->instancesWithDescendants.head; n; n = n->next)
        if (Usable(n->instance) && fn(n->instance)) break;
    return true;
}

// --- World ---------------------------------------------------------------------------------------
HANDLER(F_WorldCreate)
{
    UNUSED_ARGS;
    if (Run_Room == nullptr)
    {
        Report(kNoRoom);
        return;
    }
    const float s = F(args, 0);
    // Tested after narrowing, so a tiny double such as 1e-50, which becomes 0.0f, is refused as
    // well. Other handlers divide by the scale, as F_DrawDebug and the particle radius query do,
    // and zero would break them.
    if (!std::isfinite(s) || s == 0.0f)
    {
        Physics_Refuse("physics_world_create: the scale must be a finite number other than 0");
        return;
    }
    // A second call does not replace the world. It changes the scale and takes the room speed
    // again, while the object and what it holds stay in place. Lengths already multiplied by the
    // old scale are not converted here. The comma keeps both assignments inside the else branch.
    if (Run_Room->physics_world == nullptr)
        Run_Room->physics_world = new CPhysicsWorld(s, Run_Room->speed);
    else
        Run_Room->physics_world->scale = s, Run_Room->physics_world->updateSpeed = Run_Room->speed;
}

CPhysicsWorld* SettingsWorld()
{
    // Checked before NeedWorld, which would otherwise report a missing world when the room itself
    // is missing.
    if (Run_Room == nullptr)
    {
        Report(kNoRoom);
        return nullptr;
    }
    return NeedWorld();
}

HANDLER(F_WorldGravity)
{
    UNUSED_ARGS;
    // Gravity is passed as given and is not multiplied by the world scale, unlike shape sizes and
    // points.
    if (CPhysicsWorld* w = SettingsWorld()) w->SetGravity(F(args, 0), F(args, 1));
}
HANDLER(F_WorldUpdateSpeed)
{
    UNUSED_ARGS;
    // A later physics_world_create on the same room overwrites this with the room speed, so the
    // order of the two calls matters.
    if (CPhysicsWorld* w = SettingsWorld()) w->updateSpeed = I(args, 0);
}
HANDLER(F_WorldUpdateIterations)
{
    UNUSED_ARGS;
    // Stored as rounded, with no lower or upper bound applied here.
    if (CPhysicsWorld* w = SettingsWorld()) w->iterations = I(args, 0);
}
HANDLER(F_WorldDrawDebug)
{
    UNUSED_ARGS;
    // The cast keeps the bits, so a word with bit 31 set arrives as a negative number.
    if (CPhysicsWorld* w = NeedWorld()) w->DrawDebug(static_cast<int32_t>(Flags(args, 0)));
}
HANDLER(F_PauseEnable)
{
    UNUSED_ARGS;
    // Passes its own text so that the report names the built-in. The value is assigned either way,
    // so 1 pauses and 0 resumes.
    if (CPhysicsWorld* w = NeedWorld("physics_pause_enable() The current room does not have a physics world representation"))
        w->paused = B(args, 0);
}

// --- Fixtures ------------------------------------------------------------------------------------
HANDLER(F_FixtureCreate)
{
    UNUSED_ARGS;
    // A fixture needs no world to exist. The id is what the setters below later find it by,
    // through NeedFixture.
    Value_SetReal(result, PhysicsFixture_Create()->id);
}
HANDLER(F_FixtureSetKinematic)
{
    UNUSED_ARGS;
    // Works in one direction only: the built-in takes no switch, and no handler here sets
    // kinematic back to false.
    if (CPhysicsFixture* f = NeedFixture(args)) f->kinematic = true;
}
HANDLER(F_FixtureSetAwake)
{
    UNUSED_ARGS;
    if (CPhysicsFixture* f = NeedFixture(args)) f->awake = B(args, 1);
}
HANDLER(F_FixtureSetDensity)
{
    UNUSED_ARGS;
    // The value is stored without a range check, as are restitution, friction and the two
    // dampings. None of them is scaled.
    if (CPhysicsFixture* f = NeedFixture(args)) f->density = F(args, 1);
}
HANDLER(F_FixtureSetRestitution)
{
    UNUSED_ARGS;
    if (CPhysicsFixture* f = NeedFixture(args)) f->restitution = F(args, 1);
}
HANDLER(F_FixtureSetFriction)
{
    UNUSED_ARGS;
    if (CPhysicsFixture* f = NeedFixture(args)) f->friction = F(args, 1);
}
HANDLER(F_FixtureSetCollisionGroup)
{
    UNUSED_ARGS;
    // Rounded first, then cut to 16 bits with its sign: -3 stays -3, but 40000 wraps to -25536.
    if (CPhysicsFixture* f = NeedFixture(args)) f->groupIndex = static_cast<int16_t>(I(args, 1));
}
HANDLER(F_FixtureSetSensor)
{
    UNUSED_ARGS;
    if (CPhysicsFixture* f = NeedFixture(args)) f->sensor = B(args, 1);
}
HANDLER(F_FixtureSetLinearDamping)
{
    UNUSED_ARGS;
    if (CPhysicsFixture* f = NeedFixture(args)) f->linearDamping = F(args, 1);
}
HANDLER(F_FixtureSetAngularDamping)
{
    UNUSED_ARGS;
    if (CPhysicsFixture* f = NeedFixture(args)) f->angularDamping = F(args, 1);
}
HANDLER(F_FixtureSetCircleShape)
{
    UNUSED_ARGS;
    CPhysicsFixture* f = NeedFixture(args);
    // The world is looked up only once the fixture is known to exist, so a call that lacks both
    // reports the fixture alone. The other scaled shape setters and F_FixtureAddPoint do the same.
    CPhysicsWorld* w = f ? NeedWorld() : nullptr;
    // Scaled at the moment of the call: with a scale of 0.1 a radius of 32 is stored as 3.2. The
    // world must therefore exist with its final scale before shapes are set.
    if (w) f->SetCircleShape(F(args, 1) * w->scale);
}
HANDLER(F_FixtureSetBoxShape)
{
    UNUSED_ARGS;
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f ? NeedWorld() : nullptr;
    if (w) f->SetBoxShape(F(args, 1) * w->scale, F(args, 2) * w->scale);
}
HANDLER(F_FixtureSetEdgeShape)
{
    UNUSED_ARGS;
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f ? NeedWorld() : nullptr;
    // All four numbers are lengths and get the same factor, so the edge keeps its direction.
    if (w) f->SetEdgeShape(F(args, 1) * w->scale, F(args, 2) * w->scale, F(args, 3) * w->scale, F(args, 4) * w->scale);
}
HANDLER(F_FixtureSetPolygonShape)
{
    UNUSED_ARGS;
    // No length is involved, so no world is required here. The points come later through
    // F_FixtureAddPoint, which does need one.
    if (CPhysicsFixture* f = NeedFixture(args)) f->SetPolygonShape();
}
HANDLER(F_FixtureSetChainShape)
{
    UNUSED_ARGS;
    // The switch is read with B, so exactly 0.5 counts as off.
    if (CPhysicsFixture* f = NeedFixture(args)) f->SetChainShape(B(args, 1));
}
HANDLER(F_FixtureAddPoint)
{
    UNUSED_ARGS;
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f ? NeedWorld() : nullptr;
    // AddPoint answers false when it refuses a point, and the report then lists the rules a
    // polygon has to keep. Without a world the && stops before the call, so that case gives only
    // the world report.
    if (w && !f->AddPoint(F(args, 1) * w->scale, F(args, 2) * w->scale))
        Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void Bind(Value& result, CInstance* self, Value* args, float ox, float oy)
{
    // Set first, so -1 is the answer for a missing fixture, a missing world or a target that names
    // no instance.
    Value_SetReal(result, -1);
    CPhysicsFixture* f = NeedFixture(args);
    if (f == nullptr) return;
    CPhysicsWorld* w = NeedWorld(kNoBindWorld);
    if (w == nullptr) return;
    double answer = -1;
    ForTargets(self, I(args, 1), "",
               [&](CInstance* i)
               {
                   // Returning false keeps the walk going, so the fixture is added to each
                   // instance the target names. Each call overwrites answer: with three instances
                   // of an object, the script receives the value for the third.
                   answer = w->AddFixture(f, i, ox, oy);
                   return false;
               });
    Value_SetReal(result, answer);
}
HANDLER(F_FixtureBind)
{
    UNUSED_ARGS;
    // Same path as the extended form, with a zero offset.
    Bind(result, self, args, 0.0f, 0.0f);
}
HANDLER(F_FixtureBindExt)
{
    UNUSED_ARGS;
    // The offset is handed over unscaled, so any conversion of it is up to AddFixture.
    Bind(result, self, args, F(args, 2), F(args, 3));
}
HANDLER(F_FixtureDelete)
{
    UNUSED_ARGS;
    // Skips NeedFixture, so this handler itself reports nothing for an unknown id.
    PhysicsFixture_Delete(I(args, 0));
}

// --- Bodies --------------------------------------------------------------------------------------
// The body of the calling instance and the world, or null after the report (body first).
CPhysicsObject* BodyAndWorld(CInstance* self, CPhysicsWorld** w)
{
    // When the body is missing the function returns before writing *w. Callers declare w without a
    // value, so they may read it only after the returned pointer tested non-null.
    CPhysicsObject* p = NeedBody(self);
    if (p == nullptr) return nullptr;
    *w = NeedWorld();
    // Folds both conditions into one pointer, which lets callers write a single if.
    return *w ? p : nullptr;
}

// Defines a handler that takes a point and a vector. Only the point is scaled: with a scale of
// 0.1, (320, 240) becomes (32, 24), while the vector in args 2 and 3 passes unchanged. The second
// macro argument is the CPhysicsObject method to call.
#define BODY_POINT_VECTOR(name, method)                                                                      \
    HANDLER(name)                                                                                            \
    {                                                                                                        \
        UNUSED_ARGS;                                                                                         \
        CPhysicsWorld* w;                                                                                    \
        if (CPhysicsObject* p = BodyAndWorld(self, &w))                                                      \
            p->method(F(args, 0) * w->scale, F(args, 1) * w->scale, F(args, 2), F(args, 3));                  \
    }
BODY_POINT_VECTOR(F_ApplyForce, ApplyForce)
BODY_POINT_VECTOR(F_ApplyImpulse, ApplyImpulse)
BODY_POINT_VECTOR(F_ApplyLocalForce, ApplyLocalForce)
BODY_POINT_VECTOR(F_ApplyLocalImpulse, ApplyLocalImpulse)

HANDLER(F_ApplyAngularImpulse)
{
    UNUSED_ARGS;
    CPhysicsWorld* w;
    // The scale is not used here; w serves only for the check that a world exists.
    if (CPhysicsObject* p = BodyAndWorld(self, &w)) p->ApplyAngularImpulse(F(args, 0));
}
HANDLER(F_ApplyTorque)
{
    UNUSED_ARGS;
    // Needs only the body, so a missing world is not reported on this path.
    if (CPhysicsObject* p = NeedBody(self)) p->ApplyTorque(F(args, 0));
}
HANDLER(F_MassProperties)
{
    UNUSED_ARGS;
    CPhysicsWorld* w;
    // Only the second and third arguments are multiplied by the scale. The first and last pass as
    // given.
    if (CPhysicsObject* p = BodyAndWorld(self, &w))
        p->SetMassProperties(F(args, 0), F(args, 1) * w->scale, F(args, 2) * w->scale, F(args, 3));
}
HANDLER(F_DrawDebug)
{
    UNUSED_ARGS;
    CPhysicsWorld* w = NeedWorld();
    // The factor is the inverse of the one used on input: a scale of 0.1 gives 10. An instance
    // without a physics object draws nothing and causes no report.
    if (w && self && self->physics_object) self->physics_object->DrawDebug(static_cast<float>(1.0 / w->scale));
}

// Does any fixture of the caller's body, placed at `xf`, overlap a fixture of the target's body?
bool Overlaps(const CPhysicsObject* caller, const b2Transform& xf, const CInstance* target)
{
    const CPhysicsObject* t = target->physics_object;
    // A target without a body counts as not overlapping, so mixed groups of instances can be
    // tested without an error.
    if (t == nullptr || t->body == nullptr) return false;
    // Tries the fixtures pair by pair and stops at the first hit. The caller's shapes are placed
    // at xf and the target's at its current transform, so the caller's body is not moved for the
    // test.
    for (const b2Fixture* a = caller->body->GetFixtureList(); a; a = a->GetNext())
        for (const b2Fixture* b = t->body->GetFixtureList(); b; b = b->GetNext())
            if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, xf, t->body->GetTransform())) return true;
    return false;
}
HANDLER(F_TestOverlap)
{
    UNUSED_ARGS;
    // The answer stays 0 when a check below fails, so a failed call looks like no overlap to the
    // script.
    Value_SetReal(result, 0);
    CPhysicsWorld* w;
    CPhysicsObject* p = BodyAndWorld(self, &w);
    if (p == nullptr) return;
    const float x = F(args, 0) * w->scale, y = F(args, 1) * w->scale;
    // Converts degrees to radians in double: 90 gives about 1.5708. The sign is kept.
    const float a = static_cast<float>(D(args, 2) * kPi / 180.0);
    // Checks the scaled and narrowed values, the same ones the transform is built from.
    if (!Physics_Finite(x, y) || !Physics_Finite(a))
    {
        Physics_Refuse("physics_test_overlap: the position and angle must be finite numbers");
        return;
    }
    const b2Transform xf(b2Vec2(x, y), b2Rot(a));
    int32_t target = I(args, 3);
    // NeedBody has already succeeded, so self is not null. Using the caller's id sends ForTargets
    // through the lookup by instance id instead of its own -1 branch.
    if (target == -1) target = self->id;
    bool hit = false;
    ForTargets(self, target, "physics_test_overlap: ",
               [&](CInstance* i)
               {
                   // Returning hit ends the walk at the first overlapping instance; later ones
                   // cannot change the answer.
                   hit = Overlaps(p, xf, i);
                   return hit;
               });
    Value_SetReal(result, hit ? 1 : 0);
}
HANDLER(F_RemoveFixture)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    // The world is only checked for presence; the removal itself goes through the instance's
    // physics object.
    if (NeedWorld(kNoBindWorld) == nullptr) return;
    const int32_t index = I(args, 1);
    double answer = -1;
    ForTargets(self, I(args, 0), "",
               [&](CInstance* i)
               {
                   // An instance without a physics object counts as 0, like a failed removal. The
                   // walk never stops early, and the last instance decides: if the first of two
                   // removes its fixture and the second has none at that index, the script gets 0.
                   // No instance at all leaves -1.
                   answer = i->physics_object && i->physics_object->RemoveFixture(index) ? 1 : 0;
                   return false;
               });
    Value_SetReal(result, answer);
}

// Makes a query on one fixture of the calling instance's body, picked by its rounded index. -1 is
// written first and remains when there is no body.
#define FIXTURE_GET(name, method)                                                                            \
    HANDLER(name)                                                                                            \
    {                                                                                                        \
        UNUSED_ARGS;                                                                                         \
        Value_SetReal(result, -1);                                                                           \
        if (CPhysicsObject* p = NeedBody(self)) Value_SetReal(result, p->method(I(args, 0)));                 \
    }
// The result becomes 0 only after the method was called. Without a body the result keeps what the
// caller had, next to the report.
#define FIXTURE_SET(name, method)                                                                            \
    HANDLER(name)                                                                                            \
    {                                                                                                        \
        UNUSED_ARGS;                                                                                         \
        if (CPhysicsObject* p = NeedBody(self))                                                              \
        {                                                                                                    \
            p->method(I(args, 0), F(args, 1));                                                               \
            Value_SetReal(result, 0);                                                                        \
        }                                                                                                    \
    }
FIXTURE_GET(F_GetFriction, GetFriction)
FIXTURE_GET(F_GetDensity, GetDensity)
FIXTURE_GET(F_GetRestitution, GetRestitution)
FIXTURE_SET(F_SetFriction, SetFriction)
FIXTURE_SET(F_SetDensity, SetDensity)
FIXTURE_SET(F_SetRestitution, SetRestitution)

// --- Joints --------------------------------------------------------------------------------------
CInstance* ResolveJointInstance(CInstance* self, CInstance* other, int32_t v)
{
    // Either of these may be null, for example when there is no other instance. JointBodies tests
    // the returned pointer and reports it.
    if (v == -1) return self;
    if (v == -2) return other;
    if (v < 100000)
    {
        CObject* o = Object_GetByIndex(v);
        // An object index stands for a single instance here, the head of its list, unlike in
        // ForTargets, which visits them all. An object without instances gives null.
        return o && o->instancesWithDescendants.head ? o->instancesWithDescendants.head->instance : nullptr;
    }
    return Instance_FindById(v);
}

// The world and both bodies of a joint creation, or false after the report.
bool JointBodies(CInstance* self, CInstance* other, Value* args, const char* noBody, CPhysicsWorld** w,
                 CPhysicsObject** a, CPhysicsObject** b)
{
    // The first pass fills *a from args[0], the second fills *b from args[1]. A missing instance
    // is reported at once, but a missing body is only noted as null, so the world check below
    // comes before the body report.
    for (int k = 0; k < 2; ++k)
    {
        CInstance* i = ResolveJointInstance(self, other, I(args, k));
        if (i == nullptr)
        {
            char text[256];
            snprintf(text, sizeof text, "Unable to find instance: %d", I(args, k));
            Report(text);
            // *w has not been written at this point, and *b may not have been either, so a caller
            // must not read its pointers after false.
            return false;
        }
        (k == 0 ? *a : *b) = i->physics_object && i->physics_object->body ? i->physics_object : nullptr;
    }
    *w = World();
    if (*w == nullptr)
    {
        Report(kNoWorld);
        return false;
    }
    // One body missing is enough to refuse the joint; the message does not say which of the two it
    // was.
    if (*a == nullptr || *b == nullptr)
    {
        Report(noBody);
        return false;
    }
    return true;
}

// Pastes call after w->, so its text can use a, b and args from the generated body. The commas
// inside its parentheses do not split the macro argument. The result is -1 unless the joint call
// runs and gives another value.
#define JOINT_CREATE(name, message, call)                                                                    \
    HANDLER(name)                                                                                            \
    {                                                                                                        \
        UNUSED_ARGS;                                                                                         \
        Value_SetReal(result, -1);                                                                           \
        CPhysicsWorld* w;                                                                                    \
        CPhysicsObject *a, *b;                                                                               \
        if (!JointBodies(self, other, args, message, &w, &a, &b)) return;                                    \
        Value_SetReal(result, w->call);                                                                      \
    }
const char* const kDistanceMsg = "physics_joint_distance_create: An instance does not have an associated physics representation";
const char* const kRopeMsg = "physics_rope_distance_create: An instance does not have an associated physics representation";
const char* const kRevoluteMsg = "physics_joint_revolute_create: An instance does not have an associated physics representation";
const char* const kPrismaticMsg = "physics_joint_prismatic_create: An instance does not have an associated physics representation";
const char* const kPulleyMsg = "physics_joint_pulley_create: An instance does not have an associated physics representation";
const char* const kGearMsg = "physics_joint_gear_create: An instance does not have an associated physics representation";
const char* const kWheelMsg = "physics_joint_wheel_create: An instance does not have an associated physics representation";
const char* const kWeldMsg = "physics_joint_weld_create: An instance does not have an associated physics representation";
const char* const kFrictionMsg = "physics_joint_friction_create: An instance does not have an associated physics representation";

// The two instances occupy args 0 and 1, so a joint's own numbers start at 2, and they go to the
// world unscaled. The last index plus one must equal the count in kEntries: the prismatic joint
// reads up to index 12 and registers 13.
JOINT_CREATE(F_JointDistance, kDistanceMsg,
             CreateDistanceJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), JB(args, 6)))
JOINT_CREATE(F_JointRope, kRopeMsg,
             CreateRopeJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), JB(args, 7)))
JOINT_CREATE(F_JointRevolute, kRevoluteMsg,
             CreateRevoluteJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), JB(args, 6), F(args, 7),
                                 F(args, 8), JB(args, 9), JB(args, 10)))
JOINT_CREATE(F_JointPrismatic, kPrismaticMsg,
             CreatePrismaticJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                                  JB(args, 8), F(args, 9), F(args, 10), JB(args, 11), JB(args, 12)))
JOINT_CREATE(F_JointPulley, kPulleyMsg,
             CreatePulleyJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                               F(args, 8), F(args, 9), F(args, 10), JB(args, 11)))
JOINT_CREATE(F_JointWheel, kWheelMsg,
             CreateWheelJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), JB(args, 6), F(args, 7),
                              F(args, 8), F(args, 9), F(args, 10), JB(args, 11)))
JOINT_CREATE(F_JointGear, kGearMsg, CreateGearJoint(a, b, I(args, 2), I(args, 3), F(args, 4)))
JOINT_CREATE(F_JointWeld, kWeldMsg,
             CreateWeldJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), JB(args, 7)))
JOINT_CREATE(F_JointFriction, kFrictionMsg,
             CreateFrictionJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), JB(args, 6)))

CPhysicsJoint* NeedJoint(const Value* args)
{
    // The lookup uses the id alone and does not ask for a world, so the handlers built on it
    // report only a missing joint.
    CPhysicsJoint* j = PhysicsJoint_Find(I(args, 0));
    if (j == nullptr) Report(kNoJoint);
    return j;
}
HANDLER(F_JointEnableMotor)
{
    UNUSED_ARGS;
    if (CPhysicsJoint* j = NeedJoint(args)) j->EnableMotor(JB(args, 1));
}
HANDLER(F_JointGetValue)
{
    UNUSED_ARGS;
    // Nothing is written beforehand, so an unknown joint leaves the result as the caller had it.
    if (CPhysicsJoint* j = NeedJoint(args)) Value_SetReal(result, j->GetValue(I(args, 1)));
}
HANDLER(F_JointSetValue)
{
    UNUSED_ARGS;
    // The selector is rounded like an id, while the value itself keeps its fraction.
    if (CPhysicsJoint* j = NeedJoint(args)) j->SetValue(I(args, 1), F(args, 2));
}
HANDLER(F_JointDelete)
{
    UNUSED_ARGS;
    // Deletion goes through the world and not through NeedJoint, so this handler reports a missing
    // world but not an unknown joint.
    if (CPhysicsWorld* w = NeedWorld()) w->DeleteJoint(I(args, 0));
}

// --- Particles -----------------------------------------------------------------------------------
// The particle system of the room's world, or null after "<prefix> <no world>" (no prefix: the
// bare condition).
CPhysicsParticles* Particles(const char* prefix)
{
    CPhysicsWorld* w = World();
    // Particles() yields a reference, so its address is never null; a null return from this helper
    // means that the world was missing and has been reported.
    if (w) return &w->Particles();
    // With a prefix the text reads like "physics_particle_count() The current room does not
    // have...". The joined string lives until Report returns.
    Report(prefix ? (std::string(prefix) + " " + kNoWorld).c_str() : kNoWorld);
    return nullptr;
}
// Declares ps. Inside an if condition the name lives only in that if and is tested there; as a
// plain statement it lasts for the whole body, and the handler must test it before use.
#define PARTICLES(prefix) CPhysicsParticles* ps = Particles(prefix)

HANDLER(F_ParticleCreate)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    // The flag word is truncated but the colour at index 5 is rounded, so the two are converted
    // differently. Positions are not scaled here.
    if (PARTICLES("physics_particle_create()"))
        Value_SetReal(result, ps->CreateParticle(Flags(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                 static_cast<uint32_t>(I(args, 5)), F(args, 6), I(args, 7)));
}
HANDLER(F_ParticleDelete)
{
    UNUSED_ARGS;
    if (PARTICLES("physics_particle_delete()")) ps->DeleteParticle(I(args, 0));
}
HANDLER(F_ParticleDeleteCircle)
{
    UNUSED_ARGS;
    // The three reals go over as given, without the world scale.
    if (PARTICLES("physics_particle_delete_region_circle()")) ps->DeleteInCircle(F(args, 0), F(args, 1), F(args, 2));
}
HANDLER(F_ParticleDeleteBox)
{
    UNUSED_ARGS;
    if (PARTICLES("physics_particle_delete_region_box()"))
        ps->DeleteInBox(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
HANDLER(F_ParticleDeletePoly)
{
    UNUSED_ARGS;
    PARTICLES("physics_particle_delete_region_poly()");
    if (ps == nullptr) return;
    // The list is looked up only after the particle system was found, so a call lacking both
    // reports the world alone.
    CDS_List* list = DsListTable.Get(I(args, 0));
    if (list == nullptr)
    {
        Report("Data structure with index does not exist.");
        return;
    }
    b2Vec2 points[8];
    int32_t n = 0;
    // The list holds x and y in turn. A trailing odd value is dropped, so 7 values give 3 points,
    // and reading stops after 8 points because that is the size of the array. Further values are
    // ignored without a report.
    for (int32_t k = 0; k + 1 < list->Size() && n < 8; k += 2)
        points[n++].Set(static_cast<float>(Value_AsReal(*list->GetItem(k))),
                        static_cast<float>(Value_AsReal(*list->GetItem(k + 1))));
    // A list with fewer than two values yields no point and deletes nothing.
    if (n > 0) ps->DeleteInPolygon(points, n);
}
HANDLER(F_ParticleSetFlags)
{
    UNUSED_ARGS;
    // The null prefix means the report carries the bare message, without a built-in's name.
    if (PARTICLES(nullptr)) ps->SetFlags(I(args, 0), Flags(args, 1));
}
HANDLER(F_ParticleSetCategoryFlags)
{
    UNUSED_ARGS;
    if (PARTICLES(nullptr)) ps->SetCategoryFlags(I(args, 0), Flags(args, 1));
}
HANDLER(F_ParticleDraw)
{
    UNUSED_ARGS;
    if (PARTICLES("physics_particles_draw()")) ps->Draw(Flags(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
HANDLER(F_ParticleDrawExt)
{
    UNUSED_ARGS;
    // The angle at index 6 is turned from degrees into radians, while the colour at index 7 is
    // rounded and reinterpreted as unsigned.
    if (PARTICLES("physics_particles_draw()"))
        ps->DrawExt(Flags(args, 0), I(args, 1), I(args, 2), I(args, 3), F(args, 4), F(args, 5),
                    static_cast<float>(D(args, 6) * kPi / 180.0), static_cast<uint32_t>(I(args, 7)), F(args, 8));
}
HANDLER(F_ParticleCount)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    if (PARTICLES("physics_particle_count()")) Value_SetReal(result, ps->Count());
}

IBuffer* NeedBuffer(const Value* args, int k)
{
    // The position k is a parameter because the buffer is args[0] in one handler and args[1] in
    // the two that name a particle or a group first.
    IBuffer* b = Buffer_Get(I(args, k));
    if (b == nullptr) Report("Illegal Buffer Index");
    return b;
}
HANDLER(F_ParticleGetData)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    PARTICLES("physics_particle_data()");
    if (ps == nullptr) return;
    // The range runs from 0 up to the current count, which covers all particles of the system.
    if (IBuffer* b = NeedBuffer(args, 0)) ps->WriteData(b, Flags(args, 1), 0, ps->Count());
}
HANDLER(F_ParticleGetDataParticle)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    PARTICLES("physics_particle_get_data_particle()");
    if (ps == nullptr) return;
    const int32_t i = I(args, 0);
    // The range i to i + 1 selects one particle. The index is not checked here against the count.
    if (IBuffer* b = NeedBuffer(args, 1)) ps->WriteData(b, Flags(args, 2), i, i + 1);
}
HANDLER(F_GroupBegin)
{
    UNUSED_ARGS;
    // Starts a group whose later parts arrive in separate built-in calls. They go to the particle
    // system of the room's current world, so begin and end must run while the same room and world
    // are in place.
    if (PARTICLES("physics_particle_group_begin()"))
        ps->BeginGroup(Flags(args, 0), Flags(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                       F(args, 7), static_cast<uint32_t>(I(args, 8)), F(args, 9), F(args, 10), I(args, 11));
}
HANDLER(F_GroupCircle)
{
    UNUSED_ARGS;
    if (PARTICLES("physics_particle_group_circle()")) ps->GroupCircle(F(args, 0));
}
HANDLER(F_GroupBox)
{
    UNUSED_ARGS;
    if (PARTICLES("physics_particle_group_box()")) ps->GroupBox(F(args, 0), F(args, 1));
}
HANDLER(F_GroupPolygon)
{
    UNUSED_ARGS;
    if (PARTICLES("physics_particle_group_polygon()")) ps->GroupPolygon();
}
HANDLER(F_GroupAddPoint)
{
    UNUSED_ARGS;
    if (PARTICLES("physics_particle_group_add_point()")) ps->GroupAddPoint(F(args, 0), F(args, 1));
}
HANDLER(F_GroupEnd)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    // Hands the script whatever EndGroup returns; -1 remains when there is no world.
    if (PARTICLES("physics_particle_group_end()")) Value_SetReal(result, ps->EndGroup());
}
HANDLER(F_GroupJoin)
{
    UNUSED_ARGS;
    // The order of the two ids is kept, so swapping them in a script is not hidden here.
    if (PARTICLES("physics_particle_group_join()")) ps->JoinGroups(I(args, 0), I(args, 1));
}
HANDLER(F_GroupDelete)
{
    UNUSED_ARGS;
    if (PARTICLES("physics_particle_group_delete()")) ps->DeleteGroup(I(args, 0));
}
HANDLER(F_GroupCount)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    if (PARTICLES("physics_particle_group_count()")) Value_SetReal(result, ps->GroupParticleCount(I(args, 0)));
}
HANDLER(F_GroupGetData)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    PARTICLES("physics_particle_group_get_data()");
    if (ps == nullptr) return;
    // The script gives the group first and the buffer second, whereas WriteGroupData takes the
    // buffer first and the group last.
    if (IBuffer* b = NeedBuffer(args, 1)) ps->WriteGroupData(b, Flags(args, 2), I(args, 0));
}

template <PhysicsGroupQuery Q> void GroupQuery(Value& result, const char* prefix, const Value* args)
{
    Value_SetReal(result, -1);
    PARTICLES(prefix);
    // This id is truncated, unlike the other group handlers, which round: 2.7 means group 2 here
    // but group 3 in F_GroupCount.
    if (ps) Value_SetReal(result, ps->GroupValue(Real_TruncToInt32OrMin(D(args, 0)), Q));
}
// Binds one query selector to one handler at compile time, so the table can hold a plain function
// pointer for each query.
#define GROUP_QUERY(name, q, prefix)                                                                         \
    HANDLER(name)                                                                                            \
    {                                                                                                        \
        UNUSED_ARGS;                                                                                         \
        GroupQuery<q>(result, prefix, args);                                                                 \
    }
GROUP_QUERY(F_GroupMass, GROUP_MASS, "physics_particle_group_get_mass()")
GROUP_QUERY(F_GroupInertia, GROUP_INERTIA, "physics_particle_group_get_inertia()")
GROUP_QUERY(F_GroupCentreX, GROUP_CENTRE_X, "physics_particle_group_get_centre_x()")
GROUP_QUERY(F_GroupCentreY, GROUP_CENTRE_Y, "physics_particle_group_get_centre_y()")
GROUP_QUERY(F_GroupVelX, GROUP_VEL_X, "physics_particle_group_get_vel_x()")
GROUP_QUERY(F_GroupVelY, GROUP_VEL_Y, "physics_particle_group_get_vel_y()")
GROUP_QUERY(F_GroupAngVel, GROUP_ANG_VEL, nullptr)
GROUP_QUERY(F_GroupX, GROUP_X, "physics_particle_group_get_x()")
GROUP_QUERY(F_GroupY, GROUP_Y, "physics_particle_group_get_y()")
GROUP_QUERY(F_GroupAngle, GROUP_ANGLE, "physics_particle_group_get_angle()")

HANDLER(F_ParticleSetGroupFlags)
{
    UNUSED_ARGS;
    if (PARTICLES(nullptr)) ps->SetGroupFlags(I(args, 0), Flags(args, 1));
}
HANDLER(F_ParticleGetGroupFlags)
{
    UNUSED_ARGS;
    Value_SetReal(result, -1);
    // Returns the flag word as a real; -1 stands for a missing world.
    if (PARTICLES(nullptr)) Value_SetReal(result, ps->GetGroupFlags(I(args, 0)));
}

// The expr text is pasted inside the if, so it may use ps and is evaluated only when a world
// exists.
#define SYSTEM_GET(name, prefix, expr)                                                                       \
    HANDLER(name)                                                                                            \
    {                                                                                                        \
        UNUSED_ARGS;                                                                                         \
        Value_SetReal(result, -1);                                                                           \
        if (PARTICLES(prefix)) Value_SetReal(result, expr);                                                  \
    }
// The radius is divided by the scale to undo F_ParticleSetRadius: with a scale of 0.1, a radius
// set to 5 is stored as 0.5 and read back as 5. World() cannot be null there, since ps was found
// first.
SYSTEM_GET(F_ParticleGetMaxCount, "physics_particle_max_count()", ps->maxCount)
SYSTEM_GET(F_ParticleGetRadius, "physics_particle_radius()", ps->radius / World()->scale)
SYSTEM_GET(F_ParticleGetDensity, "physics_particle_density()", ps->density)
SYSTEM_GET(F_ParticleGetDamping, "physics_particle_damping()", ps->damping)
SYSTEM_GET(F_ParticleGetGravityScale, "physics_particle_gravity_scale()", ps->gravityScale)

// Setters refuse what would make the simulation divide by zero or run away.
void SetSystemValue(const char* prefix, const char* what, float value, bool positive, float CPhysicsParticles::*field,
                    float factor)
{
    PARTICLES(prefix);
    if (ps == nullptr) return;
    // The range check below works on the scaled value, which is the one that gets stored.
    const float v = value * factor;
    // With positive set, zero is refused too; otherwise zero passes and only negative numbers
    // fail, so 0 is a valid damping but not a valid radius. A refused value leaves the field as it
    // was.
    if (!Physics_Finite(v) || (positive ? !(v > 0.0f) : v < 0.0f))
    {
        Physics_Refuse((std::string(what) + ": the value is out of range").c_str());
        return;
    }
    // The member pointer lets one function serve the four real-valued settings.
    ps->*field = v;
}
HANDLER(F_ParticleSetMaxCount)
{
    UNUSED_ARGS;
    // A negative number is raised to 0 instead of being refused: -5 stores 0.
    if (PARTICLES("physics_particle_set_max_count()")) ps->maxCount = std::max(0, I(args, 0));
}
HANDLER(F_ParticleSetRadius)
{
    UNUSED_ARGS;
    // The factor has to be computed before the call, when the world may still be missing. The 1.0f
    // is then never used for storing, because SetSystemValue reports and returns first.
    CPhysicsWorld* w = World();
    SetSystemValue("physics_particle_set_radius()", "physics_particle_set_radius", F(args, 0), true,
                   &CPhysicsParticles::radius, w ? w->scale : 1.0f);
}
HANDLER(F_ParticleSetDensity)
{
    UNUSED_ARGS;
    // Passes true, so a density of 0 is refused, and no scale applies.
    SetSystemValue(nullptr, "physics_particle_set_density", F(args, 0), true, &CPhysicsParticles::density, 1.0f);
}
HANDLER(F_ParticleSetDamping)
{
    UNUSED_ARGS;
    SetSystemValue("physics_particle_set_damping()", "physics_particle_set_damping", F(args, 0), false,
                   &CPhysicsParticles::damping, 1.0f);
}
HANDLER(F_ParticleSetGravityScale)
{
    UNUSED_ARGS;
    // Passes false, so 0 is accepted but a negative gravity scale is refused.
    SetSystemValue("physics_particle_set_gravity_scale()", "physics_particle_set_gravity_scale", F(args, 0), false,
                   &CPhysicsParticles::gravityScale, 1.0f);
}

// Lies in the unnamed namespace, as kEntries does, so the tables of other source files can use the
// same names without a clash.
struct Entry
{
    const char* name;
    // Spells out the signature that HANDLER generates; a handler with different parameters would
    // fail to compile in the table.
    void (*handler)(Value&, CInstance*, CInstance*, int, Value*);
    int args;
};

const Entry kEntries[] = {
    {"physics_world_create", F_WorldCreate, 1},
    {"physics_world_gravity", F_WorldGravity, 2},
    {"physics_world_update_speed", F_WorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_WorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_WorldDrawDebug, 1},
    {"physics_pause_enable", F_PauseEnable, 1},
    {"physics_fixture_create", F_FixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_FixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_FixtureSetAwake, 2},
    {"physics_fixture_set_density", F_FixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_FixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_FixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_FixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_FixtureAddPoint, 3},
    {"physics_fixture_bind", F_FixtureBind, 2},
    {"physics_fixture_bind_ext", F_FixtureBindExt, 4},
    {"physics_fixture_delete", F_FixtureDelete, 1},
    {"physics_apply_force", F_ApplyForce, 4},
    {"physics_apply_impulse", F_ApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_ApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_ApplyLocalImpulse, 4},
    {"physics_apply_torque", F_ApplyTorque, 1},
    {"physics_mass_properties", F_MassProperties, 4},
    {"physics_draw_debug", F_DrawDebug, 0},
    {"physics_test_overlap", F_TestOverlap, 4},
    {"physics_remove_fixture", F_RemoveFixture, 2},
    {"physics_get_friction", F_GetFriction, 1},
    {"physics_get_density", F_GetDensity, 1},
    {"physics_get_restitution", F_GetRestitution, 1},
    {"physics_set_friction", F_SetFriction, 2},
    {"physics_set_density", F_SetDensity, 2},
    {"physics_set_restitution", F_SetRestitution, 2},
    {"physics_joint_distance_create", F_JointDistance, 7},
    {"physics_joint_rope_create", F_JointRope, 8},
    {"physics_joint_revolute_create", F_JointRevolute, 11},
    {"physics_joint_prismatic_create", F_JointPrismatic, 13},
    {"physics_joint_pulley_create", F_JointPulley, 12},
    {"physics_joint_wheel_create", F_JointWheel, 12},
    {"physics_joint_gear_create", F_JointGear, 5},
    {"physics_joint_weld_create", F_JointWeld, 8},
    {"physics_joint_friction_create", F_JointFriction, 7},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2},
    {"physics_joint_get_value", F_JointGetValue, 2},
    {"physics_joint_set_value", F_JointSetValue, 3},
    {"physics_joint_delete", F_JointDelete, 1},
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteCircle, 3},
    {"physics_particle_delete_region_box", F_ParticleDeleteBox, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeletePoly, 1},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_count", F_ParticleCount, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3},
    {"physics_particle_group_begin", F_GroupBegin, 12},
    {"physics_particle_group_circle", F_GroupCircle, 2},
    {"physics_particle_group_box", F_GroupBox, 3},
    {"physics_particle_group_polygon", F_GroupPolygon, 1},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3},
    {"physics_particle_group_end", F_GroupEnd, 1},
    {"physics_particle_group_join", F_GroupJoin, 2},
    {"physics_particle_group_delete", F_GroupDelete, 1},
    {"physics_particle_group_count", F_GroupCount, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupMass, 1},
    {"physics_particle_group_get_inertia", F_GroupInertia, 1},
    {"physics_particle_group_get_centre_x", F_GroupCentreX, 1},
    {"physics_particle_group_get_centre_y", F_GroupCentreY, 1},
    {"physics_particle_group_get_vel_x", F_GroupVelX, 1},
    {"physics_particle_group_get_vel_y", F_GroupVelY, 1},
    {"physics_particle_group_get_ang_vel", F_GroupAngVel, 1},
    {"physics_particle_group_get_x", F_GroupX, 1},
    {"physics_particle_group_get_y", F_GroupY, 1},
    {"physics_particle_group_get_angle", F_GroupAngle, 1},
    {"physics_particle_set_group_flags", F_ParticleSetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_ParticleGetGroupFlags, 1},
    {"physics_particle_get_max_count", F_ParticleGetMaxCount, 0},
    {"physics_particle_get_radius", F_ParticleGetRadius, 0},
    {"physics_particle_get_density", F_ParticleGetDensity, 0},
    {"physics_particle_get_damping", F_ParticleGetDamping, 0},
    {"physics_particle_get_gravity_scale", F_ParticleGetGravityScale, 0},
    {"physics_particle_set_max_count", F_ParticleSetMaxCount, 1},
    {"physics_particle_set_radius", F_ParticleSetRadius, 1},
    {"physics_particle_set_density", F_ParticleSetDensity, 1},
    {"physics_particle_set_damping", F_ParticleSetDamping, 1},
    {"physics_particle_set_gravity_scale", F_ParticleSetGravityScale, 1},
};
// Guards the size of the table: a row added or lost stops the build until the number is corrected.
// It does not check names or argument counts.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 98);
} // namespace

// Hands the rows over in table order. Names and handlers have static lifetime, so the pointers
// remain valid afterwards.
void PhysicsFunctions_Register()
{
    for (const Entry& e : kEntries)
        Code_Function_Add(e.name, e.handler, e.args);
}
