// Physics_Variables: the physics members of the built-in instance variables (phy_*), read and
// written through the instance's physics body and the current room's world scale. Every member
// answers false and changes nothing for an instance without a body (and, for those that need the
// scale, in a room without a world). Main thread only.
#pragma once
#include <cstdint>

class CInstance;
struct Value;

// In the order the built-in variable table registers them.
enum PhysicsVariable : int32_t
{
    PHY_ROTATION,
    PHY_POSITION_X,
    PHY_POSITION_Y,
    PHY_ANGULAR_VELOCITY,
    PHY_LINEAR_VELOCITY_X,
    PHY_LINEAR_VELOCITY_Y,
    PHY_SPEED_X,
    PHY_SPEED_Y,
    PHY_ANGULAR_DAMPING,
    PHY_LINEAR_DAMPING,
    PHY_BULLET,
    PHY_FIXED_ROTATION,
    PHY_ACTIVE,
    PHY_MASS,
    PHY_INERTIA,
    PHY_COM_X,
    PHY_COM_Y,
    PHY_SPEED,
    PHY_DYNAMIC,
    PHY_KINEMATIC,
    PHY_SLEEPING,
    PHY_POSITION_XPREVIOUS,
    PHY_POSITION_YPREVIOUS,
    PHY_COLLISION_POINTS,
    PHY_COLLISION_X,
    PHY_COLLISION_Y,
    PHY_COL_NORMAL_X,
    PHY_COL_NORMAL_Y,
    PHY_VARIABLE_COUNT
};
// The writable members are PHY_ROTATION .. PHY_ACTIVE.
constexpr int32_t PHY_LAST_WRITABLE = PHY_ACTIVE;

// index: the encoded array index (collision points and normals take the point number).
bool Physics_GetVariable(CInstance* instance, int32_t member, int32_t index, Value& out);
bool Physics_SetVariable(CInstance* instance, int32_t member, int32_t index, const Value& in);
