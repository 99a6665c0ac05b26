// Physics_World: CPhysicsWorld, the physics world of a room around a library b2World: the scale
// between room pixels and metres, the sub-steps per room step, the pause switch, the 32 collision
// categories built from the game's collision events, the contacts recorded during an update and
// their collision events, the write-back of bodies to instances, and (Physics_Joint.cpp,
// Physics_Particles.cpp, Physics_Debug.cpp) joints, particles and debug drawing.
// The world installs its own contact filter: category and mask are 32-bit words kept in each
// library fixture's user data, the library's filter having only 16 bits.
// Main thread only; the library's callbacks run inside the calls made here.
#pragma once
#include <cstdint>

#include <box2d/box2d.h>

class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsParticles;
class CRoom;
class IBuffer;

struct PhysicsCollisionCategory
{
    int32_t object = -1;
    uint32_t categoryBits = 0;
    uint32_t maskBits = 0;
};

// One recording of a pair: its manifold and the two bodies' transforms at that moment, from which
// the world points and normal are made only when a script asks for them. The shapes' radii are
// read from the fixtures then, or, for a fixture destroyed since, were kept here when it went.
struct CPhysicsContactSlot
{
    b2Manifold manifold;
    b2Transform transformA;
    b2Transform transformB;
    float radiusA;
    float radiusB;
};

// One touching fixture pair of the current update, with up to eight recordings. Most pairs are
// recorded once an update, so the first recording sits in the record and later ones (sub-steps,
// time-of-impact solves) are chained in the world's spare slots: the records of a big scene stay
// small enough for the cache the library's solver also needs.
struct CPhysicsContactRecord
{
    b2Fixture* fixtureA; // null once the fixture is destroyed
    b2Fixture* fixtureB;
    // The bodies' instances, read while the solver had the bodies in the cache (a body keeps its
    // instance for life; the dispatch trusts these only while both fixtures live).
    CInstance* instanceA;
    CInstance* instanceB;
    int32_t count;
    int32_t more;     // the first spare slot, -1 for none
    int32_t lastMore; // the last spare slot of the chain
    CPhysicsContactSlot first;
};

// A recording after a pair's first, and the next one of the same pair (-1 at the end).
struct CPhysicsContactSpare
{
    CPhysicsContactSlot slot;
    int32_t next;
};

// The 32-bit filter words of a library fixture, packed into its user data.
inline uintptr_t Physics_PackFilter(uint32_t categoryBits, uint32_t maskBits)
{
    return (static_cast<uintptr_t>(maskBits) << 32) | categoryBits;
}
inline uint32_t Physics_FixtureCategory(b2Fixture* f)
{
    return static_cast<uint32_t>(f->GetUserData().pointer & 0xFFFFFFFFu);
}
inline uint32_t Physics_FixtureMask(b2Fixture* f)
{
    return static_cast<uint32_t>(f->GetUserData().pointer >> 32);
}

class CPhysicsWorld
{
  public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A new world for a room copied from its template: settings and gravity, nothing else.
    static CPhysicsWorld* CopyFrom(const CPhysicsWorld& other);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void SetGravity(float x, float y);
    // One room step of this world for `room` (its instances follow paths and take the bodies).
    void Update(CRoom* room, int32_t roomSpeed, bool somePath);
    void DestroyBody(CPhysicsObject* object);

    // Bodies and fixtures.
    int32_t AddFixture(CPhysicsFixture* record, CInstance* instance, float offsetX, float offsetY);
    // Marks the fixtures' filter words stale when it changes a category.
    int32_t AssignCollisionCategory(int32_t objectIndex);
    int32_t GetCollisionCategory(int32_t objectIndex);
    // Puts every fixture's filter words back in line with the categories.
    void RefreshFilters();

    // Contacts.
    void RecordContact(b2Contact* contact);
    void ForgetFixtureContacts(const b2Fixture* fixture);
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

    // Joints (Physics_Joint.cpp): creation answers the joint id or -1.
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                bool collide);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                            float maxLength, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                bool limit, float maxTorque, float speed, bool motor, bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float ax, float ay,
                                 float lower, float upper, bool limit, float maxForce, float speed, bool motor,
                                 bool collide);
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1, float gx2, float gy2,
                              float lx1, float ly1, float lx2, float ly2, float ratio, bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float ax, float ay, bool motor,
                             float maxTorque, float speed, float frequency, float dampingRatio, bool collide);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                            float frequency, float dampingRatio, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                float maxTorque, bool collide);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int32_t joint1, int32_t joint2, float ratio);
    bool DeleteJoint(int32_t id);

    // Debug drawing (Physics_Debug.cpp): script flags.
    void DrawDebug(int32_t flags);

    // Particles live in their own system (Physics_Particles.h).
    CPhysicsParticles& Particles();

    b2World* world;
    int32_t updateSpeed;
    int32_t iterations = 10;
    float scale;
    bool paused = false;
    PhysicsCollisionCategory categories[32];

    // The contact stack and its spare slots: each doubles when full, never shrinks; both empty
    // at every dispatch.
    CPhysicsContactRecord* contacts = nullptr;
    int32_t contactCount = 0;
    int32_t contactCapacity = 0;
    CPhysicsContactSpare* spares = nullptr;
    int32_t spareCount = 0;
    int32_t spareCapacity = 0;
    const CPhysicsContactRecord* dispatching = nullptr;

  private:
    int32_t AssignCategory(int32_t objectIndex);
    // Set when a category changed since the last RefreshFilters: fixtures made before may carry
    // old words. A new body refreshes the others only then (refreshing all of them for each new
    // body cost the square of the bodies, in the library's broad phase too).
    bool m_filtersStale = false;

    // Record index by fixture pair (either order) for the current update: a stack search per
    // recording would cost the square of the contacts. Open addressing, at most half full, eight
    // bytes an entry so that it stays in the cache; emptied (zeroed) when the stack is.
    struct IndexEntry
    {
        uint32_t hash;   // the high half of the mixed pair key
        uint32_t record; // record + 1; 0 for an empty entry
    };
    IndexEntry* m_index = nullptr;
    uint32_t m_indexMask = 0;
    CPhysicsContactRecord* FindRecord(b2Fixture* fa, b2Fixture* fb, uint64_t key) const;
    void IndexRecord(uint64_t key, int32_t record);
    void ClearIndex();
    // A record's recording k (0 .. count - 1).
    CPhysicsContactSlot& Slot(const CPhysicsContactRecord& r, int32_t k) const;
    CPhysicsContactSlot* NewSlot(CPhysicsContactRecord& r);
    // The slot's world normal and points, as the library's world manifold makes them.
    void SlotWorld(const CPhysicsContactRecord& r, int32_t slot, b2WorldManifold* out) const;

    void PushPathPositions(CRoom* room);
    void WriteBackInstances();
    void DispatchContacts();
    const CPhysicsContactRecord* RecordFor(const CInstance* instance) const;
    bool FindPoint(const CInstance* instance, int32_t index, int32_t* manifold, int32_t* point) const;

    class Listener;
    class Filter;
    class Destruction;
    Listener* listener;
    Filter* filter;
    Destruction* destruction;
    b2Draw* debugRender;
    CPhysicsParticles* particles = nullptr;
};

// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
// The motion stage's physics step for the current room.
void PhysicsWorldUpdate(int32_t roomSpeed, bool somePath);
// One update's sub-steps for n = update speed / room speed: `whole` steps of 1 / update speed,
// then one of `last` (0 .. 1) times it.
void PhysicsWorld_SubSteps(float n, int64_t* whole, float* last);
