// Physics_Particles: the particles of a physics world, in the runner's own layer (the library has
// none). Five buffers share one index: flags, position, velocity, colour and category (metres,
// metres per second). Groups are contiguous index ranges; a shape fills on a square lattice of
// 0.75 × the diameter. Deletions are marked and compacted at the next step, so indices and the
// count change only between updates. The dynamics are an approximation: gravity × gravity scale,
// neighbour pressure and damping (every flag but the ones below acts as water), viscosity, fixed
// walls, rigid groups that move as one, and collisions with non-sensor fixtures that push dynamic
// bodies. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

class CPhysicsWorld;
class IBuffer;

// Particle and group flags as scripts give them.
enum PhysicsParticleFlag : uint32_t
{
    PARTICLE_WATER = 0,
    PARTICLE_ZOMBIE = 1 << 1,
    PARTICLE_WALL = 1 << 2,
    PARTICLE_SPRING = 1 << 3,
    PARTICLE_ELASTIC = 1 << 4,
    PARTICLE_VISCOUS = 1 << 5,
    PARTICLE_POWDER = 1 << 6,
    PARTICLE_TENSILE = 1 << 7,
    PARTICLE_COLOUR_MIXING = 1 << 8,
};
enum PhysicsParticleGroupFlag : uint32_t
{
    PARTICLE_GROUP_SOLID = 1 << 0,
    PARTICLE_GROUP_RIGID = 1 << 1,
};

enum PhysicsGroupQuery : int32_t
{
    GROUP_MASS,
    GROUP_INERTIA,
    GROUP_CENTRE_X,
    GROUP_CENTRE_Y,
    GROUP_VEL_X,
    GROUP_VEL_Y,
    GROUP_ANG_VEL,
    GROUP_X,
    GROUP_Y,
    GROUP_ANGLE,
};

struct PhysicsParticleGroup
{
    int32_t first;
    int32_t count;
    uint32_t groupFlags;
    float strength;
    // Rigid groups move position and angle; the others keep those of their creation.
    b2Vec2 position;
    float angle;
    // Rigid motion state, kept between steps.
    b2Vec2 linearVelocity;
    float angularVelocity;
};

class CPhysicsParticles
{
  public:
    explicit CPhysicsParticles(CPhysicsWorld* world);
    ~CPhysicsParticles();

    // One sub-step of h seconds (after the world's own step).
    void Step(float h);

    // Room units in (pixels, degrees), converted by the world scale.
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, float alpha,
                           int32_t category);
    void DeleteParticle(int32_t index);
    void DeleteInCircle(float x, float y, float radius);
    void DeleteInBox(float x, float y, float halfWidth, float halfHeight);
    void DeleteInPolygon(const b2Vec2* pixels, int32_t count);
    void SetFlags(int32_t index, uint32_t flags);
    void SetCategoryFlags(int32_t category, uint32_t flags);
    void SetGroupFlags(int32_t group, uint32_t flags);
    uint32_t GetGroupFlags(int32_t group) const;

    void BeginGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                    float angularSpeed, uint32_t colour, float alpha, float strength, int32_t category);
    void GroupCircle(float radius);
    void GroupBox(float halfWidth, float halfHeight);
    void GroupPolygon();
    void GroupAddPoint(float x, float y);
    int32_t EndGroup();
    void JoinGroups(int32_t a, int32_t b);
    void DeleteGroup(int32_t group);
    int32_t GroupParticleCount(int32_t group) const;
    double GroupValue(int32_t group, PhysicsGroupQuery query) const;
    int32_t GroupSlots() const { return static_cast<int32_t>(slots.size()); }

    int32_t Count() const { return static_cast<int32_t>(flags.size()); }
    int32_t maxCount = 0; // 0: no limit
    float radius = 1.0f;  // metres
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;

    // Data into a buffer from particle `first` up to `end` - 1 (see the definition for the layout).
    void WriteData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) const;
    void WriteGroupData(IBuffer* buffer, uint32_t dataFlags, int32_t group) const;
    void Draw(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame) const;
    void DrawExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame, float xscale, float yscale,
                 float angle, uint32_t colour, float alpha) const;

    // The buffers, one entry per particle.
    std::vector<uint32_t> flags;
    std::vector<b2Vec2> position;
    std::vector<b2Vec2> velocity;
    std::vector<uint32_t> colour; // bytes r, g, b, a from the low end
    std::vector<int32_t> category;
    std::vector<int32_t> groupOf; // slot of the group, -1 for none

  private:
    int32_t Append(uint32_t f, b2Vec2 p, b2Vec2 v, uint32_t c, int32_t cat, int32_t group);
    void Compact();
    void DestroyInShape(const b2Shape& shape, const b2Transform& xf);
    const PhysicsParticleGroup* Live(int32_t group) const;
    void GroupMass(const PhysicsParticleGroup& g, float* mass, b2Vec2* centre, b2Vec2* velocity, float* inertia,
                   float* angularVelocity) const;
    void Collide(float h);
    void Interact(float h);
    void MoveRigidGroups(float h);

    CPhysicsWorld* world;
    std::vector<PhysicsParticleGroup*> slots;
    std::vector<uint8_t> dead;
    bool anyDead = false;
    // The group being built.
    struct Definition
    {
        uint32_t flags = 0, groupFlags = 0;
        b2Vec2 position{0.0f, 0.0f};
        float angle = 0.0f;
        b2Vec2 linearVelocity{0.0f, 0.0f};
        float angularVelocity = 0.0f;
        uint32_t colour = 0;
        float strength = 1.0f;
        int32_t category = 0;
        int32_t shape = 0; // 0 none, 1 circle, 2 box, 3 polygon
        float radius = 0.0f, halfWidth = 0.0f, halfHeight = 0.0f;
        b2Vec2 points[8];
        int32_t pointCount = 0;
    } def;
};
