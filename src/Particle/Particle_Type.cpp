// Particle types: the type table, the setters, the random distributions and the colour and alpha
// of a particle over its life (see Particle_Main.h).
#include "Particle/Particle_Main.h"

#include "Particle/Particle_IdTable.h"

#include "Base/Base_Random.h"
#include "Base/Convert.h"
#include "Graphics/Colour.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
// Types by id; a destroyed type leaves a null slot. Lives for the whole run.
ParticleIdTable<ParticleType> g_types;

// The fields that clear resets; additive and colour words 4 .. 6 are kept.
void ResetFields(ParticleType& t)
{
    t.sprite = -1;
    t.animate = true;
    t.stretch = false;
    t.randomFrame = false;
    t.shape = 0;
    t.sizeMin = t.sizeMax = 1;
    t.sizeIncrement = t.sizeWiggle = 0;
    t.xScale = t.yScale = 1;
    // Equal bounds make no random draw, so an untouched type gives each particle a life of exactly
    // 100 steps.
    t.lifeMin = t.lifeMax = 100;
    t.deathType = t.deathNumber = t.stepType = t.stepNumber = 0;
    t.speedMin = t.speedMax = t.speedIncrement = t.speedWiggle = 0;
    t.directionMin = t.directionMax = t.directionIncrement = t.directionWiggle = 0;
    t.gravityAmount = 0;
    // 270 is down the screen, but it has no effect until an amount is set.
    t.gravityDirection = 270;
    t.orientationMin = t.orientationMax = t.orientationIncrement = t.orientationWiggle = 0;
    t.orientationRelative = false;
    t.colourMode = PT_COLOUR_ONE;
    t.colour[0] = t.colour[1] = t.colour[2] = 0xFFFFFF;
    t.alpha[0] = t.alpha[1] = t.alpha[2] = 1;
}

// Stores the mode together with the words it reads. Words beyond the list keep their old values:
// going from the RGB mode to one colour replaces the first word and leaves the other five. The
// list must not be longer than the six words RGB and HSV use.
void SetColours(int32_t id, int32_t mode, std::initializer_list<uint32_t> words)
{
    ParticleType* t = ParticleType_Get(id);
    if (!t) return;
    t->colourMode = mode;
    int i = 0;
    for (uint32_t w : words)
        t->colour[i++] = w;
}

// One channel (or hue, saturation, value) of the random colour modes: the bounds read as
// unsigned integers, the truncated draw's low 8 bits.
int Channel(uint32_t min, uint32_t max)
{
    const float v = Particle_RandomDistribution(float(min), float(max), PS_DISTR_LINEAR);
    // Keeping the low byte wraps large values instead of capping them: 300 becomes 44. Equal
    // bounds return that value without a draw.
    return int(Real_ToInt64Trunc(v) & 0xFF);
}

// The gaussian draw: x in [-3, 3) accepted with the weight of the standard normal density.
float GaussianX()
{
    for (;;)
    {
        const float x = float((Random_Real(1) - 0.5) * 6);
        // The weight is 1 at x = 0 and about 0.135 at x = 2, so values near the middle are kept
        // far more often. Each try takes two draws, so the number of draws per result varies.
        const double e = std::exp(-0.5 * double(x) * double(x));
        if (e > Random_Real(1)) return x;
    }
}
} // namespace

// --- The table ---------------------------------------------------------------------------------
ParticleType* ParticleType_Get(int32_t id)
{
    return g_types.Get(id);
}

bool ParticleType_Exists(int32_t id)
{
    return ParticleType_Get(id) != nullptr;
}

int32_t ParticleType_Create()
{
    const int32_t id = g_types.Add(); // cleared: additive off, colour words 4 .. 6 zero
    ResetFields(*g_types.items[id]);
    return id;
}

void ParticleType_Destroy(int32_t id)
{
    if (!ParticleType_Exists(id)) return;
    // The particles must go while the type is still there, as the update looks up the type of each
    // one. Other types may still name this id for their step or death; creating from it then
    // reports a missing type.
    ParticleSystem_RemoveType(id);
    g_types.Remove(id);
}

void ParticleType_Clear(int32_t id)
{
    // Live particles of this type are kept and follow the default increments and colours from
    // their next update.
    if (ParticleType* t = ParticleType_Get(id)) ResetFields(*t);
}

void ParticleType_FreeAll()
{
    // Unlike ParticleType_Destroy this leaves the particles in their systems. Particle_Reset frees
    // the systems next, and the ageing walk drops any particle whose type is not found.
    g_types.Clear();
    Effect_ForgetTypes();
}

// --- Setters -------------------------------------------------------------------------------------
void ParticleType_SetShape(int32_t id, int32_t shape)
{
    // Choosing a shape cancels the sprite, while choosing a sprite leaves the stored shape alone.
    if (ParticleType* t = ParticleType_Get(id)) t->shape = shape, t->sprite = -1;
}

void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool randomFrame)
{
    if (ParticleType* t = ParticleType_Get(id))
        t->sprite = sprite, t->animate = animate, t->stretch = stretch, t->randomFrame = randomFrame;
}

void ParticleType_SetSize(int32_t id, float min, float max, float increment, float wiggle)
{
    // The bounds apply to the draw at birth. The increment is added at each update, where the size
    // is held at 0 or above.
    if (ParticleType* t = ParticleType_Get(id))
        t->sizeMin = min, t->sizeMax = max, t->sizeIncrement = increment, t->sizeWiggle = wiggle;
}

void ParticleType_SetScale(int32_t id, float xScale, float yScale)
{
    if (ParticleType* t = ParticleType_Get(id)) t->xScale = xScale, t->yScale = yScale;
}

void ParticleType_SetLife(int32_t id, int32_t min, int32_t max)
{
    // Drawn as a float and truncated: 20 and 30 may draw 25.7 and give 25 steps. If max is not
    // above min, the life is min.
    if (ParticleType* t = ParticleType_Get(id)) t->lifeMin = min, t->lifeMax = max;
}

void ParticleType_SetStep(int32_t id, int32_t number, int32_t type)
{
    // A positive number is spawned at each step, and -5 means one particle with a chance of 1 in
    // 5. The type must differ from this one, or the ageing walk reports an error instead of
    // spawning.
    if (ParticleType* t = ParticleType_Get(id)) t->stepNumber = number, t->stepType = type;
}

void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type)
{
    // The sign of the number works as in the step setting, but here the type may be the particle's
    // own.
    if (ParticleType* t = ParticleType_Get(id)) t->deathNumber = number, t->deathType = type;
}

void ParticleType_SetSpeed(int32_t id, float min, float max, float increment, float wiggle)
{
    if (ParticleType* t = ParticleType_Get(id))
        t->speedMin = min, t->speedMax = max, t->speedIncrement = increment, t->speedWiggle = wiggle;
}

void ParticleType_SetDirection(int32_t id, float min, float max, float increment, float wiggle)
{
    if (ParticleType* t = ParticleType_Get(id))
        t->directionMin = min, t->directionMax = max, t->directionIncrement = increment,
        t->directionWiggle = wiggle;
}

void ParticleType_SetOrientation(int32_t id, float min, float max, float increment, float wiggle,
                                 bool relative)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->orientationMin = min, t->orientationMax = max;
        t->orientationIncrement = increment, t->orientationWiggle = wiggle;
        t->orientationRelative = relative;
    }
}

void ParticleType_SetGravity(int32_t id, float amount, float direction)
{
    // The amount is added to the motion as a vector at each update, so a particle steadily speeds
    // up along this direction, in degrees with 90 up the screen.
    if (ParticleType* t = ParticleType_Get(id)) t->gravityAmount = amount, t->gravityDirection = direction;
}

void ParticleType_SetColour1(int32_t id, uint32_t colour)
{
    SetColours(id, PT_COLOUR_ONE, {colour});
}

void ParticleType_SetColour2(int32_t id, uint32_t colour1, uint32_t colour2)
{
    SetColours(id, PT_COLOUR_TWO, {colour1, colour2});
}

void ParticleType_SetColour3(int32_t id, uint32_t colour1, uint32_t colour2, uint32_t colour3)
{
    SetColours(id, PT_COLOUR_THREE, {colour1, colour2, colour3});
}

void ParticleType_SetColourRGB(int32_t id, uint32_t rMin, uint32_t rMax, uint32_t gMin, uint32_t gMax,
                               uint32_t bMin, uint32_t bMax)
{
    // Stored as pairs of minimum and maximum, the order in which Particle_ColourForAge reads them.
    // Each particle draws its colour once and keeps it for life.
    SetColours(id, PT_COLOUR_RGB, {rMin, rMax, gMin, gMax, bMin, bMax});
}

void ParticleType_SetColourHSV(int32_t id, uint32_t hMin, uint32_t hMax, uint32_t sMin, uint32_t sMax,
                               uint32_t vMin, uint32_t vMax)
{
    SetColours(id, PT_COLOUR_HSV, {hMin, hMax, sMin, sMax, vMin, vMax});
}

void ParticleType_SetColourMix(int32_t id, uint32_t colour1, uint32_t colour2)
{
    // Uses the same two words as the two-colour mode, but as the ends of a random blend picked at
    // birth, not as a change over life.
    SetColours(id, PT_COLOUR_MIX, {colour1, colour2});
}

void ParticleType_SetAlpha1(int32_t id, float alpha)
{
    ParticleType_SetAlpha3(id, alpha, alpha, alpha);
}

void ParticleType_SetAlpha2(int32_t id, float alpha1, float alpha2)
{
    // The midpoint makes the three-point fade a straight line: 1 and 0 are stored as 1, 0.5, 0, so
    // the alpha is 0.75 at a quarter of the life.
    ParticleType_SetAlpha3(id, alpha1, (alpha1 + alpha2) / 2, alpha2);
}

void ParticleType_SetAlpha3(int32_t id, float alpha1, float alpha2, float alpha3)
{
    if (ParticleType* t = ParticleType_Get(id))
        t->alpha[0] = alpha1, t->alpha[1] = alpha2, t->alpha[2] = alpha3;
}

void ParticleType_SetBlend(int32_t id, bool additive)
{
    if (ParticleType* t = ParticleType_Get(id)) t->additive = additive;
}

// --- Distributions, colour and alpha -------------------------------------------------------------
float Particle_RandomDistribution(float min, float max, int32_t distribution)
{
    const float range = max - min;
    // Covers equal and reversed bounds alike, and makes no draw, so it leaves the random sequence
    // untouched.
    if (range <= 0) return min;
    // Maps -3 .. 3 onto the range with the peak in the middle: for 10 to 20, x = 0 gives 15 and x
    // = 1.5 gives 17.5.
    if (distribution == PS_DISTR_GAUSSIAN) return min + (GaussianX() + 3) / 6 * range;
    if (distribution == PS_DISTR_INVGAUSSIAN)
    {
        float x = GaussianX();
        // Swaps the halves of the bell so that its peak falls on the two ends: x = 0.3 lands at
        // 0.05 of the range and x = -0.3 becomes 5.7, at 0.95.
        if (x < 0) x += 6;
        return min + x / 6 * range;
    }
    return float(min + Random_Real(1) * range);
}

void Particle_ColourForAge(Particle& p, const ParticleType& t)
{
    const uint32_t* w = t.colour;
    // Age 0 marks birth, when the starting colour is chosen. Later calls may only blend; passing
    // into the switch again would draw a new random colour at each step.
    if (p.age > 0 && p.life > 0)
    {
        if (t.colourMode == PT_COLOUR_TWO)
        {
            const double f = std::fmin(double(p.age) / p.life, 1.0);
            p.colour = Colour_Merge(w[0], w[1], f);
        }
        else if (t.colourMode == PT_COLOUR_THREE)
        {
            const double f = std::fmin(double(p.age) * 2 / p.life, 2.0);
            // The fraction runs over 0 .. 2, one unit for each half of the life. At age 75 of 100
            // it is 1.5, which is halfway between the second and third colours.
            p.colour = f < 1 ? Colour_Merge(w[0], w[1], f) : Colour_Merge(w[1], w[2], f - 1);
        }
        return; // the other modes were fixed at birth
    }
    switch (t.colourMode)
    {
    case PT_COLOUR_RGB:
    {
        // Declared one after another so that red, green and blue are drawn in that order; as
        // arguments of a single call their order would be unspecified.
        const int r = Channel(w[0], w[1]), g = Channel(w[2], w[3]), b = Channel(w[4], w[5]);
        // Red sits in the low byte and blue in the third: full red alone is 0x0000FF.
        p.colour = uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
        break;
    }
    case PT_COLOUR_HSV:
    {
        const int h = Channel(w[0], w[1]), s = Channel(w[2], w[3]), v = Channel(w[4], w[5]);
        ColourHSV hsv;
        ColourHSV_Set(&hsv, h, s, v);
        p.colour = ColourHSV_ToColour(&hsv);
        break;
    }
    case PT_COLOUR_MIX:
        p.colour = Colour_Merge(w[0], w[1], Random_Real(1));
        break;
    default:
        // One, two and three colours all begin with the first word, and no draw is made.
        p.colour = w[0];
        break;
    }
}

void Particle_AlphaForAge(Particle& p, const ParticleType& t)
{
    // Runs from 0 at birth to 2 at the end of life. A life below 1 would divide by zero or turn
    // negative, so it takes the middle alpha.
    const float d = p.life >= 1 ? float(p.age) * 2 / float(p.life) : 1.0f;
    // Age 25 of 100 gives d = 0.5, half the first alpha and half the second; age 75 gives 1.5,
    // half the second and half the third. Both forms meet at the second alpha when d is 1, so
    // there is no jump at mid-life.
    p.alpha = d < 1 ? (1 - d) * t.alpha[0] + d * t.alpha[1] : (2 - d) * t.alpha[1] + (d - 1) * t.alpha[2];
}
