// The sprite table and the SPRT chunk's reader and writer (see Sprite_Main.h).
#include "Sprite/Sprite_Main.h"

#include "Linux/Skeleton/Skeleton.h"
#include "Sprite/Sprite_Query.h"

#include "Code/Code_Console.h"
#include "Code/Code_NameTable.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Networking/Networking_HTTP.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"
#include "Support/DS_Map.h"
#include "Support/Support_File.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// Length of both g_Sprites and g_Names, which must stay in step. A sprite's index is its position
// here; deleting a sprite leaves a null slot, so the other indices stay valid.
int32_t g_Count = 0;
CSprite** g_Sprites = nullptr;
CNameTable g_Names; // the slots' names, for Sprite_Find; each sprite's `name` points into it

// Does not delete sprites that a smaller count would cut off. Both callers only grow the table:
// Sprite_Load from empty, Sprite_Append by one.
void Resize(int32_t count)
{
    // At least one slot is allocated, so a count of 0 does not become a zero-size realloc.
    g_Sprites = static_cast<CSprite**>(MM_Realloc(g_Sprites, sizeof(CSprite*) * size_t(count > 0 ? count : 1)));
    // Realloc leaves the added slots unset, and a null pointer is what marks a slot as empty.
    for (int32_t i = g_Count; i < count; ++i)
        g_Sprites[i] = nullptr;
    g_Names.SetLength(count);
    g_Count = count;
}
} // namespace

// Empty slots are fine here, since deleting null does nothing. The pointer and count are reset
// together, so the next Resize starts from nothing and a second call is harmless.
void Sprite_Clear()
{
    for (int32_t i = 0; i < g_Count; ++i)
        delete g_Sprites[i];
    MemoryManager_Free(g_Sprites);
    g_Sprites = nullptr;
    g_Count = 0;
    g_Names.Free();
}

// Fills the table from the chunk. `body` holds the count and offset table, while the offsets
// themselves are relative to `base`. A broken sprite stops the load with false, leaving the
// sprites read before it in the table.
bool Sprite_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    uint32_t count;
    // Checked before the old table is cleared, so a chunk whose table does not fit leaves the
    // current sprites alone.
    if (!Form_ReadOffsetTable(body, length, count))
    {
        DebugConsole->Output("SPRT: the sprite table does not fit its chunk\n");
        return false;
    }
    Sprite_Clear();
    Resize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        // The offsets follow the 4-byte count: sprite 2 has its offset at body + 12.
        const uint32_t offset = Form_U32(body + 4 + i * 4);
        // An unused slot keeps its null pointer and its number, so that later sprites keep theirs.
        if (offset == 0) continue;
        // The record's first word, the name's offset, may be read only once its 4 bytes are known
        // to be in bounds. `ok` then also carries the result of the string lookup.
        bool ok = Form_InBounds(offset, 4);
        const char* name = ok ? Form_String(Form_U32(base + offset), &ok) : nullptr;
        CSprite* sprite = new CSprite();
        if (!ok || !sprite->LoadFromData(base + offset, base))
        {
            DebugConsole->Output("SPRT: sprite %u is broken\n", i);
            delete sprite;
            return false;
        }
        g_Names.Set(int32_t(i), name ? name : "");
        g_Sprites[i] = sprite;
        sprite->index = int32_t(i);
        // Points at the table's copy of the name, not at the text in the chunk.
        sprite->name = g_Names.Get(int32_t(i));
    }
    return true;
}

void Sprite_InitTextures()
{
    // Sprites from the game data keep drawing from its pages; those holding frame bitmaps (made
    // before the device existed) get their own pages and entries now.
    for (int32_t i = 0; i < g_Count; ++i)
        if (CSprite* s = g_Sprites[i])
        {
            s->InitTexture();
            s->InitLocalTPE();
        }
}

void SpriteClass_Quit() {}

void Sprite_DeleteAll()
{
    for (int32_t i = 0; i < g_Count; ++i)
        delete g_Sprites[i];
    MemoryManager_Free(g_Sprites);
    g_Sprites = nullptr;
    g_Count = 0;
    g_Names.Free();
}

// The textures have to go first, while the sprites that hold them still exist; Sprite_DeleteAll
// then removes the objects and names.
void Sprite_Quit()
{
    for (int32_t i = 0; i < g_Count; ++i)
        if (g_Sprites[i]) g_Sprites[i]->FreeTextures();
    Sprite_DeleteAll();
}

// False for an empty slot as well as for an index out of range, so g_Sprites[index] may be
// dereferenced after a true result.
bool Sprite_Exists(int32_t index)
{
    return index >= 0 && index < g_Count && g_Sprites[index] != nullptr;
}

const char* Sprite_GetName(int32_t index)
{
    return Sprite_Exists(index) ? g_Names.Get(index) : "<undefined>";
}

// Sprite_Exists goes along as the test for live slots, so that empty ones do not count as matches.
int32_t Sprite_Find(const char* name)
{
    return g_Names.Find(name, Sprite_Exists);
}

// Returns null for an empty slot too. The table keeps ownership, and the pointer goes stale once
// the slot's sprite is deleted or replaced.
CSprite* Sprite_Data(int32_t index)
{
    return index >= 0 && index < g_Count ? g_Sprites[index] : nullptr;
}

// Counts slots, including empty ones, so a loop up to it must check each sprite for null.
int32_t Sprite_Count()
{
    return g_Count;
}

// Takes ownership of `sprite`. A null one is allowed and reserves an empty slot. The new slot goes
// at the end, even when earlier ones are empty.
int32_t Sprite_Append(CSprite* sprite)
{
    const int32_t index = g_Count;
    Resize(g_Count + 1);
    // Large enough for any index: 11 characters of prefix, at most 10 digits and the NUL make 22.
    char name[32];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    g_Names.Set(index, name);
    g_Sprites[index] = sprite;
    if (sprite)
    {
        sprite->index = index;
        sprite->name = g_Names.Get(index);
    }
    return index;
}

// ---- Sprites made at run time ------------------------------------------------------------------

namespace
{
// The user data of an image request.
struct SpriteAddRequest
{
    // An index and not a pointer, since the sprite may be deleted or replaced while the request
    // runs.
    int32_t index;
    int32_t imageCount;
    int32_t xOrigin, yOrigin;
    int32_t flags; // bit 0 precise, 1 transparent, 2 smooth, 3 preload
};
constexpr int32_t kRequestPrecise = 1, kRequestTransparent = 2, kRequestSmooth = 4, kRequestPreload = 8;

// Matches the scheme at the very start of the name, in lower case only.
bool IsURL(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The file exists in the save area or the program area (the order reads try them in).
bool FileFound(const char* name)
{
    // Scratch space: just the success of the mapping matters here, and the loaders are given the
    // original name.
    char path[1024];
    if (SaveArea_FileExists(name)) return MapWritePath(path, sizeof path, name);
    if (ProgramArea_FileExists(name)) return MapReadPath(path, sizeof path, name);
    return false;
}

// Files that sprite_add reads other than as images, by extension (ignoring case): one row per
// kind of sprite file.
struct SpriteFileKind
{
    const char* extension;
    bool (*load)(CSprite* sprite, const char* path, int32_t xOrigin, int32_t yOrigin);
};
// The first matching row wins. Such loaders get only the path and the origin; image count and
// flags do not apply to them.
const SpriteFileKind kSpriteFileKinds[] = {
    {".tbs", [](CSprite* s, const char* path, int32_t xo, int32_t yo) { return s->LoadVectorFile(path, xo, yo); }},
};

// Packs the arguments for Sprite_OnImageLoaded, which unpacks them when the reply comes. Precise
// and smooth together, for example, are stored as 1 | 4 = 5.
void StartRequest(const char* url, int32_t index, int32_t imageCount, bool precise, bool transparent, bool smooth,
                  bool preload, int32_t xOrigin, int32_t yOrigin)
{
    auto* request = static_cast<SpriteAddRequest*>(MM_Alloc(sizeof(SpriteAddRequest), true));
    *request = {index, imageCount, xOrigin, yOrigin,
                (precise ? kRequestPrecise : 0) | (transparent ? kRequestTransparent : 0) |
                    (smooth ? kRequestSmooth : 0) | (preload ? kRequestPreload : 0)};
    // Once the request has started, its data is released by Sprite_FreeRequestData. If it does not
    // start, it is freed here.
    if (!HTTP_Get(url, 0, Sprite_OnImageLoaded, Sprite_FreeRequestData, request)) MemoryManager_Free(request);
}

// Forgets the newest slot (an add that failed) with its sprite and name, so that the next add
// takes its index.
void DropLastSlot(int32_t index)
{
    // Only the last slot can go; removing one from the middle would shift the indices after it.
    // With 8 slots, dropping index 7 leaves 7, and the next add gets 7 again.
    if (index != g_Count - 1) return;
    delete g_Sprites[index];
    g_Sprites[index] = nullptr;
    --g_Count;
    g_Names.SetLength(g_Count);
}

// The index must be in range; both callers check it first.
CSprite* EnsureSlot(int32_t index)
{
    if (!g_Sprites[index]) g_Sprites[index] = new CSprite();
    return g_Sprites[index];
}

// The slot must hold a sprite. Run after a load or an Assign has filled it, so that index and name
// are those of this slot and not of the source.
void BindToSlot(int32_t index)
{
    g_Sprites[index]->index = index;
    g_Sprites[index]->name = g_Names.Get(index);
}

// The slot's sprite gives way to `loaded`, which takes the slot's index and name.
void Adopt(int32_t index, CSprite* loaded)
{
    // Any pointer to the old sprite is stale from here on. The slot may also have been empty, as
    // deleting null does nothing.
    delete g_Sprites[index];
    g_Sprites[index] = loaded;
    BindToSlot(index);
}

// Loads into a fresh sprite first, so that a file that does not decode leaves the slot's sprite
// as it was.
bool ReplaceFromFile(int32_t index, const char* name, int32_t imageCount, bool precise, bool transparent,
                     bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    // An empty slot within range is accepted, so a deleted sprite can be brought back under its
    // old index.
    if (index < 0 || index >= g_Count || !name || !FileFound(name)) return false;
    CSprite* loaded = new CSprite();
    if (!loaded->LoadFromFile(name, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin, keepAlpha))
    {
        delete loaded;
        return false;
    }
    Adopt(index, loaded);
    return true;
}
} // namespace

// Compares the end of the name without regard to case: "HERO.TBS" against ".tbs" compares
// characters 4 to 7. The casts to unsigned char are needed because tolower is undefined for
// negative values.
bool Sprite_HasExtension(const char* name, const char* extension)
{
    const size_t n = std::strlen(name), e = std::strlen(extension);
    if (n < e) return false;
    for (size_t i = 0; i < e; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - e + i])) !=
            std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

int32_t Sprite_AddEmpty()
{
    return Sprite_Append(new CSprite());
}

// Returns the new index, or -1 if the name is null, the file is not found or it does not load. A
// URL gets its index at once, with an empty sprite that Sprite_OnImageLoaded replaces later.
int32_t Sprite_Add(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin)
{
    if (!name) return -1;
    if (IsURL(name))
    {
        const int32_t index = Sprite_AddEmpty();
        StartRequest(name, index, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin);
        return index;
    }
    // Checked before a slot is added, so a missing file does not use up an index.
    if (!FileFound(name)) return -1;
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = g_Sprites[index];
    bool ok = false, handled = false;
    // `handled` is kept apart from `ok`: a file whose extension matched but failed to load is not
    // tried again as an image.
    for (const SpriteFileKind& kind : kSpriteFileKinds)
        if (Sprite_HasExtension(name, kind.extension))
        {
            ok = kind.load(sprite, name, xOrigin, yOrigin);
            handled = true;
            break;
        }
    if (!handled)
        ok = sprite->LoadFromFile(name, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin,
                                  !transparent);
    if (!ok)
    {
        DropLastSlot(index);
        return -1;
    }
    BindToSlot(index);
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t imageCount, bool precise, bool transparent,
                    bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin)
{
    if (index < 0 || index >= g_Count || !name) return false;
    if (IsURL(name))
    {
        // The slot needs a sprite before the request starts, since Sprite_OnImageLoaded ignores
        // replies for empty slots.
        EnsureSlot(index);
        BindToSlot(index);
        StartRequest(name, index, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin);
        return false; // the image arrives later
    }
    return ReplaceFromFile(index, name, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin,
                           !transparent);
}

// Like Sprite_Add for files only, with transparent and keepAlpha on and smooth off. There is no
// URL branch, so a URL is looked up as a file name.
int32_t Sprite_AddAlpha(const char* name, int32_t imageCount, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin)
{
    if (!name || !FileFound(name)) return -1;
    const int32_t index = Sprite_AddEmpty();
    if (!g_Sprites[index]->LoadFromFile(name, imageCount, precise, true, false, preload, xOrigin, yOrigin, true))
    {
        DropLastSlot(index);
        return -1;
    }
    BindToSlot(index);
    return index;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t imageCount, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin)
{
    return ReplaceFromFile(index, name, imageCount, precise, true, false, preload, xOrigin, yOrigin, true);
}

// The slot stays behind, empty and without a name. Sprite_Append does not refill it, so an old
// index does not come to mean a newly added sprite.
bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index)) return false;
    g_Sprites[index]->FreeTextures();
    delete g_Sprites[index];
    g_Sprites[index] = nullptr;
    g_Names.Set(index, nullptr);
    return true;
}

// Returns the copy's index, or -1 if there is no such sprite. The copy keeps its own slot's
// generated name, not the source's.
int32_t Sprite_Duplicate(int32_t index)
{
    if (!Sprite_Exists(index)) return -1;
    const int32_t copy = Sprite_AddEmpty();
    // Read after Sprite_AddEmpty, whose Resize may move the pointer array. The sprites themselves
    // do not move, so the source is still there to copy.
    CSprite* sprite = g_Sprites[copy];
    sprite->Assign(*g_Sprites[index]);
    // A copy of a sprite that draws from the game data gets frames of its own; its collision
    // masks are not built until something asks for them.
    if (sprite->bitmapCount == 0 && sprite->LoadBitmapsFromTextures())
    {
        // Drawing looks at `entries` first, so the inherited ones must go before new ones are
        // built, or the copy would go on drawing from the game data's page.
        MemoryManager_Free(sprite->entries);
        sprite->entries = nullptr;
        sprite->InitTexture();
        sprite->InitLocalTPE();
    }
    BindToSlot(copy);
    return copy;
}

// The source must exist, but the destination may be an empty slot, which gets a sprite first.
// Assigning a sprite to itself succeeds without copying.
bool Sprite_Assign(int32_t destination, int32_t source)
{
    if (destination < 0 || destination >= g_Count || !Sprite_Exists(source)) return false;
    if (destination == source) return true;
    EnsureSlot(destination)->Assign(*g_Sprites[source]);
    BindToSlot(destination);
    return true;
}

// Fills the event's map first, whatever the outcome, then decodes the image if it can be used.
// "status" depends only on bytes having arrived: a 404 reply with a body gives status 0 and
// http_status 404.
int32_t Sprite_OnImageLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId)
{
    const auto* r = static_cast<const SpriteAddRequest*>(userData);
    const char* url = request->url ? request->url : "";
    *mapId = DsMap_CreateFromTriples(4, "filename", 0.0, url, "id", double(r->index), nullptr, "http_status",
                                     double(request->httpStatus), nullptr, "status",
                                     request->received > 0 ? 0.0 : -1.0, nullptr);
    // A sprite deleted before the image arrived stays deleted; the event still comes.
    if (request->httpStatus != 200 || request->received <= 0 || !request->data || !Sprite_Exists(r->index))
        return 60;
    const uint8_t* data = request->data;
    // Never reads past the buffer: 5000 bytes received into a buffer of 4096 gives a length of
    // 4096.
    const size_t length = size_t(std::min(request->received, request->dataSize));
    const bool precise = r->flags & kRequestPrecise, transparent = r->flags & kRequestTransparent,
               smooth = r->flags & kRequestSmooth;
    // Decoded into a fresh sprite: data that does not decode leaves the old frames in place.
    CSprite* s = new CSprite();
    bool ok = false;
    // The format is told from the leading bytes, not from the URL's extension. Each test checks
    // the length first, so short data is not read beyond its end.
    if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        ok = s->LoadJPEG(data, length, r->imageCount, precise, transparent, smooth, r->xOrigin, r->yOrigin,
                         !transparent);
    if (!ok && length >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        ok = s->LoadGIF(data, length, r->imageCount, precise, transparent, smooth, r->xOrigin, r->yOrigin,
                        !transparent);
    if (!ok && length >= 4 && std::memcmp(data, "\x89PNG", 4) == 0)
        ok = s->LoadPNG(data, length, r->imageCount, precise, transparent, smooth, r->xOrigin, r->yOrigin,
                        !transparent);
    if (ok)
        Adopt(r->index, s);
    else
    {
        // Not yet in the table, so it has to be deleted here; on success Adopt hands it to the
        // slot.
        delete s;
        DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
    }
    return 60;
}

// The counterpart of the allocation in StartRequest. Clearing the pointer keeps the data from
// being freed again through this request.
void Sprite_FreeRequestData(HTTP_REQ_CONTEXT* request)
{
    MemoryManager_Free(request->userData);
    request->userData = nullptr;
}

// ---- Writer -------------------------------------------------------------------------------------

namespace
{
// `at` is a position in out.data, not a file offset, and its 4 bytes must already have been
// appended.
void PutAt(ChunkOut& out, uint32_t at, uint32_t value)
{
    Form_PutU32(out.data + at, value);
}
} // namespace

// Writes count, offset table and records. With bodyOffset 1000, an empty `out` and two sprites,
// the table ends at 1012; a first name "abc" has its length there, its text at 1016 and its record
// at 1020.
void Sprite_WriteSPRT(ChunkOut& out, uint32_t bodyOffset, const SpriteRecordDesc* records, int32_t count)
{
    // `out` may already hold other data, so positions are counted from here.
    const uint32_t start = out.size;
    auto here = [&]() { return bodyOffset + (out.size - start); };
    ChunkOut_AppendU32(out, uint32_t(count));
    // Placeholders, filled in as each record's place becomes known. An absent sprite keeps 0,
    // which Sprite_Load takes as an empty slot.
    for (int32_t i = 0; i < count; ++i)
        ChunkOut_AppendU32(out, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        const SpriteRecordDesc& r = records[i];
        if (!r.present) continue;
        // The name first (length, text, NUL), then the record.
        ChunkOut_AppendU32(out, uint32_t(r.name.size()));
        // Points past the length word, at the text itself. The length leaves out the NUL, which is
        // still written.
        const uint32_t nameAt = here();
        ChunkOut_Append(out, r.name.c_str(), uint32_t(r.name.size() + 1));
        PutAt(out, start + 4 + uint32_t(i) * 4, here());
        // The order is the record's layout: the name's offset comes first, where Sprite_Load looks
        // for it, and the box goes left, right, bottom, top.
        const uint32_t fields[14] = {nameAt, uint32_t(r.width), uint32_t(r.height), uint32_t(r.bboxLeft),
                                     uint32_t(r.bboxRight), uint32_t(r.bboxBottom), uint32_t(r.bboxTop),
                                     r.transparent, r.smooth, r.preload, uint32_t(r.bboxMode), r.precise,
                                     uint32_t(r.xOrigin), uint32_t(r.yOrigin)};
        for (uint32_t f : fields)
            ChunkOut_AppendU32(out, f);
        // Other kinds put 0xFFFFFFFF where an ordinary sprite has its frame count, then the kind
        // and its data. They get no frame entries or masks.
        if (r.kind != 0)
        {
            ChunkOut_AppendU32(out, 0xFFFFFFFFu);
            ChunkOut_AppendU32(out, 0);
            ChunkOut_AppendU32(out, uint32_t(r.kind));
            ChunkOut_AppendU32(out, 0);
            if (!r.kindData.empty()) ChunkOut_Append(out, r.kindData.data(), uint32_t(r.kindData.size()));
            continue;
        }
        ChunkOut_AppendU32(out, uint32_t(r.frameEntries.size()));
        for (uint32_t e : r.frameEntries)
            ChunkOut_AppendU32(out, e);
        ChunkOut_AppendU32(out, uint32_t(r.masks.size()));
        // Rows are padded to whole bytes: a width of 10 takes 2.
        const size_t rowBytes = (size_t(r.width) + 7) / 8;
        for (const std::vector<uint8_t>& mask : r.masks)
        {
            // Packs one byte per pixel into one bit, leftmost pixel in the highest bit: x = 10
            // sets 0x20 in the row's second byte. Pixels beyond the end of a short mask stay
            // clear.
            std::vector<uint8_t> bits(rowBytes * size_t(r.height), 0);
            for (int32_t y = 0; y < r.height; ++y)
                for (int32_t x = 0; x < r.width; ++x)
                    if (size_t(y) * r.width + x < mask.size() && mask[size_t(y) * r.width + x])
                        bits[size_t(y) * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
            if (!bits.empty()) ChunkOut_Append(out, bits.data(), uint32_t(bits.size()));
        }
    }
}

// Builds a 20-byte header of five little-endian words, then the description, atlas and page image,
// back to back. The sizes in the header are what separates the three parts.
std::vector<uint8_t> Sprite_SkeletonKindData(const std::string& description, const std::string& atlas,
                                             const std::vector<uint8_t>& pagePng, int32_t pageWidth,
                                             int32_t pageHeight)
{
    std::vector<uint8_t> out;
    for (uint32_t v : {uint32_t(description.size()), uint32_t(atlas.size()), uint32_t(pagePng.size()),
                       uint32_t(pageWidth), uint32_t(pageHeight)})
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(v >> (8 * k)));
    // An offset and not a pointer, because the insert may move the vector's storage. Only the
    // appended text is scrambled; the header and the page image stay as they are.
    const size_t d = out.size();
    out.insert(out.end(), description.begin(), description.end());
    Sk_Scramble(out.data() + d, description.size());
    const size_t a = out.size();
    out.insert(out.end(), atlas.begin(), atlas.end());
    Sk_Scramble(out.data() + a, atlas.size());
    out.insert(out.end(), pagePng.begin(), pagePng.end());
    return out;
}

// Copies the values out, so later changes to the sprite do not show in `out`. When it returns
// false, `out` has not been written.
bool Sprite_GetCollisionInfo(int32_t index, SpriteCollisionInfo* out)
{
    const CSprite* s = Sprite_Exists(index) ? g_Sprites[index] : nullptr;
    if (!s || !out) return false;
    *out = {s->frameCount, s->width, s->height, s->xOrigin, s->yOrigin,
            s->bbox.left, s->bbox.top, s->bbox.right, s->bbox.bottom, s->precise};
    return true;
}
