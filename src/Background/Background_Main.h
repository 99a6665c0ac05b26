// Background resources: the table filled from the BGND chunk (slots never reused), CBackground
// records drawing from their texture-page entry, and the BGND writer beside its reader.
// Main thread only.
#pragma once
#include "Background/Background_Readers.h"
#include "Background/Background_Startup.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <string>

class CBitmap32;
class TBitmap;
struct ChunkOut;
struct HTTP_REQ_CONTEXT;
struct TexturePageEntry;

class CBackground
{
  public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, "Background_Main", __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

    // Fills from a BGND entry (20 bytes inside the game data); false when it does not fit.
    bool LoadFromChunk(const uint8_t* entry, uint8_t* base);

    // Made and changed at run time. The keep-alpha forms convert a 32-bit image with its alpha
    // and neither background removal nor smoothing; the others make it opaque first.
    void ReleaseTexture();
    // A page of its own from its bitmap (-1 without one), preloaded when asked.
    void InitTexture();
    void CreateFromBitmap(TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha);
    bool CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool transparent, bool smooth,
                          bool preload, bool keepAlpha);
    void CreateColour(int32_t w, int32_t h, uint32_t colour, bool preload);
    void CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
    // PNG, JPEG or GIF data by signature; false (with a console line naming `fileName`) when none
    // decodes, leaving the background as it was.
    bool Decode(const char* fileName, const uint8_t* data, size_t length, bool transparent, bool smooth,
                bool preload, bool keepAlpha);
    // Reads and decodes the file (save area first, then program area); false when it cannot be
    // read or decoded, leaving the background as it was.
    bool LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha);
    void CopyFrom(const CBackground& other);
    // Reads its frame back from the texture page into a bitmap of its own; false when it already
    // has one or the pixels cannot be read.
    bool MakeOwnBitmap();
    void SetAlphaFrom(const CBackground& other);
    // The texture handle scripts see: the game data entry's, else the own page, else -1.
    int32_t GetTexture() const;
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool GetTransparent() const { return transparent; }
    bool GetSmooth() const { return smooth; }
    bool GetPreload() const { return preload; }

    // Drawing through the texture-page entry (angles in degrees, colours 0x00BBGGRR).
    void Draw(float x, float y);
    void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha);
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left, float top,
                   float w, float h, uint32_t colour, float alpha);

    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t textureId = -1;
    CBitmap32* bitmap = nullptr;
    TexturePageEntry* entry = nullptr;
};

bool Background_Exists(int32_t index);
CBackground* Background_Data(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_Find(const char* name);
int32_t Background_Count();
bool Background_Delete(int32_t index);

// Backgrounds added while the game runs; slots are appended and never reused.
// A new empty background named "__newbackground" and its index.
int32_t Background_AddEmpty();
// From an image file (save area, then program area) or an http(s) URL (the image arrives with
// the "image loaded" asynchronous event). -1 / false when the file is missing or does not decode.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
// A new background from a rectangle of the current render target / of a surface (preload off);
// an empty background when nothing could be read. The new index, or -1 for a missing surface.
int32_t Background_CreateFromScreen(int32_t x, int32_t y, int32_t w, int32_t h, bool transparent, bool smooth,
                                    bool preload, bool keepAlpha);
int32_t Background_CreateFromSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h,
                                     bool transparent, bool smooth, bool preload, bool keepAlpha);
// The completion and cleanup of an image request (the async list calls them on the main thread).
int32_t Background_OnImageLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId);
void Background_FreeRequestData(HTTP_REQ_CONTEXT* request);

struct BackgroundRecordDesc
{
    bool present = true;
    std::string name;
    bool transparent = false, smooth = false, preload = true;
    uint32_t entryOffset = 0; // the texture-page entry, from the start of the game data (0 = none)
};
// Appends a BGND body whose first byte lies at `bodyOffset` from the start of the game data.
void Background_WriteBGND(ChunkOut& out, uint32_t bodyOffset, const BackgroundRecordDesc* records, int32_t count);
