// Physics_Joint: CPhysicsJoint, the script-level wrapper of a library joint, and the global joint
// table (ids from 1, never reused). The wrapper keeps what the library no longer does: the kind as
// scripts number it (a rope joint is a distance joint kept as kind 10), and the spring frequency
// and damping ratio of distance, wheel and weld joints, which it turns into the library's
// stiffness and damping at creation, at each write and at each world update (the masses change).
// Main thread only.
#pragma once
#include <cstdint>

#include <box2d/box2d.h>

class CPhysicsWorld;

enum PhysicsJointKind : int32_t
{
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

class CPhysicsJoint
{
  public:
    void EnableMotor(bool on);
    double GetValue(int32_t code) const;
    void SetValue(int32_t code, float value);
    // Writes the spring settings into the library joint (distance, wheel, weld); with `lengths`
    // also a distance joint's limits (rigid or spring), which resets its limit impulses.
    void ApplySpring(bool lengths);

    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    PhysicsJointKind kind;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
    b2Joint* gearA = nullptr; // the joints a gear joint drives
    b2Joint* gearB = nullptr;
};

// Creates the library joint in `world` from a filled definition and its wrapper; -1 when the world
// is missing.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, PhysicsJointKind kind);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Deletes every joint on the body (and gear joints that drive one of them) through the table.
void PhysicsJoint_DeleteOnBody(b2Body* body);
// The library destroyed the joint: its wrapper goes without touching it.
void PhysicsJoint_Forget(const b2Joint* joint);
// The world goes: every wrapper of it goes without touching its joint.
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world);
// Refreshes the springs of every joint of the world (before a step).
void PhysicsJoint_UpdateSprings(const CPhysicsWorld* world);
// Deletes every wrapper (program end, tests); ids keep counting.
void PhysicsJoint_Clear();
