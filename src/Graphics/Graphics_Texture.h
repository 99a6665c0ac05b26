// Device textures and render targets: the Texture record behind every texture page, surface and
// glyph texture, its CPU pixel copy (only for textures drawn into on the CPU) and uploads, binding, freeing, the render-target stack, and
// pixel read-back and copies. Decoding of encoded images lives in src/Linux/TexturesM.cpp.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// Engine texture format types.
enum GR_TextureFormat
{
    GR_TEXFMT_DEFAULT = 0,
    GR_TEXFMT_DXT1 = 1,
    GR_TEXFMT_DXT5 = 5,
    GR_TEXFMT_A8R8G8B8 = 6,
    GR_TEXFMT_D32 = 7,
    GR_TEXFMT_D24S8 = 8,
    GR_TEXFMT_R16F = 9,
    GR_TEXFMT_R32F = 10,
    GR_TEXFMT_A4R4G4B4 = 11
};

enum : uint32_t
{
    GR_TEXFLAG_RESOLVE = 1u << 0,      // the target holds newer pixels than the sampled texture
    GR_TEXFLAG_RENDERTARGET = 1u << 1, // created as a render target
    GR_TEXFLAG_DEFAULTPOOL = 1u << 3,
    GR_TEXFLAG_MANAGED = 1u << 4
};

struct Texture
{
    int32_t formatType;
    uint32_t packedSize; // bits 0-12 width - 1, 13-25 height - 1, 26-31 mip levels - 1
    uint32_t flags;
    uint32_t deviceTexture; // device handles (0 = none)
    uint32_t deviceDepth;
    uint32_t deviceAux;
    void* pixelBlock; // the allocation behind `pixels`
    // CPU copy, 16-byte aligned, rows of width pixels (16-bit for type 11); null until
    // Texture_CpuPixels asks for it: the device holds the pixels, and read-backs ask the device.
    uint32_t* pixels;
    Texture* next;    // list of all textures, newest first
};

inline int Texture_Width(const Texture* t)
{
    return int(t->packedSize & 0x1FFF) + 1;
}
inline int Texture_Height(const Texture* t)
{
    return int((t->packedSize >> 13) & 0x1FFF) + 1;
}
inline int Texture_Levels(const Texture* t)
{
    return int(t->packedSize >> 26) + 1;
}

// Filled for the caller by the creation-from-data operations.
struct TextureImageInfo
{
    int32_t width, height, depth, mipLevels, formatType, resourceType, imageFileFormat;
};

// A new texture; unless `exact`, each side is rounded up to a power of two, at most 4096.
// Null when the device refuses.
Texture* Texture_Create(int width, int height, bool renderTarget, bool exact, int formatType);
// A power-of-two texture holding the 32-bit pixels (BGRA bytes) at its top-left.
Texture* Texture_CreateFromPixels(const uint32_t* pixels, int width, int height, TextureImageInfo* info);
// A "RAW " block (changed in place) or an encoded image (PNG, BMP, JPEG) at its exact size.
// Null for data it cannot decode.
Texture* Texture_CreateFromData(void* data, size_t size, TextureImageInfo* info, int formatType);
// Uploads the top-left width x height pixels (rows of `width`); a texture with a CPU copy keeps
// them there too.
bool Texture_UploadPixels(Texture* texture, int level, int width, int height, const void* pixels);
// The texture's CPU copy for drawing into on the CPU (glyph caches), made cleared at the first
// call; null for no texture. Texture_UploadRect sends a rectangle of it to the device.
uint32_t* Texture_CpuPixels(Texture* texture);
// False when the texture has no CPU copy.
bool Texture_UploadRect(Texture* texture, int x, int y, int width, int height);
void Texture_Free(Texture* texture);
void Texture_Bind(int stage, Texture* texture);
inline int Texture_GetMaxSize()
{
    return 4096;
}
void Texture_Restore(Texture* texture);
void Texture_FlushHook(Texture* texture);
Texture* Texture_GetList();
// Texture switches counted by Texture_Bind (a statistic).
extern int g_TextureSwitches;

// Render targets.
bool RenderTarget_Push();
bool RenderTarget_Pop();
void RenderTarget_PopAll();
bool RenderTarget_Set(int slot, Texture* texture);
// The texture bound as target of a slot (null: back buffer / none); the number of saved sets.
Texture* RenderTarget_GetCurrent(int slot);
int RenderTarget_SavedCount();
// Forgets every saved set without restoring it (end scene with more than one set saved).
void RenderTarget_DropAll();
// Test hook: forgets the current targets, the saved sets and the bound textures.
void Texture_ResetTargetsForTesting();

// Read-back: new blocks owned by the caller (free with MemoryManager_Free), null on failure.
uint32_t* Graphics_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height);
uint32_t* Graphics_ReadTexturePixels(Texture* texture, int x, int y, int width, int height);
uint32_t* Texture_GetPixels(Texture* texture, int x, int y, int width, int height);
void Texture_CopyRect(Texture* destination, int dx, int dy, Texture* source, int sx, int sy, int width,
                      int height);
void Graphics_SetDeviceViewport(int x, int y, int width, int height);

// Decoding of encoded images into 32-bit BGRA pixels (src/Linux/TexturesM.cpp); the block comes
// from the memory manager. False for data it does not recognise or cannot decode.
bool Image_Decode(const void* data, size_t size, uint32_t** pixels, int* width, int* height, int* fileFormat);

// Frees every texture (device shutdown; the records' owners must be gone).
void Texture_FreeAll();
