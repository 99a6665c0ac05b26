// Texture pages, the TXTR / TPAG readers, texture handles and the textured-quad emitters (see
// Graphics_TexturePage.h).
#include "Graphics/Colour.h"
#include "Graphics/Graphics_TexturePage.h"

#include "Code/Code_Console.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A table of separately allocated records, indexed by page number. Growing it moves the pointers
// but not the records, so a TexturePage pointer stays valid until TexturePage_ResetTable. A freed
// page leaves its record in place with `used` cleared, so the other indexes do not shift.
TexturePage** g_TexturePages = nullptr;
int32_t g_TexturePageCount = 0;
int32_t g_WhitePage = -1;

namespace
{
// The loaded TPAG chunk: its entry offsets point into the game data, which outlives the run.
TexturePageEntry** s_entries = nullptr;
int32_t s_entryCount = 0;

// A page index the loader writes into an entry whose TXTR index is out of range: no page is ever
// this high (the field is 16 bits), so drawing the entry fails instead of using another page.
constexpr int16_t kUnusablePage = -32768;

// The longest tile step of a tiled page draw: wider than any view, and exact as a float.
constexpr float kMaxTileStep = 1073741824.0f;

// Copies the bytes out because offsets in the game data need not be aligned for a 32-bit read. The
// value is taken in the machine's own byte order.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The gate that turns a page number into a record. Negative numbers, numbers past the table and
// freed slots all give null. A page whose texture could not be made is still live, so a non-null
// result does not promise a texture.
TexturePage* Live(int32_t page)
{
    if (page < 0 || page >= g_TexturePageCount) return nullptr;
    TexturePage* p = g_TexturePages[page];
    return (p && p->used) ? p : nullptr;
}

// Hides a corner number 0 to 3 in the colour: its low bit replaces bit 0 and its high bit replaces
// bit 16. For 0xFFFFFFFF and id 2 the mask leaves 0xFFFEFFFE and the result is 0xFFFFFFFE. The
// other 30 bits are untouched, so the tint moves by one step at most in two channels.
uint32_t WithId(uint32_t colour, int id)
{
    return (colour & ~0x00010001u) | (uint32_t((id >> 1) & 1) << 16) | uint32_t(id & 1);
}

// What the batch is told of a quad's four colours.
GR_VertexColours ColoursOf(const uint32_t* c)
{
    // The AND of the four words is all ones just when every word is, so one comparison settles it.
    // White corners that carry ids fail the test, because ids 0 to 2 clear a bit.
    return (c[0] & c[1] & c[2] & c[3]) == 0xFFFFFFFFu ? GR_COLOURS_OPAQUE_WHITE : GR_COLOURS_OTHER;
}

// The 24 is the vertex stride in bytes: three floats of position, a 32-bit colour and two floats
// of texture coordinates. It must change together with TexturedVertex.
TexturedVertex* AllocQuad(Texture* texture, GR_VertexColours colours)
{
    return static_cast<TexturedVertex*>(VertexBatch_AllocQuads(texture, 24, 1, colours));
}

// One batch quad: top-left, top-right, bottom-right, bottom-left (drawn as the triangles
// top-left, top-right, bottom-right and bottom-right, bottom-left, top-left).
void WriteQuad(Texture* texture, const float* xy, float u0, float v0, float u1, float v1, const uint32_t* c,
               bool ids)
{
    // The corner ids go in before the batch is told about the colours, so that ColoursOf judges
    // the words that are really written to the vertices.
    const float z = g_DrawState.depth;
    uint32_t col[4];
    for (int i = 0; i < 4; ++i)
        col[i] = ids ? WithId(c[i], i) : c[i];
    TexturedVertex* v = VertexBatch_AllocJudgedQuad(texture, ColoursOf(col));
    v[0] = {xy[0], xy[1], z, col[0], u0, v0};
    v[1] = {xy[2], xy[3], z, col[1], u1, v0};
    v[2] = {xy[4], xy[5], z, col[2], u1, v1};
    v[3] = {xy[6], xy[7], z, col[3], u0, v1};
    // The texture coordinates run along the sides by construction; the corners stand upright when
    // the sides keep their x and y bit for bit (an unturned quad always does).
    uint32_t bits[8];
    // Compares bit patterns instead of floats, so 0.0 and -0.0 count as different and two NaNs
    // with equal bits count as the same. The pairs are the left x, the right x, the top y and the
    // bottom y.
    std::memcpy(bits, xy, sizeof bits);
    const bool upright =
        (bits[0] == bits[6]) & (bits[2] == bits[4]) & (bits[1] == bits[3]) & (bits[5] == bits[7]);
    // Two opposite corners with their texture coordinates describe an upright quad completely. The
    // judgement belongs to the quad allocated just above, so no other allocation may come between
    // the two calls.
    const float first[5] = {xy[0], xy[1], z, u0, v0}, third[5] = {xy[4], xy[5], z, u1, v1};
    VertexBatch_JudgeQuad(upright, first, third);
}

// Corners of an unrotated quad (left, top, right, bottom offsets) about (x, y), turned by `angle`
// radians when its size reaches `threshold`.
void Corners(float* xy, float x, float y, float l, float t, float r, float b, float angle, float threshold)
{
    // The order is top-left, top-right, bottom-right, bottom-left, which is the order WriteQuad
    // expects.
    const float dx[4] = {l, r, r, l}, dy[4] = {t, t, b, b};
    // Below the threshold the offsets are simply added. Corners on the same side then get the same
    // sum bit for bit, which is what lets WriteQuad recognise the quad as upright.
    if (std::fabs(angle) < threshold)
    {
        for (int i = 0; i < 4; ++i)
        {
            xy[i * 2] = x + dx[i];
            xy[i * 2 + 1] = y + dy[i];
        }
        return;
    }
    // With y growing downwards a positive angle turns counter-clockwise on the screen: at a
    // quarter turn the offset (10, 0) becomes (0, -10), straight up from (x, y).
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i)
    {
        xy[i * 2] = x + dx[i] * c + dy[i] * s;
        xy[i * 2 + 1] = y - dx[i] * s + dy[i] * c;
    }
}

// The entry's `page` is a table index only after TXTR_Load has rewritten it; before that it is the
// texture's number in the file. The marker for an unusable page is negative, so Live turns it
// down.
TexturePage* EntryPage(const TexturePageEntry* entry)
{
    return entry ? Live(entry->page) : nullptr;
}

// Reports success unconditionally so that an emitter which has already found its page can return
// this call directly.
bool EmitFour(Texture* texture, const float* xy, float u0, float v0, float u1, float v1, uint32_t colour,
              bool ids)
{
    const uint32_t c[4] = {colour, colour, colour, colour};
    WriteQuad(texture, xy, u0, v0, u1, v1, c, ids);
    return true;
}

// Rounds to the nearest step where Colour_ToARGB cuts off: alpha 0.5 is 127.5, which gives 128
// here and 127 there. The negated comparison sends NaN to 0 along with the negative values.
uint8_t RoundedAlpha(double alpha)
{
    double a = alpha * 255.0;
    if (!(a >= 0.0)) a = 0.0;
    if (a > 255.0) a = 255.0;
    return uint8_t(std::nearbyint(a));
}

// The result of TrimPart: the moved draw position, the offset of the part inside the entry's
// target rectangle, and the part's size before scaling.
struct Trim
{
    float x, y, left, top, width, height;
};

// An entry stores an image without its empty margins, and targetX and targetY say where the stored
// pixels begin in the full frame. A part is given in frame coordinates, so its share of the margin
// has to be taken off and the draw position moved to match.
Trim TrimPart(const TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
              float xscale, float yscale, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    Trim t = {x, y, 0, 0, width, height};
    // The part starts in the margin. With targetX 10, left 4, width 20, scale 2 and no angle, d is
    // 6: the position moves right by 12, the width drops to 14 and the offset into the stored
    // image stays 0. The shift follows the rotated axis and is cut to whole pixels.
    if (e->targetX > left)
    {
        const float d = e->targetX - left;
        t.x = x + std::trunc(d * c * xscale);
        t.y = y - std::trunc(d * s * yscale);
        t.width = width - d;
    }
    else
        t.left = left - e->targetX;
    // The same along the frame's vertical axis. It adds to t.x and t.y, not to x and y, so that
    // the shift from the left margin is kept.
    if (e->targetY > top)
    {
        const float d = e->targetY - top;
        t.x = t.x + std::trunc(d * s * xscale);
        t.y = t.y + std::trunc(d * c * yscale);
        t.height = height - d;
    }
    else
        t.top = top - e->targetY;
    if (t.width > e->targetWidth) t.width = e->targetWidth;
    if (t.height > e->targetHeight) t.height = e->targetHeight;
    return t;
}
} // namespace

// --- Page table -------------------------------------------------------------------------------

int32_t TexturePage_AllocSlot()
{
    // Takes the lowest unused slot before growing the table. The slot is not marked here: the
    // caller must set `used` before asking again, or it will be given the same index.
    for (int32_t i = 0; i < g_TexturePageCount; ++i)
        if (!g_TexturePages[i]->used) return i;
    g_TexturePages = static_cast<TexturePage**>(
        MM_Realloc(g_TexturePages, sizeof(TexturePage*) * size_t(g_TexturePageCount + 1)));
    g_TexturePages[g_TexturePageCount] = static_cast<TexturePage*>(MM_Alloc(sizeof(TexturePage), true));
    return g_TexturePageCount++;
}

namespace
{
// Sets up a slot and hands the texture over to the page, so TexturePage_Free will free it. A null
// texture is allowed and still uses up an index. The sizes are kept in 16 bits.
int32_t NewPage(Texture* texture, int width, int height, float tw, float th)
{
    const int32_t index = TexturePage_AllocSlot();
    TexturePage* p = g_TexturePages[index];
    p->used = 1;
    p->width = int16_t(width);
    p->height = int16_t(height);
    p->texelWidth = tw;
    p->texelHeight = th;
    p->texture = texture;
    return index;
}
} // namespace

// The texel size comes from the texture as it was made, not from the size asked for. Unless
// `exact`, a width of 100 gives a texture 128 wide, a texel of 1/128 and a right edge at u =
// 0.78125. When the device refuses, the caller still gets a page index, and TexturePage_GetTexture
// returns null for it.
int32_t TexturePage_Create(int width, int height, bool exact)
{
    Texture* t = Texture_Create(width, height, true, exact, GR_TEXFMT_A8R8G8B8);
    if (!t) return NewPage(nullptr, width, height, 1.0f, 1.0f);
    return NewPage(t, width, height, float(1.0L / Texture_Width(t)), float(1.0L / Texture_Height(t)));
}

// The texel size is taken from the arguments, so they should be the full size of the texture for
// the page to span 0 to 1. The page takes over the texture and frees it with itself.
int32_t TexturePage_Wrap(Texture* texture, int width, int height)
{
    return NewPage(texture, width, height, float(1.0L / width), float(1.0L / height));
}

int32_t TexturePage_CreateFromData(int width, int height, void* data, size_t size)
{
    TextureImageInfo info = {};
    Texture* t;
    // The byte count decides what the data is: exactly four bytes per pixel means raw pixels, so
    // 64 by 64 needs 16384 bytes, and other sizes go to the image decoder. The factors are widened
    // first so that the product is not computed in int.
    if (width > 0 && height > 0 && size == size_t(width) * size_t(height) * 4)
        t = Texture_CreateFromPixels(static_cast<const uint32_t*>(data), width, height, &info);
    else
        t = Texture_CreateFromData(data, size, &info, GR_TEXFMT_A8R8G8B8);
    // The page keeps the width and height it was given even if the decoded image has another size;
    // the texel size alone follows the texture.
    const int tw = t ? Texture_Width(t) : 1, th = t ? Texture_Height(t) : 1;
    return NewPage(t, width, height, float(1.0L / tw), float(1.0L / th));
}

int32_t TexturePage_CreateFromBitmap32(const CBitmap32* bitmap)
{
    if (!bitmap || !bitmap->IsValid() || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) return -1;
    return TexturePage_CreateFromData(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixels(),
                                      size_t(bitmap->GetWidth()) * size_t(bitmap->GetHeight()) * 4);
}

int32_t TexturePage_CreateFromAlpha8(int width, int height, const uint8_t* coverage)
{
    if (width <= 0 || height <= 0 || !coverage) return -1;
    auto* block = static_cast<uint32_t*>(MM_Alloc(size_t(width) * size_t(height) * 4, false));
    // Coverage becomes alpha over white, so 0x80 turns into 0x80FFFFFF and the vertex colour alone
    // decides the tint.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        block[i] = (uint32_t(coverage[i]) << 24) | 0xFFFFFFu;
    const int32_t page = TexturePage_Create(width, height, false);
    Texture* t = TexturePage_GetTexture(page);
    const bool ok = t && Texture_UploadPixels(t, 0, width, height, block);
    // The block is released before the result is tested, so both outcomes free it. On failure the
    // page is freed too and the caller gets -1, unlike TexturePage_Create, which returns a page
    // without a texture.
    MemoryManager_Free(block);
    if (!ok)
    {
        TexturePage_Free(page);
        return -1;
    }
    return page;
}

// `bound` is the number of bytes that may be read, not the length of the image. The page takes its
// size from the decoded image. On failure the slot is still used, with size 0 by 0 and no texture.
int32_t TexturePage_Load(void* image, size_t bound, int flag)
{
    (void)flag; // passed on by the file format and meaning nothing to the texture
    TextureImageInfo info = {};
    Texture* t = Texture_CreateFromData(image, bound, &info, GR_TEXFMT_A8R8G8B8);
    if (!t) return NewPage(nullptr, 0, 0, 1.0f, 1.0f);
    return NewPage(t, info.width, info.height, float(1.0L / Texture_Width(t)),
                   float(1.0L / Texture_Height(t)));
}

bool TexturePage_Exists(int32_t page)
{
    return Live(page) != nullptr;
}

TexturePage* TexturePage_Get(int32_t page)
{
    return Live(page);
}

Texture* TexturePage_GetTexture(int32_t page)
{
    TexturePage* p = Live(page);
    return p ? p->texture : nullptr;
}

// Safe to repeat, since a freed page is no longer live. The index may be handed out again by the
// next creation, so holders of the old number must drop it.
void TexturePage_Free(int32_t page)
{
    TexturePage* p = Live(page);
    if (!p) return;
    if (p->texture)
    {
        // The batch must let go of the texture first, or it could be left holding a pointer to a
        // freed record.
        VertexBatch_ForgetTexture(p->texture);
        Texture_Free(p->texture);
    }
    p->texture = nullptr;
    p->used = 0;
}

// The u of the page's right edge: its width as a share of the texture's width, which is below 1
// when the texture was rounded up. A page that is not live counts as filling its texture.
float TexturePage_GetUExtent(int32_t page)
{
    TexturePage* p = Live(page);
    return p ? float(p->width) * p->texelWidth : 1.0f;
}

float TexturePage_GetVExtent(int32_t page)
{
    TexturePage* p = Live(page);
    return p ? float(p->height) * p->texelHeight : 1.0f;
}

// Loads nothing, as textures are made when the page is; the answer tells whether the page has one.
bool TexturePage_Preload(int32_t page)
{
    return TexturePage_GetTexture(page) != nullptr;
}

int32_t TexturePage_SetPriority(int32_t page, int32_t)
{
    (void)page;
    return 0;
}

void TexturePage_FlushAll()
{
    // Walks the list of all textures, so surfaces and textures that belong to no page are reached
    // as well.
    for (Texture* t = Texture_GetList(); t; t = t->next)
        Texture_FlushHook(t);
}

// Frees the records but not the textures they point to. A caller that still owns textures through
// pages has to free the pages first, as TexturePage_FreeAll does.
void TexturePage_ResetTable()
{
    for (int32_t i = 0; i < g_TexturePageCount; ++i)
        MemoryManager_Free(g_TexturePages[i]);
    MemoryManager_Free(g_TexturePages);
    g_TexturePages = nullptr;
    g_TexturePageCount = 0;
    g_WhitePage = -1;
}

void TexturePage_FreeAll()
{
    for (int32_t i = 0; i < g_TexturePageCount; ++i)
        TexturePage_Free(i);
    TexturePage_ResetTable();
    Surface_FreeAll();
}

void TexturePage_Shutdown()
{
    TexturePage_FreeAll();
}

// --- TPAG / TXTR ------------------------------------------------------------------------------

void TPAG_Forget()
{
    // Frees the pointer array alone; the entries themselves are part of the game data.
    MemoryManager_Free(s_entries);
    s_entries = nullptr;
    s_entryCount = 0;
}

// A chunk is a count followed by that many 32-bit offsets from `base`. A missing or very short
// chunk is accepted and leaves no entries. All offsets are checked before the table is made, so a
// refused file leaves it empty.
bool TPAG_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    TPAG_Forget();
    if (!body || length < 4) return true;
    const uint32_t count = ReadU32(body);
    // Dividing the length keeps the test free of overflow: a count of 0x40000000 times 4 would
    // wrap to 0 in 32 bits and pass. With 12 bytes, at most 2 offsets are accepted.
    if (count > (length - 4) / 4)
    {
        DebugConsole->Output("Game data: chunk TPAG counts %u entries in %u bytes\n", count, length);
        return false;
    }
    // The loader writes each entry's page index back through these pointers: an entry that does
    // not lie wholly inside the container refuses the file.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = ReadU32(body + 4 + i * 4);
        if (offset != 0 && !Form_InBounds(offset, sizeof(TexturePageEntry)))
        {
            DebugConsole->Output("Game data: chunk TPAG entry %u at %u lies outside the container\n", i, offset);
            return false;
        }
    }
    s_entries = static_cast<TexturePageEntry**>(MM_Alloc(sizeof(void*) * (count ? count : 1), true));
    s_entryCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = ReadU32(body + 4 + i * 4);
        // A zero offset keeps its place as a null entry, so the later entries keep their numbers.
        s_entries[i] = offset ? reinterpret_cast<TexturePageEntry*>(base + offset) : nullptr;
    }
    return true;
}

TexturePageEntry* TPAG_GetEntry(int32_t index)
{
    return (index >= 0 && index < s_entryCount) ? s_entries[index] : nullptr;
}

int32_t TPAG_GetCount()
{
    return s_entryCount;
}

// Makes one page per texture of the file, then rewrites the page field of the TPAG entries from
// file numbers to table indexes. The rewrite happens in the game data itself, so running it twice
// over the same data would map numbers that are already mapped.
bool TXTR_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    // The TPAG chunk comes earlier in the file; the loader kept its body for this moment.
    if (GameLoad.tpagBody && !TPAG_Load(GameLoad.tpagBody, GameLoad.tpagLength, base)) return false;
    if (!body || length < 4) return true;
    const uint32_t n = ReadU32(body);
    if (n > (length - 4) / 4)
    {
        DebugConsole->Output("Game data: chunk TXTR counts %u textures in %u bytes\n", n, length);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t entryOffset = ReadU32(body + 4 + i * 4);
        // Eight bytes are checked because two words are read from the entry below: the flags and
        // the image offset.
        if (entryOffset != 0 && !Form_InBounds(entryOffset, 8))
        {
            DebugConsole->Output("Game data: chunk TXTR entry %u at %u lies outside the container\n", i,
                                 entryOffset);
            return false;
        }
    }
    // Offsets of the chunk's end and of its body inside the container: an image is read only
    // from the chunk's own bytes.
    const uint32_t bodyAt = uint32_t(body - base), chunkEnd = bodyAt + length;
    // Maps a texture's number in the file to its page index. The two differ when pages already
    // exist or when freed slots are reused.
    auto* mapping = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * (n ? n : 1), true));
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t entryOffset = ReadU32(body + 4 + i * 4);
        uint32_t flags = 0, imageOffset = 0;
        if (entryOffset)
        {
            flags = ReadU32(base + entryOffset);
            imageOffset = ReadU32(base + entryOffset + 4);
        }
        // A zero entry offset leaves imageOffset at 0, which lies before the chunk's body, so that
        // texture becomes an empty page too.
        const bool inside = imageOffset >= bodyAt && imageOffset < chunkEnd;
        uint8_t* image = base + imageOffset;
        // A texture that cannot be made still takes its page slot, so the indexes keep their order.
        mapping[i] = inside ? TexturePage_Load(image, size_t(chunkEnd - imageOffset), int(flags & 1))
                            : NewPage(nullptr, 0, 0, 1.0f, 1.0f);
    }
    for (int32_t i = 0; i < s_entryCount; ++i)
    {
        TexturePageEntry* e = s_entries[i];
        if (!e) continue;
        int16_t c;
        std::memcpy(&c, &e->page, 2);
        // With two textures mapped to pages 5 and 6, an entry holding 1 becomes 6. The field is a
        // signed 16-bit number, so page indexes have to stay below 32768 to survive the store.
        if (c >= 0 && uint32_t(c) < n)
            e->page = int16_t(mapping[c] & 0xFFFF);
        else
        {
            DebugConsole->Output("what!!!!\n");
            e->page = kUnusablePage;
        }
    }
    MemoryManager_Free(mapping);
    return true;
}

// --- Handles ----------------------------------------------------------------------------------

int32_t TextureHandle_FromEntry(const TexturePageEntry* entry)
{
    // Finds the entry by address, so a copy of an entry has no handle. The search is linear in the
    // number of entries.
    for (int32_t i = 0; i < s_entryCount; ++i)
        if (s_entries[i] == entry) return GR_ENTRY_HANDLE_BASE + i;
    return -1;
}

TexturePageEntry* TextureHandle_GetEntry(int32_t handle)
{
    if (handle < GR_ENTRY_HANDLE_BASE) return nullptr;
    return TPAG_GetEntry(handle - GR_ENTRY_HANDLE_BASE);
}

// A handle is either a page index or GR_ENTRY_HANDLE_BASE plus an entry number. Live pages are
// tried first, so the two ranges stay apart only while the table is shorter than the base.
int32_t TextureHandle_GetPage(int32_t handle)
{
    if (Live(handle)) return handle;
    if (handle == -1) return -1;
    TexturePageEntry* e = TextureHandle_GetEntry(handle);
    return (e && Live(e->page)) ? e->page : -1;
}

uint32_t Colour_ToARGB(uint32_t colour, double alpha)
{
    // The range is tested before the conversion because turning NaN or a double outside int's
    // range into an int is undefined. Fractions are cut off, so 0.5 gives 127 and 1.0 gives 255.
    double a = alpha * 255.0;
    int ai;
    if (!(a == a))
        ai = 0;
    else if (a >= 256.0)
        ai = 255;
    else if (a <= -1.0)
        ai = 0;
    else
        ai = int(a);
    if (ai > 255) ai = 255;
    if (ai < 0) ai = 0;
    return Colour_ToARGBByte(colour, uint8_t(ai));
}

// --- Emitters ---------------------------------------------------------------------------------

bool TexturePage_Draw(int32_t page, float x, float y)
{
    TexturePage* p = Live(page);
    if (!p) return false;
    const float xy[8] = {x, y, x + p->width, y, x + p->width, y + p->height, x, y + p->height};
    return EmitFour(p->texture, xy, 0, 0, p->width * p->texelWidth, p->height * p->texelHeight,
                    Colour_ToARGBByte(0xFFFFFF, g_DrawState.alpha), g_DrawState.cornerIds);
}

bool TPE_Draw(TexturePageEntry* e, float x, float y)
{
    TexturePage* p = EntryPage(e);
    if (!p) return false;
    // A zero size is replaced in the entry itself, so the change lasts and later draws see 1 as
    // well.
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
    // The target rectangle places the stored pixels inside the frame whose corner is (x, y). The
    // source rectangle is stretched over it when the two sizes differ.
    const float l = x + e->targetX, t = y + e->targetY, r = l + e->targetWidth, b = t + e->targetHeight;
    const float xy[8] = {l, t, r, t, r, b, l, b};
    return EmitFour(p->texture, xy, e->sourceX * p->texelWidth, e->sourceY * p->texelHeight,
                    (e->sourceX + e->sourceWidth) * p->texelWidth,
                    (e->sourceY + e->sourceHeight) * p->texelHeight,
                    Colour_ToARGBByte(0xFFFFFF, g_DrawState.alpha), g_DrawState.cornerIds);
}

bool TPE_DrawPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                 float y4, uint32_t colour, double alpha)
{
    TexturePage* p = EntryPage(e);
    if (!p) return false;
    // The four points are used as given, clockwise from the top-left. The entry's target offset
    // and size play no part, so the stored pixels fill the whole shape.
    const float xy[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    return EmitFour(p->texture, xy, e->sourceX * p->texelWidth, e->sourceY * p->texelHeight,
                    (e->sourceX + e->sourceWidth) * p->texelWidth,
                    (e->sourceY + e->sourceHeight) * p->texelHeight, Colour_ToARGB(colour, alpha),
                    g_DrawState.cornerIds);
}

bool TexturePage_DrawExt(int32_t page, float xo, float yo, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, double alpha)
{
    TexturePage* p = Live(page);
    if (!p) return false;
    // A page whose image failed to load has size 0. It becomes 8 by 8 for good, with a texel of
    // 1/8 so that the coordinates still run from 0 to 1.
    if (p->width == 0 || p->height == 0)
    {
        p->width = p->height = 8;
        p->texelWidth = p->texelHeight = 0.125f;
    }
    // The offsets are measured from the origin, so (x, y) is where the origin lands and what the
    // quad turns about. An origin of 8 on a page 32 wide at scale 2 spans -16 to 48.
    const float l = -xscale * xo, t = -yscale * yo;
    float xy[8];
    Corners(xy, x, y, l, t, l + xscale * p->width, t + yscale * p->height, angle, 0.001f);
    return EmitFour(p->texture, xy, 0, 0, p->width * p->texelWidth, p->height * p->texelHeight,
                    Colour_ToARGB(colour, alpha), false);
}

bool TPE_DrawExt(TexturePageEntry* e, float xo, float yo, float x, float y, float xscale, float yscale,
                 float angle, uint32_t colour, double alpha)
{
    TexturePage* p = EntryPage(e);
    if (!p) return false;
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
    // The target offset is counted before scaling: targetX 3 with origin 8 at scale 2 puts the
    // left side at -10.
    const float l = (e->targetX - xo) * xscale, t = (e->targetY - yo) * yscale;
    float xy[8];
    Corners(xy, x, y, l, t, l + xscale * e->targetWidth, t + yscale * e->targetHeight, angle, 0.001f);
    return EmitFour(p->texture, xy, e->sourceX * p->texelWidth, e->sourceY * p->texelHeight,
                    (e->sourceX + e->sourceWidth) * p->texelWidth,
                    (e->sourceY + e->sourceHeight) * p->texelHeight, Colour_ToARGB(colour, alpha),
                    g_DrawState.cornerIds);
}

bool TexturePage_DrawPart(int32_t page, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, double alpha)
{
    TexturePage* p = Live(page);
    if (!p) return false;
    float xy[8];
    // The part's top-left corner is both the draw position and the pivot. The part is not clipped
    // to the page.
    Corners(xy, x, y, 0, 0, xscale * width, yscale * height, angle, 0.001f);
    return EmitFour(p->texture, xy, left * p->texelWidth, top * p->texelHeight,
                    (left + width) * p->texelWidth, (top + height) * p->texelHeight,
                    Colour_ToARGB(colour, alpha), false);
}

bool TPE_DrawPart(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, double alpha)
{
    TexturePage* p = EntryPage(e);
    if (!p) return false;
    const Trim t = TrimPart(e, left, top, width, height, x, y, xscale, yscale, angle);
    // Texels stored per frame pixel, for entries whose image is kept at another size than it is
    // drawn. A source width of 64 for a target of 128 gives 0.5, so an offset of 20 moves 10
    // texels. A zero target falls back to 1 to avoid the division.
    const float r = e->targetWidth ? float(e->sourceWidth) / e->targetWidth : 1.0f;
    const float q = e->targetHeight ? float(e->sourceHeight) / e->targetHeight : 1.0f;
    float xy[8];
    Corners(xy, t.x, t.y, 0, 0, xscale * t.width, yscale * t.height, angle, 0.001f);
    const float u0 = (e->sourceX + r * t.left) * p->texelWidth,
                u1 = (e->sourceX + r * (t.left + t.width)) * p->texelWidth;
    const float v0 = (e->sourceY + q * t.top) * p->texelHeight,
                v1 = (e->sourceY + q * (t.top + t.height)) * p->texelHeight;
    uint32_t c = Colour_ToARGB(colour, alpha);
    const bool ids = g_DrawState.cornerIds;
    // The ids follow the corners, not the order of the vertices below, so the top-left is 0 here
    // as it is in WriteQuad.
    const uint32_t tl = ids ? WithId(c, 0) : c, tr = ids ? WithId(c, 1) : c, br = ids ? WithId(c, 2) : c,
                   bl = ids ? WithId(c, 3) : c;
    const float z = g_DrawState.depth;
    // This form splits the quad along the other diagonal: the triangles top-right, bottom-right,
    // bottom-left and bottom-left, top-left, top-right.
    const uint32_t corners[4] = {tl, tr, br, bl};
    TexturedVertex* v = AllocQuad(p->texture, ColoursOf(corners));
    v[0] = {xy[2], xy[3], z, tr, u1, v0};
    v[1] = {xy[4], xy[5], z, br, u1, v1};
    v[2] = {xy[6], xy[7], z, bl, u0, v1};
    v[3] = {xy[0], xy[1], z, tl, u0, v0};
    return true;
}

bool TexturePage_DrawGeneral(int32_t page, float left, float top, float width, float height, float x, float y,
                             float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, double alpha)
{
    TexturePage* p = Live(page);
    if (!p) return false;
    float xy[8];
    // The threshold is ten times that of the single-colour forms: an angle of 0.005 radians is
    // ignored here but applied by TexturePage_DrawPart.
    Corners(xy, x, y, 0, 0, xscale * width, yscale * height, angle, 0.01f);
    // Converts black just to obtain the alpha byte, so that this form cuts fractions off exactly
    // as Colour_ToARGB does.
    const uint32_t a = Colour_ToARGB(0, alpha) >> 24;
    const uint32_t c[4] = {Colour_ToARGBByte(c1, uint8_t(a)), Colour_ToARGBByte(c2, uint8_t(a)),
                           Colour_ToARGBByte(c3, uint8_t(a)), Colour_ToARGBByte(c4, uint8_t(a))};
    WriteQuad(p->texture, xy, left * p->texelWidth, top * p->texelHeight,
              (left + width) * p->texelWidth, (top + height) * p->texelHeight, c, false);
    return true;
}

bool TPE_DrawGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4, double alpha)
{
    TexturePage* p = EntryPage(e);
    if (!p) return false;
    const Trim t = TrimPart(e, left, top, width, height, x, y, xscale, yscale, angle);
    float xy[8];
    Corners(xy, t.x, t.y, 0, 0, xscale * t.width, yscale * t.height, angle, 0.01f);
    // Rounded, unlike the cut-off alpha of TexturePage_DrawGeneral, so the same alpha can differ
    // by one step between the two.
    const uint8_t a = RoundedAlpha(alpha);
    uint32_t c[4] = {Colour_ToARGBByte(c1, a), Colour_ToARGBByte(c2, a), Colour_ToARGBByte(c3, a),
                     Colour_ToARGBByte(c4, a)};
    // Added here because TexturePage_EmitQuad writes the colours as they are.
    if (g_DrawState.cornerIds)
        for (int i = 0; i < 4; ++i)
            c[i] = WithId(c[i], i);
    TexturePage_EmitQuad(
        p->texture, xy, (e->sourceX + t.left) * p->texelWidth, (e->sourceY + t.top) * p->texelHeight,
        (e->sourceX + t.left + t.width) * p->texelWidth, (e->sourceY + t.top + t.height) * p->texelHeight, c);
    return true;
}

// Corners and colours both run clockwise from the top-left. A caller that wants corner ids must
// put them into the colours beforehand.
void TexturePage_EmitQuad(Texture* texture, const float* xy8, float uLeft, float vTop, float uRight,
                          float vBottom, const uint32_t* colours4)
{
    WriteQuad(texture, xy8, uLeft, vTop, uRight, vBottom, colours4, false);
}

bool TexturePage_DrawTiled(int32_t page, float xo, float yo, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float regionLeft, float regionTop, float regionWidth,
                           float regionHeight, uint32_t colour, double alpha)
{
    TexturePage* p = Live(page);
    if (!p) return false;
    // Whole pixels per tile. A tile under one pixel, infinite or NaN draws nothing; one wider than
    // any view is drawn once, its step held where an int still counts it.
    const float fw = std::trunc(p->width * xscale), fh = std::trunc(p->height * yscale);
    // Written as a negation so that NaN, which fails each comparison, is refused too.
    if (!(fw >= 1.0f && fh >= 1.0f && std::isfinite(fw) && std::isfinite(fh))) return false;
    // The step is cut to whole pixels but the quad keeps its full size: a page 10 wide at scale
    // 1.25 is drawn 12.5 wide every 12 pixels, so neighbours overlap by half a pixel.
    const int tw = int(std::min(fw, kMaxTileStep)), th = int(std::min(fh, kMaxTileStep));
    const uint32_t word = Colour_ToARGBByte(colour, RoundedAlpha(alpha));
    // Finds the last tile position whose tile still reaches the region's start. For position 5,
    // step 16 and a region at 100: the remainder 5 becomes -11, the jump of 5 steps gives 69 and
    // the walk stops at 85, whose tile ends at 101. An axis that is not tiled keeps its rounded
    // position.
    auto start = [](float pos, int step, float regionStart, bool tiled)
    {
        double s = std::nearbyint(double(pos));
        if (tiled)
        {
            s = std::fmod(s, double(step));
            if (s > 0) s -= step;
            // Jump close first so that a far-away origin costs no long walk.
            if (s + step < regionStart) s += std::floor((regionStart - s) / step - 1) * step;
            while (s + step < regionStart)
                s += step;
        }
        return s;
    };
    const float uMax = p->width * p->texelWidth, vMax = p->height * p->texelHeight;
    const float z = g_DrawState.depth;
    for (double xs = start(x, tw, regionLeft, htiled); xs < regionLeft + regionWidth; xs += tw)
    {
        double ys = start(y, th, regionTop, vtiled);
        for (; ys < regionTop + regionHeight; ys += th)
        {
            const float l = float(xs - xscale * xo), t = float(ys - yscale * yo);
            const float r = l + xscale * p->width, b = t + yscale * p->height;
            TexturedVertex* v = AllocQuad(p->texture, word == 0xFFFFFFFFu ? GR_COLOURS_OPAQUE_WHITE : GR_COLOURS_OTHER);
            v[0] = {l, t, z, word, 0, 0};
            v[1] = {r, t, z, word, uMax, 0};
            v[2] = {r, b, z, word, uMax, vMax};
            v[3] = {l, b, z, word, 0, vMax};
            if (!vtiled) break;
        }
        if (!htiled) break;
    }
    return true;
}

// Covers the view rectangle and ignores the region arguments. The number of tiles is worked out
// first, so that the vertices can be allocated in large blocks instead of one quad at a time.
bool TPE_DrawTiled(TexturePageEntry* e, float xo, float yo, float x, float y, float xscale, float yscale,
                   bool htiled, bool vtiled, float, float, float, float, uint32_t colour, double alpha)
{
    if (!e || xscale < 0.0001f || yscale < 0.0001f) return false;
    TexturePage* p = EntryPage(e);
    if (!p) return false;
    if (!htiled && !vtiled) return TPE_DrawExt(e, xo, yo, x, y, xscale, yscale, 0, colour, alpha);
    const GR_IntRect& view = g_Transform.viewRect;
    // An infinite tile (a huge scale overflows the float) counts no columns: nothing is drawn.
    const float tw = e->frameWidth * xscale, th = e->frameHeight * yscale;
    if (!(tw > 0 && th > 0 && std::isfinite(tw) && std::isfinite(th))) return false;
    float w = tw, h = th;
    if (htiled)
    {
        // Two spare columns make up for a start up to two tiles left of the view. For a view 640
        // wide and tiles of 64, 703 / 64 + 2 is cut to 12 columns; with x at 10 they run from -54
        // to 714.
        w = std::trunc(((view.right - view.left) + (tw - 1)) / tw + 2) * tw;
        x = view.left + std::fmod(x - view.left, tw) - tw;
    }
    if (vtiled)
    {
        h = std::trunc(((view.bottom - view.top) + (th - 1)) / th + 2) * th;
        y = view.top + std::fmod(y - view.top, th) - th;
    }
    const uint32_t c = Colour_ToARGB(colour, alpha);
    const bool ids = g_DrawState.cornerIds;
    // The ids follow this form's own vertex order, which starts at the bottom-left, so id 0 is not
    // the top-left corner as it is in WriteQuad.
    const uint32_t cBL = ids ? WithId(c, 0) : c, cTL = ids ? WithId(c, 1) : c, cTR = ids ? WithId(c, 2) : c,
                   cBR = ids ? WithId(c, 3) : c;
    // Gets the counts back from the covered size. An axis that is not tiled still has the size of
    // one tile and gives 1.
    const int64_t columns = int64_t(w / tw), rows = int64_t(h / th);
    if (columns <= 0 || rows <= 0) return true;
    const float u0 = e->sourceX * p->texelWidth, u1 = (e->sourceX + e->sourceWidth) * p->texelWidth;
    const float v0 = e->sourceY * p->texelHeight, v1 = (e->sourceY + e->sourceHeight) * p->texelHeight;
    const float qw = e->targetWidth * xscale, qh = e->targetHeight * yscale;
    const float z = g_DrawState.depth;
    const uint32_t corners[4] = {cBL, cTL, cTR, cBR};
    const GR_VertexColours colours = ColoursOf(corners);
    // Allocations never exceed the batch, however many tiles a row has.
    const int64_t maxTiles = VertexBatch_MaxQuads();
    // `left` counts the tiles still to be written and `inAlloc` those that fit in the current
    // block. If the batch took 2000 quads, 5000 tiles would be allocated as 2000, 2000 and 1000.
    // Exactly as many are written as were allocated, so no vertex is left unset.
    int64_t left = columns * rows, inAlloc = 0;
    TexturedVertex* v = nullptr;
    float rowY = y;
    for (int64_t row = 0; row < rows; ++row, rowY += th)
    {
        float colX = x;
        for (int64_t col = 0; col < columns; ++col, colX += tw)
        {
            // A block may end in the middle of a row, so the test sits in the inner loop and the
            // tile position carries on unchanged.
            if (inAlloc == 0)
            {
                inAlloc = left < maxTiles ? left : maxTiles;
                v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(p->texture, 24, int(inAlloc), colours));
            }
            const float l = colX + e->targetX * xscale, t = rowY + e->targetY * yscale;
            const float r = l + qw, b = t + qh;
            v[0] = {l, b, z, cBL, u0, v1};
            v[1] = {l, t, z, cTL, u0, v0};
            v[2] = {r, t, z, cTR, u1, v0};
            v[3] = {r, b, z, cBR, u1, v1};
            v += 4;
            --inAlloc;
            --left;
        }
    }
    return true;
}
