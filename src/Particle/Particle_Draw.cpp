// Particle drawing: the 14 shape textures and one system's particles as sprites or textured quads
// (see Particle_Main.h), and the subsystem's shutdown.
#include "Particle/Particle_Main.h"
#include "Particle/Particle_Startup.h"

#include "Graphics/Colour.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

#include <cmath>

namespace
{
// The shape textures, made when the device exists (entry i + 1 of the built-in image table).
Texture* g_shapeTextures[PARTICLE_SHAPE_COUNT] = {};

// A triangle wave over p from 0 to 4: 0 gives -1, 1 gives 0, 2 gives 1 and 3 gives 0 again. The
// callers pass sixteenths of a cycle, so a wiggle repeats every 16 steps of age.
float Tri(float p)
{
    return (p > 2 ? 4 - p : p) - 1;
}

// One textured quad of the shape in the vertex batch.
void DrawShape(const Particle& p, const ParticleType& t, Texture* texture, float x, float y, float angle,
               float size)
{
    auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(texture, sizeof(TexturedVertex), 1));
    Particle_ShapeQuad(p, t, x, y, angle, size, v);
}

// Draws one particle; false when drawing must stop here.
bool DrawOne(const Particle& p, const ParticleSystem& s, bool& additive)
{
    const ParticleType* t = ParticleType_Get(p.type);
    // The life test also protects the division by p.life in the stretched animation below.
    if (!t || p.life <= 0) return false;
    CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
    Texture* texture = nullptr;
    if (sprite)
    {
        if (sprite->frameCount <= 0) return false;
    }
    else
    {
        // Without an existing sprite the shape is drawn, which needs a valid index and a texture
        // already made by Particle_InitTextures.
        if (t->shape < 0 || t->shape >= PARTICLE_SHAPE_COUNT || !g_shapeTextures[t->shape]) return false;
        texture = g_shapeTextures[t->shape];
    }
    float angle = p.orientation + (t->orientationRelative ? p.direction : 0.0f);
    angle += t->orientationWiggle * Tri(float((p.age + 2 * p.seed) % 16) * 0.25f);
    const float size = p.size + t->sizeWiggle * Tri(float((p.age + p.seed) % 16) * 0.25f);
    // The caller's flag remembers the mode last set, so a run of particles with the same blending
    // switches it once at most.
    if (t->additive != additive)
    {
        GR_SetBlendMode(t->additive ? 1 : 0);
        additive = t->additive;
    }
    const float x = p.x + s.xOffset, y = p.y + s.yOffset;
    if (!sprite)
    {
        DrawShape(p, *t, texture, x, y, angle, size);
        return true;
    }
    int32_t frame = p.frameStart;
    // Stretching spreads the frames over the life: 8 frames at age 15 of 30 advance by 4. The
    // product is taken in 64 bits so that it cannot overflow. Without stretching the frame
    // advances by one per step of age.
    if (t->animate) frame += t->stretch ? int32_t(int64_t(sprite->frameCount) * p.age / p.life) : p.age;
    sprite->SpriteDraw(frame, x, y, t->xScale * size, t->yScale * size, angle, p.colour, p.alpha);
    return true;
}
} // namespace

void Particle_ShapeQuad(const Particle& p, const ParticleType& t, float x, float y, float angle, float size,
                        TexturedVertex* v)
{
    static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    static const float kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float cx = std::trunc(x), cy = std::trunc(y);
    // Half of 64 pixels: scale 1 and size 0.5 give 16, a quad 32 pixels wide.
    const float hx = 32 * t.xScale * size, hy = 32 * t.yScale * size;
    const float z = g_DrawState.depth;
    const uint32_t colour = Colour_ToARGBByte(p.colour, Colour_UnitToByte(p.alpha));
    const bool turned = std::fabs(angle) >= 0.01f;
    const double a = double(angle) * 0.017453292;
    const float c = turned ? float(std::cos(a)) : 1.0f, s = turned ? float(std::sin(a)) : 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float dx = kCorner[i][0] * hx, dy = kCorner[i][1] * hy;
        // With y growing downward a positive angle turns counterclockwise: at 90 degrees the top
        // right corner moves to the top left.
        v[i].x = turned ? cx + dx * c + dy * s : cx + dx;
        v[i].y = turned ? cy - dx * s + dy * c : cy + dy;
        v[i].z = z;
        v[i].colour = colour;
        v[i].u = kUV[i][0];
        v[i].v = kUV[i][1];
    }
}

void ParticleSystem_Draw(int32_t id)
{
    const ParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    const bool interpolation = GR_GetTextureInterpolation();
    // Matches blend mode 0, which has to be in force on entry, since DrawOne sets a mode only on a
    // change.
    bool additive = false;
    const int32_t n = s->count;
    for (int32_t k = 0; k < n; ++k)
        if (!DrawOne(s->particles[s->oldToNew ? k : n - 1 - k], *s, additive)) break;
    // Also after a stop part-way, so later drawing is not left additive.
    GR_SetBlendMode(0);
    GR_SetTextureInterpolation(interpolation);
}

Texture* Particle_ShapeTexture(int32_t shape)
{
    return shape >= 0 && shape < PARTICLE_SHAPE_COUNT ? g_shapeTextures[shape] : nullptr;
}

void Particle_InitTextures()
{
    // Fills empty entries only, so a repeated call keeps the textures already made.
    for (int32_t i = 0; i < PARTICLE_SHAPE_COUNT; ++i)
        if (!g_shapeTextures[i]) g_shapeTextures[i] = EmbeddedTexture_Create(i + 1);
}

void Particle_Shutdown()
{
    ParticleSystem_FreeAll();
    ParticleType_FreeAll();
    for (Texture*& t : g_shapeTextures)
    {
        if (t) Texture_Free(t);
        // A null entry makes shape drawing stop and lets Particle_InitTextures create the texture
        // again.
        t = nullptr;
    }
}
