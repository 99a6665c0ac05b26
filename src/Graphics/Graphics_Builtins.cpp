// Graphics_Builtins: the visible monitor areas, window centring and the texture handles and UV
// rectangles that the graphics built-ins report (see Graphics_Builtins.h).
#include "Graphics/Graphics_Builtins.h"

#include "Background/Background_Main.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Linux/Platform_Display.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"

#include <algorithm>

namespace
{
// Sizes the stack array in Window_GetVisibleRects and is passed to the display query as its
// capacity.
constexpr int kMaxMonitors = 16;
} // namespace

void Window_ComputeVisibleRects(const PlatformWorkArea* areas, int count, double x1, double y1, double x2,
                                double y2, double* out)
{
    for (int i = 0; i < count; ++i)
    {
        const PlatformWorkArea& a = areas[i];
        double* o = out + 8 * i;
        std::fill(o, o + 8, 0.0);
        // An unreadable monitor keeps its eight zeros and its slot, so slot i still belongs to
        // areas[i].
        if (!a.valid) continue;
        // The comparisons are strict, so a rectangle that only touches an edge counts as no
        // overlap. With a work area spanning x 0 to 800, a window from 700 to 900 is cut to 700 to
        // 800, while one starting at 800 leaves the four zeros.
        if (x2 > a.left && x1 < a.right && y2 > a.top && y1 < a.bottom)
        {
            o[0] = std::max(x1, double(a.left));
            o[1] = std::max(y1, double(a.top));
            o[2] = std::min(x2, double(a.right));
            o[3] = std::min(y2, double(a.bottom));
        }
        o[4] = a.left;
        o[5] = a.top;
        o[6] = a.right;
        o[7] = a.bottom;
    }
}

int Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** out)
{
    PlatformWorkArea areas[kMaxMonitors];
    const int count = PlatformDisplay_GetWorkAreas(areas, kMaxMonitors);
    *out = nullptr;
    if (count <= 0) return 0;
    *out = static_cast<double*>(MM_Alloc(sizeof(double) * 8 * size_t(count), true));
    Window_ComputeVisibleRects(areas, count, x1, y1, x2, y2, *out);
    return count;
}

void Window_Center()
{
    PlatformWindow_Center();
}

int32_t Sprite_GetFrameTexture(const CSprite* sprite, int32_t frame)
{
    if (!sprite || sprite->kind != 0 || sprite->frameCount < 1) return -1;
    // The check above guarantees at least one frame to wrap into; f then indexes both arrays
    // below.
    const int32_t f = sprite->WrapFrame(frame);
    if (sprite->entries && sprite->entries[f])
    {
        const int32_t handle = TextureHandle_FromEntry(sprite->entries[f]);
        if (handle >= 0) return handle;
    }
    // Reached when the frame has no entry or its entry gives a negative handle. The count is
    // tested separately because f was wrapped by frameCount, not textureCount.
    if (sprite->textureIds && f < sprite->textureCount) return sprite->textureIds[f];
    return -1;
}

int32_t Background_GetTextureHandle(const CBackground* background)
{
    if (!background) return -1;
    if (background->entry)
    {
        const int32_t handle = TextureHandle_FromEntry(background->entry);
        if (handle >= 0) return handle;
    }
    return background->textureId;
}

void TexturePageEntry_GetUVs(const TexturePageEntry* entry, int textureWidth, int textureHeight,
                             double out[4])
{
    // The reciprocals are single precision, as the device's texel sizes are.
    const float rw = float(1.0 / textureWidth), rh = float(1.0 / textureHeight);
    // Position comes from the source corner but extent from the target size. For sourceX 64 and
    // targetWidth 32 in a texture 256 wide, u runs from 0.25 to 0.375. Both texture sizes must be
    // non-zero.
    const float x = entry->sourceX, y = entry->sourceY, w = entry->targetWidth, h = entry->targetHeight;
    out[0] = double(x * rw);
    out[1] = double(y * rh);
    out[2] = double((x + w) * rw);
    out[3] = double((y + h) * rh);
}

void TextureHandle_GetUVs(int32_t handle, double out[4])
{
    // The full range is stored first, so both early returns below leave a complete result.
    out[0] = out[1] = 0.0;
    out[2] = out[3] = 1.0;
    const TexturePageEntry* e = TextureHandle_GetEntry(handle);
    if (!e) return;
    const Texture* t = TexturePage_GetTexture(e->page);
    if (!t) return;
    TexturePageEntry_GetUVs(e, Texture_Width(t), Texture_Height(t), out);
}
