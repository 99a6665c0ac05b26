// Physics_Variables: the phy_* instance variables over the instance's body and the current room's
// world scale.
#include "Physics/Physics_Variables.h"

#include "Code/Code_Value.h"
#include "Physics/Physics_Guard.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Current.h"
#include "Run/Run_Instance.h"

#include <cmath>

namespace
{
// Pi as a float holds it, widened to double, to match angles the library keeps as floats: a body
// at float pi reads as exactly 180 degrees.
constexpr double kPi = 3.1415927410125732;

// The body's own sign is kept, while the world's write-back negates the angle: a body at pi/2
// reads 90 here and gives its instance an image_angle of -90.
float Degrees(float radians)
{
    return static_cast<float>(static_cast<double>(radians) * 180.0 / kPi);
}

// The default is true, so a member that is not listed here is refused in a room without a world
// instead of being computed with a scale of 1.
bool NeedsScale(int32_t member)
{
    switch (member)
    {
    case PHY_ROTATION:
    case PHY_ANGULAR_VELOCITY:
    case PHY_ANGULAR_DAMPING:
    case PHY_LINEAR_DAMPING:
    case PHY_BULLET:
    case PHY_FIXED_ROTATION:
    case PHY_ACTIVE:
    case PHY_MASS:
    case PHY_INERTIA:
    case PHY_DYNAMIC:
    case PHY_KINEMATIC:
    case PHY_SLEEPING:
        return false;
    default:
        return true;
    }
}

// The caller must have ruled out a null w, which the scale test does for these four members. When
// the lookup fails, x and y are unset and *out keeps its value.
bool Collision(CInstance* instance, int32_t member, int32_t index, const CPhysicsWorld* w, double* out)
{
    float x, y;
    // Points come back from the world already in pixels and normals are plain directions, so
    // neither is divided by the scale again.
    bool ok = member == PHY_COLLISION_X || member == PHY_COLLISION_Y ? w->GetCollisionPoint(instance, index, &x, &y)
                                                                      : w->GetCollisionNormal(instance, index, &x, &y);
    if (ok) *out = member == PHY_COLLISION_X || member == PHY_COL_NORMAL_X ? x : y;
    return ok;
}
} // namespace

bool Physics_GetVariable(CInstance* instance, int32_t member, int32_t index, Value& out)
{
    CPhysicsObject* p = instance ? instance->physics_object : nullptr;
    if (p == nullptr || p->body == nullptr) return false;
    const CPhysicsWorld* w = Physics_CurrentWorld();
    if (NeedsScale(member) && w == nullptr) return false;
    const double s = w ? w->scale : 1.0;
    const b2Body* b = p->body;
    const double speed = static_cast<float>(Room_CurrentSpeed());
    double v = 0.0;
    switch (member)
    {
    case PHY_ROTATION: v = Degrees(b->GetAngle()); break;
    case PHY_POSITION_X: v = b->GetPosition().x / s; break;
    case PHY_POSITION_Y: v = b->GetPosition().y / s; break;
    case PHY_ANGULAR_VELOCITY: v = Degrees(b->GetAngularVelocity()); break;
    case PHY_LINEAR_VELOCITY_X: v = b->GetLinearVelocity().x / s; break;
    case PHY_LINEAR_VELOCITY_Y: v = b->GetLinearVelocity().y / s; break;
    // Metres per second become pixels per room step: at scale 0.5 and room speed 60, 15 m/s is 30
    // pixels a second, or 0.5 a step.
    case PHY_SPEED_X: v = b->GetLinearVelocity().x / s / speed; break;
    case PHY_SPEED_Y: v = b->GetLinearVelocity().y / s / speed; break;
    case PHY_ANGULAR_DAMPING: v = b->GetAngularDamping(); break;
    case PHY_LINEAR_DAMPING: v = b->GetLinearDamping(); break;
    case PHY_BULLET: v = b->IsBullet() ? 1 : 0; break;
    case PHY_FIXED_ROTATION: v = b->IsFixedRotation() ? 1 : 0; break;
    case PHY_ACTIVE: v = b->IsEnabled() ? 1 : 0; break;
    case PHY_MASS: v = b->GetMass(); break;
    case PHY_INERTIA: v = b->GetInertia(); break;
    case PHY_COM_X: v = b->GetWorldCenter().x / s; break;
    case PHY_COM_Y: v = b->GetWorldCenter().y / s; break;
    case PHY_SPEED:
    {
        const float sx = static_cast<float>(b->GetLinearVelocity().x / s / speed);
        const float sy = static_cast<float>(b->GetLinearVelocity().y / s / speed);
        v = std::sqrt(sx * sx + sy * sy);
        break;
    }
    case PHY_DYNAMIC: v = b->GetType() == b2_dynamicBody ? 1 : 0; break;
    case PHY_KINEMATIC: v = b->GetType() == b2_kinematicBody ? 1 : 0; break;
    case PHY_SLEEPING: v = b->IsAwake() ? 0 : 1; break;
    // Taken by the world's update before its sub-steps and kept in metres, hence the division.
    case PHY_POSITION_XPREVIOUS: v = p->previousX / s; break;
    case PHY_POSITION_YPREVIOUS: v = p->previousY / s; break;
    // Zero outside a collision event of this instance, because the world answers from the record
    // it is dispatching.
    case PHY_COLLISION_POINTS: v = w->GetCollisionPointCount(instance); break;
    case PHY_COLLISION_X:
    case PHY_COLLISION_Y:
    case PHY_COL_NORMAL_X:
    case PHY_COL_NORMAL_Y:
        if (!Collision(instance, member, index, w, &v)) return false;
        break;
    default: return false;
    }
    Value_SetReal(out, v);
    return true;
}

bool Physics_SetVariable(CInstance* instance, int32_t member, int32_t, const Value& in)
{
    CPhysicsObject* p = instance ? instance->physics_object : nullptr;
    if (p == nullptr || p->body == nullptr) return false;
    const CPhysicsWorld* w = Physics_CurrentWorld();
    if (NeedsScale(member) && w == nullptr) return false;
    const float s = w ? w->scale : 1.0f;
    const double d = Value_AsReal(in);
    const float f = static_cast<float>(d);
    b2Body* b = p->body;
    // Both axes are read first because the setters take a pair: writing one component hands the
    // other back unchanged.
    const b2Vec2 pos = b->GetPosition(), vel = b->GetLinearVelocity();
    const float speed = static_cast<float>(Room_CurrentSpeed());
    switch (member)
    {
    case PHY_ROTATION: p->SetRotation(f); break;
    case PHY_POSITION_X: p->SetPosition(s * f, pos.y); break;
    case PHY_POSITION_Y: p->SetPosition(pos.x, s * f); break;
    case PHY_ANGULAR_VELOCITY: p->SetAngularVelocity(f); break;
    case PHY_LINEAR_VELOCITY_X: p->SetLinearVelocity(s * f, vel.y); break;
    case PHY_LINEAR_VELOCITY_Y: p->SetLinearVelocity(vel.x, s * f); break;
    case PHY_SPEED_X: p->SetLinearVelocity(s * f * speed, vel.y); break;
    case PHY_SPEED_Y: p->SetLinearVelocity(vel.x, s * f * speed); break;
    case PHY_ANGULAR_DAMPING:
    case PHY_LINEAR_DAMPING:
        // A refused damping leaves the body as it was, yet the call still answers true: false is
        // for a missing body or world and for members that cannot be written.
        if (!Physics_NonNegative(f))
        {
            Physics_Refuse("phy_damping: the damping must be finite and not negative");
            break;
        }
        if (member == PHY_ANGULAR_DAMPING)
            b->SetAngularDamping(f);
        else
            b->SetLinearDamping(f);
        break;
    case PHY_BULLET: b->SetBullet(d > 0.5); break;
    case PHY_FIXED_ROTATION:
        // Inertia matters once the body may turn, so the mass is checked just when rotation is
        // being freed. The negated comparison makes NaN count as freeing, as the call below does.
        if (!(d > 0.5) && !Physics_MassIsSafe(b, nullptr, 0.0f, nullptr, 0.0f, false))
        {
            Physics_Refuse("phy_fixed_rotation: the body's mass gives no inertia the library can use");
            break;
        }
        b->SetFixedRotation(d > 0.5);
        break;
    case PHY_ACTIVE: b->SetEnabled(d > 0.5); break;
    default: return false;
    }
    return true;
}
