// Clearing (GR_Clear, in the device form or the quad form for adapters whose clears misbehave),
// the fog support query, the back end's start and textures from the built-in table.
#include "Graphics/Graphics_Clear.h"

#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
// Clears the render targets and makes textures from a table of image blocks. GR_Clear flushes
// queued geometry, then either asks the device to clear or, when g_Graphics.manualClear is set,
// has QuadClear draw a quad over the whole target, saving the matrices, render states and pending
// shader around it. Clearing needs an open scene, since a zero sceneDepth makes GR_Clear return at
// once. EmbeddedTexture_Create reads the table last given to EmbeddedTexture_SetTable, or makes a
// built-in image when that table is null.
const uint8_t* s_table = nullptr;
int s_tableLimit = 0;

// Built byte by byte, lowest first, so the table may lie at any alignment and the host's byte
// order does not matter.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void QuadClear(uint32_t argb, float depth, uint32_t flags)
{
    const int limit = g_Graphics.renderTargetLimit;
    Texture* targets[4] = {};
    int fetched = 0;
    for (int slot = 0; slot < limit && slot < 4; ++slot)
    {
        // Slot 0 always has a target (the back buffer when no texture); the others only when set.
        if (slot == 0 || RenderTarget_GetCurrent(slot)) targets[fetched++] = RenderTarget_GetCurrent(slot);
    }

    Matrix4 world, view, projection, projectionUnshifted;
    GR_GetMatrix(GR_MATRIX_WORLD, &world);
    GR_GetMatrix(GR_MATRIX_VIEW, &view);
    GR_GetMatrix(GR_MATRIX_PROJECTION, &projection);
    GR_GetProjectionUnshifted(&projectionUnshifted);
    g_RenderStateCache.Save();
    CShader* shader = Shader_GetPending();
    Shader_SetPending(nullptr);
    Shader_ApplyCurrent();

    CRenderStateCache& c = g_RenderStateCache;
    // Depth can only be written while the depth test is enabled, so it is on here and ZWRITEENABLE
    // decides whether the quad leaves its depth behind.
    c.SetState(GR_STATE_ZENABLE, 1);
    c.SetState(GR_STATE_ZFUNC, 8);
    c.SetState(GR_STATE_ALPHABLENDENABLE, 0);
    c.SetState(GR_STATE_ALPHATESTENABLE, 0);
    c.SetState(GR_STATE_LIGHTING, 0);
    c.SetState(GR_STATE_CULLMODE, 0);
    // A depth-only clear still draws the quad, with all colour channels masked off.
    c.SetState(GR_STATE_COLORWRITEENABLE, (flags & GR_CLEAR_TARGET) ? 15 : 0);
    c.SetState(GR_STATE_ZWRITEENABLE, (flags & GR_CLEAR_ZBUFFER) ? 1 : 0);

    GR_SetProjectionNudge(false);
    Matrix4 identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    GR_InvalidateClipBounds();
    GR_SetMatrix(GR_MATRIX_VIEW, &identity);
    GR_InvalidateClipBounds();
    GR_SetMatrix(GR_MATRIX_PROJECTION, &identity);
    GR_InvalidateClipBounds();

    // Several targets are cleared one after another through slot 0, with the other slots emptied
    // so each quad reaches one target; the push and pop bring the whole set back.
    if (fetched > 1)
    {
        RenderTarget_Push();
        for (int slot = 1; slot < limit; ++slot)
            g_GRDevice->SetRenderTarget(slot, nullptr);
    }
    for (int i = 0; i < fetched; ++i)
    {
        if (fetched > 1) g_GRDevice->SetRenderTarget(0, targets[i]);
        ColourVertex* v =
            static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLESTRIP, nullptr, 16, 4));
        if (v)
        {
            const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            for (int k = 0; k < 4; ++k)
                v[k] = {corners[k][0], corners[k][1], depth, argb};
        }
        // The quad must be drawn before slot 0 changes, or the batched quads would all land in the
        // last target.
        GraphicsFlush();
    }
    if (fetched > 1) RenderTarget_Pop();

    g_RenderStateCache.Restore();
    GR_SetMatrixEx(GR_MATRIX_WORLD, &world, nullptr);
    GR_InvalidateClipBounds();
    GR_SetMatrixEx(GR_MATRIX_VIEW, &view, nullptr);
    GR_InvalidateClipBounds();
    GR_SetMatrixEx(GR_MATRIX_PROJECTION, &projection, &projectionUnshifted);
    GR_InvalidateClipBounds();
    Shader_SetPending(shader);
    Shader_ApplyCurrent();
    GR_SetProjectionNudge(true);
}
} // namespace

void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags)
{
    if (!g_GRDevice || flags == 0 || !g_Graphics.sceneDepth) return;
    // Geometry queued before the clear must reach the device first, or it would appear on top of
    // the cleared target.
    GraphicsFlush();
    // Red and blue exchanged, the top byte (alpha) kept.
    const uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    if (!g_Graphics.manualClear)
    {
        (void)depth;
        (void)stencil;
        // This form clears to depth 1.0 and stencil 0 whatever the caller passed; only the quad
        // form uses the depth argument.
        g_GRDevice->Clear(flags & 7, argb, 1.0f, 0);
        return;
    }
    QuadClear(argb, depth, flags);
}

int GR_GetFogSupport()
{
    const uint32_t caps = g_Graphics.caps.rasterCaps;
    // Tested first, so caps with both bits (0x180) answer 1.
    if (caps & 0x100) return 1;
    if (caps & 0x80) return 2;
    return 0;
}

void GR_StartBackEnd()
{
    g_Graphics.sceneDepth = 0;
    DebugOverlay_Init();
}

void EmbeddedTexture_SetTable(const void* table, int count)
{
    s_table = static_cast<const uint8_t*>(table);
    s_tableLimit = count;
}

Texture* EmbeddedTexture_Create(int index)
{
    if (index < 0 || (s_tableLimit > 0 && index >= s_tableLimit)) return nullptr;
    void* copy;
    size_t size;
    if (!s_table)
    {
        // The runner's own images: only the one asked for is made, and dropped once uploaded.
        copy = EmbeddedTexture_BuiltinImage(index, &size);
        if (!copy) return nullptr;
    }
    else
    {
        if (uint32_t(index) >= ReadU32(s_table)) return nullptr;
        // Entries are 8 bytes after the 4-byte count: index 2 has its size at byte 20 and its
        // offset, counted from the table's start, at byte 24.
        size = ReadU32(s_table + 4 + 8 * index);
        const uint32_t offset = ReadU32(s_table + 8 + 8 * index);
        // The decoder may rewrite a "RAW " block in place; the table itself stays untouched.
        copy = MM_Alloc(size, false);
        std::memcpy(copy, s_table + offset, size);
    }
    TextureImageInfo info;
    Texture* t = Texture_CreateFromData(copy, size, &info, GR_TEXFMT_DEFAULT);
    MemoryManager_Free(copy);
    return t;
}
