// The drawing state (see Graphics_DrawState.h).
#include "Graphics/Graphics_DrawState.h"

#include "Base/Convert.h"
#include "Graphics/Colour.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"

#include <cstring>

// Keeps the wanted drawing state in one global and turns setter calls into values for the
// render-state cache. Colour, alpha and depth stay in g_DrawState for drawing code to read, while
// most other setters also write the cache. The 3D mode and texture blending setters flush the
// batch first, so vertices already queued are drawn under the old setting. GR_ReapplyStates
// replays the remembered values through the same setters and then pushes the whole cache, so a
// setting missing from g_DrawState cannot be replayed from there.
DrawState g_DrawState;

namespace
{
// Runs the reset during static initialisation, so the non-zero start values are in place without
// an explicit call.
struct DrawStateInit
{
    DrawStateInit() { DrawState_Reset(); }
} s_init;

// The cache stores integers, so a float travels as its bit pattern: 1.0f becomes 0x3F800000.
int32_t FloatBits(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
} // namespace

void DrawState_Reset()
{
    // Zeroes each field first, so only the non-zero start values need a line below; colourWord and
    // alpha must agree on opaque.
    g_DrawState = {};
    g_DrawState.colourWord = 0xFF000000u;
    g_DrawState.alpha = 255;
    g_DrawState.perspective = true;
    g_DrawState.hidden = true;
    std::memset(g_DrawState.interpolation, 1, sizeof(g_DrawState.interpolation));
    g_DrawState.fogEnd = 1.0f;
}

uint32_t Colour_FromRGB(int red, int green, int blue)
{
    // Red lands in the low byte and each channel wraps at 256: (255, 128, 0) gives 0x0080FF, and
    // 256 counts as 0.
    return uint32_t(red & 0xFF) | (uint32_t(green & 0xFF) << 8) | (uint32_t(blue & 0xFF) << 16);
}

void Draw_SetColour(uint32_t colour)
{
    // Swaps red and blue and takes the top byte from the stored alpha, not from the argument:
    // 0x0000FF at alpha 255 becomes 0xFFFF0000.
    g_DrawState.colourWord = (uint32_t(g_DrawState.alpha) << 24) | ((colour & 0xFF) << 16) |
                             (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

void Draw_SetAlpha(double alpha)
{
    if (!(alpha >= 0.0)) alpha = 0.0; // NaN counts as 0
    if (alpha > 1.0) alpha = 1.0;
    // Truncates, so 0.5 is stored as 127 and Draw_GetAlpha then answers about 0.498. The copy in
    // colourWord has to change with it.
    g_DrawState.alpha = uint8_t(int(alpha * 255.0));
    g_DrawState.colourWord = (g_DrawState.colourWord & 0xFFFFFF) | (uint32_t(g_DrawState.alpha) << 24);
}

uint32_t Draw_GetColour()
{
    // Undoes the swap of Draw_SetColour but leaves the alpha in the top byte, which Draw_SetColour
    // ignores when the value is passed back.
    const uint32_t w = g_DrawState.colourWord;
    return (w & 0xFF000000u) | ((w >> 16) & 0xFF) | (w & 0xFF00) | ((w & 0xFF) << 16);
}

float Draw_GetAlpha()
{
    return float(g_DrawState.alpha) / 255.0f;
}

bool GR_Set3DMode(bool on)
{
    if (on != g_DrawState.mode3D)
    {
        GraphicsFlush();
        // Must be set before GR_SetHidden, which reads it to decide whether depth testing goes on.
        g_DrawState.mode3D = on;
        g_DrawState.perspective = on;
        GR_SetHidden(on);
    }
    return true;
}

void GR_SetDepth(float depth)
{
    // Outside 3D mode the requested depth is dropped, not remembered for later.
    if (!g_DrawState.mode3D)
    {
        g_DrawState.depth = 0.0f;
        return;
    }
    if (depth > 16000.0f) depth = 16000.0f;
    if (depth < -16000.0f) depth = -16000.0f;
    g_DrawState.depth = depth;
}

void GR_SetPerspective(bool on)
{
    g_DrawState.perspective = on;
}

void GR_SetHidden(bool on)
{
    // The wish is kept even in 2D, where the depth test itself stays off.
    g_DrawState.hidden = on;
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, (g_DrawState.mode3D && on) ? 1 : 0);
}

void GR_SetZWriteEnable(bool on)
{
    g_RenderStateCache.SetState(GR_STATE_ZWRITEENABLE, on ? 1 : 0);
}

void GR_SetCulling(bool on)
{
    g_RenderStateCache.SetState(GR_STATE_CULLMODE, on ? 2 : 0);
}

void GR_SetShading(bool smooth)
{
    g_RenderStateCache.SetState(GR_STATE_SHADEMODE, smooth ? 2 : 1);
}

void GR_SetLighting(bool on)
{
    g_RenderStateCache.SetState(GR_STATE_LIGHTING, on ? 1 : 0);
}

void GR_SetFog(bool enable, uint32_t colour, float start, float end)
{
    // Stored before the early returns, so colour and range are remembered even when fog is off.
    g_DrawState.fogEnabled = enable;
    g_DrawState.fogColour = Colour_ToARGBByte(colour, 255);
    g_DrawState.fogStart = start;
    g_DrawState.fogEnd = end;
    if (!enable)
    {
        g_RenderStateCache.SetState(GR_STATE_FOGENABLE, 0);
        return;
    }
    g_RenderStateCache.SetState(GR_STATE_FOGENABLE, 1);
    const int support = GR_GetFogSupport();
    if (support == 1)
        g_RenderStateCache.SetState(GR_STATE_FOGTABLEMODE, 3);
    else if (support == 2)
    {
        g_RenderStateCache.SetState(GR_STATE_FOGVERTEXMODE, 3);
        g_RenderStateCache.SetState(GR_STATE_RANGEFOGENABLE, 1);
    }
    else
    {
        // With neither kind of fog support the request is withdrawn here too, so GR_ReapplyStates
        // replays fog as off.
        g_DrawState.fogEnabled = false;
        g_RenderStateCache.SetState(GR_STATE_FOGENABLE, 0);
        return;
    }
    g_RenderStateCache.SetState(GR_STATE_FOGCOLOR, int32_t(g_DrawState.fogColour));
    GR_ApplyFogRange();
}

void GR_ApplyFogRange()
{
    // An orthographic projection needs the range as a fraction of the near-far span: with near 100
    // and far 1100, a start of 600 becomes 0.5. Otherwise the distances go through unscaled. zFar
    // must differ from zNear.
    if (g_Transform.orthographic)
    {
        const float range = g_Transform.zFar - g_Transform.zNear;
        GR_D3D_SetRenderStateFloat(GR_RS_FOGSTART, (g_DrawState.fogStart - g_Transform.zNear) / range);
        GR_D3D_SetRenderStateFloat(GR_RS_FOGEND, (g_DrawState.fogEnd - g_Transform.zNear) / range);
    }
    else
    {
        g_RenderStateCache.SetState(GR_STATE_FOGSTART, FloatBits(g_DrawState.fogStart));
        g_RenderStateCache.SetState(GR_STATE_FOGEND, FloatBits(g_DrawState.fogEnd));
    }
}

void GR_SetBlendMode(int mode)
{
    // The pair for mode 0 and for values not listed below; modes 1 and 2 replace only the
    // destination.
    int source = 5, destination = 6;
    if (mode == 1)
        destination = 2;
    else if (mode == 2)
        destination = 4;
    else if (mode == 3)
    {
        source = 1;
        destination = 4;
    }
    GR_SetBlendModeExt(source, destination);
}

void GR_SetBlendModeExt(int source, int destination)
{
    g_RenderStateCache.SetState(GR_STATE_SRCBLEND, source);
    g_RenderStateCache.SetState(GR_STATE_DESTBLEND, destination);
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha)
{
    // One bit a channel: all four on gives 15, colour without alpha gives 7.
    g_RenderStateCache.SetState(GR_STATE_COLORWRITEENABLE,
                                (red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
}

void GR_SetAlphaTest(bool on)
{
    // Without a device the request is dropped, so the cache keeps its earlier value.
    if (g_GRDevice) g_RenderStateCache.SetState(GR_STATE_ALPHATESTENABLE, on ? 1 : 0);
}

bool GR_GetAlphaTest()
{
    return g_RenderStateCache.GetState(GR_STATE_ALPHATESTENABLE) != 0;
}

void GR_SetAlphaTestRef(int value)
{
    g_RenderStateCache.SetState(GR_STATE_ALPHAREF, value);
}

int GR_GetAlphaTestRef()
{
    return g_RenderStateCache.GetState(GR_STATE_ALPHAREF);
}

void GR_SetTextureInterpolationStage(int stage, bool on)
{
    // Both flag arrays hold eight stages; a stage outside 0 to 7 would write past them.
    if (stage < 0 || stage > 7) return;
    g_DrawState.interpolation[stage] = on ? 1 : 0;
    g_RenderStateCache.SetSamplerState(stage, 0, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, 1, on ? 0 : 1);
}

void GR_SetTextureInterpolation(bool on)
{
    for (int stage = 0; stage < 8; ++stage)
        GR_SetTextureInterpolationStage(stage, on);
}

bool GR_GetTextureInterpolation()
{
    // Stage 0 answers for all, so a change made to another stage alone does not show here.
    return g_DrawState.interpolation[0] != 0;
}

void GR_SetTextureRepeatStage(int stage, bool on)
{
    if (stage < 0 || stage > 7) return;
    g_DrawState.repeat[stage] = on ? 1 : 0;
    g_RenderStateCache.SetSamplerState(stage, 2, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, 3, on ? 0 : 1);
}

void GR_SetTextureRepeat(bool on)
{
    for (int stage = 0; stage < 8; ++stage)
        GR_SetTextureRepeatStage(stage, on);
}

bool GR_GetTextureRepeat()
{
    return g_DrawState.repeat[0] != 0;
}

void GR_SetTextureBlending(bool on)
{
    GraphicsFlush();
    Texture_SetStageBlend(on);
}

void GR_ReapplyStates()
{
    if (!g_GRDevice) return;
    VertexBatch_SetBaseStage(0);
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, 1);
    GR_SetHidden(g_DrawState.hidden);
    // The stored colour has already been converted once and GR_SetFog converts again, so it is
    // passed through the conversion here and its top byte masked off.
    GR_SetFog(g_DrawState.fogEnabled, Colour_ToARGBByte(g_DrawState.fogColour, 0) & 0xFFFFFF,
              float(int16_t(Real_TruncToInt32OrMin(g_DrawState.fogStart))),
              float(int16_t(Real_TruncToInt32OrMin(g_DrawState.fogEnd))));
    Texture_Bind(0, nullptr);
    // Sets all eight stages from the global option, replacing choices made for single stages;
    // repeat below likewise spreads stage 0 to the rest.
    GR_SetTextureInterpolation(g_Graphics.interpolate);
    GraphicsFlush();
    Texture_SetStageBlend(true);
    GR_SetTextureRepeat(g_DrawState.repeat[0] != 0);
    // Comes last so that the values the setters above left in the cache reach the device together.
    g_RenderStateCache.ApplyAll();
}
