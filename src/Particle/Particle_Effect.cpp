// The twelve built-in effects: private types in the type table and two private systems, one
// below every instance (depth 100000) and one above (depth -100000), made on the first effect.
// Timing scales with the game's speed (Effect_SpeedFactor) so an effect lasts about as long in
// seconds at any room speed. See Particle_Main.h.
#include "Particle/Particle_Main.h"
#include "Particle/Particle_Startup.h"

#include "Base/Base_Random.h"
#include "Base/Convert.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"

namespace
{
// Type slots, in creation order: explosion (A and B per size), then three per size for ring,
// ellipse, firework (only the middle one is used), smoke, smoke-up, star, spark, flare and cloud,
// then rain and snow.
enum EffectSlot
{
    // Two slots per size: the large explosion uses 4 and 5, right before the rings at 6.
    SLOT_EXPLOSION = 0,
    SLOT_RING = 6,
    SLOT_ELLIPSE = 9,
    SLOT_FIREWORK = 12,
    SLOT_SMOKE = 15,
    SLOT_SMOKEUP = 18,
    SLOT_STAR = 21,
    SLOT_SPARK = 24,
    SLOT_FLARE = 27,
    SLOT_CLOUD = 30,
    SLOT_RAIN = 33,
    // Rain and snow have one slot each for all sizes, because size changes only how many particles
    // they create.
    SLOT_SNOW = 34,
    SLOT_COUNT = 35,
};

// The system ids and the types are tracked apart, since either can be freed without the other. The
// type ids mean something only while typesMade is true.
struct EffectState
{
    int32_t below = -1, above = -1;
    bool typesMade = false;
    int32_t types[SLOT_COUNT] = {};
};
EffectState g_effects;

// What one effect call works with.
struct EffectCall
{
    int32_t system;
    float x, y;
    int32_t size; // 0 small, 1 medium, 2 large
    uint32_t colour;
    double f; // the speed factor
};

// Life values are the unscaled steps divided by the factor, rounded.
int32_t Steps(double n, double f)
{
    // With f = 0.5, 10 steps become 20, which at 60 steps a second last as long as 10 steps at 30.
    return Real_ToInt32Round(n / f);
}

float F(double v)
{
    return float(v);
}

// Starts a kind's type afresh for this call (settings not named keep a fresh type's values).
int32_t Fresh(int32_t slot)
{
    // EnsureTypes must have run, or the slot holds no type of ours. Particles refer to their type
    // by id, so those still alive from an earlier call share the record that is rewritten here.
    const int32_t t = g_effects.types[slot];
    ParticleType_Clear(t);
    return t;
}

// Combines 20 coloured particles flying apart (a) with one black particle that grows in place (b).
// Speeds and per-step increments are multiplied by f and lives divided by it, while starting sizes
// stay as they are. For a medium explosion at f = 0.5, the speed drops from 4 to 2 and the life
// rises from 12 to 17 steps to 24 to 34.
void Explosion(const EffectCall& c)
{
    struct Row
    {
        double sizeA, incA, speed, speedInc, lifeMin, lifeMax, sizeB, incB, lifeB;
    };
    static const Row kRows[3] = {{0.1, 0.05, 2, -0.1, 10, 15, 0.1, 0.1, 15},
                                 {0.3, 0.1, 4, -0.18, 12, 17, 0.3, 0.2, 17},
                                 {0.4, 0.2, 7, -0.2, 15, 20, 0.4, 0.4, 20}};
    const Row& r = kRows[c.size];
    // Medium size takes slots 2 and 3.
    const int32_t a = Fresh(SLOT_EXPLOSION + 2 * c.size), b = Fresh(SLOT_EXPLOSION + 2 * c.size + 1);
    ParticleType_SetShape(a, 10);
    ParticleType_SetSize(a, F(r.sizeA), F(r.sizeA), F(r.incA * c.f), 0);
    ParticleType_SetSpeed(a, F(r.speed * c.f), F(r.speed * c.f), F(r.speedInc * c.f), 0);
    ParticleType_SetDirection(a, 0, 360, 0, 0);
    ParticleType_SetOrientation(a, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(a, 0.6f, 0);
    ParticleType_SetLife(a, Steps(r.lifeMin, c.f), Steps(r.lifeMax, c.f));
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, a, c.colour, 20);
    ParticleType_SetShape(b, 10);
    ParticleType_SetSize(b, F(r.sizeB), F(r.sizeB), F(r.incB * c.f), 0);
    ParticleType_SetOrientation(b, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(b, 0.8f, 0);
    ParticleType_SetLife(b, Steps(r.lifeB, c.f), Steps(r.lifeB, c.f));
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, b, 0, 1);
}

void RingOrEllipse(const EffectCall& c, bool ellipse)
{
    static const double kRing[3] = {0.15, 0.25, 0.4}, kEllipse[3] = {0.2, 0.35, 0.6};
    static const double kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    const int32_t t = Fresh((ellipse ? SLOT_ELLIPSE : SLOT_RING) + c.size);
    ParticleType_SetShape(t, 6);
    // Starts at nothing and grows by a fixed amount per step. The factor cancels out over the
    // life: a medium ring gains 0.25 over 13 steps at f = 1, or 0.125 over 26 steps at f = 0.5,
    // which is 3.25 both times.
    ParticleType_SetSize(t, 0, 0, F((ellipse ? kEllipse : kRing)[c.size] * c.f), 0);
    if (ellipse) ParticleType_SetScale(t, 1, 0.5f);
    ParticleType_SetAlpha2(t, 1, 0);
    ParticleType_SetLife(t, Steps(kLife[c.size][0], c.f), Steps(kLife[c.size][1], c.f));
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, 1);
}

void Firework(const EffectCall& c)
{
    struct Row
    {
        double speedMax, lifeMin, lifeMax, gravity;
        int32_t count;
    };
    static const Row kRows[3] = {{3, 15, 25, 0.1, 75}, {6, 20, 30, 0.15, 150}, {8, 30, 40, 0.17, 250}};
    const Row& r = kRows[c.size];
    // The three sizes share this slot, so the type holds the speed, gravity and life of the latest
    // firework, whatever its size.
    const int32_t t = Fresh(SLOT_FIREWORK + 1);
    ParticleType_SetShape(t, 8);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(t, F(0.5 * c.f), F(r.speedMax * c.f), 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    // Direction 270 points down the screen.
    ParticleType_SetGravity(t, F(r.gravity * c.f), 270);
    ParticleType_SetLife(t, Steps(r.lifeMin, c.f), Steps(r.lifeMax, c.f));
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, r.count);
}

// Both kinds use the same rows and differ in their slots and in the upward motion; the speed
// columns matter only when up is true.
void Smoke(const EffectCall& c, bool up)
{
    struct Row
    {
        double sizeMin, sizeMax, life, speedMin, speedMax;
        int32_t count, spread;
    };
    static const Row kRows[3] = {
        {0.2, 0.4, 25, 3, 4, 6, 10}, {0.4, 0.7, 30, 5, 6, 11, 30}, {0.4, 1, 50, 6, 7, 16, 60}};
    const Row& r = kRows[c.size];
    const int32_t t = Fresh((up ? SLOT_SMOKEUP : SLOT_SMOKE) + c.size);
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, F(r.sizeMin), F(r.sizeMax), F(-0.01 * c.f), 0);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    ParticleType_SetLife(t, Steps(r.life, c.f), Steps(r.life, c.f));
    if (up)
    {
        ParticleType_SetDirection(t, 90, 90, 0, 0);
        ParticleType_SetSpeed(t, F(r.speedMin * c.f), F(r.speedMax * c.f), 0, 0);
    }
    const int32_t n = r.spread;
    for (int32_t i = 0; i < r.count; ++i)
    {
        // Particles are created one at a time so that each gets its own place in a square around
        // the position: a spread of 30 is shifted back by 15. The draw for dy comes before the one
        // for dx, and swapping them would change what a seed replays.
        const float dy = float(Random_Int(n)), dx = float(Random_Int(n));
        ParticleSystem_CreateParticlesColour(c.system, c.x - float(n / 2) + dx, c.y - float(n / 2) + dy, t,
                                             c.colour, 1);
    }
}

// Expects one of the three kinds star, spark or flare; a kind that is neither of the first two is
// treated as a flare.
void Sparkle(const EffectCall& c, int32_t kind)
{
    static const double kStar[3][2] = {{0.4, 0.3}, {0.75, 0.75}, {1.2, 1.2}};
    static const double kOther[3] = {0.4, 0.75, 1.2}, kIncrement[3] = {-0.02, -0.03, -0.04},
                        kLife[3] = {20, 25, 30};
    const int32_t slot = kind == EF_STAR ? SLOT_STAR : kind == EF_SPARK ? SLOT_SPARK : SLOT_FLARE;
    const int32_t shape = kind == EF_STAR ? 4 : kind == EF_SPARK ? 9 : 8;
    const int32_t t = Fresh(slot + c.size);
    ParticleType_SetShape(t, shape);
    const double lo = kind == EF_STAR ? kStar[c.size][0] : kOther[c.size];
    const double hi = kind == EF_STAR ? kStar[c.size][1] : kOther[c.size];
    // The increment uses up the size by the end of the life: a medium spark starts at 0.75 and
    // loses 0.03 over 25 steps. With f = 0.5 it loses 0.015 over 50 steps, again 0.75.
    ParticleType_SetSize(t, F(lo), F(hi), F(kIncrement[c.size] * c.f), 0);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    ParticleType_SetLife(t, Steps(kLife[c.size], c.f), Steps(kLife[c.size], c.f));
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, 1);
}

void Cloud(const EffectCall& c)
{
    static const float kSize[3] = {2, 4, 8};
    const int32_t t = Fresh(SLOT_CLOUD + c.size);
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, kSize[c.size], kSize[c.size], 0, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    // Fades in from nothing to 0.3 at half life and out again, so a cloud neither pops up nor
    // vanishes abruptly. A medium one covers 256 x 128 pixels.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    ParticleType_SetLife(t, Steps(100, c.f), Steps(100, c.f));
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, 1);
}

// Rain and snow fall over the whole room from just above it; the effect's position is not used.
void Weather(const EffectCall& c, bool snow)
{
    static const int32_t kRain[3] = {2, 5, 9}, kSnow[3] = {1, 3, 7};
    // Without a room both are 0, which also makes the life below 0.
    const double width = Run_Room ? Run_Room->width : 0, height = Run_Room ? Run_Room->height : 0;
    const int32_t t = Fresh(snow ? SLOT_SNOW : SLOT_RAIN);
    if (snow)
    {
        ParticleType_SetShape(t, 13);
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(t, 0.6f);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(t, F(2.5 * c.f), F(3 * c.f), 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
    }
    else
    {
        ParticleType_SetShape(t, 3);
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, F(7 * c.f), F(7 * c.f), 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
    }
    // Long enough to cross the room at the speeds set above. In a room 480 high at f = 1, rain
    // lives 96 steps at speed 7, about 670 pixels, and snow 240 steps at 2.5 to 3, at least 600
    // pixels along its path.
    const int32_t life = Steps(height * (snow ? 0.5 : 0.2), c.f);
    ParticleType_SetLife(t, life, life);
    const int32_t count = (snow ? kSnow : kRain)[c.size];
    for (int32_t i = 0; i < count; ++i)
    {
        // Starts between 30 and 10 pixels above the room. As with smoke, y is drawn before x, and
        // that order is part of what a seed replays.
        const double y = Random_Real(20) - 30;
        // The range is 1.2 times the room's width because rain falls at 260 degrees and drifts
        // left, so drops from beyond the right edge fill that side. Snow drifts both ways, and its
        // range starts 60 pixels further left.
        const double x = Random_Real(1) * 1.2 * width - (snow ? 60 : 0);
        ParticleSystem_CreateParticlesColour(c.system, float(x), float(y), t, c.colour, 1);
    }
}

// Takes the stored id by reference and replaces it when that system is gone. The depth is set only
// on creation, so a later change to it lasts as long as the system does.
int32_t EnsureSystem(int32_t& id, float depth)
{
    if (!ParticleSystem_Exists(id))
    {
        id = ParticleSystem_Create();
        ParticleSystem_SetDepth(id, depth);
    }
    return id;
}

// Makes all 35 types at once and keeps their ids in a table, because ids freed earlier may be
// reused and need not be consecutive.
void EnsureTypes()
{
    if (g_effects.typesMade) return;
    for (int32_t& t : g_effects.types)
        t = ParticleType_Create();
    g_effects.typesMade = true;
}
} // namespace

double Effect_SpeedFactor(int32_t roomSpeed, int32_t fps)
{
    if (roomSpeed <= 30 || fps <= 30) return 1;
    // Room speed 60 at 55 fps has a ratio of 1.09 and uses 60, giving 0.5. At 40 fps the ratio is
    // 1.5, so the real rate counts and the factor is 0.75. The test above keeps fps over 30, so
    // the division is never by zero.
    const double s = double(roomSpeed) / fps < 1.2 ? roomSpeed : fps;
    return 30 / s;
}

// Creates both systems and the types before looking at kind, so even an unknown kind leaves them
// in place.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    EnsureSystem(g_effects.below, EFFECT_BELOW_DEPTH);
    EnsureSystem(g_effects.above, EFFECT_ABOVE_DEPTH);
    EnsureTypes();
    if (kind < 0 || kind >= EF_KIND_COUNT) return;
    EffectCall c;
    c.system = below ? g_effects.below : g_effects.above;
    c.x = x, c.y = y;
    // The size indexes tables of three rows in the effect functions, so this mapping keeps those
    // lookups in range: 7 or -1 becomes 1.
    c.size = size == 0 ? 0 : size == 2 ? 2 : 1;
    c.colour = colour;
    c.f = Effect_SpeedFactor(Run_Room ? Run_Room->speed : 0, RunGlobal.fps);
    switch (kind)
    {
    case EF_EXPLOSION:
        Explosion(c);
        break;
    case EF_RING:
        RingOrEllipse(c, false);
        break;
    case EF_ELLIPSE:
        RingOrEllipse(c, true);
        break;
    case EF_FIREWORK:
        Firework(c);
        break;
    case EF_SMOKE:
        Smoke(c, false);
        break;
    case EF_SMOKEUP:
        Smoke(c, true);
        break;
    case EF_STAR:
    case EF_SPARK:
    case EF_FLARE:
        Sparkle(c, kind);
        break;
    case EF_CLOUD:
        Cloud(c);
        break;
    case EF_RAIN:
        Weather(c, false);
        break;
    case EF_SNOW:
        Weather(c, true);
        break;
    default:
        break;
    }
}

// Empties both systems but keeps them and the types. An id of -1, before the first effect, is
// ignored by the particle system call.
void Effect_Clear()
{
    ParticleSystem_ClearParticles(g_effects.below);
    ParticleSystem_ClearParticles(g_effects.above);
}

int32_t Effect_BelowSystem()
{
    return g_effects.below;
}

int32_t Effect_AboveSystem()
{
    return g_effects.above;
}

// The old ids stay in the table but are not used again: Effect_Create runs EnsureTypes, which
// overwrites them, before an effect reads one.
void Effect_ForgetTypes()
{
    g_effects.typesMade = false;
}

void Effect_ForgetSystem(int32_t id)
{
    // A later system may take the id: the effects must not draw into it.
    if (g_effects.below == id) g_effects.below = -1;
    if (g_effects.above == id) g_effects.above = -1;
}
