// Particle systems: the system table, particle birth, emitters and bursts, the per-step update
// and the depth queries of the room draw (see Particle_Main.h).
//
// Random draws, in order: at birth speed, direction, orientation, life, the colour of the random
// colour modes, size, the random frame (when the type asks) and the seed; in the update the
// spawn chances; in a burst the chance of a negative number, then per particle fx, fy, the
// inverse gaussian's replacement draw and the shape's rejections.
#include "Particle/Particle_Main.h"
#include "Particle/Particle_Startup.h"

#include "Particle/Particle_IdTable.h"

#include "Base/Base_Math.h"
#include "Base/Base_Random.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Debug/Debug_Profiler.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace
{
// Systems by id; a destroyed system leaves a null slot. Lives for the whole run.
ParticleIdTable<ParticleSystem> g_systems;

// Smallest growth of the particle array, and the unit its capacity is rounded up to.
constexpr int32_t kParticleGrowth = 100;
constexpr int32_t kEmitterGrowth = 10;

// Frees both arrays and puts the settings back to their defaults. Create, destroy and clear share
// it, so the assignment must also drop the freed pointers: a second reset would otherwise free
// them again.
void ResetSystem(ParticleSystem& s)
{
    MemoryManager_Free(s.particles);
    MemoryManager_Free(s.emitters);
    s = {};
    s.oldToNew = true;
    s.automaticUpdate = true;
    s.automaticDraw = true;
}

// Room for `extra` more particles. A burst or a many-particle create grows the array once to fit;
// growth is at least 100 slots and at least half the array, so spawning one at a time stays linear.
void Reserve(ParticleSystem& s, int64_t extra)
{
    // Summed in 64 bits, so a large count plus a large request cannot wrap round and look as if it
    // fitted.
    const int64_t need = s.count + extra;
    if (need <= s.capacity) return;
    int64_t capacity = s.capacity + (s.capacity / 2 > kParticleGrowth ? s.capacity / 2 : kParticleGrowth);
    if (capacity < need) capacity = need;
    // Rounded up to a whole hundred. A burst of 250 into an empty system first gets 0 + 100, is
    // raised to the 250 needed, and ends at 300 slots.
    capacity = (capacity + kParticleGrowth - 1) / kParticleGrowth * kParticleGrowth;
    s.particles = static_cast<Particle*>(MM_Realloc(s.particles, sizeof(Particle) * size_t(capacity)));
    s.capacity = int32_t(capacity);
}

// Fills a slot that Reserve has made room for. The order of the draws is part of the behaviour:
// moving a line changes what every later draw returns. A range whose maximum is not above its
// minimum makes no draw, so a fixed speed or size uses up no random number.
void Birth(Particle& p, int32_t typeId, const ParticleType& t, float x, float y)
{
    p.alive = true;
    p.type = typeId;
    p.x = x;
    p.y = y;
    p.speed = Particle_RandomDistribution(t.speedMin, t.speedMax, PS_DISTR_LINEAR);
    p.direction = Particle_RandomDistribution(t.directionMin, t.directionMax, PS_DISTR_LINEAR);
    p.orientation = Particle_RandomDistribution(t.orientationMin, t.orientationMax, PS_DISTR_LINEAR);
    // The lives pass through floats: the longest, 2147483647, rounds up to 2^31 and is held at
    // the longest again rather than cast out of the int range.
    const float life = Particle_RandomDistribution(float(t.lifeMin), float(t.lifeMax), PS_DISTR_LINEAR);
    p.life = life < 2147483647.0f ? int32_t(life) : INT32_MAX;
    // Must come before the colour call, which takes age 0 as the sign of birth and makes the
    // random colour draws only then.
    p.age = 0;
    Particle_ColourForAge(p, t);
    p.alpha = t.alpha[0];
    p.size = Particle_RandomDistribution(t.sizeMin, t.sizeMax, PS_DISTR_LINEAR);
    p.frameStart = t.randomFrame ? int32_t(Random_Int(10000)) : 0;
    // Shifts the phase of the wiggles in Move, so that particles born together do not swing in
    // step.
    p.seed = int32_t(Random_Int(100000));
}

// How many particles a spawn number makes now: n, none, or one with a chance of 1 in |n|.
int32_t SpawnDue(int32_t n)
{
    if (n >= 0) return n;
    // For -4 a draw of 0.2 gives 0.8, which truncates to 0 and spawns one; a draw of 0.3 gives 1.2
    // and spawns none. The conversion to double comes before fabs, so the lowest int32 has no
    // overflow when its sign is dropped.
    const double chance = Random_Real(1) * std::fabs(double(n));
    return int64_t(chance) == 0 ? 1 : 0;
}

// The triangle wave of the wiggles: -1 at 0, 1 at 2, back to -1 at 4.
float Tri(float p)
{
    return (p > 2 ? 4 - p : p) - 1;
}

// Ageing, death and step spawning. Particles born during the walk are walked in the same pass.
void AgeAndSpawn(int32_t id)
{
    // Shared by all spawning of this pass. Newborns are aged in the same walk, so two types of
    // life 1 that spawn each other on death would keep it going without end.
    int64_t budget = PARTICLE_SPAWN_LIMIT;
    // Keeps the message to one per pass, however many spawns are trimmed.
    bool cut = false;
    auto spawn = [&](float x, float y, int32_t type, int32_t due)
    {
        if (due > budget)
        {
            if (!cut)
                DebugConsole->Output("part_system_update :: spawning stopped after %d particles\n",
                                     PARTICLE_SPAWN_LIMIT);
            cut = true;
            // Trimmed rather than refused: with 30 left and 50 due, 30 are made, and later spawns
            // of the pass get none.
            due = int32_t(budget);
        }
        budget -= due;
        if (due > 0) ParticleSystem_CreateParticles(id, x, y, type, due);
    };
    ParticleSystem* s = ParticleSystem_Get(id);
    // The count and the array are read afresh on each turn, because a spawn can lengthen the list
    // and move it in memory.
    for (int32_t i = 0; i < s->count; ++i)
    {
        Particle& p = s->particles[i];
        const ParticleType* t = ParticleType_Get(p.type);
        if (!t)
        {
            // Marks the particle for the compaction below. ParticleSystem_Update uses the types of
            // the survivors without a null test, so a particle with no type must not get past this
            // function.
            p.alive = false;
            continue;
        }
        const float x = p.x, y = p.y;
        // Age goes up before the test: a particle of life 1 dies in its first walk, and one of
        // life 100 in its hundredth, without moving in that update. Survivors therefore have an
        // age of at least 1 and below their life.
        if (++p.age >= p.life)
        {
            // Set before the spawn, since creating particles may reallocate the array and leave p
            // pointing at freed memory. For the same reason nothing below reads p after a spawn.
            p.alive = false;
            spawn(x, y, t->deathType, SpawnDue(t->deathNumber));
            continue;
        }
        const int32_t due = SpawnDue(t->stepNumber);
        if (due <= 0) continue;
        // A step spawn of the same type is refused, because each newborn would reach this line in
        // the same walk and spawn again. Death spawns have no such test and may name their own
        // type.
        if (t->stepType == p.type)
            Error_ReportRuntime("Error: a particle cannot spawn another of the same type", false);
        else
            spawn(x, y, t->stepType, due);
    }
    // Closes the gaps by copying survivors down, which keeps them in order of birth. The capacity
    // stays for later spawns.
    int32_t live = 0;
    for (int32_t i = 0; i < s->count; ++i)
        if (s->particles[i].alive) s->particles[live++] = s->particles[i];
    s->count = live;
}

// One step of motion. The increments and gravity change the stored speed and direction for good;
// the wiggles affect just this step's displacement.
void Move(Particle& p, const ParticleType& t)
{
    p.speed += t.speedIncrement;
    // A negative increment brings a particle to rest instead of sending it backwards.
    if (p.speed < 0) p.speed = 0;
    p.direction += t.directionIncrement;
    p.orientation += t.orientationIncrement;
    if (t.gravityAmount != 0)
    {
        // Gravity and motion are added as vectors and turned back into speed and direction. Angles
        // run anticlockwise while y grows downwards, hence the minus signs: a particle at rest
        // with gravity 1 towards 270 gets vy = 1, so it falls at speed 1.
        const double g = t.gravityAmount, speed = p.speed;
        const double d = Math_DegToRad(p.direction), gd = Math_DegToRad(t.gravityDirection);
        const double vx = g * std::cos(gd) + speed * std::cos(d);
        const double vy = -g * std::sin(gd) - speed * std::sin(d);
        p.speed = float(std::sqrt(vx * vx + vy * vy));
        if (vx != 0)
        {
            const double c = std::atan2(vy, vx) * 180 / kMathPi;
            // atan2 measures with y downwards, so the sign is turned round: vx 1, vy -1 gives c =
            // -45 and direction 45, while vx 1, vy 1 gives 45 and direction 315.
            p.direction = float(c <= 0 ? -c : 360 - c);
        }
        else if (vy != 0)
        {
            p.direction = vy > 0 ? 270.0f : 90.0f;
        }
        p.direction = std::fmod(p.direction, 360.0f);
        if (p.direction < 0) p.direction += 360.0f;
    }
    // Phases in 0 .. 4 for Tri: the direction wiggle repeats every 24 steps, the speed wiggle
    // every 20. With seed 0, age 6 gives pd = 1 and a wiggle of 0, and age 12 gives pd = 2 and the
    // full positive wiggle.
    const float pd = float((p.age + 3 * p.seed) % 24) / 6, ps = float((p.age + 4 * p.seed) % 20) / 5;
    const double direction = Math_DegToRad(p.direction + t.directionWiggle * Tri(pd));
    // Not held at zero as p.speed is: speed 1 with a wiggle of 3 reaches -2 at the trough, and the
    // particle steps backwards.
    const float speed = p.speed + t.speedWiggle * Tri(ps);
    p.x = float(p.x + std::cos(direction) * speed);
    p.y = float(p.y - std::sin(direction) * speed);
}

// The tests run left to right, so a null system or an id out of range is turned down before the
// slot is read.
bool EmitterOk(const ParticleSystem* s, int32_t emitter)
{
    return s && emitter >= 0 && emitter < s->emitterCount && s->emitters[emitter].used;
}

// Back to the defaults, but still in use, so the emitter keeps its id.
void ClearEmitter(ParticleEmitter& e)
{
    e = {};
    e.used = true;
}

// One point of a burst in the unit square, drawn again until the emitter's shape accepts it.
void BurstPoint(const ParticleEmitter& e, float& fx, float& fy)
{
    for (;;)
    {
        fx = Particle_RandomDistribution(0, 1, e.distribution);
        fy = Particle_RandomDistribution(0, 1, e.distribution);
        // The inverse gaussian favours both ends of the range, so two such coordinates would crowd
        // the corners. Drawing one of them again evenly spreads the points along the edges
        // instead.
        if (e.distribution == PS_DISTR_INVGAUSSIAN && e.shape != PS_SHAPE_LINE)
        {
            if (Random_Real(1) < 0.5)
                fx = Particle_RandomDistribution(0, 1, PS_DISTR_LINEAR);
            else
                fy = Particle_RandomDistribution(0, 1, PS_DISTR_LINEAR);
        }
        const float ax = fx - 0.5f, ay = fy - 0.5f;
        switch (e.shape)
        {
        case PS_SHAPE_ELLIPSE:
            // A circle of radius 0.5 about the centre, stretched to an ellipse by the region. The
            // point (0.9, 0.9) gives 0.16 + 0.16 = 0.32 and is drawn again.
            if (ax * ax + ay * ay <= 0.25f) return;
            break;
        case PS_SHAPE_DIAMOND:
            if (std::fabs(ax) + std::fabs(ay) <= 0.5f) return;
            break;
        case PS_SHAPE_LINE:
            // Puts the point on the diagonal from (xMin, yMin) to (xMax, yMax). The draw already
            // made for fy is thrown away but still counts in the random sequence.
            fy = fx;
            return;
        default:
            return;
        }
    }
}
} // namespace

// --- The table -----------------------------------------------------------------------------------
ParticleSystem* ParticleSystem_Get(int32_t id)
{
    return g_systems.Get(id);
}

bool ParticleSystem_Exists(int32_t id)
{
    return ParticleSystem_Get(id) != nullptr;
}

int32_t ParticleSystem_Create()
{
    const int32_t id = g_systems.Add();
    ResetSystem(*g_systems.items[id]);
    return id;
}

void ParticleSystem_Destroy(int32_t id)
{
    // The arrays are released while the id still leads to the system; the table entry goes
    // afterwards.
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    ResetSystem(*s);
    g_systems.Remove(id);
    Effect_ForgetSystem(id);
}

void ParticleSystem_Clear(int32_t id)
{
    // Wider than ParticleSystem_ClearParticles: emitters, depth, position and the automatic flags
    // are reset too. The id stays valid.
    if (ParticleSystem* s = ParticleSystem_Get(id)) ResetSystem(*s);
}

void ParticleSystem_FreeAll()
{
    // Destroyed one by one so that each system's arrays are freed before the table is emptied.
    for (int32_t i = 0; i < g_systems.count; ++i)
        ParticleSystem_Destroy(i);
    g_systems.Clear();
}

void ParticleSystem_RemoveType(int32_t type)
{
    // Run by ParticleType_Destroy while the type still exists. The survivors keep their order, and
    // no memory is given back.
    for (int32_t i = 0; i < g_systems.count; ++i)
    {
        ParticleSystem* s = g_systems.items[i];
        if (!s) continue;
        int32_t live = 0;
        for (int32_t k = 0; k < s->count; ++k)
            if (s->particles[k].type != type) s->particles[live++] = s->particles[k];
        s->count = live;
    }
}

void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetDepth(int32_t id, float depth)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->depth = depth;
}

void ParticleSystem_SetPosition(int32_t id, float x, float y)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->xOffset = x, s->yOffset = y;
}

void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t id, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->automaticDraw = on;
}

// --- Particles -----------------------------------------------------------------------------------
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s)
    {
        DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    const ParticleType* t = ParticleType_Get(type);
    if (!t)
    {
        DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    // Tested after both ids, so a bad id is reported even for a zero number. A negative number
    // makes nothing here; it means a chance only in the streams, bursts and spawns.
    if (number <= 0) return;
    Reserve(*s, number);
    for (int32_t i = 0; i < number; ++i)
        Birth(s->particles[s->count++], type, *t, x, y);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    // Newborns are appended, so those from the old count onwards are the ones to recolour. If the
    // type is unknown the count does not change and the loop does nothing.
    const int32_t first = s ? s->count : 0;
    ParticleSystem_CreateParticles(system, x, y, type, number);
    if (!s) return;
    // Replaces the birth colour after its random draws were made. For types with two or three
    // colours it lasts until the next update, which works the colour out again from age.
    for (int32_t i = first; i < s->count; ++i)
        s->particles[i].colour = colour;
}

void ParticleSystem_ClearParticles(int32_t id)
{
    if (ParticleSystem* s = ParticleSystem_Get(id))
    {
        MemoryManager_Free(s->particles);
        s->particles = nullptr;
        // The capacity must go to 0 with the pointer, or Reserve would believe there was still
        // room.
        s->capacity = s->count = 0;
    }
}

int32_t ParticleSystem_ParticleCount(int32_t id)
{
    const ParticleSystem* s = ParticleSystem_Get(id);
    return s ? s->count : 0;
}

// --- Emitters ------------------------------------------------------------------------------------
int32_t ParticleEmitter_Create(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    int32_t id = 0;
    // Takes the lowest free id: with 0, 1 and 2 made and 1 destroyed, the next emitter is 1.
    while (id < s->emitterCount && s->emitters[id].used)
        ++id;
    if (id == s->emitterCount)
    {
        if (s->emitterCount == s->emitterCapacity)
        {
            s->emitterCapacity += kEmitterGrowth;
            s->emitters = static_cast<ParticleEmitter*>(
                MM_Realloc(s->emitters, sizeof(ParticleEmitter) * size_t(s->emitterCapacity)));
        }
        ++s->emitterCount;
    }
    // A reused slot still holds the destroyed emitter's region and stream.
    ClearEmitter(s->emitters[id]);
    return id;
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    // Only the flag changes. The slot stays in place, so the ids of the other emitters remain
    // valid.
    if (EmitterOk(s, emitter)) s->emitters[emitter].used = false;
}

void ParticleSystem_DestroyEmitters(int32_t system)
{
    if (ParticleSystem* s = ParticleSystem_Get(system))
    {
        MemoryManager_Free(s->emitters);
        s->emitters = nullptr;
        // With the count at 0, emitter ids start again from 0.
        s->emitterCapacity = s->emitterCount = 0;
    }
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter)
{
    return EmitterOk(ParticleSystem_Get(system), emitter);
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (EmitterOk(s, emitter)) ClearEmitter(s->emitters[emitter]);
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin,
                               float yMax, int32_t shape, int32_t distribution)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!EmitterOk(s, emitter)) return;
    ParticleEmitter& e = s->emitters[emitter];
    e.xMin = xMin, e.xMax = xMax, e.yMin = yMin, e.yMax = yMax;
    e.shape = shape;
    e.distribution = distribution;
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    // The number is read at each update: 5 makes five particles, -5 makes one with a chance of 1
    // in 5, and 0 turns the stream off. The type is not checked until particles are made.
    if (EmitterOk(s, emitter)) s->emitters[emitter].type = type, s->emitters[emitter].number = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!EmitterOk(s, emitter)) return;
    if (number < 0)
    {
        if (Random_Int(number) != 0) return; // Random_Int takes |number|
        number = 1;
    }
    if (number == 0) return;
    // Grows the array once for the whole burst, as the loop creates particles singly. With an
    // unknown type none will be born, so no room is taken.
    if (ParticleType_Exists(type)) Reserve(*s, number);
    const ParticleEmitter e = s->emitters[emitter];
    for (int32_t i = 0; i < number; ++i)
    {
        float fx, fy;
        BurstPoint(e, fx, fy);
        // The unit point is scaled to the region: xMin 100, xMax 300 and fx 0.25 give x = 150.
        ParticleSystem_CreateParticles(system, e.xMin + (e.xMax - e.xMin) * fx,
                                       e.yMin + (e.yMax - e.yMin) * fy, type, 1);
    }
}

// --- The update ----------------------------------------------------------------------------------
void ParticleSystem_Update(int32_t id)
{
    if (!ParticleSystem_Exists(id)) return;
    // Goes first, so particles spawned by a step or a death are already aged and then move in this
    // same update.
    AgeAndSpawn(id);
    ParticleSystem* s = ParticleSystem_Get(id);
    // The types need no null test here: AgeAndSpawn has just removed each particle whose type is
    // gone.
    for (int32_t i = 0; i < s->count; ++i)
        Move(s->particles[i], *ParticleType_Get(s->particles[i].type));
    for (int32_t i = 0; i < s->count; ++i)
    {
        Particle& p = s->particles[i];
        const ParticleType& t = *ParticleType_Get(p.type);
        p.size += t.sizeIncrement;
        if (p.size < 0) p.size = 0;
        Particle_ColourForAge(p, t);
        Particle_AlphaForAge(p, t);
    }
    // Emitters go last, so their particles are first drawn where they were born and start to age
    // at the next update.
    for (int32_t e = 0; e < s->emitterCount; ++e)
    {
        const ParticleEmitter& em = s->emitters[e];
        if (em.used && em.number != 0) ParticleEmitter_Burst(id, e, em.type, em.number);
    }
}

void ParticleSystem_UpdateAll()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_PARTICLE_UPDATE_ALL);
    for (int32_t i = 0; i < g_systems.count; ++i)
        if (g_systems.items[i] && g_systems.items[i]->automaticUpdate) ParticleSystem_Update(i);
}

// --- Depth queries -------------------------------------------------------------------------------
float ParticleSystem_MaxDepth()
{
    // Also the answer when no system is drawn automatically. With depths 10, 5 and -3 the caller
    // gets 10 here, then 5 and -3 from ParticleSystem_NextDepthBelow, then this value as the end.
    float best = PARTICLE_NO_DEPTH;
    for (int32_t i = 0; i < g_systems.count; ++i)
    {
        const ParticleSystem* s = g_systems.items[i];
        if (s && s->automaticDraw && s->depth > best) best = s->depth;
    }
    return best;
}

float ParticleSystem_NextDepthBelow(float depth)
{
    float best = PARTICLE_NO_DEPTH;
    for (int32_t i = 0; i < g_systems.count; ++i)
    {
        const ParticleSystem* s = g_systems.items[i];
        // Strictly below, so passing back the last answer moves on to the next depth, and systems
        // that share a depth give one answer between them.
        if (s && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
    }
    return best;
}

void ParticleSystem_DrawAtDepth(float depth)
{
    for (int32_t i = 0; i < g_systems.count; ++i)
    {
        const ParticleSystem* s = g_systems.items[i];
        // Depths are floats, so they are matched within 0.01. Systems at the same depth are drawn
        // in order of id.
        if (s && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(i);
    }
}

// --- Subsystem life ------------------------------------------------------------------------------
void Particle_Reset()
{
    // Types go without their particles being removed; freeing the systems straight after disposes
    // of those, and no update runs in between.
    ParticleType_FreeAll();
    ParticleSystem_FreeAll();
}
