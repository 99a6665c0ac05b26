// The background table, CBackground drawing and the BGND chunk's reader and writer.
#include "Background/Background_Main.h"

#include "Code/Code_Console.h"
#include "Code/Code_NameTable.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Networking/Networking_HTTP.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"
#include "Support/DS_Map.h"
#include "Support/Support_File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Keeps a table of background pictures addressed by index, and creates, replaces, draws, loads and
// writes them. A background takes its picture either from an entry in the game data's texture
// pages or from its own bitmap with a texture built from it; the drawing methods try the entry
// first. Chunk loading yields entry-based backgrounds, while image files, downloads and captures
// pass through CreateFromPixels, CreateFromBitmap and InitTexture. The table, its count and the
// name table are shared by the free functions and have to change together.
int32_t g_Count = 0;
// Owns the backgrounds it points to. A null pointer marks a slot whose background is absent or was
// deleted; the slot stays in place so that the indexes after it keep their meaning.
CBackground** g_Backgrounds = nullptr;
CNameTable g_Names; // the slots' names, for Background_Find

constexpr float kPi = 3.1415927f;

// Reads one 16-bit value, counted in fields rather than bytes, as little-endian and sign-extends
// it. Field 8 starts at byte 16, and the bytes FE FF there give 0xFFFE, which becomes -2.
int32_t EntryS16(const TexturePageEntry* e, int field)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(e) + field * 2;
    return int32_t(int16_t(uint16_t(p[0] | (p[1] << 8))));
}
} // namespace

CBackground::~CBackground()
{
    delete bitmap;
    ReleaseTexture();
}

// Resetting the id to -1 makes a second call do nothing and keeps the drawing methods from using a
// freed page.
void CBackground::ReleaseTexture()
{
    if (textureId >= 0) TexturePage_Free(textureId);
    textureId = -1;
}

// Builds the texture from the bitmap as it is now, so it has to run again after the pixels change,
// as SetAlphaFrom does. The old page goes first, since its id is overwritten on the next line.
void CBackground::InitTexture()
{
    ReleaseTexture();
    textureId = TexturePage_CreateFromBitmap32(bitmap);
    if (preload && textureId >= 0) TexturePage_Preload(textureId);
}

namespace
{
// Everything a background holds goes: bitmap, own page, entry, size and flags.
void Empty(CBackground& b)
{
    delete b.bitmap;
    b.bitmap = nullptr;
    b.ReleaseTexture();
    // The entry is only forgotten, not freed: it points into the loaded game data, which the
    // background does not own.
    b.entry = nullptr;
    b.width = b.height = 0;
    b.transparent = b.smooth = b.preload = false;
}
} // namespace

// Replaces whatever the background held. The image stays the caller's to delete. Emptying comes
// first because it also resets the flags and size that are set right after it.
void CBackground::CreateFromBitmap(TBitmap* image, bool transparentIn, bool smoothIn, bool preloadIn,
                                   bool keepAlpha)
{
    Empty(*this);
    transparent = transparentIn;
    smooth = smoothIn;
    preload = preloadIn;
    width = image ? image->GetWidth() : 0;
    height = image ? image->GetHeight() : 0;
    // An image too large for a texture is not scaled; a filled bitmap of the clamped size takes
    // its place. With a limit of 4096, a 5000 by 300 image becomes a 4096 by 300 fill, and width
    // and height report that size.
    const int32_t most = Texture_GetMaxSize();
    if (width > most || height > most)
    {
        DebugConsole->Output(
            "Error creating background: image width or height exceeds maximum texture size of %d\n", most);
        width = std::min(width, most);
        height = std::min(height, most);
        bitmap = new CBitmap32(width, height, 0xFFFF0000u); // opaque blue stands in for the image
    }
    else if (keepAlpha)
        bitmap = CBitmap32::From32(image, transparent, smooth);
    else
        bitmap = CBitmap32::FromTBitmap(image, transparent, smooth);
    InitTexture();
}

// Wraps raw pixels in a loader, takes frame 0 as an image and hands it to CreateFromBitmap. Both
// helpers are deleted here, while the pixels remain the caller's to free. The result is true even
// when no loader or frame came back, so it does not tell whether there is a picture.
bool CBackground::CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool transparentIn,
                                   bool smoothIn, bool preloadIn, bool keepAlpha)
{
    BitmapLoader* loader = BitmapLoader_Create(pixels, w, h);
    TBitmap* image = loader ? loader->GetFrame(0) : nullptr;
    CreateFromBitmap(image, transparentIn, smoothIn, preloadIn, keepAlpha);
    delete image;
    delete loader;
    return true;
}

// Sizes below 1 are raised to 1, so a request for 0 by 20 makes a 1 by 20 bitmap. The size is then
// read back from the bitmap, and is 0 when the bitmap is not valid.
void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool preloadIn)
{
    Empty(*this);
    preload = preloadIn;
    bitmap = new CBitmap32(std::max(w, 1), std::max(h, 1), colour);
    width = bitmap->IsValid() ? bitmap->GetWidth() : 0;
    height = bitmap->IsValid() ? bitmap->GetHeight() : 0;
    InitTexture();
}

// Follows the same steps as CreateColour, with two colours and a kind handed on to the bitmap's
// constructor.
void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preloadIn)
{
    Empty(*this);
    preload = preloadIn;
    bitmap = new CBitmap32(std::max(w, 1), std::max(h, 1), colour1, colour2, kind);
    width = bitmap->IsValid() ? bitmap->GetWidth() : 0;
    height = bitmap->IsValid() ? bitmap->GetHeight() : 0;
    InitTexture();
}

bool CBackground::Decode(const char* fileName, const uint8_t* data, size_t length, bool transparentIn,
                         bool smoothIn, bool preloadIn, bool keepAlpha)
{
    // Each format is tried when its signature matches, the next when it fails; the background
    // changes only once one has decoded.
    int w = 0, h = 0;
    if (data && length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        if (uint32_t* px = JPEG_Load(data, length, &w, &h))
        {
            CreateFromPixels(px, w, h, transparentIn, smoothIn, preloadIn, keepAlpha);
            MemoryManager_Free(px);
            return true;
        }
    if (data && length >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        if (uint32_t* px = GIF_Load(data, length, &w, &h))
        {
            CreateFromPixels(px, w, h, transparentIn, smoothIn, preloadIn, keepAlpha);
            MemoryManager_Free(px);
            return true;
        }
    if (data && length >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
    {
        // PNG pixels are released through PNG_Free rather than MemoryManager_Free, so they have to
        // be used before that call. It runs after a failed load too, and px is afterwards only
        // tested for null.
        uint32_t* px = PNG_Load(data, length, &w, &h, false);
        if (px) CreateFromPixels(px, w, h, transparentIn, smoothIn, preloadIn, keepAlpha);
        PNG_Free();
        if (px) return true;
    }
    DebugConsole->Output("Failed to decode background data in %s\n", fileName ? fileName : "");
    return false;
}

bool CBackground::LoadFromFile(const char* name, bool transparentIn, bool smoothIn, bool preloadIn,
                               bool keepAlpha)
{
    int32_t size = 0;
    // A file in the save area hides one of the same name in the program area. The bytes belong to
    // this method and are freed once Decode is done with them, whether or not it succeeded.
    uint8_t* data = SaveArea_FileExists(name) ? SaveArea_ReadFile(name, &size) : ProgramArea_ReadFile(name, &size);
    if (!data) return false;
    const bool ok = Decode(name, data, size_t(size), transparentIn, smoothIn, preloadIn, keepAlpha);
    MemoryManager_Free(data);
    return ok;
}

void CBackground::CopyFrom(const CBackground& other)
{
    // Without this test, copying a background onto itself would empty it before anything was read.
    if (&other == this) return;
    Empty(*this);
    width = other.width;
    height = other.height;
    transparent = other.transparent;
    smooth = other.smooth;
    preload = other.preload;
    // The entry is shared with the other background, while the bitmap on the next line is copied
    // into a new object, because each background deletes its own.
    entry = other.entry;
    if (other.bitmap) bitmap = new CBitmap32(*other.bitmap);
    InitTexture();
}

// Turns an entry-based background into one with its own bitmap by reading the pixels back from the
// texture page. It returns false and changes nothing when there is already a bitmap, no entry, no
// texture, an empty source rectangle or no pixels to read.
bool CBackground::MakeOwnBitmap()
{
    if (bitmap || !entry) return false;
    Texture* texture = TexturePage_GetTexture(entry->page);
    const int sw = entry->sourceWidth, sh = entry->sourceHeight;
    if (!texture || sw <= 0 || sh <= 0) return false;
    uint32_t* px = Texture_GetPixels(texture, entry->sourceX, entry->sourceY, sw, sh);
    if (!px) return false;
    // A trimmed entry keeps its full frame: the source rectangle goes back to its place in a clear
    // frame, so the copy draws where the original did.
    const int fw = std::max<int>(entry->frameWidth, 1), fh = std::max<int>(entry->frameHeight, 1);
    const int tx = std::max<int>(entry->targetX, 0), ty = std::max<int>(entry->targetY, 0);
    CBitmap32* frame = new CBitmap32(fw, fh, 0u);
    std::fill(frame->GetPixels(), frame->GetPixels() + size_t(fw) * fh, 0u);
    // The copy is cut to what fits in the frame. A 20 by 30 source at target 10, 4 in a 64 by 48
    // frame fits whole, and its first row starts at pixel 4 * 64 + 10 = 266. A target beyond the
    // frame's edge gives a negative size, so nothing is copied.
    const int cw = std::min(sw, fw - tx), ch = std::min(sh, fh - ty);
    for (int y = 0; y < ch; ++y)
        if (cw > 0)
            std::memcpy(frame->GetPixels() + size_t(ty + y) * fw + tx, px + size_t(y) * sw, size_t(cw) * 4);
    MemoryManager_Free(px);
    bitmap = frame;
    // The entry has to go, because drawing and GetTexture prefer it and would otherwise pass over
    // the new bitmap.
    entry = nullptr;
    InitTexture();
    return true;
}

// Works on bitmaps only, so a background that still draws from an entry has to go through
// MakeOwnBitmap first; Background_Duplicate does that for its copy. The texture is rebuilt
// afterwards to show the new alpha.
void CBackground::SetAlphaFrom(const CBackground& other)
{
    if (!bitmap || !other.bitmap)
    {
        DebugConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    bitmap->SetAlphaFromBitmap(*other.bitmap);
    InitTexture();
}

// Keeps the drawing methods' preference for the entry. Without an entry the result is the own
// page's id, which is -1 once that page has been released.
int32_t CBackground::GetTexture() const
{
    if (entry) return TextureHandle_FromEntry(entry);
    return textureId;
}

// Reads a record of five 32-bit values: the name's offset, which Background_Load handles, the
// three flags, and the entry's offset from base. An entry offset of 0 is valid and gives a
// background without a picture. On false the background must not be used; Background_Load deletes
// it.
bool CBackground::LoadFromChunk(const uint8_t* record, uint8_t* base)
{
    Empty(*this);
    if (!Form_PointerInBounds(record, 20)) return false;
    transparent = Form_U32(record + 4) != 0;
    smooth = Form_U32(record + 8) != 0;
    preload = Form_U32(record + 12) != 0;
    const uint32_t offset = Form_U32(record + 16);
    width = height = 0;
    entry = nullptr;
    if (offset == 0) return true;
    if (!Form_InBounds(offset, 22)) return false;
    // The entry is used in place, not copied, so the memory at base has to outlive each background
    // that points into it. The 22 bytes checked above cover eleven 16-bit fields, of which the
    // size takes bytes 16 to 19.
    entry = reinterpret_cast<TexturePageEntry*>(base + offset);
    width = EntryS16(entry, 8);
    height = EntryS16(entry, 9);
    return true;
}

// Each form draws through the entry when there is one, else through the own texture page.
void CBackground::Draw(float x, float y)
{
    if (entry)
        TPE_Draw(entry, x, y);
    else if (textureId >= 0)
        TexturePage_Draw(textureId, x, y);
}

// The angle comes in degrees and is passed on in radians, so 90 becomes about 1.5708.
void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const float radians = angle * kPi / 180.0f;
    if (entry)
        TPE_DrawExt(entry, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
    else if (textureId >= 0)
        TexturePage_DrawExt(textureId, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
}

// Turns a target size into scale factors for DrawExt: a 64 wide background drawn 160 wide gets 160
// / 64 = 2.5. The early return also keeps the divisions from meeting a zero width or height.
void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha)
{
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    DrawExt(x, y, float(double(w) / width), float(double(h) / height), 0, colour, alpha);
}

// Unlike DrawGeneral, this form has no angle and passes 0 for it.
void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha)
{
    if (entry)
        TPE_DrawPart(entry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    else if (textureId >= 0)
        TexturePage_DrawPart(textureId, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const float radians = angle * kPi / 180.0f;
    if (entry)
        TPE_DrawGeneral(entry, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
    else if (textureId >= 0)
        TexturePage_DrawGeneral(textureId, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                            float top, float w, float h, uint32_t colour, float alpha)
{
    if (entry)
        TPE_DrawTiled(entry, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour, alpha);
    else if (textureId >= 0)
        TexturePage_DrawTiled(textureId, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour, alpha);
}

// Pointers obtained from Background_Data are dangling after this. Empty slots need no test, since
// deleting null does nothing.
void Background_Clear()
{
    for (int32_t i = 0; i < g_Count; ++i)
        delete g_Backgrounds[i];
    MemoryManager_Free(g_Backgrounds);
    g_Backgrounds = nullptr;
    g_Count = 0;
    g_Names.Free();
}

// Fills the table from a chunk whose offsets count from base, not from body. The offset table is
// checked before the old backgrounds are cleared, so a bad one leaves them alone. A broken record
// stops the load with false, but the slots filled before it remain until the next
// Background_Clear.
bool Background_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    uint32_t count;
    if (!Form_ReadOffsetTable(body, length, count))
    {
        DebugConsole->Output("BGND: the background table does not fit its chunk\n");
        return false;
    }
    Background_Clear();
    // A count of 0 still allocates one pointer. Slots whose offset is 0 are skipped below without
    // being written, so the table has to start out as null pointers.
    g_Backgrounds = static_cast<CBackground**>(MM_Alloc(sizeof(CBackground*) * (count ? count : 1), true));
    g_Count = int32_t(count);
    g_Names.SetLength(g_Count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = Form_U32(body + 4 + i * 4);
        if (offset == 0) continue;
        // The record's bounds are tested before its name offset is read, and Form_String can then
        // clear ok as well, so one test below covers both.
        bool ok = Form_InBounds(offset, 20);
        const char* name = ok ? Form_String(Form_U32(base + offset), &ok) : nullptr;
        CBackground* b = new CBackground();
        if (!ok || !b->LoadFromChunk(base + offset, base))
        {
            DebugConsole->Output("BGND: background %u is broken\n", i);
            delete b;
            return false;
        }
        g_Backgrounds[i] = b;
        g_Names.Set(int32_t(i), name ? name : "");
    }
    return true;
}

void Background_InitTextures()
{
    // Backgrounds from the game data draw from its pages; one holding a bitmap gets its own.
    for (int32_t i = 0; i < g_Count; ++i)
        if (g_Backgrounds[i]) g_Backgrounds[i]->InitTexture();
}

void Background_Quit()
{
    Background_Clear();
}

bool Background_Exists(int32_t index)
{
    return index >= 0 && index < g_Count && g_Backgrounds[index] != nullptr;
}

// Returns null for an index out of range as well as for an empty slot, so callers have to test the
// result.
CBackground* Background_Data(int32_t index)
{
    return index >= 0 && index < g_Count ? g_Backgrounds[index] : nullptr;
}

const char* Background_GetName(int32_t index)
{
    // A slot filled by an assignment after its background was deleted has no name of its own.
    const char* name = Background_Exists(index) ? g_Names.Get(index) : nullptr;
    return name ? name : "<undefined>";
}

int32_t Background_Find(const char* name)
{
    return g_Names.Find(name, Background_Exists);
}

int32_t Background_Count()
{
    return g_Count;
}

// The count stays as it is and the slot is not handed out again by Background_AddEmpty, which
// appends only. Background_Assign and Background_Replace can still fill it.
bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index)) return false;
    delete g_Backgrounds[index];
    g_Names.Set(index, nullptr);
    g_Backgrounds[index] = nullptr;
    return true;
}

// ---- Backgrounds made while the game runs -------------------------------------------------------

namespace
{
// What a download has to remember until its image arrives. It holds an index rather than a
// pointer, because the background may be deleted in the meantime.
struct BackgroundRequest
{
    int32_t index;
    bool transparent, smooth, preload;
};

bool IsURL(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The file exists in the save area or the program area (the order reads try them in).
bool FileFound(const char* name)
{
    char path[1024];
    if (SaveArea_FileExists(name)) return MapWritePath(path, sizeof path, name);
    if (ProgramArea_FileExists(name)) return MapReadPath(path, sizeof path, name);
    return false;
}

// The request block passes to the HTTP side once HTTP_Get accepts it, and
// Background_FreeRequestData frees it later. If HTTP_Get refuses, it is freed here.
void StartRequest(const char* url, int32_t index, bool transparent, bool smooth, bool preload)
{
    auto* request = static_cast<BackgroundRequest*>(MM_Alloc(sizeof(BackgroundRequest), true));
    *request = {index, transparent, smooth, preload};
    if (!HTTP_Get(url, 0, Background_OnImageLoaded, Background_FreeRequestData, request))
        MemoryManager_Free(request);
}

// Forgets the newest slot (an add that failed), so that the next add takes its index.
void DropLastSlot(int32_t index)
{
    if (index != g_Count - 1) return;
    delete g_Backgrounds[index];
    g_Backgrounds[index] = nullptr;
    --g_Count;
    g_Names.SetLength(g_Count);
}

// Fills an empty slot without touching its name. The index has to be within the table, which the
// callers check.
CBackground* EnsureSlot(int32_t index)
{
    if (!g_Backgrounds[index]) g_Backgrounds[index] = new CBackground();
    return g_Backgrounds[index];
}

// The file is looked up before a slot is made, so a missing one costs no index. A file that is
// found but does not decode has its new slot dropped again.
int32_t AddFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha)
{
    if (!name || !FileFound(name)) return -1;
    const int32_t index = Background_AddEmpty();
    if (!g_Backgrounds[index]->LoadFromFile(name, transparent, smooth, preload, keepAlpha))
    {
        DropLastSlot(index);
        return -1;
    }
    return index;
}

bool ReplaceFromFile(int32_t index, const char* name, bool transparent, bool smooth, bool preload,
                     bool keepAlpha)
{
    if (index < 0 || index >= g_Count || !name || !FileFound(name)) return false;
    // A file that does not decode leaves the background as it was.
    CBackground loaded;
    if (!loaded.LoadFromFile(name, transparent, smooth, preload, keepAlpha)) return false;
    CBackground& b = *EnsureSlot(index);
    Empty(b);
    b.width = loaded.width;
    b.height = loaded.height;
    b.transparent = loaded.transparent;
    b.smooth = loaded.smooth;
    b.preload = loaded.preload;
    b.bitmap = loaded.bitmap;
    b.textureId = loaded.textureId;
    // The bitmap and texture now belong to the slot. Clearing them here keeps the destructor of
    // the local background from freeing what the slot uses.
    loaded.bitmap = nullptr;
    loaded.textureId = -1;
    return true;
}
} // namespace

// Appends a background without a picture, named after its index, such as "__newbackground7" for
// slot 7. The table may move when it grows, so a pointer into the array itself must not be kept
// across this call; the background objects stay where they are.
int32_t Background_AddEmpty()
{
    const int32_t index = g_Count;
    g_Backgrounds = static_cast<CBackground**>(MM_Realloc(g_Backgrounds, sizeof(CBackground*) * size_t(index + 1)));
    char name[40];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    g_Backgrounds[index] = new CBackground();
    g_Count = index + 1;
    g_Names.SetLength(g_Count);
    g_Names.Set(index, name);
    return index;
}

// For a URL the new index comes back at once with an empty background, even if the request could
// not be started. For a file the result is -1 on failure. The file's alpha is kept only when
// transparent is not asked for.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload)
{
    if (!name) return -1;
    if (IsURL(name))
    {
        const int32_t index = Background_AddEmpty();
        StartRequest(name, index, transparent, smooth, preload);
        return index;
    }
    return AddFromFile(name, transparent, smooth, preload, !transparent);
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload)
{
    if (index < 0 || index >= g_Count || !name) return false;
    if (IsURL(name))
    {
        // The slot has to be filled before the download starts, because Background_OnImageLoaded
        // ignores an image whose background does not exist.
        EnsureSlot(index);
        StartRequest(name, index, transparent, smooth, preload);
        return false; // the image arrives later
    }
    return ReplaceFromFile(index, name, transparent, smooth, preload, !transparent);
}

// Uses the file's alpha together with the transparent flag, a pairing Background_Add does not
// offer. A URL is not recognised here and is looked up as a file name.
int32_t Background_AddAlpha(const char* name, bool preload)
{
    return AddFromFile(name, true, false, preload, true);
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload)
{
    return ReplaceFromFile(index, name, true, false, preload, true);
}

int32_t Background_Duplicate(int32_t index)
{
    if (!Background_Exists(index)) return -1;
    const int32_t copy = Background_AddEmpty();
    // Both pointers are fetched from the table after Background_AddEmpty, which may have moved it.
    // If the source had a bitmap, CopyFrom has already copied it and MakeOwnBitmap does nothing;
    // if it had an entry, MakeOwnBitmap reads the pixels back, and on failure the copy keeps
    // drawing from the shared entry.
    g_Backgrounds[copy]->CopyFrom(*g_Backgrounds[index]);
    g_Backgrounds[copy]->MakeOwnBitmap();
    return copy;
}

// The destination may be an empty slot but has to lie within the table. Unlike
// Background_Duplicate, an entry-based source leaves the destination sharing its entry.
bool Background_Assign(int32_t destination, int32_t source)
{
    if (!Background_Exists(source) || destination < 0 || destination >= g_Count) return false;
    EnsureSlot(destination)->CopyFrom(*g_Backgrounds[source]);
    return true;
}

// The capture receives w and h by address and may adjust them, so the values after the call
// describe the pixels. A failed capture still returns the new index, with no picture in it.
int32_t Background_CreateFromScreen(int32_t x, int32_t y, int32_t w, int32_t h, bool transparent, bool smooth,
                                    bool preload, bool keepAlpha)
{
    const int32_t index = Background_AddEmpty();
    if (uint32_t* px = GR_CaptureScreen(x, y, &w, &h))
    {
        g_Backgrounds[index]->CreateFromPixels(px, w, h, transparent, smooth, preload, keepAlpha);
        MemoryManager_Free(px);
    }
    return index;
}

int32_t Background_CreateFromSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h,
                                     bool transparent, bool smooth, bool preload, bool keepAlpha)
{
    if (!Surface_Exists(surface)) return -1;
    const int32_t index = Background_AddEmpty();
    // Only the part of the rectangle that lies on the surface is read.
    const int32_t sw = Surface_GetWidth(surface), sh = Surface_GetHeight(surface);
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The sums are made in 64 bits so that a large x or w cannot overflow. On a 100 by 80 surface,
    // x -10, y 5, w 50, h 200 gives x from 0 to 40 and y from 5 to 80, a 40 by 75 picture. Without
    // any overlap the new background stays empty, but its index is still returned.
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, sw), y1 = std::min<int64_t>(int64_t(y) + h, sh);
    if (x1 <= x0 || y1 <= y0) return index;
    const int32_t rw = int32_t(x1 - x0), rh = int32_t(y1 - y0);
    if (uint32_t* px = Surface_GetPixels(surface, x0, y0, rw, rh))
    {
        g_Backgrounds[index]->CreateFromPixels(px, rw, rh, transparent, smooth, preload, keepAlpha);
        MemoryManager_Free(px);
    }
    return index;
}

// Builds the event's map first, whatever the outcome, then decodes the image into the slot. In the
// map, status depends only on whether bytes were received: a 404 reply with a body gives status 0
// and http_status 404, and the background is left alone. An image that fails to decode leaves it
// unchanged as well.
int32_t Background_OnImageLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId)
{
    const auto* r = static_cast<const BackgroundRequest*>(userData);
    const char* url = request->url ? request->url : "";
    *mapId = DsMap_CreateFromTriples(4, "filename", 0.0, url, "id", double(r->index), nullptr, "http_status",
                                     double(request->httpStatus), nullptr, "status",
                                     request->received > 0 ? 0.0 : -1.0, nullptr);
    // A background deleted before the image arrived stays deleted; the event still comes.
    if (request->httpStatus == 200 && request->received > 0 && request->data && Background_Exists(r->index))
        g_Backgrounds[r->index]->Decode(url, request->data, size_t(std::min(request->received, request->dataSize)),
                                        r->transparent, r->smooth, r->preload, !r->transparent);
    return 60;
}

void Background_FreeRequestData(HTTP_REQ_CONTEXT* request)
{
    MemoryManager_Free(request->userData);
    request->userData = nullptr;
}

// Writes the layout Background_Load reads: the count, one offset per slot, then for each present
// record its name and five 32-bit values. Absent records keep the offset 0, which the reader takes
// as an empty slot.
void Background_WriteBGND(ChunkOut& out, uint32_t bodyOffset, const BackgroundRecordDesc* records, int32_t count)
{
    const uint32_t start = out.size;
    ChunkOut_AppendU32(out, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        ChunkOut_AppendU32(out, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        const BackgroundRecordDesc& r = records[i];
        if (!r.present) continue;
        ChunkOut_AppendU32(out, uint32_t(r.name.size()));
        // The stored name offset points at the characters, past the length. With bodyOffset 1000,
        // one record and the name "sky", the length sits at 1008, the name at 1012 and, after four
        // bytes with the terminator, the record at 1016.
        const uint32_t nameAt = bodyOffset + (out.size - start);
        ChunkOut_Append(out, r.name.c_str(), uint32_t(r.name.size() + 1));
        // The table slot was written as 0 above and gets its value only now, when the record's
        // position is known. It is found from start each time, so earlier contents of out do not
        // disturb it.
        Form_PutU32(out.data + start + 4 + uint32_t(i) * 4, bodyOffset + (out.size - start));
        ChunkOut_AppendU32(out, nameAt);
        ChunkOut_AppendU32(out, r.transparent);
        ChunkOut_AppendU32(out, r.smooth);
        ChunkOut_AppendU32(out, r.preload);
        ChunkOut_AppendU32(out, r.entryOffset);
    }
}
