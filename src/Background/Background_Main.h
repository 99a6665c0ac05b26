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
struct ChunkOut;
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

struct BackgroundRecordDesc
{
    bool present = true;
    std::string name;
    bool transparent = false, smooth = false, preload = true;
    uint32_t entryOffset = 0; // the texture-page entry, from the start of the game data (0 = none)
};
// Appends a BGND body whose first byte lies at `bodyOffset` from the start of the game data.
void Background_WriteBGND(ChunkOut& out, uint32_t bodyOffset, const BackgroundRecordDesc* records, int32_t count);
