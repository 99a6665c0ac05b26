// Physics_Object: CPhysicsObject, an instance's link to its body: the body, the world it lives in,
// the bind offset, the previous position, the collision category and the instance's own
// numbering of its fixtures (indices from 0, never reused). A chain is bound as two one-sided
// library chains over its points in opposite orders (a loop or chain that collides from both
// sides); both sit under one index. Main thread only.
#pragma once
#include <cstdint>
#include <map>

#include <box2d/box2d.h>

class CInstance;
class CPhysicsWorld;

struct PhysicsFixturePair
{
    b2Fixture* fixture;
    b2Fixture* twin; // the reversed chain, null for every other shape
};

// What the last write-back read from the body and left in the instance (see
// CPhysicsWorld::WriteBackInstances).
struct PhysicsWrittenState
{
    bool valid = false;
    float bodyX = 0.0f, bodyY = 0.0f, bodyAngle = 0.0f;
    float offsetX = 0.0f, offsetY = 0.0f, pixelsPerMetre = 0.0f;
    float x = 0.0f, y = 0.0f, imageAngle = 0.0f;
};

class CPhysicsObject
{
  public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t category);

    int32_t AddFixture(b2Fixture* fixture, b2Fixture* twin);
    bool RemoveFixture(int32_t index);
    b2Fixture* FindFixture(int32_t index) const;
    // Deletes the body's joints through the joint table, destroys the body in its world and
    // empties the fixture table. The instance deletes the object afterwards.
    void Destroy();

    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void SetMassProperties(float mass, float cx, float cy, float inertia);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    float GetFriction(int32_t index) const;
    float GetDensity(int32_t index) const;
    float GetRestitution(int32_t index) const;
    void SetFriction(int32_t index, float value);
    void SetDensity(int32_t index, float value);
    void SetRestitution(int32_t index, float value);
    // The fixtures and joints of this body, in room pixels (k = 1 / scale), in the draw colour.
    void DrawDebug(float k) const;

    b2Body* body;
    CPhysicsWorld* world;
    float offsetX, offsetY;
    float previousX, previousY;
    int32_t category;
    PhysicsWrittenState written;
    int32_t fixtureCount = 0;
    std::map<int32_t, PhysicsFixturePair> fixtures;
};

// Destroys and deletes an instance's physics object when it has one (instance destruction,
// object change, world destruction).
void Physics_DestroyInstanceBody(CInstance* instance);
