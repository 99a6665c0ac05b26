// Physics_Joint: joint creation from the script's arguments, the joint table, value codes.
#include "Physics/Physics_Joint.h"

#include "Code/Code_Error.h"
#include "Physics/Physics_Guard.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"

#include <cstdio>
#include <map>
#include <vector>

namespace
{
// Creates library joints between the bodies of two script objects, wraps each in a record with an
// id, and reads or changes them later by value code. A creation call checks its bodies and
// numbers, wakes both bodies, fills a library definition and registers the result through
// PhysicsJoint_Create; a refused call returns -1 and leaves the table as it was. Records hold a
// plain base pointer, so later calls pick the cast from the record's kind. Destroy removes the
// library joint and the record together, while the Forget functions and PhysicsJoint_Clear drop
// records only.
constexpr double kPi = 3.1415927410125732;
// Longest stretch of a soft distance joint: it acts as a spring, not a limit.
constexpr float kSpringMaxLength = 1e6f;

// Owns the records. The key is the id, so loops over the table visit joints in order of creation.
std::map<int32_t, CPhysicsJoint*> g_joints;
int32_t g_lastJointId = 0;

float Radians(float degrees)
{
    // Works in double and rounds once at the end. The constant is pi at float precision, so 180
    // degrees gives exactly the float value of pi.
    return static_cast<float>(static_cast<double>(degrees) * kPi / 180.0);
}

double Degrees(float radians)
{
    return static_cast<double>(radians) * 180.0 / kPi;
}

void Erase(CPhysicsJoint* j)
{
    // The id is read from the record, so the table entry has to go before the record is deleted.
    // The library joint is not touched here.
    g_joints.erase(j->id);
    delete j;
}

// Destroys the library joint and its wrapper, gear joints that drive it first (a gear keeps
// pointers to its joints).
void Destroy(CPhysicsJoint* j)
{
    // Collected first and destroyed afterwards: destroying inside the loop would erase map entries
    // under its iterator. One joint may drive several gears, and each of them must go.
    std::vector<CPhysicsJoint*> gears;
    for (auto& [id, g] : g_joints)
        if (g->kind == PHYSICS_JOINT_GEAR && (g->gearA == j->joint || g->gearB == j->joint)) gears.push_back(g);
    // The recursion stays one level deep for gears made by CreateGearJoint, since that accepts
    // only revolute and prismatic joints as drivers.
    for (CPhysicsJoint* g : gears)
        Destroy(g);
    // Needs the world and joint pointers held in the record, so the record is erased last.
    j->world->world->DestroyJoint(j->joint);
    Erase(j);
}

// Checks shared by every creation: two distinct live bodies.
bool BodiesOk(const CPhysicsObject* a, const CPhysicsObject* b, const char* name)
{
    // Compares the bodies rather than the objects, so passing the same instance twice is refused
    // as well.
    if (a->body && b->body && a->body != b->body) return true;
    char text[256];
    snprintf(text, sizeof text, "%s: a joint needs the bodies of two different instances", name);
    Physics_Refuse(text);
    return false;
}

// The caller works out the verdict and this only reports it. Creation calls put it after BodiesOk
// in an || chain, so a call with bad bodies gives one report, not two.
bool ArgsOk(bool finite, const char* name)
{
    if (finite) return true;
    char text[256];
    snprintf(text, sizeof text, "%s: the arguments must be finite numbers in range", name);
    Physics_Refuse(text);
    return false;
}

void Wake(CPhysicsObject* a, CPhysicsObject* b)
{
    // The library does not wake bodies when a joint is created, and sleeping bodies would not
    // react to the new joint. Both body pointers must be non-null, which BodiesOk has settled by
    // now.
    a->body->SetAwake(true);
    b->body->SetAwake(true);
}
} // namespace

// --- Table -----------------------------------------------------------------------------------------
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, PhysicsJointKind kind)
{
    CPhysicsJoint* j = new CPhysicsJoint();
    j->world = world;
    // The library builds its joint from the definition during this call, so callers can pass a
    // local one. The concrete joint type comes from the definition, and kind has to match it
    // because later casts rely on kind alone.
    j->joint = world->world->CreateJoint(&def);
    // Incremented before use, so the first id is 1. PhysicsJoint_Clear leaves the counter alone,
    // which keeps old ids from naming new joints.
    j->id = ++g_lastJointId;
    j->kind = kind;
    g_joints[j->id] = j;
    return j;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    auto it = g_joints.find(id);
    return it == g_joints.end() ? nullptr : it->second;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    // A linear search, as the table is keyed by id and not by library pointer. Null means that the
    // joint has no record.
    for (auto& [id, j] : g_joints)
        if (j->joint == joint) return j;
    return nullptr;
}

void PhysicsJoint_DeleteOnBody(b2Body* body)
{
    for (;;)
    {
        // Starts again from the head of the list after each removal. Destroy can take gear joints
        // along with the one asked for, so a saved next edge might already be gone.
        b2JointEdge* e = body->GetJointList();
        // Skips joints without a record, which Destroy could not handle. The search ends once only
        // such joints, or none, are left on the body.
        while (e && PhysicsJoint_FindByJoint(e->joint) == nullptr)
            e = e->next;
        if (e == nullptr) break;
        Destroy(PhysicsJoint_FindByJoint(e->joint));
    }
}

void PhysicsJoint_Forget(const b2Joint* joint)
{
    // Drops the record alone and does nothing for a joint that has none; Destroy is the path that
    // also removes the library joint.
    if (CPhysicsJoint* j = PhysicsJoint_FindByJoint(joint)) Erase(j);
}

void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world)
{
    for (auto it = g_joints.begin(); it != g_joints.end();)
    {
        if (it->second->world == world)
        {
            delete it->second;
            // Erasing returns the next valid iterator, so the loop advances only in the other
            // branch. No library joint is destroyed here.
            it = g_joints.erase(it);
        }
        else
            ++it;
    }
}

void PhysicsJoint_UpdateSprings(const CPhysicsWorld* world)
{
    // Stiffness and damping are worked out from the masses or inertias of the two bodies, so they
    // go stale when those change. Passing false leaves the length limits of distance joints as
    // they are.
    for (auto& [id, j] : g_joints)
        if (j->world == world) j->ApplySpring(false);
}

void PhysicsJoint_Clear()
{
    for (auto& [id, j] : g_joints)
        delete j;
    g_joints.clear();
}

bool CPhysicsWorld::DeleteJoint(int32_t id)
{
    // The id is looked up in the one table shared by all worlds, and Destroy works on the world
    // stored in the record.
    CPhysicsJoint* j = PhysicsJoint_Find(id);
    if (j == nullptr) return false;
    Destroy(j);
    return true;
}

// --- Springs ---------------------------------------------------------------------------------------
void CPhysicsJoint::ApplySpring(bool lengths)
{
    // These zeros stay in place when frequency is 0 or below, which switches the spring off.
    float stiffness = 0.0f, damping = 0.0f;
    b2Body* a = joint->GetBodyA();
    b2Body* b = joint->GetBodyB();
    switch (kind)
    {
    case PHYSICS_JOINT_DISTANCE:
    {
        auto* d = static_cast<b2DistanceJoint*>(joint);
        // The library turns frequency and damping ratio into stiffness and damping for the pair's
        // reduced mass. Two bodies of mass 2 give 1, so 1 Hz with ratio 0.5 yields a stiffness of
        // about 39.5 and a damping of about 6.28.
        if (frequency > 0.0f) b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
        if (!lengths) break;
        // Rigid without a spring, a spring alone otherwise. The minimum drops first: the library
        // clamps each limit against the other.
        const float length = d->GetLength();
        // With limits 5 to 5 and a new length of 3, setting the maximum first would leave it
        // clamped at 5. Dropping the minimum lets the maximum reach 3, and the minimum then
        // follows.
        d->SetMinLength(0.0f);
        d->SetMaxLength(frequency > 0.0f ? kSpringMaxLength : length);
        d->SetMinLength(frequency > 0.0f ? 0.0f : length);
        break;
    }
    case PHYSICS_JOINT_WHEEL:
        // The spring acts along the wheel's axis. There are no length limits to adjust, so the
        // lengths argument makes no difference here.
        if (frequency > 0.0f) b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    case PHYSICS_JOINT_WELD:
        // A weld's spring is rotational, so its stiffness comes from the moments of inertia and
        // not from the masses.
        if (frequency > 0.0f) b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    // Rope joints land here although they are library distance joints too, so their limits and
    // zero stiffness stay as created.
    default:
        break;
    }
}

// --- Creation ----------------------------------------------------------------------------------------
int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2,
                                           float y2, bool collide)
{
    const char* name = "physics_joint_distance_create";
    // The scaled values are tested because those are what the library receives.
    if (!BodiesOk(a, b, name) || !ArgsOk(Physics_Finite(x1 * scale, y1 * scale, x2 * scale, y2 * scale), name))
        return -1;
    Wake(a, b);
    b2DistanceJointDef def;
    // Anchors arrive as room positions and are scaled to library lengths: at a scale of 0.1, x =
    // 320 becomes 32. Initialize takes the joint's length from the distance between the two
    // anchors.
    def.Initialize(a->body, b->body, b2Vec2(x1 * scale, y1 * scale), b2Vec2(x2 * scale, y2 * scale));
    def.collideConnected = collide;
    CPhysicsJoint* j = PhysicsJoint_Create(this, def, PHYSICS_JOINT_DISTANCE);
    // Sets the stiffness and both length limits from the record, by the same rule that applies
    // when a value is changed later.
    j->ApplySpring(true);
    return j->id;
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                       float maxLength, bool collide)
{
    const char* name = "physics_joint_rope_create";
    if (!BodiesOk(a, b, name) ||
        !ArgsOk(Physics_Finite(x1 * scale, y1 * scale, x2 * scale, y2 * scale) && Physics_Finite(maxLength * scale),
                name))
        return -1;
    Wake(a, b);
    b2DistanceJointDef def;
    def.bodyA = a->body;
    def.bodyB = b->body;
    // Filled in by hand, because Initialize would take the length from the current distance
    // between the anchors instead of from maxLength.
    def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x1 * scale, y1 * scale));
    def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x2 * scale, y2 * scale));
    def.length = maxLength * scale;
    // A minimum of 0 with no stiffness lets the anchors move freely until they are maxLength
    // apart, where the upper limit holds them.
    def.minLength = 0.0f;
    def.maxLength = maxLength * scale;
    def.stiffness = def.damping = 0.0f;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, def, PHYSICS_JOINT_ROPE)->id;
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxTorque, float speed, bool motor,
                                           bool collide)
{
    const char* name = "physics_joint_revolute_create";
    // Converted before the checks, so both the range test and the comparison below see the radians
    // that the library gets.
    const float lo = Radians(lower), hi = Radians(upper);
    if (!BodiesOk(a, b, name) ||
        !ArgsOk(Physics_Finite(x * scale, y * scale, lo, hi) && Physics_Finite(maxTorque, speed), name))
        return -1;
    // Checked even when the limit is off, since it can be enabled later through value code 21.
    // Equal angles pass; 45 and 30 degrees are refused.
    if (!(lo <= hi))
    {
        Physics_Refuse("physics_joint_revolute_create: the lower angle is above the upper angle");
        return -1;
    }
    Wake(a, b);
    b2RevoluteJointDef def;
    // Initialize records the bodies' present relative angle as the reference, so the joint angle
    // starts at 0 and the limits count from the pose at creation.
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    def.lowerAngle = lo;
    def.upperAngle = hi;
    def.enableLimit = limit;
    def.maxMotorTorque = maxTorque;
    // Passed on without conversion, unlike the limit angles; the library reads it in radians per
    // second.
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, def, PHYSICS_JOINT_REVOLUTE)->id;
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float ax,
                                            float ay, float lower, float upper, bool limit, float maxForce,
                                            float speed, bool motor, bool collide)
{
    const char* name = "physics_joint_prismatic_create";
    // The axis is a direction, so it is checked and passed on unscaled, while the anchor and the
    // translation limits are lengths and take the scale.
    if (!BodiesOk(a, b, name) || !ArgsOk(Physics_Finite(x * scale, y * scale, ax, ay) &&
                                             Physics_Finite(lower * scale, upper * scale, maxForce, speed),
                                         name))
        return -1;
    // Compares the scaled limits, the same values that go into the definition. Equal limits are
    // accepted.
    if (!(lower * scale <= upper * scale))
    {
        Physics_Refuse("physics_joint_prismatic_create: the lower translation is above the upper translation");
        return -1;
    }
    Wake(a, b);
    b2PrismaticJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(ax, ay));
    def.lowerTranslation = lower * scale;
    def.upperTranslation = upper * scale;
    def.enableLimit = limit;
    def.maxMotorForce = maxForce;
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, def, PHYSICS_JOINT_PRISMATIC)->id;
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1, float gx2,
                                         float gy2, float lx1, float ly1, float lx2, float ly2, float ratio,
                                         bool collide)
{
    const char* name = "physics_joint_pulley_create";
    // The local anchors are in pixels like every other anchor.
    const b2Vec2 la(lx1 * scale, ly1 * scale), lb(lx2 * scale, ly2 * scale);
    if (!BodiesOk(a, b, name) || !ArgsOk(Physics_Finite(gx1 * scale, gy1 * scale, gx2 * scale, gy2 * scale) &&
                                             Physics_Finite(la.x, la.y, lb.x, lb.y) && Physics_Finite(ratio),
                                         name))
        return -1;
    // The library asserts that the ratio is greater than its epsilon, so 0, negative and
    // vanishingly small ratios stop here.
    if (!(ratio > b2_epsilon))
    {
        Physics_Refuse("physics_joint_pulley_create: the ratio must be above 0");
        return -1;
    }
    Wake(a, b);
    b2PulleyJointDef def;
    // Initialize expects anchors in world space, so the local ones go through each body's current
    // transform first. The joint keeps lengthA + ratio * lengthB constant: lengths 3 and 4 with
    // ratio 2 give 11, so when A grows to 5, B shrinks to 3.
    def.Initialize(a->body, b->body, b2Vec2(gx1 * scale, gy1 * scale), b2Vec2(gx2 * scale, gy2 * scale),
                   a->body->GetWorldPoint(la), b->body->GetWorldPoint(lb), ratio);
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, def, PHYSICS_JOINT_PULLEY)->id;
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float ax, float ay,
                                        bool motor, float maxTorque, float speed, float frequency,
                                        float dampingRatio, bool collide)
{
    const char* name = "physics_joint_wheel_create";
    if (!BodiesOk(a, b, name) || !ArgsOk(Physics_Finite(x * scale, y * scale, ax, ay) &&
                                             Physics_Finite(maxTorque, speed, frequency, dampingRatio),
                                         name))
        return -1;
    Wake(a, b);
    b2WheelJointDef def;
    // The axis is given in world space, and the library stores it relative to body A, so it turns
    // with that body.
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(ax, ay));
    def.enableMotor = motor;
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    def.collideConnected = collide;
    CPhysicsJoint* j = PhysicsJoint_Create(this, def, PHYSICS_JOINT_WHEEL);
    // The definition carries no spring values. They are kept in the record first, and ApplySpring
    // then turns them into stiffness and damping on the finished joint.
    j->frequency = frequency;
    j->dampingRatio = dampingRatio;
    j->ApplySpring(true);
    return j->id;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                                       float frequency, float dampingRatio, bool collide)
{
    const char* name = "physics_joint_weld_create";
    // Script degrees turn into the world's sense of rotation, as body angles do.
    const float angle = static_cast<float>(-static_cast<double>(referenceAngle) * kPi / 180.0);
    if (!BodiesOk(a, b, name) ||
        !ArgsOk(Physics_Finite(x * scale, y * scale, angle, frequency) && Physics_Finite(dampingRatio), name))
        return -1;
    Wake(a, b);
    b2WeldJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    // Has to follow Initialize, which sets the reference angle from the bodies' current rotation.
    // A script angle of 90 becomes about -1.5708 here, the angle of body B relative to body A that
    // the weld holds.
    def.referenceAngle = angle;
    def.collideConnected = collide;
    CPhysicsJoint* j = PhysicsJoint_Create(this, def, PHYSICS_JOINT_WELD);
    j->frequency = frequency;
    j->dampingRatio = dampingRatio;
    // A frequency above 0 makes the weld springy in rotation; otherwise the zero stiffness keeps
    // it rigid.
    j->ApplySpring(true);
    return j->id;
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide)
{
    const char* name = "physics_joint_friction_create";
    // The two maxima must also not be negative, a rule that SetValue repeats for codes 23 and 24.
    if (!BodiesOk(a, b, name) || !ArgsOk(Physics_Finite(x * scale, y * scale) && Physics_NonNegative(maxForce) &&
                                             Physics_NonNegative(maxTorque),
                                         name))
        return -1;
    Wake(a, b);
    b2FrictionJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return PhysicsJoint_Create(this, def, PHYSICS_JOINT_FRICTION)->id;
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int32_t joint1, int32_t joint2,
                                       float ratio)
{
    CPhysicsJoint* j1 = PhysicsJoint_Find(joint1);
    CPhysicsJoint* j2 = PhysicsJoint_Find(joint2);
    // An unknown id is raised as a runtime error, while drivers of an unsuitable kind or world
    // just give -1 further down.
    if (j1 == nullptr || j2 == nullptr)
    {
        Error_ReportRuntime("A joint does not exist", false);
        return -1;
    }
    auto driveable = [this](const CPhysicsJoint* j)
    {
        // A library gear can link only revolute and prismatic joints, and its drivers have to live
        // in the same world as the gear itself.
        return j->world == this && (j->kind == PHYSICS_JOINT_REVOLUTE || j->kind == PHYSICS_JOINT_PRISMATIC);
    };
    if (!driveable(j1) || !driveable(j2) || j1 == j2) return -1;
    if (!BodiesOk(a, b, "physics_joint_gear_create") || !ArgsOk(Physics_Finite(ratio), "physics_joint_gear_create"))
        return -1;
    Wake(a, b);
    b2GearJointDef def;
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.joint1 = j1->joint;
    def.joint2 = j2->joint;
    // The gear keeps coordinate1 + ratio * coordinate2 constant, where a coordinate is the angle
    // of a revolute joint or the translation of a prismatic one.
    def.ratio = ratio;
    def.collideConnected = false;
    CPhysicsJoint* g = PhysicsJoint_Create(this, def, PHYSICS_JOINT_GEAR);
    // The library gear keeps raw pointers to its drivers. Recording them lets Destroy find this
    // gear and remove it before either driver goes.
    g->gearA = j1->joint;
    g->gearB = j2->joint;
    return g->id;
}

// --- Motor and values ----------------------------------------------------------------------------
void CPhysicsJoint::EnableMotor(bool on)
{
    // Only these three kinds have a motor; for others the call does nothing.
    switch (kind)
    {
    case PHYSICS_JOINT_REVOLUTE:
        static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
        break;
    case PHYSICS_JOINT_PRISMATIC:
        static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
        break;
    case PHYSICS_JOINT_WHEEL:
        static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
        break;
    default:
        break;
    }
}

double CPhysicsJoint::GetValue(int32_t code) const
{
    const float invStep = 1.0f / static_cast<float>(world->updateSpeed);
    // Cast only once the kind is known (a wrong downcast is undefined even unused).
    auto rev = [this] { return static_cast<b2RevoluteJoint*>(joint); };
    auto pri = [this] { return static_cast<b2PrismaticJoint*>(joint); };
    auto whe = [this] { return static_cast<b2WheelJoint*>(joint); };
    const bool isRev = kind == PHYSICS_JOINT_REVOLUTE, isPri = kind == PHYSICS_JOINT_PRISMATIC,
               isWhe = kind == PHYSICS_JOINT_WHEEL;
    // A code that does not fit the joint's kind reads as 0, as does an unknown code, so 0 alone
    // does not show that a value exists.
    switch (code)
    {
    // Anchor positions come back in the library's world units, without a division by the scale
    // used at creation.
    case 0: return joint->GetAnchorA().x;
    case 1: return joint->GetAnchorA().y;
    case 2: return joint->GetAnchorB().x;
    case 3: return joint->GetAnchorB().y;
    case 4: return joint->GetReactionForce(invStep).x;
    case 5: return joint->GetReactionForce(invStep).y;
    case 6: return joint->GetReactionTorque(invStep);
    case 7: return isRev ? rev()->GetMotorSpeed() : isPri ? pri()->GetMotorSpeed() : isWhe ? whe()->GetMotorSpeed() : 0.0;
    case 8:
        if (isRev) return rev()->GetJointAngle();
        if (kind == PHYSICS_JOINT_WELD) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
        return 0.0;
    case 9: return isRev ? rev()->GetMotorTorque(invStep) : isWhe ? whe()->GetMotorTorque(invStep) : 0.0;
    case 10: return isRev ? rev()->GetMaxMotorTorque() : isWhe ? whe()->GetMaxMotorTorque() : 0.0;
    case 11: return isPri ? pri()->GetJointTranslation() : isWhe ? whe()->GetJointTranslation() : 0.0;
    case 12: return isPri ? pri()->GetJointSpeed() : isWhe ? whe()->GetJointLinearSpeed() : 0.0;
    case 13: return isPri ? pri()->GetMotorForce(invStep) : 0.0;
    case 14: return isPri ? pri()->GetMaxMotorForce() : 0.0;
    case 15:
        // A pulley has two rope lengths: this code gives the one on side A and code 16 the one on
        // side B.
        if (kind == PHYSICS_JOINT_DISTANCE) return static_cast<b2DistanceJoint*>(joint)->GetLength();
        if (kind == PHYSICS_JOINT_PULLEY) return static_cast<b2PulleyJoint*>(joint)->GetLengthA();
        return 0.0;
    case 16: return kind == PHYSICS_JOINT_PULLEY ? static_cast<b2PulleyJoint*>(joint)->GetLengthB() : 0.0;
    case 17:
    case 18:
        // Read from the record, because the library joint holds only the stiffness and damping
        // derived from these two.
        if (kind == PHYSICS_JOINT_DISTANCE || isWhe || kind == PHYSICS_JOINT_WELD)
            return code == 17 ? dampingRatio : frequency;
        return 0.0;
    // Limits are stored in radians but read and written in degrees, so a limit set to 90 reads
    // back as 90.
    case 19: return isRev ? Degrees(rev()->GetLowerLimit()) : 0.0;
    case 20: return isRev ? Degrees(rev()->GetUpperLimit()) : 0.0;
    case 21: return isRev ? (rev()->IsLimitEnabled() ? 1.0 : 0.0) : 0.0;
    case 22: return kind == PHYSICS_JOINT_ROPE ? static_cast<b2DistanceJoint*>(joint)->GetMaxLength() : 0.0;
    case 23: return kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(joint)->GetMaxTorque() : 0.0;
    case 24: return kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(joint)->GetMaxForce() : 0.0;
    default: return 0.0;
    }
}

void CPhysicsJoint::SetValue(int32_t code, float value)
{
    // Tested once for every code, so no case below hands NaN, infinity or an oversized number to
    // the library.
    if (!Physics_Finite(value))
    {
        Physics_Refuse("physics_joint_set_value: the value must be a finite number in range");
        return;
    }
    auto rev = [this] { return static_cast<b2RevoluteJoint*>(joint); };
    switch (code)
    {
    case 7:
        // Returns before the bodies are woken, so a joint without a motor does not disturb
        // sleeping bodies.
        if (kind != PHYSICS_JOINT_REVOLUTE && kind != PHYSICS_JOINT_PRISMATIC && kind != PHYSICS_JOINT_WHEEL) return;
        joint->GetBodyA()->SetAwake(true);
        joint->GetBodyB()->SetAwake(true);
        if (kind == PHYSICS_JOINT_REVOLUTE) rev()->SetMotorSpeed(value);
        if (kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
        if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
        return;
    case 10:
        if (kind == PHYSICS_JOINT_REVOLUTE) rev()->SetMaxMotorTorque(value);
        if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
        return;
    case 14:
        if (kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
        return;
    case 15:
        if (kind == PHYSICS_JOINT_DISTANCE)
        {
            static_cast<b2DistanceJoint*>(joint)->SetLength(value);
            // SetLength changes the rest length only. ApplySpring reads it back and moves the
            // limits, without which a rigid joint would stay at its former length.
            ApplySpring(true);
        }
        return;
    case 17:
    case 18:
        // Only these kinds have a spring that ApplySpring can update. For a distance joint, a
        // frequency crossing 0 also switches it between rigid and springy, which is why the limits
        // are redone below.
        if (kind != PHYSICS_JOINT_DISTANCE && kind != PHYSICS_JOINT_WHEEL && kind != PHYSICS_JOINT_WELD) return;
        (code == 17 ? dampingRatio : frequency) = value;
        ApplySpring(true);
        return;
    case 19:
    case 20:
    {
        if (kind != PHYSICS_JOINT_REVOLUTE) return;
        const float r = Radians(value);
        // Only one limit changes per call and the other is read back from the joint. To go from
        // 0..45 to 60..90 degrees, set the upper limit first, because a lower limit of 60 against
        // 45 would be refused.
        const float lo = code == 19 ? r : rev()->GetLowerLimit(), hi = code == 20 ? r : rev()->GetUpperLimit();
        if (!(lo <= hi))
        {
            Physics_Refuse("physics_joint_set_value: the lower limit would lie above the upper limit");
            return;
        }
        rev()->SetLimits(lo, hi);
        return;
    }
    case 21:
        // Any number can arrive as the flag: 1 enables the limit, while 0.5 and below disable it.
        if (kind == PHYSICS_JOINT_REVOLUTE) rev()->EnableLimit(value > 0.5f);
        return;
    case 22:
        if (kind == PHYSICS_JOINT_ROPE)
        {
            auto* d = static_cast<b2DistanceJoint*>(joint);
            // Sets the limit and the rest length to the same value, as CreateRopeJoint does. The
            // value is taken in library units, with no scale applied.
            d->SetMaxLength(value);
            d->SetLength(value);
        }
        return;
    case 23:
    case 24:
        if (kind != PHYSICS_JOINT_FRICTION) return;
        // The library asserts that both maxima are not negative, so such a value is refused and
        // the old one stays.
        if (value < 0.0f)
        {
            Physics_Refuse("physics_joint_set_value: a friction joint's maximum must not be negative");
            return;
        }
        if (code == 23)
            static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(value);
        else
            static_cast<b2FrictionJoint*>(joint)->SetMaxForce(value);
        return;
    // Codes that can only be read, such as anchors, reaction forces and current joint speed, are
    // ignored without a report.
    default:
        return;
    }
}
