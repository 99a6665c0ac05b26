// The sprite table: slots of CSprite pointers and their names, filled from the SPRT chunk and
// extended at run time (a slot is never reused), with the lookups the rest of the engine calls;
// and the SPRT writer beside its reader. Main thread only.
#pragma once
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Readers.h"
#include "Sprite/Sprite_Startup.h"

#include <cstdint>
#include <string>
#include <vector>

struct ChunkOut;

bool Sprite_Exists(int32_t index);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Find(const char* name);
CSprite* Sprite_Data(int32_t index);
int32_t Sprite_Count();
void Sprite_DeleteAll();
// Appends a slot holding `sprite` (owned from now on), named "__newsprite" and its index.
int32_t Sprite_Append(CSprite* sprite);

// Sprites made while the game runs. Slots are appended and never reused; a failed add drops its
// slot again, so the next add takes that index.
int32_t Sprite_AddEmpty();
// The name ends in `extension` (dot included), ignoring case.
bool Sprite_HasExtension(const char* name, const char* extension);
// From an image file (save area, then program area), a vector sprite file (".tbs") or an
// http(s) URL, whose image arrives later with the "image loaded" asynchronous event. -1 when the
// file is missing or does not load.
int32_t Sprite_Add(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
// False for a bad index, a missing or undecodable file (sprite unchanged) and for a URL.
bool Sprite_Replace(int32_t index, const char* name, int32_t imageCount, bool precise, bool transparent,
                    bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddAlpha(const char* name, int32_t imageCount, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t imageCount, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin);
bool Sprite_Delete(int32_t index);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
struct HTTP_REQ_CONTEXT;
// The completion and cleanup of an image request (the async list calls them on the main thread).
int32_t Sprite_OnImageLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId);
void Sprite_FreeRequestData(HTTP_REQ_CONTEXT* request);

// One SPRT record for the writer. Bitmap sprites give the frames' texture-page entry offsets (from
// the start of the game data; 0 = none) and their masks one byte per pixel; other kinds write
// N = -1 with the kind and the kind's data bytes from offset 72.
struct SpriteRecordDesc
{
    bool present = true;
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    bool precise = true;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t kind = 0;
    std::vector<uint32_t> frameEntries;
    std::vector<std::vector<uint8_t>> masks;
    std::vector<uint8_t> kindData;
};
// Appends an SPRT body whose first byte lies at `bodyOffset` from the start of the game data.
void Sprite_WriteSPRT(ChunkOut& out, uint32_t bodyOffset, const SpriteRecordDesc* records, int32_t count);
// The kind data of a skeleton record: the lengths of the skeleton description, the atlas and the
// page PNG, the page size, then the two texts scrambled (the runtime's scramble) and the PNG.
std::vector<uint8_t> Sprite_SkeletonKindData(const std::string& description, const std::string& atlas,
                                             const std::vector<uint8_t>& pagePng, int32_t pageWidth,
                                             int32_t pageHeight);
