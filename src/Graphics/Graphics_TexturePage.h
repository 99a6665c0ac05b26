// Texture pages: the page table (every image the runner draws lives on a page), the TXTR and
// TPAG formats of the game data, the texture handle that scripts see, the vertex colour rule and
// the textured-quad emitters through which sprites, backgrounds, fonts, tiles and surfaces reach
// the vertex batch. Depends on the device textures (Graphics_Texture), the vertex batch and the
// drawing state (depth, draw alpha, corner ids). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct Texture;
class CBitmap32;

struct TexturePage
{
    Texture* texture; // owned; null when its creation failed
    int16_t width;    // the page's size as the drawing code uses it
    int16_t height;
    float texelWidth; // 1 / the width of the texture the device holds
    float texelHeight;
    uint8_t used; // 1 while live; 0 for a free slot
};

// One frame rectangle of the TPAG chunk, used in place in the loaded game data.
#pragma pack(push, 1)
struct TexturePageEntry
{
    int16_t sourceX, sourceY, sourceWidth, sourceHeight;
    int16_t targetX, targetY, targetWidth, targetHeight;
    int16_t frameWidth, frameHeight;
    int16_t page; // in the file the TXTR index; after loading the run-time page index
};
#pragma pack(pop)
static_assert(sizeof(TexturePageEntry) == 22);

extern TexturePage** g_TexturePages;
extern int32_t g_TexturePageCount;
// The 1 x 1 white page made at graphics start (-1 before).
extern int32_t g_WhitePage;

int32_t TexturePage_AllocSlot();
int32_t TexturePage_Create(int width, int height, bool exact);
int32_t TexturePage_Wrap(Texture* texture, int width, int height);
int32_t TexturePage_CreateFromData(int width, int height, void* data, size_t size);
int32_t TexturePage_CreateFromAlpha8(int width, int height, const uint8_t* coverage);
// A page holding a copy of the bitmap's pixels; -1 for null or an empty bitmap.
int32_t TexturePage_CreateFromBitmap32(const CBitmap32* bitmap);
int32_t TexturePage_Load(void* image, size_t bound, int flag);
bool TexturePage_Exists(int32_t page);
TexturePage* TexturePage_Get(int32_t page); // null unless live
Texture* TexturePage_GetTexture(int32_t page);
void TexturePage_Free(int32_t page);
float TexturePage_GetUExtent(int32_t page);
float TexturePage_GetVExtent(int32_t page);
// The device keeps every texture resident: a live page preloads at once; priorities mean nothing.
bool TexturePage_Preload(int32_t page);
int32_t TexturePage_SetPriority(int32_t page, int32_t priority);
void TexturePage_FlushAll();
void TexturePage_ResetTable();
void TexturePage_FreeAll();
void TexturePage_Shutdown();

// The TXTR reader: one page per texture, then the TPAG entries (remembered by TPAG_Load) get
// their run-time page indexes. Entries whose index lies outside the TXTR count print "what!!!!"
// and are marked unusable.
bool TPAG_Load(uint8_t* body, uint32_t length, uint8_t* base);
bool TXTR_Load(uint8_t* body, uint32_t length, uint8_t* base);
// The entries of the loaded TPAG chunk (for handles); count 0 when none.
TexturePageEntry* TPAG_GetEntry(int32_t index);
// Forgets the entries: they point into the container, which is about to be freed.
void TPAG_Forget();
int32_t TPAG_GetCount();

// Texture handles seen by scripts: a live page index, -1 for none, or an entry reference
// (GR_ENTRY_HANDLE_BASE + the entry's index). Below 2^24 so they survive a single-precision round
// trip, above any page index.
constexpr int32_t GR_ENTRY_HANDLE_BASE = 8388608;
int32_t TextureHandle_FromEntry(const TexturePageEntry* entry);
// The entry of a handle, null when it is none.
TexturePageEntry* TextureHandle_GetEntry(int32_t handle);
// The page a handle draws from: the page itself, the entry's page, or -1.
int32_t TextureHandle_GetPage(int32_t handle);

// colour 0x00BBGGRR and alpha 0..1 to the vertex colour word (ARGB).
uint32_t Colour_ToARGB(uint32_t colour, double alpha);

// Emitters: true when they emitted; angles in radians; colours 0x00BBGGRR.
bool TexturePage_Draw(int32_t page, float x, float y);
bool TPE_Draw(TexturePageEntry* entry, float x, float y);
bool TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                 float x4, float y4, uint32_t colour, double alpha);
bool TexturePage_DrawExt(int32_t page, float xo, float yo, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, double alpha);
bool TPE_DrawExt(TexturePageEntry* entry, float xo, float yo, float x, float y, float xscale, float yscale,
                 float angle, uint32_t colour, double alpha);
bool TexturePage_DrawPart(int32_t page, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, double alpha);
bool TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, double alpha);
bool TexturePage_DrawGeneral(int32_t page, float left, float top, float width, float height, float x, float y,
                             float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, double alpha);
bool TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                     float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4, double alpha);
bool TexturePage_DrawTiled(int32_t page, float xo, float yo, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float regionLeft, float regionTop, float regionWidth,
                           float regionHeight, uint32_t colour, double alpha);
bool TPE_DrawTiled(TexturePageEntry* entry, float xo, float yo, float x, float y, float xscale, float yscale,
                   bool htiled, bool vtiled, float regionLeft, float regionTop, float regionWidth,
                   float regionHeight, uint32_t colour, double alpha);
// Corners top-left, top-right, bottom-right, bottom-left; colours ARGB.
void TexturePage_EmitQuad(Texture* texture, const float* xy8, float uLeft, float vTop, float uRight,
                          float vBottom, const uint32_t* colours4);
