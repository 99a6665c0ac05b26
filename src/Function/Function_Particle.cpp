// Function_Particle: the particle built-ins (61 names on 51 handlers), thin layers over the
// particle area (Particle_Main.h). Every argument is read as a real without a kind check: ids,
// shapes, distributions, kinds, sizes, colours, lives and spawn numbers are rounded (halves to
// even), other numbers pass as 32-bit reals, and flags are true from 0.5 up. Built-ins without a
// result leave the caller's result as it was.
#include "Base/Convert.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Register.h"
#include "Particle/Particle_Main.h"
#include "Particle/Particle_Startup.h"

namespace
{
// k has to stay below the count that kEntries registers for the handler, because argc is never
// looked at here. Rounding sends 2.5 to 2 and 3.5 to 4, so a fractional id can land on a
// neighbouring one.
int32_t I(const Value* args, int k)
{
    return Real_ToInt32Round(Value_AsReal(args[k]));
}

uint32_t C(const Value* args, int k)
{
    return static_cast<uint32_t>(I(args, k));
}

// Narrowing keeps about seven significant digits: 16777217 arrives as 16777216. Fractions survive,
// unlike in I.
float F(const Value* args, int k)
{
    return static_cast<float>(Value_AsReal(args[k]));
}

// The bound is inclusive, so exactly 0.5 is true. Negative numbers are false, and so is NaN, since
// its comparison fails.
bool B(const Value* args, int k)
{
    return Value_AsReal(args[k]) >= 0.5;
}

// Setters leave the result alone; queries set it.
#define PARTICLE_SETTER(name) void name(Value&, CInstance*, CInstance*, int, Value* args)
// Only this form names the result parameter, so a setter body that tried to write result would not
// compile. Neither form names the instances or the argument count, so a body built on them cannot
// depend on who called it.
#define PARTICLE_QUERY(name) void name(Value& result, CInstance*, CInstance*, int, Value* args)

// --- Types ---------------------------------------------------------------------------------------
void F_TypeCreate(Value& result, CInstance*, CInstance*, int, Value*)
{
    // The returned number goes back to the script as a real, and the other part_type handlers turn
    // it into an integer again through I.
    Value_SetReal(result, ParticleType_Create());
}
PARTICLE_SETTER(F_TypeDestroy)
{
    ParticleType_Destroy(I(args, 0));
}
PARTICLE_SETTER(F_TypeClear)
{
    ParticleType_Clear(I(args, 0));
}
PARTICLE_QUERY(F_TypeExists)
{
    // A script result has no boolean kind here, so the answer is spelled out as 1 or 0. The same
    // form is used for systems and emitters.
    Value_SetReal(result, ParticleType_Exists(I(args, 0)) ? 1 : 0);
}
PARTICLE_SETTER(F_TypeShape)
{
    ParticleType_SetShape(I(args, 0), I(args, 1));
}
PARTICLE_SETTER(F_TypeSprite)
{
    // The three flags are converted one by one, so any combination of them can reach the particle
    // area.
    ParticleType_SetSprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4));
}
// Size, speed and direction share one layout: the type id, then four reals handed on in script
// order. No pair is compared or swapped here, so reversed bounds pass through as given.
PARTICLE_SETTER(F_TypeSize)
{
    ParticleType_SetSize(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
PARTICLE_SETTER(F_TypeSpeed)
{
    ParticleType_SetSpeed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
PARTICLE_SETTER(F_TypeDirection)
{
    ParticleType_SetDirection(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
PARTICLE_SETTER(F_TypeScale)
{
    ParticleType_SetScale(I(args, 0), F(args, 1), F(args, 2));
}
// Both values are rounded to whole numbers before the call: 10.5 becomes 10, while 11.5 becomes
// 12.
PARTICLE_SETTER(F_TypeLife)
{
    ParticleType_SetLife(I(args, 0), I(args, 1), I(args, 2));
}
// Step and death take two integers after the id. Rounding turns a number such as 0.4 into 0, and a
// negative one keeps its sign.
PARTICLE_SETTER(F_TypeStep)
{
    ParticleType_SetStep(I(args, 0), I(args, 1), I(args, 2));
}
PARTICLE_SETTER(F_TypeDeath)
{
    ParticleType_SetDeath(I(args, 0), I(args, 1), I(args, 2));
}
PARTICLE_SETTER(F_TypeOrientation)
{

    // The flag sits last, at index 5, which is why the table registers six arguments.
    ParticleType_SetOrientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
PARTICLE_SETTER(F_TypeGravity)
{
    ParticleType_SetGravity(I(args, 0), F(args, 1), F(args, 2));
}
PARTICLE_SETTER(F_TypeColourMix)
{
    // Both colours pass as whole 32-bit words and are not split into channels here.
    ParticleType_SetColourMix(I(args, 0), C(args, 1), C(args, 2));
}
PARTICLE_SETTER(F_TypeColourRGB)
{
    // Six separate channel numbers follow the id, each rounded on its own, in the order the script
    // gave them.
    ParticleType_SetColourRGB(I(args, 0), C(args, 1), C(args, 2), C(args, 3), C(args, 4), C(args, 5),
                              C(args, 6));
}
PARTICLE_SETTER(F_TypeColourHSV)
{
    // Same argument layout as the RGB form. The handler does no colour conversion and hands over
    // the raw numbers.
    ParticleType_SetColourHSV(I(args, 0), C(args, 1), C(args, 2), C(args, 3), C(args, 4), C(args, 5),
                              C(args, 6));
}
// A table row carries one fixed argument count, so the forms with one, two and three colours each
// need their own handler. The alpha setters below follow the same pattern.
PARTICLE_SETTER(F_TypeColour1)
{
    ParticleType_SetColour1(I(args, 0), C(args, 1));
}
PARTICLE_SETTER(F_TypeColour2)
{
    ParticleType_SetColour2(I(args, 0), C(args, 1), C(args, 2));
}
PARTICLE_SETTER(F_TypeColour3)
{
    ParticleType_SetColour3(I(args, 0), C(args, 1), C(args, 2), C(args, 3));
}
PARTICLE_SETTER(F_TypeAlpha1)
{
    // Alpha keeps its fraction and is not limited to a range at this level.
    ParticleType_SetAlpha1(I(args, 0), F(args, 1));
}
PARTICLE_SETTER(F_TypeAlpha2)
{
    ParticleType_SetAlpha2(I(args, 0), F(args, 1), F(args, 2));
}
PARTICLE_SETTER(F_TypeAlpha3)
{
    ParticleType_SetAlpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
PARTICLE_SETTER(F_TypeBlend)
{
    // Anything from 0.5 up switches the flag on, so a script may pass 1 or any larger number.
    ParticleType_SetBlend(I(args, 0), B(args, 1));
}

// --- Systems -------------------------------------------------------------------------------------
void F_SystemCreate(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, ParticleSystem_Create());
}
PARTICLE_SETTER(F_SystemDestroy)
{
    ParticleSystem_Destroy(I(args, 0));
}
PARTICLE_SETTER(F_SystemClear)
{
    ParticleSystem_Clear(I(args, 0));
}
PARTICLE_QUERY(F_SystemExists)
{
    // Asks with the rounded id, so 3.4 tests system 3.
    Value_SetReal(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0);
}
PARTICLE_SETTER(F_SystemDrawOrder)
{
    ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1));
}
PARTICLE_SETTER(F_SystemAutomaticUpdate)
{
    ParticleSystem_SetAutomaticUpdate(I(args, 0), B(args, 1));
}
PARTICLE_SETTER(F_SystemAutomaticDraw)
{
    ParticleSystem_SetAutomaticDraw(I(args, 0), B(args, 1));
}
PARTICLE_SETTER(F_SystemDepth)
{
    // The depth goes through F and not I, so 10.5 stays 10.5 instead of becoming 10.
    ParticleSystem_SetDepth(I(args, 0), F(args, 1));
}
PARTICLE_SETTER(F_SystemPosition)
{
    ParticleSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2));
}
PARTICLE_SETTER(F_SystemUpdate)
{
    ParticleSystem_Update(I(args, 0));
}
PARTICLE_SETTER(F_SystemDrawIt)
{
    ParticleSystem_Draw(I(args, 0));
}

// --- Particles -----------------------------------------------------------------------------------
PARTICLE_SETTER(F_ParticlesCreate)
{
    // The second and third arguments keep their fractions, while the last two are rounded to
    // integers.
    ParticleSystem_CreateParticles(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
PARTICLE_SETTER(F_ParticlesCreateColour)
{

    // The colour takes index 4 and pushes the last integer to index 5, so the tail of the argument
    // list differs from that of F_ParticlesCreate.
    ParticleSystem_CreateParticlesColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4),
                                         I(args, 5));
}
PARTICLE_SETTER(F_ParticlesClear)
{
    ParticleSystem_ClearParticles(I(args, 0));
}
PARTICLE_QUERY(F_ParticlesCount)
{
    Value_SetReal(result, ParticleSystem_ParticleCount(I(args, 0)));
}

// --- Emitters ------------------------------------------------------------------------------------
PARTICLE_QUERY(F_EmitterCreate)
{
    // The single argument is a system id. The other emitter handlers take that id first and the
    // emitter id second, apart from the destroy-all form, which needs the system alone.
    Value_SetReal(result, ParticleEmitter_Create(I(args, 0)));
}
PARTICLE_SETTER(F_EmitterDestroy)
{
    ParticleEmitter_Destroy(I(args, 0), I(args, 1));
}
PARTICLE_SETTER(F_EmitterDestroyAll)
{
    ParticleSystem_DestroyEmitters(I(args, 0));
}
PARTICLE_QUERY(F_EmitterExists)
{
    // Both ids are needed for the question; the emitter id is not looked up by itself.
    Value_SetReal(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1 : 0);
}
PARTICLE_SETTER(F_EmitterClear)
{
    ParticleEmitter_Clear(I(args, 0), I(args, 1));
}
PARTICLE_SETTER(F_EmitterRegion)
{
    // Four reals come first and two selectors after them, at indices 6 and 7. The bounds are
    // passed in script order without sorting.
    ParticleEmitter_SetRegion(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                              I(args, 6), I(args, 7));
}
PARTICLE_SETTER(F_EmitterBurst)
{
    ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
PARTICLE_SETTER(F_EmitterStream)
{
    // Takes the same four integers as the burst handler and differs only in the function it calls.
    ParticleEmitter_SetStream(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}

// --- Effects -------------------------------------------------------------------------------------
PARTICLE_SETTER(F_EffectCreateBelow)
{
    // The leading true is all that separates this handler from F_EffectCreateAbove, so a change to
    // the arguments of one belongs in both.
    Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4));
}
PARTICLE_SETTER(F_EffectCreateAbove)
{
    Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4));
}
void F_EffectClear(Value&, CInstance*, CInstance*, int, Value*)
{
    Effect_Clear();
}

#undef PARTICLE_SETTER
#undef PARTICLE_QUERY

// One row of the built-in table. Several rows may point at one handler, which is how the color and
// colour spellings share code.
struct Entry
{
    const char* name;
    // Must match the BuiltinHandler signature; the two macros and the handwritten handlers all
    // produce it.
    BuiltinHandler handler;
    // Has to be one more than the highest index the handler reads: F_EmitterRegion reads up to
    // args[7], so its row says 8.
    int32_t args;
};

// Registration order is table order.
const Entry kEntries[] = {
    {"part_type_create", F_TypeCreate, 0},
    {"part_type_destroy", F_TypeDestroy, 1},
    {"part_type_clear", F_TypeClear, 1},
    {"part_type_exists", F_TypeExists, 1},
    {"part_type_shape", F_TypeShape, 2},
    {"part_type_sprite", F_TypeSprite, 5},
    {"part_type_size", F_TypeSize, 5},
    {"part_type_speed", F_TypeSpeed, 5},
    {"part_type_direction", F_TypeDirection, 5},
    {"part_type_scale", F_TypeScale, 3},
    {"part_type_life", F_TypeLife, 3},
    {"part_type_step", F_TypeStep, 3},
    {"part_type_death", F_TypeDeath, 3},
    {"part_type_orientation", F_TypeOrientation, 6},
    {"part_type_gravity", F_TypeGravity, 3},
    {"part_type_color_mix", F_TypeColourMix, 3},
    {"part_type_colour_mix", F_TypeColourMix, 3},
    {"part_type_color_rgb", F_TypeColourRGB, 7},
    {"part_type_colour_rgb", F_TypeColourRGB, 7},
    {"part_type_color_hsv", F_TypeColourHSV, 7},
    {"part_type_colour_hsv", F_TypeColourHSV, 7},
    {"part_type_color1", F_TypeColour1, 2},
    {"part_type_colour1", F_TypeColour1, 2},
    {"part_type_color2", F_TypeColour2, 3},
    {"part_type_colour2", F_TypeColour2, 3},
    {"part_type_color3", F_TypeColour3, 4},
    {"part_type_color", F_TypeColour3, 4},
    {"part_type_colour3", F_TypeColour3, 4},
    {"part_type_colour", F_TypeColour3, 4},
    {"part_type_alpha1", F_TypeAlpha1, 2},
    {"part_type_alpha2", F_TypeAlpha2, 3},
    {"part_type_alpha3", F_TypeAlpha3, 4},
    {"part_type_alpha", F_TypeAlpha3, 4},
    {"part_type_blend", F_TypeBlend, 2},
    {"part_system_create", F_SystemCreate, 0},
    {"part_system_destroy", F_SystemDestroy, 1},
    {"part_system_clear", F_SystemClear, 1},
    {"part_system_exists", F_SystemExists, 1},
    {"part_system_draw_order", F_SystemDrawOrder, 2},
    {"part_system_automatic_update", F_SystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_SystemAutomaticDraw, 2},
    {"part_system_depth", F_SystemDepth, 2},
    {"part_system_position", F_SystemPosition, 3},
    {"part_system_update", F_SystemUpdate, 1},
    {"part_system_drawit", F_SystemDrawIt, 1},
    {"part_particles_create", F_ParticlesCreate, 5},
    {"part_particles_create_color", F_ParticlesCreateColour, 6},
    {"part_particles_create_colour", F_ParticlesCreateColour, 6},
    {"part_particles_clear", F_ParticlesClear, 1},
    {"part_particles_count", F_ParticlesCount, 1},
    {"part_emitter_create", F_EmitterCreate, 1},
    {"part_emitter_destroy", F_EmitterDestroy, 2},
    {"part_emitter_destroy_all", F_EmitterDestroyAll, 1},
    {"part_emitter_exists", F_EmitterExists, 2},
    {"part_emitter_clear", F_EmitterClear, 2},
    {"part_emitter_region", F_EmitterRegion, 8},
    {"part_emitter_burst", F_EmitterBurst, 4},
    {"part_emitter_stream", F_EmitterStream, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};
// Adding or dropping a row stops the build until this number is changed too. The ten names beyond
// the 51 handlers are second spellings or short forms, such as part_type_alpha for
// part_type_alpha3.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 61);
} // namespace

// Walks the table once and hands over each row. The names are string literals, so their pointers
// stay valid after this returns.
void ParticleFunctions_Register()
{
    for (const Entry& e : kEntries)
        Code_Function_Add(e.name, e.handler, e.args);
}
