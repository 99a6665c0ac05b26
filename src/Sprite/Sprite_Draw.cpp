// The seven sprite draw forms over the texture-page drawing operations, with the view culling by
// bounding radius; vector sprites go to their own drawer (Sprite_VectorDraw.cpp), skeleton sprites
// to their skeleton drawer.
#include "Code/Code_Console.h"
#include "Debug/Debug_Profiler.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Sprite/SkeletonAnimation_Class.h"
#include "Sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>

namespace
{
// Angles come in as degrees and the texture-page calls take radians: 90 * kPi / 180 gives about
// 1.5708. The vector and skeleton drawers are handed the angle unconverted.
constexpr float kPi = 3.1415927f;
} // namespace

// Tests a box reaching rx and ry to each side of (x, y) against the clip bounds. Touching an edge
// counts as visible. It is a coarse test: a sprite that passes may still draw nothing inside the
// view.
bool Sprite_Visible(double rx, double ry, float x, float y)
{
    // Comes before the bounds are read, since the comparisons below rely on them being current.
    GR_UpdateClipBounds();
    const GR_IntRect& b = g_Transform.bounds;
    // Each term is an overlap test with the position moved to the other side. With left 0, right
    // 320 and rx 16, x = -16 gives 16 >= 16 and is kept, while x = -17 gives 16 >= 17 and is
    // culled.
    return rx >= double(b.left) - x && rx >= double(x) - b.right && ry >= double(b.top) - y &&
           ry >= double(y) - b.bottom;
}

namespace
{
bool Visible(double rx, double ry, float x, float y)
{
    return Sprite_Visible(rx, ry, x, y);
}

// Skeletons are posed, not culled: their bounding radius says nothing about their bones.
void DrawSkeletonFrame(const CSprite* s, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, float alpha)
{
    // A sprite without skeleton data draws nothing, and no failure is logged.
    if (s->skeleton) s->skeleton->DrawInstance(frame, x, y, xscale, yscale, angle, colour, alpha);
}

// Only logs; the caller has already given up on the frame. An unnamed sprite prints as an empty
// string, because a null pointer must not reach %s.
void Failed(const CSprite* s)
{
    DebugConsole->Output("Error attempting to draw sprite %s\n", s->name ? s->name : "");
}
} // namespace

void CSprite::SpriteDraw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha)
{
    ProfileMark mark(PROFILE_PHASE, PHASE_SPRITE_DRAW);
    // Tested before frameCount, so a skeleton sprite draws whatever its frame count is, and its
    // frame number is passed on unwrapped.
    if (kind == 2) return DrawSkeletonFrame(this, frame, x, y, xscale, yscale, angle, colour, alpha);
    if (frameCount < 1 || (kind != 0 && kind != 1)) return;
    const int32_t f = WrapFrame(frame);
    // The bounds are two-dimensional, so in 3D mode x and y alone do not tell whether the sprite
    // is in view.
    if (!g_DrawState.mode3D && !g_Transform.noCull)
    {
        // The larger scaled radius serves both axes, because rotation can turn the long side
        // either way. Radius 20 with scales -3 and 1 gives 60 for both; fabs keeps a mirrored
        // sprite from getting a negative radius.
        const float r = std::max(float(boundingRadius) * std::fabs(xscale), float(boundingRadius) * std::fabs(yscale));
        if (!Visible(r, r, x, y)) return;
    }
    if (kind == 1)
    {
        DrawVector(f, float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    const float radians = angle * kPi / 180.0f;
    bool ok = false;
    // A texture-page entry wins over a plain texture id. When neither exists for the frame, ok
    // stays false and the failure is logged.
    if (entries && entries[f])
        ok = TPE_DrawExt(entries[f], float(xOrigin), float(yOrigin), x, y, xscale, yscale, radians, colour, alpha);
    else if (textureIds && f < textureCount)
        ok = TexturePage_DrawExt(textureIds[f], float(xOrigin), float(yOrigin), x, y, xscale, yscale, radians, colour,
                                 alpha);
    if (!ok) Failed(this);
}

// The unscaled, unrotated, untinted form of SpriteDraw: the other drawers get scale 1, angle 0,
// white and full alpha in place of arguments.
void CSprite::SpriteDrawSimple(int32_t frame, float x, float y)
{
    ProfileMark mark(PROFILE_PHASE, PHASE_SPRITE_DRAW_SIMPLE);
    if (kind == 2) return DrawSkeletonFrame(this, frame, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    if (frameCount < 1 || (kind != 0 && kind != 1)) return;
    const int32_t f = WrapFrame(frame);
    // Culls only while target 0 reports a negative id, so a draw into a surface set there is not
    // dropped. With no scale, the bounding radius is used as it is.
    if (Surface_GetCurrentTarget(0) < 0 && !g_Transform.noCull && !Visible(boundingRadius, boundingRadius, x, y))
        return;
    if (kind == 1)
    {
        DrawVector(f, float(xOrigin), float(yOrigin), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    bool ok = false;
    // These calls take no origin, so it is subtracted here: x = 100 with xOrigin 16 draws from 84.
    if (entries && entries[f])
        ok = TPE_Draw(entries[f], x - float(xOrigin), y - float(yOrigin));
    else if (textureIds && f < textureCount)
        ok = TexturePage_Draw(textureIds[f], x - float(xOrigin), y - float(yOrigin));
    if (!ok) Failed(this);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha)
{
    // The size checks also keep the divisions below from dividing by zero, and rule out mirroring
    // through a negative w or h. Skeleton sprites draw nothing here.
    if (frameCount < 1 || w <= 0 || h <= 0 || width <= 0 || height <= 0 || (kind != 0 && kind != 1)) return;
    // The target size becomes a scale: w = 64 on a 32-wide sprite gives 2. The origin is passed as
    // 0, so (x, y) is the corner of the stretched image and not its origin.
    const float xs = float(double(w) / width), ys = float(double(h) / height);
    const int32_t f = WrapFrame(frame);
    if (kind == 1)
    {
        DrawVector(f, 0, 0, x, y, xs, ys, 0, colour, alpha);
        return;
    }
    bool ok = false;
    if (entries && entries[f])
        ok = TPE_DrawExt(entries[f], 0, 0, x, y, xs, ys, 0, colour, alpha);
    else if (textureIds && f < textureCount)
        ok = TexturePage_DrawExt(textureIds[f], 0, 0, x, y, xs, ys, 0, colour, alpha);
    if (!ok) Failed(this);
}

// Draws a rectangle of the frame, unrotated and without view culling. The sprite's origin is not
// applied, so (x, y) places the part itself.
void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha)
{
    // Vector and skeleton sprites have no image to cut a part from, so they leave without a
    // message.
    if (frameCount < 1 || kind != 0) return;
    const int32_t f = WrapFrame(frame);
    bool ok = false;
    if (entries && entries[f])
        ok = TPE_DrawPart(entries[f], left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    else if (textureIds && f < textureCount)
        ok = TexturePage_DrawPart(textureIds[f], left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    if (!ok) Failed(this);
}

// DrawPart with rotation and four separate colours, plus view culling. As there, the sprite's
// origin is not applied.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (frameCount < 1 || kind != 0) return;
    const int32_t f = WrapFrame(frame);
    // The absolute value is taken after scaling, since a negative (mirroring) scale would
    // otherwise shrink the tested box instead of widening it.
    if (Surface_GetCurrentTarget(0) < 0 && !g_Transform.noCull &&
        !Visible(std::fabs(float(boundingRadius) * xscale), std::fabs(float(boundingRadius) * yscale), x, y))
        return;
    const float radians = angle * kPi / 180.0f;
    bool ok = false;
    if (entries && entries[f])
        ok = TPE_DrawGeneral(entries[f], left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
    else if (textureIds && f < textureCount)
        ok = TexturePage_DrawGeneral(textureIds[f], left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                                     alpha);
    if (!ok) Failed(this);
}

// Takes four corner points in place of position, scale and angle, and does no culling.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha)
{
    if (frameCount < 1) return;
    const int32_t f = WrapFrame(frame);
    // This form has no fallback to textureIds: a frame without an entry is skipped silently, and
    // only a failed TPE_DrawPos is logged.
    if (!entries || !entries[f]) return;
    if (!TPE_DrawPos(entries[f], x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) Failed(this);
}

// Does no culling by radius, since the tiles can cover far more than one sprite's bounds around
// (x, y).
void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float left, float top, float w, float h, uint32_t colour, float alpha)
{
    if (frameCount < 1 || (kind != 0 && kind != 1)) return;
    const int32_t f = WrapFrame(frame);
    if (kind == 1)
    {
        DrawVectorTiled(f, x, y, xscale, yscale, left, top, w, h, colour, alpha);
        return;
    }
    bool ok = false;
    if (entries && entries[f])
        ok = TPE_DrawTiled(entries[f], float(xOrigin), float(yOrigin), x, y, xscale, yscale, htiled, vtiled, left,
                           top, w, h, colour, alpha);
    else if (textureIds && f < textureCount)
        ok = TexturePage_DrawTiled(textureIds[f], float(xOrigin), float(yOrigin), x, y, xscale, yscale, htiled,
                                   vtiled, left, top, w, h, colour, alpha);
    if (!ok) Failed(this);
}
