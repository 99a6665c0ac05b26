// Device textures and render targets (see Graphics_Texture.h). The device executes; this file
// keeps the records, the CPU copies of the textures that ask for one, the list of all textures and the render-target stack.
#include "Graphics/Graphics_Texture.h"

#include "Code/Code_Console.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// Makes, fills, binds, reads and frees textures through g_GRDevice, and keeps its own picture of
// what the device is using. Records sit in one linked list, and an upload goes to the record's CPU
// copy, when it has one, as well as to the device. The arrays of current targets, saved target
// sets and bound textures mirror device state, which lets Texture_Free detach a texture everywhere
// before its memory goes. Target changes, copies and read-backs flush the vertex batch first, so
// queued drawing reaches the target it was meant for.
int g_TextureSwitches = 0;

namespace
{
constexpr int kMaxTargets = 4;
constexpr int kMaxSavedSets = 8;

// One level of the target stack. A null in slot 0 stands for the back buffer.
struct RenderTargetSet
{
    Texture* targets[kMaxTargets];
    Texture* depth; // null: the back buffer's depth-stencil
};

Texture* s_list = nullptr;
Texture* s_currentTargets[kMaxTargets] = {};
Texture* s_currentDepth = nullptr;
RenderTargetSet s_saved[kMaxSavedSets];
int s_savedCount = 0;
// What was last bound on stages 0 to 8; used to count real switches and to unbind a texture being
// freed.
Texture* s_boundTextures[9] = {};

// Gives 512 for 300 and 1 for anything up to 1. It stops at 4096, so a larger side comes out
// smaller than asked and the upload clips the image.
int RoundUpPow2(int v)
{
    int p = 1;
    while (p < v && p < 4096)
        p <<= 1;
    return p;
}

Texture* MakeRecord(int width, int height, int levels, int formatType)
{
    Texture* t = static_cast<Texture*>(MM_Alloc(sizeof(Texture), true));
    t->formatType = formatType;
    // Sizes are stored less one: width in bits 0-12, height in bits 13-25, levels from bit 26. A
    // 256 x 128 texture with one level packs to 0xFE0FF, and a side of 8192 still fits as 8191.
    t->packedSize = uint32_t(width - 1) | (uint32_t(height - 1) << 13) | (uint32_t(levels - 1) << 26);
    t->next = s_list;
    s_list = t;
    return t;
}

void Unlink(Texture* t)
{
    // Walks the links themselves rather than the records, so removing the head needs no special
    // case.
    for (Texture** p = &s_list; *p; p = &(*p)->next)
        if (*p == t)
        {
            *p = t->next;
            return;
        }
}

void DeleteRecord(Texture* t)
{
    Unlink(t);
    // The block is what was allocated; the pixels pointer is an aligned address inside it and must
    // not be freed.
    if (t->pixelBlock) MemoryManager_Free(t->pixelBlock);
    MemoryManager_Free(t);
}
} // namespace

Texture* Texture_GetList()
{
    return s_list;
}

// Without `exact` both sides are rounded up to powers of two, so callers must read the real size
// from the record. With it the size is kept, up to 8192 a side.
Texture* Texture_Create(int width, int height, bool renderTarget, bool exact, int formatType)
{
    if (!g_GRDevice || width <= 0 || height <= 0) return nullptr;
    if (!exact)
    {
        width = RoundUpPow2(width);
        height = RoundUpPow2(height);
    }
    else if (width > 8192 || height > 8192)
    {
        // The packed size holds 13 bits a side.
        DebugConsole->Output("CreateTexture failed - %08x\n", 0x8876086Cu);
        return nullptr;
    }
    Texture* t = MakeRecord(width, height, 1, formatType);
    if (!g_GRDevice->CreateTexture(t, renderTarget))
    {
        DebugConsole->Output("CreateTexture failed - %08x\n", 0x8876017Cu);
        // Nothing has bound or targeted this record yet, so it is dropped without the detaching
        // that Texture_Free does.
        DeleteRecord(t);
        return nullptr;
    }
    t->flags = renderTarget ? (GR_TEXFLAG_DEFAULTPOOL | GR_TEXFLAG_RENDERTARGET) : GR_TEXFLAG_MANAGED;
    return t;
}

// The info receives the rounded texture size, not the image's: a 300 x 200 image reports 512 x
// 256, with the pixels in the top left corner.
Texture* Texture_CreateFromPixels(const uint32_t* pixels, int width, int height, TextureImageInfo* info)
{
    Texture* t = Texture_Create(width, height, false, false, GR_TEXFMT_A8R8G8B8);
    if (!t) return nullptr;
    if (info)
    {
        *info = {Texture_Width(t), Texture_Height(t), 32, 0, GR_TEXFMT_A8R8G8B8, -1, GR_TEXFMT_A8R8G8B8};
    }
    if (!Texture_UploadPixels(t, 0, width, height, pixels))
    {
        Texture_Free(t);
        return nullptr;
    }
    return t;
}

static uint32_t ReadU32(const uint8_t* p)
{
    // Built byte by byte, so neither alignment nor the host's byte order matters: 00 01 00 00
    // gives 256.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Accepts either a "RAW " block, a 16-byte header followed by pixels, or an image file for
// Image_Decode. The raw form is converted in place, so the caller's data must be writable and is
// changed; passing the same block again would reverse the channels back.
Texture* Texture_CreateFromData(void* data, size_t size, TextureImageInfo* info, int formatType)
{
    if (!data || size < 4) return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    if (size >= 16 && std::memcmp(bytes, "RAW ", 4) == 0)
    {
        const uint32_t w = ReadU32(bytes + 4), h = ReadU32(bytes + 8), kind = ReadU32(bytes + 12);
        // The 4096 limit matches the cap in RoundUpPow2, so the texture is never smaller than a
        // raw image.
        if (w == 0 || h == 0 || w > 4096 || h > 4096 || kind > 1) return nullptr;
        const size_t pixelBytes = size_t(w) * h * (kind == 0 ? 4 : 2);
        // A block shorter than its header claims is refused rather than read past its end.
        if (size - 16 < pixelBytes) return nullptr;
        uint8_t* px = bytes + 16;
        int type, depth;
        if (kind == 0)
        {
            // Swaps the first and third byte of a pixel, turning R, G, B, A into the B, G, R, A
            // order the device format has in memory: 11 22 33 44 becomes 33 22 11 44.
            for (size_t i = 0; i < pixelBytes; i += 4)
            {
                const uint8_t r = px[i];
                px[i] = px[i + 2];
                px[i + 2] = r;
            }
            type = GR_TEXFMT_A8R8G8B8;
            depth = 32;
        }
        else
        {
            for (size_t i = 0; i < pixelBytes; i += 2)
            {
                const uint16_t v = uint16_t(px[i] | (px[i + 1] << 8));
                // Reverses the order of the four 4-bit channels: 0x1234 becomes 0x4321.
                const uint16_t r =
                    uint16_t(((v & 0xF) << 12) | ((v & 0xF0) << 4) | ((v & 0xF00) >> 4) | (v >> 12));
                px[i] = uint8_t(r);
                px[i + 1] = uint8_t(r >> 8);
            }
            type = GR_TEXFMT_A4R4G4B4;
            depth = 16;
        }
        // Here the info holds the image's own size, while the texture created below may be rounded
        // up. It is written before creation, so it is filled in even if that fails.
        if (info) *info = {int32_t(w), int32_t(h), depth, 0, type, -1, type};
        Texture* t = Texture_Create(int(w), int(h), false, false, type);
        if (!t) return nullptr;
        if (!Texture_UploadPixels(t, 0, int(w), int(h), px))
        {
            Texture_Free(t);
            return nullptr;
        }
        return t;
    }

    uint32_t* pixels = nullptr;
    int w = 0, h = 0, fileFormat = 0;
    if (!Image_Decode(data, size, &pixels, &w, &h, &fileFormat)) return nullptr;
    if (info) *info = {w, h, 32, 1, formatType, 3, fileFormat};
    // Decoded images keep their exact size and are stored as 32-bit pixels whatever formatType
    // says; that argument only reaches the info.
    Texture* t = Texture_Create(w, h, false, true, GR_TEXFMT_A8R8G8B8);
    if (t && !Texture_UploadPixels(t, 0, w, h, pixels))
    {
        Texture_Free(t);
        t = nullptr;
    }
    // Reached on success and failure alike, so the decoded pixels are freed once on each path.
    MemoryManager_Free(pixels);
    return t;
}

// Writes at the top left corner and clips to the texture. The CPU copy is updated before the
// device is checked, so a false result can still have changed the copy.
bool Texture_UploadPixels(Texture* texture, int level, int width, int height, const void* pixels)
{
    if (!texture || !pixels || width <= 0 || height <= 0) return false;
    const int tw = Texture_Width(texture), th = Texture_Height(texture);
    if (level != 0) return false; // the CPU copy and the device keep one level
    const int w = width < tw ? width : tw;
    const int h = height < th ? height : th;
    if (texture->formatType == GR_TEXFMT_A4R4G4B4)
    {
        // One block of 16-bit pixels, rows of the given width, which a copy always holds.
        if (width > tw) return false;
        if (texture->pixels) std::memcpy(texture->pixels, pixels, size_t(width) * size_t(h) * 2);
        if (!g_GRDevice) return false;
        return g_GRDevice->UploadTexture(texture, 0, 0, w, h, pixels, width * 2);
    }
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    // Rows are copied one at a time because the strides differ: with a 300-pixel image in a
    // 512-pixel texture, row 1 moves from byte 1200 of the source to pixel 512 of the copy.
    if (texture->pixels)
        for (int y = 0; y < h; ++y)
            std::memcpy(texture->pixels + size_t(y) * tw, src + size_t(y) * width * 4, size_t(w) * 4);
    if (!g_GRDevice) return false;
    // The pitch is the full source width, so columns clipped off the right are skipped rather than
    // read as the next row.
    return g_GRDevice->UploadTexture(texture, 0, 0, w, h, pixels, width * 4);
}

// Allocates the copy on first use and keeps it until the texture is freed. What the device already
// holds is not read back into it.
uint32_t* Texture_CpuPixels(Texture* texture)
{
    if (!texture) return nullptr;
    if (!texture->pixels)
    {
        // Four bytes a pixel is also ample for the 16-bit format. The 16 spare bytes leave room to
        // round the address up: 0x1008 becomes 0x1010.
        const size_t bytes = size_t(Texture_Width(texture)) * size_t(Texture_Height(texture)) * 4 + 16;
        texture->pixelBlock = MM_Alloc(bytes, true);
        texture->pixels = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(texture->pixelBlock) + 15) &
                                                      ~uintptr_t(15));
    }
    return texture->pixels;
}

bool Texture_UploadRect(Texture* texture, int x, int y, int width, int height)
{
    if (!texture || !texture->pixels) return false;
    // With nothing on the device to update, the CPU copy alone counts as success.
    if (!texture->deviceTexture || !g_GRDevice) return true;
    const int tw = Texture_Width(texture), th = Texture_Height(texture);
    // Cutting off the part left of or above the texture shrinks the size too: x -5 with width 20
    // becomes x 0 with width 15.
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    if (x + width > tw) width = tw - x;
    if (y + height > th) height = th - y;
    if (width <= 0 || height <= 0) return true;
    // The offset below counts 32-bit pixels and would be wrong for 16-bit ones, so this format is
    // sent whole.
    if (texture->formatType == GR_TEXFMT_A4R4G4B4)
        return g_GRDevice->UploadTexture(texture, 0, 0, tw, th, texture->pixels, tw * 2);
    return g_GRDevice->UploadTexture(texture, x, y, width, height, texture->pixels + size_t(y) * tw + x,
                                     tw * 4);
}

// The record must outlive every reference to it: the batch and overlay let go first, then saved
// sets, current targets, depth and bound stages, then the device, and the memory goes last.
void Texture_Free(Texture* texture)
{
    if (!texture) return;
    VertexBatch_ForgetTexture(texture);
    DebugOverlay_ForgetTexture(texture);
    // A later pop would otherwise hand the device a freed pointer; a cleared slot restores as no
    // texture.
    for (int i = 0; i < s_savedCount; ++i)
    {
        for (Texture*& slot : s_saved[i].targets)
            if (slot == texture) slot = nullptr;
        if (s_saved[i].depth == texture) s_saved[i].depth = nullptr;
    }
    for (int slot = 0; slot < kMaxTargets; ++slot)
        if (s_currentTargets[slot] == texture)
        {
            // Never leave the device drawing into a texture that is about to disappear.
            s_currentTargets[slot] = nullptr;
            if (g_GRDevice) g_GRDevice->SetRenderTarget(slot, nullptr);
        }
    // Usually the same texture as slot 0, since RenderTarget_Set gives both the same one.
    if (s_currentDepth == texture)
    {
        s_currentDepth = nullptr;
        if (g_GRDevice) g_GRDevice->SetDepthStencil(nullptr);
    }
    for (int stage = 0; stage < 9; ++stage)
        if (s_boundTextures[stage] == texture)
        {
            s_boundTextures[stage] = nullptr;
            if (g_GRDevice) g_GRDevice->BindTexture(stage, nullptr);
        }
    if (g_GRDevice) g_GRDevice->ReleaseTexture(texture);
    DeleteRecord(texture);
}

void Texture_FreeAll()
{
    // Takes the head afresh each time, because Texture_Free unlinks and frees the record a saved
    // next pointer would come from.
    while (s_list)
        Texture_Free(s_list);
}

void Texture_Bind(int stage, Texture* texture)
{
    if (stage < 0 || stage > 8 || !g_GRDevice) return;
    // Clears the mark that target changes and rectangle copies leave on a texture they may have
    // written.
    if (texture && (texture->flags & GR_TEXFLAG_RESOLVE)) texture->flags &= ~GR_TEXFLAG_RESOLVE;
    // Sent to the device even when unchanged; only a real change counts as a switch.
    g_GRDevice->BindTexture(stage, texture);
    if (s_boundTextures[stage] != texture)
    {
        ++g_TextureSwitches;
        s_boundTextures[stage] = texture;
    }
}

void Texture_Restore(Texture*) {}
void Texture_FlushHook(Texture*) {}

Texture* RenderTarget_GetCurrent(int slot)
{
    return (slot >= 0 && slot < kMaxTargets) ? s_currentTargets[slot] : nullptr;
}

int RenderTarget_SavedCount()
{
    return s_savedCount;
}

// Only records the present targets; the device keeps drawing into them until RenderTarget_Set. The
// ninth nested push is refused.
bool RenderTarget_Push()
{
    if (s_savedCount >= kMaxSavedSets) return false;
    RenderTargetSet& set = s_saved[s_savedCount];
    for (int slot = 0; slot < kMaxTargets; ++slot)
        set.targets[slot] = slot < g_Graphics.renderTargetLimit ? s_currentTargets[slot] : nullptr;
    set.depth = s_currentDepth;
    ++s_savedCount;
    return true;
}

bool RenderTarget_Pop()
{
    if (!g_GRDevice || s_savedCount == 0) return false;
    GraphicsFlush();
    // The level is used up before the device is asked, so a refused restore does not leave it on
    // the stack.
    RenderTargetSet& set = s_saved[--s_savedCount];
    for (int slot = 0; slot < g_Graphics.renderTargetLimit && slot < kMaxTargets; ++slot)
    {
        if (!g_GRDevice->SetRenderTarget(slot, set.targets[slot])) return false;
        s_currentTargets[slot] = set.targets[slot];
        if (set.targets[slot]) set.targets[slot]->flags |= GR_TEXFLAG_RESOLVE;
    }
    if (!g_GRDevice->SetDepthStencil(set.depth)) return false;
    s_currentDepth = set.depth;
    return true;
}

void RenderTarget_PopAll()
{
    while (s_savedCount > 0)
        if (!RenderTarget_Pop())
        {
            // A refused pop must not keep the loop spinning: drop what is left.
            s_savedCount = 0;
            break;
        }
}

bool RenderTarget_Set(int slot, Texture* texture)
{
    if (!g_GRDevice) return false;
    GraphicsFlush();
    if (slot < 0 || slot >= g_Graphics.renderTargetLimit) return false;
    // Ordinary textures cannot be drawn into; null is allowed and returns the slot to its default.
    if (texture && !(texture->flags & GR_TEXFLAG_RENDERTARGET)) return false;
    bool ok = g_GRDevice->SetRenderTarget(slot, texture);
    if (ok) s_currentTargets[slot] = texture;
    // Slot 0 brings its depth-stencil along: the texture's own, or the back buffer's for null.
    if (slot == 0)
    {
        ok = g_GRDevice->SetDepthStencil(texture);
        if (ok) s_currentDepth = texture;
    }
    if (texture) texture->flags |= GR_TEXFLAG_RESOLVE;
    return ok;
}

// Reads from the current slot 0 target, or the back buffer when there is none. The size is passed
// in and out, and clipping shrinks it: 100 pixels from x 750 on an 800-wide target return a width
// of 50. The caller frees the block.
uint32_t* Graphics_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height)
{
    GraphicsFlush();
    if (!g_GRDevice || !width || !height) return nullptr;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    int w = *width < limitWidth ? *width : limitWidth;
    int h = *height < limitHeight ? *height : limitHeight;
    if (w <= 0 || h <= 0) return nullptr;
    Texture* source = s_currentTargets[0];
    const int sw = source ? Texture_Width(source) : g_Graphics.drawWidth;
    const int sh = source ? Texture_Height(source) : g_Graphics.drawHeight;
    if (x + w > sw) w = sw - x;
    if (y + h > sh) h = sh - y;
    if (w <= 0 || h <= 0) return nullptr;
    *width = w;
    *height = h;
    uint32_t* out = static_cast<uint32_t*>(MM_Alloc(size_t(w) * h * 4, false));
    if (!g_GRDevice->ReadPixels(source, x, y, w, h, out))
    {
        MemoryManager_Free(out);
        return nullptr;
    }
    return out;
}

// Keeps the requested size, unlike the screen version: 64 columns from x 480 of a 512-wide texture
// give 32 real columns and 32 of zeros. A negative x or y is moved to 0 without reducing the size.
uint32_t* Graphics_ReadTexturePixels(Texture* texture, int x, int y, int width, int height)
{
    GraphicsFlush();
    if (!texture || !g_GRDevice) return nullptr;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (width <= 0 || height <= 0) return nullptr;
    const int tw = Texture_Width(texture), th = Texture_Height(texture);
    const int cw = (x + width > tw ? tw - x : width), ch = (y + height > th ? th - y : height);
    if (cw <= 0 || ch <= 0) return nullptr;
    uint32_t* out = static_cast<uint32_t*>(MM_Alloc(size_t(width) * height * 4, true));
    // The device fills tightly packed rows of the clipped width, which are then spread out to the
    // requested row length.
    uint32_t* part = static_cast<uint32_t*>(MM_Alloc(size_t(cw) * ch * 4, false));
    const bool ok = g_GRDevice->ReadPixels(texture, x, y, cw, ch, part);
    if (ok)
        for (int row = 0; row < ch; ++row)
            std::memcpy(out + size_t(row) * width, part + size_t(row) * cw, size_t(cw) * 4);
    MemoryManager_Free(part);
    if (!ok)
    {
        MemoryManager_Free(out);
        return nullptr;
    }
    return out;
}

uint32_t* Texture_GetPixels(Texture* texture, int x, int y, int width, int height)
{
    return Graphics_ReadTexturePixels(texture, x, y, width, height);
}

void Texture_CopyRect(Texture* destination, int dx, int dy, Texture* source, int sx, int sy, int width,
                      int height)
{
    GraphicsFlush();
    if (!destination || !source || !g_GRDevice) return;
    // Clipping one side moves the other by the same amount, so pixels stay aligned: sx -4, dx 10,
    // width 16 becomes sx 0, dx 14, width 12.
    if (sx < 0) width += sx, dx -= sx, sx = 0;
    if (sy < 0) height += sy, dy -= sy, sy = 0;
    if (dx < 0) width += dx, sx -= dx, dx = 0;
    if (dy < 0) height += dy, sy -= dy, dy = 0;
    const int dw = Texture_Width(destination), dh = Texture_Height(destination);
    const int sw = Texture_Width(source), shh = Texture_Height(source);
    if (dx + width > dw) width = dw - dx;
    if (dy + height > dh) height = dh - dy;
    if (sx + width > sw) width = sw - sx;
    if (sy + height > shh) height = shh - sy;
    if (width <= 0 || height <= 0) return;
    if (g_GRDevice->CopyRect(destination, dx, dy, source, sx, sy, width, height))
        destination->flags |= GR_TEXFLAG_RESOLVE;
}

void Graphics_SetDeviceViewport(int x, int y, int width, int height)
{
    if (!g_GRDevice) return;
    g_Graphics.viewportX = x;
    g_Graphics.viewportY = y;
    g_Graphics.viewportWidth = width;
    g_Graphics.viewportHeight = height;
    g_GRDevice->SetViewport(x, y, width, height);
}

// Clears only the records kept here; the device's bindings and the list of textures are left
// alone.
void Texture_ResetTargetsForTesting()
{
    std::memset(s_currentTargets, 0, sizeof(s_currentTargets));
    s_currentDepth = nullptr;
    s_savedCount = 0;
    std::memset(s_boundTextures, 0, sizeof(s_boundTextures));
}

void RenderTarget_DropAll()
{
    // Forgets saved sets without restoring them, so the current targets stay in force.
    s_savedCount = 0;
}
