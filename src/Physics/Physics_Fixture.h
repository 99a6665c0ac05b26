// Physics_Fixture: CPhysicsFixture, the fixture record that scripts shape piece by piece before
// binding it to instances, and the global fixture table (ids from 1, never reused). Records are
// templates: a bind copies the record into library fixtures, so later changes touch no body.
// Main thread only.
#pragma once
#include <cstdint>

#include <box2d/box2d.h>

enum PhysicsShapeKind : int32_t
{
    PHYSICS_SHAPE_NONE,
    PHYSICS_SHAPE_CIRCLE,
    PHYSICS_SHAPE_BOX,
    PHYSICS_SHAPE_EDGE,
    PHYSICS_SHAPE_POLYGON,
    PHYSICS_SHAPE_CHAIN,
};

class CPhysicsFixture
{
  public:
    explicit CPhysicsFixture(int32_t fixtureId);
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Shape setters: each drops the current shape and point list first. Lengths in metres.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Appends a polygon or chain point; see the definition for the polygon's convexity check.
    bool AddPoint(float px, float py);
    int32_t PointCapacity() const { return pointCapacity; }
    int32_t PointCount() const { return pointCount; }
    const b2Vec2* Points() const { return points; }
    PhysicsShapeKind Kind() const { return kind; }

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    bool chainLoop = false;
    int32_t id;
    // Definition values copied into every library fixture made from this record. The category and
    // mask are 32-bit words here (the library's filter keeps 16 bits; the world filters itself).
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    uint32_t categoryBits = 1;
    uint32_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;

    // The shape data: a circle radius, box half extents, or the point list (edge, polygon, chain).
    float radius = 0.0f;
    float halfWidth = 0.0f, halfHeight = 0.0f;

  private:
    void ClearShape();
    bool ConvexClockwise() const;
    PhysicsShapeKind kind = PHYSICS_SHAPE_NONE;
    int32_t pointCount = 0;
    int32_t pointCapacity = 0;
    b2Vec2* points = nullptr;
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Deletes every record (program end, tests); ids keep counting.
void PhysicsFixture_Clear();
