// CSprite operations of sprites made while the game runs: frames from image files, decoded pixels
// and captured bitmaps, copies, merges, alpha from another sprite and frames read back from the
// game data's texture pages (see Sprite_Class.h). Every sprite built here holds one CBitmap32 per
// frame, one own texture per frame and local texture-page entries.
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Support/Support_File.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The length is tested before any byte is read, so a file shorter than three bytes is simply not a
// JPEG.
bool IsJPEG(const uint8_t* d, size_t n)
{
    return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}
// Only the four letters shared by GIF87a and GIF89a are compared, so both versions pass.
bool IsGIF(const uint8_t* d, size_t n)
{
    return n >= 4 && std::memcmp(d, "GIF8", 4) == 0;
}

// Grows the frame bitmap array to `count` entries, new ones null.
void GrowBitmaps(CBitmap32**& bitmaps, int32_t oldCount, int32_t count)
{
    // The array never shrinks below one element, so a count of 0 does not ask for a zero-byte
    // block. Only the slots from `oldCount` on are nulled; passing 0 there wipes old pointers too.
    bitmaps = static_cast<CBitmap32**>(MM_Realloc(bitmaps, sizeof(CBitmap32*) * size_t(std::max(count, 1))));
    for (int32_t i = std::max(oldCount, 0); i < count; ++i)
        bitmaps[i] = nullptr;
}

// A clear (transparent black) bitmap of that size.
CBitmap32* ClearBitmap(int32_t w, int32_t h)
{
    // Sizes below 1 are raised to 1. The result can still be invalid, in which case the fill is
    // skipped, and the caller owns it either way.
    CBitmap32* b = new CBitmap32(std::max(w, 1), std::max(h, 1), 0u);
    if (b->IsValid()) std::fill(b->GetPixels(), b->GetPixels() + size_t(b->GetWidth()) * b->GetHeight(), 0u);
    return b;
}

// Clearing a sprite forgets its slot's index and name; operations that rebuild a sprite in its
// slot keep them.
struct KeepIdentity
{
    // This must be constructed before Clear() runs, since it reads the name and index that Clear()
    // forgets. Only the name pointer is saved, not its characters.
    explicit KeepIdentity(CSprite& s) : sprite(s), name(s.name), index(s.index) {}
    // Restoring in the destructor covers the early returns as well, so a failed load still leaves
    // the slot with its own name and index.
    ~KeepIdentity()
    {
        sprite.name = name;
        sprite.index = index;
    }
    // A copy would write the saved values back a second time, at a moment nobody chose.
    KeepIdentity(const KeepIdentity&) = delete;
    KeepIdentity& operator=(const KeepIdentity&) = delete;
    CSprite& sprite;
    const char* name;
    int32_t index;
};

// The frame bitmap of a captured image: its alpha kept (32-bit) or made opaque, then the
// background removal and edge smoothing passes.
CBitmap32* FrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool is32Bit)
{
    return is32Bit ? CBitmap32::From32(bitmap, transparent, smooth)
                   : CBitmap32::FromTBitmap(bitmap, transparent, smooth);
}
} // namespace

// Tries the loaders in turn until one accepts the file. A ".json" path that the skeleton loader
// refuses is still read and tried as an image. The preload argument is ignored: LoadFromPixels
// sets the flag to true.
bool CSprite::LoadFromFile(const char* path, int32_t imageCount, bool precise, bool transparent, bool smooth,
                           bool /*preload*/, int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    if (!path) return false;
    if (Sprite_HasExtension(path, ".json") && LoadSkeletonFile(path)) return true;
    int32_t size = 0;
    // A file in the save area hides one of the same name in the program area.
    uint8_t* data = SaveArea_FileExists(path) ? SaveArea_ReadFile(path, &size) : ProgramArea_ReadFile(path, &size);
    if (!data) return false;
    const size_t length = size_t(std::max(size, 0));
    bool ok = false;
    if (IsJPEG(data, length))
        ok = LoadJPEG(data, length, imageCount, precise, transparent, smooth, xOrigin, yOrigin, keepAlpha);
    if (!ok && IsGIF(data, length))
        ok = LoadGIF(data, length, imageCount, precise, transparent, smooth, xOrigin, yOrigin, keepAlpha);
    // PNG has no signature test here. It is the last attempt for everything, including data that
    // began like a JPEG or GIF but failed to load as one.
    if (!ok) ok = LoadPNG(data, length, imageCount, precise, transparent, smooth, xOrigin, yOrigin, keepAlpha);
    MemoryManager_Free(data);
    return ok;
}

bool CSprite::LoadPNG(const uint8_t* data, size_t length, int32_t imageCount, bool precise, bool transparent,
                      bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    int w = 0, h = 0;
    // These pixels stay with the PNG decoder and are released by PNG_Free, whereas the JPEG and
    // GIF loaders hand over a block that the caller frees.
    uint32_t* px = data ? PNG_Load(data, length, &w, &h, false) : nullptr;
    const bool ok =
        px && LoadFromPixels(px, w, h, imageCount, precise, transparent, smooth, xOrigin, yOrigin, keepAlpha);
    // The pixels go only after LoadFromPixels has cut its own frame bitmaps from them; freeing
    // earlier would pull them from under the loader.
    PNG_Free();
    return ok;
}

bool CSprite::LoadJPEG(const uint8_t* data, size_t length, int32_t imageCount, bool precise, bool transparent,
                       bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    int w = 0, h = 0;
    uint32_t* px = data ? JPEG_Load(data, length, &w, &h) : nullptr;
    const bool ok =
        px && LoadFromPixels(px, w, h, imageCount, precise, transparent, smooth, xOrigin, yOrigin, keepAlpha);
    MemoryManager_Free(px);
    return ok;
}

bool CSprite::LoadGIF(const uint8_t* data, size_t length, int32_t imageCount, bool precise, bool transparent,
                      bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    int w = 0, h = 0;
    uint32_t* px = data ? GIF_Load(data, length, &w, &h) : nullptr;
    const bool ok =
        px && LoadFromPixels(px, w, h, imageCount, precise, transparent, smooth, xOrigin, yOrigin, keepAlpha);
    MemoryManager_Free(px);
    return ok;
}

// Turns decoded pixels into a finished sprite. If LoadStrip fails, the sprite has already been
// cleared, so its former frames are gone. When decoding itself fails, the callers never get here
// and the old sprite survives.
bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t imageCount, bool preciseIn,
                             bool transparentIn, bool smoothIn, int32_t xOriginIn, int32_t yOriginIn, bool keepAlpha)
{
    BitmapLoader* loader = BitmapLoader_Create(pixels, w, h);
    const bool ok = LoadStrip(loader, transparentIn, smoothIn, imageCount, keepAlpha);
    delete loader;
    if (!ok) return false;
    xOrigin = xOriginIn;
    yOrigin = yOriginIn;
    bboxMode = 0;
    preload = true;
    precise = preciseIn;
    // The textures, entries, box and mask all derive from the frame bitmaps, so they are rebuilt
    // after the frames and the `precise` and `bboxMode` settings are in place. CreateFromBitmap,
    // AddFrameFromBitmap and Merge end with the same sequence.
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}

bool CSprite::LoadStrip(IBitmapLoader* loader, bool transparentIn, bool smoothIn, int32_t n, bool keepAlpha)
{
    // The strip is fetched before the sprite is cleared and belongs to this method, which deletes
    // it once converted.
    TBitmap* strip = loader ? loader->GetFrame(0) : nullptr;
    KeepIdentity keep(*this);
    Clear();
    transparent = transparentIn;
    smooth = smoothIn;
    // Without a bitmap the sprite keeps no frames: frames without pixels could not be drawn or
    // saved.
    if (!strip)
    {
        DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    n = std::max(n, 1);
    // Integer division drops leftover columns: a strip 100 wide with 3 frames gives frames 33 wide
    // starting at 0, 33 and 66, and column 99 is unused. A strip 4 wide with 8 frames gives width
    // 0 and is refused below.
    const int32_t frameWidth = strip->GetWidth() / n, frameHeight = strip->GetHeight();
    // With `keepAlpha` the transparent and smooth passes are switched off for the pixels, although
    // the sprite still stores both flags.
    CBitmap32* whole = keepAlpha ? CBitmap32::FromTBitmapMode(strip, false, false, 1)
                                 : CBitmap32::FromTBitmap(strip, transparentIn, smoothIn);
    delete strip;
    // More frames than columns would cut frames 0 pixels wide.
    if (!whole->IsValid() || frameWidth <= 0 || frameHeight <= 0)
    {
        delete whole;
        DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    width = frameWidth;
    height = frameHeight;
    bitmaps = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*) * size_t(n), true));
    for (int32_t i = 0; i < n; ++i)
        bitmaps[i] = new CBitmap32(*whole, i * frameWidth, 0, frameWidth, frameHeight);
    // Both counts are set together and only after every slot is filled, so each frame has its
    // bitmap.
    bitmapCount = frameCount = n;
    delete whole;
    return true;
}

// Rebuilds the sprite as a single frame the size of the bitmap. The bitmap is not deleted here,
// unlike the strip in LoadStrip. Its failure shows only as a sprite left with no frames.
void CSprite::CreateFromBitmap(TBitmap* bitmap, bool preciseIn, bool transparentIn, bool smoothIn, bool preloadIn,
                               int32_t xOriginIn, int32_t yOriginIn, bool is32Bit)
{
    KeepIdentity keep(*this);
    Clear();
    CBitmap32* frame = FrameFromBitmap(bitmap, transparentIn, smoothIn, is32Bit);
    if (!frame->IsValid())
    {
        delete frame;
        return; // nothing readable: the sprite stays without frames
    }
    frameCount = 1;
    width = frame->GetWidth();
    height = frame->GetHeight();
    precise = preciseIn;
    transparent = transparentIn;
    smooth = smoothIn;
    preload = preloadIn;
    bboxMode = 0;
    xOrigin = xOriginIn;
    yOrigin = yOriginIn;
    bitmaps = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
    bitmaps[0] = frame;
    bitmapCount = 1;
    DebugConsole->Output("Init Texture\n");
    InitTexture();
    DebugConsole->Output("Init local TPE\n");
    InitLocalTPE();
    DebugConsole->Output("Compute Bounding Box\n");
    ComputeBoundingBox();
    DebugConsole->Output("Create Mask\n");
    CreateMask();
}

// Appends one frame and rebuilds everything derived from the frames. The transparent and smooth
// arguments affect this frame's pixels only; the sprite's own flags keep their values.
bool CSprite::AddFrameFromBitmap(TBitmap* bitmap, bool transparentIn, bool smoothIn, bool is32Bit)
{
    if (kind != 0) return false;
    // Every frame needs a bitmap from now on: one drawing from the game data reads its own back.
    if (DrawsFromGameData())
    {
        // The read-back needs the entries, so they are dropped only after it succeeds. On failure
        // they stay and the sprite goes on drawing from the game data. Only the pointer array is
        // freed, not the entries it points to.
        if (!LoadBitmapsFromTextures()) return false;
        MemoryManager_Free(entries);
        entries = nullptr;
    }
    CBitmap32* frame = FrameFromBitmap(bitmap, transparentIn, smoothIn, is32Bit);
    if (!frame->IsValid())
    {
        delete frame;
        return false;
    }
    // The first frame decides the sprite's size; each later one is resized to it, so a 20 by 20
    // bitmap added to a 32 by 32 sprite becomes 32 by 32.
    if (frameCount <= 0)
    {
        width = frame->GetWidth();
        height = frame->GetHeight();
    }
    frame->Resize(width, height);
    const int32_t at = frameCount;
    // Slots are nulled from `bitmapCount`, not from `at`, so a gap between the two counts would
    // hold null rather than stray pointers.
    GrowBitmaps(bitmaps, bitmapCount, at + 1);
    bitmaps[at] = frame;
    bitmapCount = frameCount = at + 1;
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}

void CSprite::Assign(const CSprite& source)
{
    // Self-assignment has to stop before Clear(), which would wipe the source. A source of another
    // kind leaves the destination untouched.
    if (source.kind != 0 || &source == this) return;
    KeepIdentity keep(*this);
    Clear();
    width = source.width;
    height = source.height;
    bbox = source.bbox;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    precise = source.precise;
    xOrigin = source.xOrigin;
    yOrigin = source.yOrigin;
    frameCount = source.frameCount;
    boundingRadius = source.boundingRadius;
    // The game data's entries are shared, but each sprite owns its array of pointers to them.
    if (source.DrawsFromGameData())
    {
        entries = static_cast<TexturePageEntry**>(
            MM_Alloc(sizeof(TexturePageEntry*) * size_t(std::max(source.frameCount, 1)), true));
        std::memcpy(entries, source.entries, sizeof(TexturePageEntry*) * size_t(std::max(source.frameCount, 0)));
    }
    if (source.bitmapCount > 0)
    {
        bitmaps = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*) * size_t(source.bitmapCount), true));
        // The bitmaps are copied pixel by pixel, so later changes to one sprite do not show in the
        // other. Missing frames stay null at the same index.
        for (int32_t i = 0; i < source.bitmapCount; ++i)
            bitmaps[i] = source.bitmaps[i] ? new CBitmap32(*source.bitmaps[i]) : nullptr;
        bitmapCount = source.bitmapCount;
    }
    InitTexture();
    // A sprite drawing from the game data already has its entries from the copy above; local ones
    // are made only for frames of its own. The box is not recomputed either, having been copied.
    if (!source.DrawsFromGameData()) InitLocalTPE();
    CreateMask();
}

// Copies every frame out of its texture page into a bitmap. The entries are left in place, so the
// caller must drop them if the bitmaps are to take over. On failure no bitmaps remain.
bool CSprite::LoadBitmapsFromTextures()
{
    if (kind != 0 || !entries) return false;
    for (int32_t i = 0; i < bitmapCount; ++i)
        delete bitmaps[i];
    bitmapCount = 0;
    // An old count of 0 makes GrowBitmaps null every slot, including those whose bitmaps were just
    // deleted.
    GrowBitmaps(bitmaps, 0, frameCount);
    for (int32_t i = 0; i < frameCount; ++i)
    {
        const TexturePageEntry* e = entries[i];
        // A frame without an entry is not a failure: it becomes a clear frame of the sprite's
        // size, so the later frames keep their indexes.
        if (!e)
        {
            bitmaps[i] = ClearBitmap(width, height);
            bitmapCount = i + 1;
            continue;
        }
        Texture* texture = TexturePage_GetTexture(e->page);
        const int sw = e->sourceWidth, sh = e->sourceHeight;
        uint32_t* px = texture && sw > 0 && sh > 0 ? Texture_GetPixels(texture, e->sourceX, e->sourceY, sw, sh)
                                                   : nullptr;
        if (!px)
        {
            // Frames half read back would pass for a sprite of its own while it still draws from
            // the game data's entries: none are kept.
            for (int32_t k = 0; k < bitmapCount; ++k)
                delete bitmaps[k];
            bitmapCount = 0;
            return false;
        }
        // A trimmed entry goes back to its place in a clear frame of the full size.
        const int fw = std::max<int>(e->frameWidth, 1), fh = std::max<int>(e->frameHeight, 1);
        const int tx = std::max<int>(e->targetX, 0), ty = std::max<int>(e->targetY, 0);
        CBitmap32* frame = ClearBitmap(fw, fh);
        // The copy is clipped to the frame. For a 64 by 64 frame, a 20 by 10 piece placed at (50,
        // 5) copies min(20, 14) = 14 columns and 10 rows, while the source still advances 20
        // pixels per row.
        const int cw = std::min(sw, fw - tx), ch = std::min(sh, fh - ty);
        // A piece placed beyond the right edge makes `cw` negative, which would become a huge byte
        // count in memcpy. A negative `ch` merely runs no rows.
        if (frame->IsValid() && cw > 0)
            for (int y = 0; y < ch; ++y)
                std::memcpy(frame->GetPixels() + size_t(ty + y) * fw + tx, px + size_t(y) * sw, size_t(cw) * 4);
        MemoryManager_Free(px);
        bitmaps[i] = frame;
        // The count follows the frames built so far, so the failure path above deletes exactly
        // those.
        bitmapCount = i + 1;
    }
    return true;
}

// The bitmap stays the sprite's property. Null comes back for an index out of range and for a
// sprite that holds no bitmaps.
CBitmap32* CSprite::GetBitmap(int32_t frame) const
{
    return frame >= 0 && frame < bitmapCount && bitmaps ? bitmaps[frame] : nullptr;
}

void CSprite::Merge(const CSprite& source)
{
    if (kind != 0 || source.kind != 0) return;
    if (frameCount <= 0)
    {
        width = source.width;
        height = source.height;
    }
    if (bitmapCount <= 0 || DrawsFromGameData())
    {
        Error_ReportRuntime("sprite_merge() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source.bitmapCount <= 0 || source.DrawsFromGameData())
    {
        Error_ReportRuntime("sprite_merge() requires the source sprite to have been duplicated", false);
        return;
    }
    // The source's frames are listed first: merging a sprite with itself grows the same array.
    std::vector<const CBitmap32*> added(size_t(source.frameCount), nullptr);
    for (int32_t i = 0; i < source.frameCount && i < source.bitmapCount; ++i)
        added[size_t(i)] = source.bitmaps[i];
    const int32_t at = frameCount;
    std::vector<CBitmap32*> copies;
    // All copies are finished before the array grows. A missing or invalid source frame becomes a
    // clear one, so positions still line up: merging 3 frames onto 4 gives 7, with source frame 1
    // at index 5.
    for (const CBitmap32* b : added)
    {
        CBitmap32* copy = b && b->IsValid() ? new CBitmap32(*b) : ClearBitmap(width, height);
        copy->Resize(width, height);
        copies.push_back(copy);
    }
    GrowBitmaps(bitmaps, bitmapCount, at + int32_t(copies.size()));
    for (size_t i = 0; i < copies.size(); ++i)
        bitmaps[at + int32_t(i)] = copies[i];
    bitmapCount = frameCount = at + int32_t(copies.size());
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

void CSprite::SetAlphaFromSprite(const CSprite& source)
{
    if (source.frameCount <= 0) return;
    if (DrawsFromGameData())
    {
        Error_ReportRuntime("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
                            false);
        return;
    }
    if (source.DrawsFromGameData())
    {
        Error_ReportRuntime("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated",
                            false);
        return;
    }
    // This also protects the remainder below from a division by zero.
    if (source.bitmapCount <= 0) return;
    for (int32_t i = 0; i < bitmapCount; ++i)
    {
        // A shorter source repeats: 5 frames taking alpha from 2 use source frames 0, 1, 0, 1, 0.
        const CBitmap32* other = source.bitmaps[i % source.bitmapCount];
        if (bitmaps[i] && other) bitmaps[i]->SetAlphaFromBitmap(*other);
    }
    // Only the textures and entries are rebuilt; the collision box and mask stay as they were
    // before the alpha changed.
    InitTexture();
    InitLocalTPE();
}
