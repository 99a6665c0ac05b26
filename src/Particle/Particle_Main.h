// Particle: particle types (recipes), particle systems (live particles and their emitters), the
// per-step update, drawing by depth among the room's instances, and the twelve built-in effects.
// Scripts hold type, system and emitter ids; every operation checks its ids and does nothing (or
// answers its default) for one outside its table or of a destroyed entry, without a message.
//
// Random numbers come from the runner's one generator in a fixed order (see the .cpp files), so a
// seed replays particles exactly. Reals are stored as 32-bit floats.
//
// Files: Particle_Type.cpp (the type table, distributions, colour and alpha over a life),
// Particle_System.cpp (the system table, particles, emitters, the update, depth queries),
// Particle_Draw.cpp (drawing and the shape textures), Particle_Effect.cpp (the built-in effects).
// Depends on: Base_Random, Colour, the drawing state and vertex batch, sprites, the runtime error
// reporter, the live room (effects). Main thread only.
#pragma once
#include <cstdint>

struct Texture;
struct TexturedVertex;

constexpr int32_t PARTICLE_SHAPE_COUNT = 14; // pt_shape_pixel 0 .. pt_shape_snow 13

enum ParticleDistribution : int32_t
{
    PS_DISTR_LINEAR = 0,
    PS_DISTR_GAUSSIAN = 1,
    PS_DISTR_INVGAUSSIAN = 2,
};

enum ParticleEmitterShape : int32_t
{
    PS_SHAPE_RECTANGLE = 0,
    PS_SHAPE_ELLIPSE = 1,
    PS_SHAPE_DIAMOND = 2,
    PS_SHAPE_LINE = 3,
};

// Colour modes: which setter chose them and what the six colour words hold.
enum ParticleColourMode : int32_t
{
    PT_COLOUR_ONE = 0,   // word 1, fixed
    PT_COLOUR_TWO = 1,   // word 1 to word 2 over the life
    PT_COLOUR_THREE = 2, // word 1 to 2 over the first half, 2 to 3 over the second
    PT_COLOUR_RGB = 3,   // red, green, blue bounds: random at birth
    PT_COLOUR_HSV = 4,   // hue, saturation, value bounds (0 .. 255): random at birth
    PT_COLOUR_MIX = 5,   // a random mix of words 1 and 2 at birth
};

struct ParticleType
{
    int32_t sprite; // -1 none: the shape is drawn
    bool animate, stretch, randomFrame;
    int32_t shape;
    float sizeMin, sizeMax, sizeIncrement, sizeWiggle;
    float xScale, yScale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber; // spawn numbers: n > 0 n particles, n < 0 one with chance 1 / |n|
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncrement, speedWiggle;
    float directionMin, directionMax, directionIncrement, directionWiggle;
    float gravityAmount, gravityDirection;
    float orientationMin, orientationMax, orientationIncrement, orientationWiggle;
    bool orientationRelative;
    int32_t colourMode;
    uint32_t colour[6]; // words 1 .. 6
    float alpha[3];     // at birth, at half life, at the end
    bool additive;
};

struct Particle
{
    bool alive;
    int32_t type;
    int32_t age, life;
    float x, y; // room coordinates (the system offset is added when drawn)
    float speed, direction, orientation;
    uint32_t colour; // 0x00BBGGRR
    float alpha;
    float size; // 1 covers 64 x 64 pixels
    int32_t frameStart;
    int32_t seed; // the phase of the wiggles
};

struct ParticleEmitter
{
    bool used;
    int32_t number; // streamed every update (a spawn number)
    float xMin, xMax, yMin, yMax;
    int32_t distribution;
    int32_t shape;
    int32_t type;
};

struct ParticleSystem
{
    int32_t capacity;
    Particle* particles; // live particles first, in birth order
    int32_t count;
    int32_t emitterCapacity;
    ParticleEmitter* emitters; // by emitter id
    int32_t emitterCount;
    bool oldToNew;
    float depth;
    float xOffset, yOffset;
    bool automaticUpdate;
    bool automaticDraw;
};

// The depth that the depth queries answer when there is no system to draw.
constexpr float PARTICLE_NO_DEPTH = -1e9f;
// At most this many particles are born by death and step spawning in one system update: a spawn
// chain that never ends (a type that dies at once and spawns itself) is cut there.
constexpr int32_t PARTICLE_SPAWN_LIMIT = 1000000;

// --- Types -----------------------------------------------------------------------------------
int32_t ParticleType_Create();
// Also removes the type's particles from every system: the id may be reused by a later type.
void ParticleType_Destroy(int32_t id);
void ParticleType_Clear(int32_t id); // keeps additive and colour words 4 .. 6
bool ParticleType_Exists(int32_t id);
// The record, or null for a bad id. Read by the system update and drawing, and by tests.
ParticleType* ParticleType_Get(int32_t id);
// Frees every type and the table; the effect types are made again on the next effect.
void ParticleType_FreeAll();

void ParticleType_SetShape(int32_t id, int32_t shape);
void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool randomFrame);
void ParticleType_SetSize(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t id, float xScale, float yScale);
void ParticleType_SetLife(int32_t id, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t id, float min, float max, float increment, float wiggle,
                                 bool relative);
void ParticleType_SetGravity(int32_t id, float amount, float direction);
void ParticleType_SetColour1(int32_t id, uint32_t colour);
void ParticleType_SetColour2(int32_t id, uint32_t colour1, uint32_t colour2);
void ParticleType_SetColour3(int32_t id, uint32_t colour1, uint32_t colour2, uint32_t colour3);
void ParticleType_SetColourRGB(int32_t id, uint32_t rMin, uint32_t rMax, uint32_t gMin, uint32_t gMax,
                               uint32_t bMin, uint32_t bMax);
void ParticleType_SetColourHSV(int32_t id, uint32_t hMin, uint32_t hMax, uint32_t sMin, uint32_t sMax,
                               uint32_t vMin, uint32_t vMax);
void ParticleType_SetColourMix(int32_t id, uint32_t colour1, uint32_t colour2);
void ParticleType_SetAlpha1(int32_t id, float alpha);
void ParticleType_SetAlpha2(int32_t id, float alpha1, float alpha2);
void ParticleType_SetAlpha3(int32_t id, float alpha1, float alpha2, float alpha3);
void ParticleType_SetBlend(int32_t id, bool additive);

// A real in [min, max) by the distribution (linear for any value but 1 and 2); min without a
// draw when max <= min.
float Particle_RandomDistribution(float min, float max, int32_t distribution);
// The particle's colour and alpha from its type, age and life (the type must exist).
void Particle_ColourForAge(Particle& p, const ParticleType& t);
void Particle_AlphaForAge(Particle& p, const ParticleType& t);

// --- Systems ---------------------------------------------------------------------------------
int32_t ParticleSystem_Create();
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_Clear(int32_t id);
bool ParticleSystem_Exists(int32_t id);
ParticleSystem* ParticleSystem_Get(int32_t id); // null for a bad id
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_SetDepth(int32_t id, float depth);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t id, bool on);
void ParticleSystem_Update(int32_t id);
void ParticleSystem_Draw(int32_t id);
// Depths of the automatically drawn systems, for the room draw (PARTICLE_NO_DEPTH for none).
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
// Draws, in id order, every automatically drawn system within 0.01 of the depth.
void ParticleSystem_DrawAtDepth(float depth);
void ParticleSystem_FreeAll();
// The device texture of a built-in shape (null before Particle_InitTextures or out of range).
Texture* Particle_ShapeTexture(int32_t shape);
// The four corners (one batch quad) of a shape particle drawn at (x, y) with the angle (degrees)
// and size: around the truncated centre, half extents 32 x scale x size, turned when |angle| is
// 0.01 or more; z the current drawing depth, the colour ARGB with the particle's alpha.
void Particle_ShapeQuad(const Particle& p, const ParticleType& t, float x, float y, float angle, float size,
                        TexturedVertex* out);
// Removes every particle of a type from every system (the type is being destroyed).
void ParticleSystem_RemoveType(int32_t type);

// --- Particles -------------------------------------------------------------------------------
// Creates `number` particles of a type at (x, y); a missing system or type writes its console
// line and creates nothing.
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number);
// The same, then each new particle takes the colour.
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number);
void ParticleSystem_ClearParticles(int32_t id);
int32_t ParticleSystem_ParticleCount(int32_t id);

// --- Emitters --------------------------------------------------------------------------------
int32_t ParticleEmitter_Create(int32_t system); // -1 when the system does not exist
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleSystem_DestroyEmitters(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin,
                               float yMax, int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// --- Built-in effects ------------------------------------------------------------------------
enum EffectKind : int32_t
{
    EF_EXPLOSION = 0,
    EF_RING,
    EF_ELLIPSE,
    EF_FIREWORK,
    EF_SMOKE,
    EF_SMOKEUP,
    EF_STAR,
    EF_SPARK,
    EF_FLARE,
    EF_CLOUD,
    EF_RAIN,
    EF_SNOW,
    EF_KIND_COUNT,
};
constexpr float EFFECT_BELOW_DEPTH = 100000.0f;
constexpr float EFFECT_ABOVE_DEPTH = -100000.0f;
// size: 0 small, 2 large, any other value medium.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// The speed factor f of the effects: 30 / s when the room speed and fps both exceed 30 (s the
// room speed when room speed / fps < 1.2, else fps); 1 otherwise.
double Effect_SpeedFactor(int32_t roomSpeed, int32_t fps);
// The effect system ids (-1 none), for tests.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// The effect types were freed (the types are made again on the next effect).
void Effect_ForgetTypes();
// A system is being destroyed: when it is an effect system, the next effect makes a new one.
void Effect_ForgetSystem(int32_t id);
