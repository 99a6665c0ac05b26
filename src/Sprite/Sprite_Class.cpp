// CSprite: record reading, boxes, masks and the precise collision tests (see the header).
#include "Sprite/Sprite_Class.h"

#include "Code/Code_Console.h"
#include "Debug/Debug_Profiler.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Runner/Runner_Form.h"
#include "Sprite/SkeletonAnimation_Class.h"
#include "Sprite/Sprite_Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float kPi = 3.1415927f;

// A mapped frame coordinate as an integer; false for NaN, infinity or values beyond int32 (a zero
// scale maps no pixel).
bool ToPixel(float v, bool floorIt, int32_t* out)
{
    if (!std::isfinite(v)) return false;
    // Rounding differs only below zero: -0.5 floors to -1, outside the frame, but truncates to 0,
    // the first column. PreciseCollision truncates its mapped coordinates; the point, rectangle,
    // ellipse and line tests floor theirs.
    const float r = floorIt ? std::floor(v) : std::trunc(v);
    // 2^31 is exact as a float while the largest int32 is not, hence the open upper limit.
    // Converting a float outside the int32 range is undefined, so such values must stop here.
    if (r < -2147483648.0f || r >= 2147483648.0f) return false;
    *out = int32_t(r);
    return true;
}

// A vector bound (a real from the data) truncated, NaN as 0, far values held inside +-2^20.
int32_t VectorBound(float v)
{
    // NaN is the one value unequal to itself. It has to be caught first, since it passes through
    // std::clamp unchanged and its conversion to an integer is undefined.
    if (!(v == v)) return 0;
    return int32_t(std::trunc(std::clamp(v, -1048576.0f, 1048576.0f)));
}

// Reads the 32-bit word as signed: 0xFFFFFFFF becomes -1, the value LoadFromData looks for in the
// frame count.
int32_t I32(const uint8_t* p)
{
    return int32_t(Form_U32(p));
}
} // namespace

CSprite::CSprite()
{
    // Clear frees whatever these pointers and counts describe, so they must hold null and zero
    // before it runs. Clear then sets the remaining defaults.
    masks = nullptr;
    bitmaps = nullptr;
    textureIds = nullptr;
    entries = nullptr;
    skeleton = nullptr;
    vectorItems = nullptr;
    vectorFrames = nullptr;
    vectorItemCount = 0;
    maskCount = bitmapCount = textureCount = localEntryCount = 0;
    hasMasks = localEntries = false;
    Clear();
}

CSprite::~CSprite()
{
    Clear();
}

// Releases what the sprite owns and returns it to an empty 1 x 1 bitmap sprite. The constructor,
// the destructor and LoadFromData share it, so a new owned field needs its release and its default
// here.
void CSprite::Clear()
{
    FreeVectorData();
    vectorFromData = false;
    // Local entries were allocated one by one by InitLocalTPE. Entries of the game data point into
    // the loaded file, so for those only the pointer array is freed.
    if (localEntries && entries)
        for (int32_t i = 0; i < localEntryCount; ++i)
            MemoryManager_Free(entries[i]);
    if (localEntries || entries) MemoryManager_Free(entries);
    entries = nullptr;
    localEntries = false;
    localEntryCount = 0;
    for (int32_t i = 0; i < bitmapCount; ++i)
        delete bitmaps[i];
    MemoryManager_Free(bitmaps);
    bitmaps = nullptr;
    // Must come before textureIds is freed and textureCount is zeroed, because it walks both to
    // release the pages.
    FreeTextures();
    MemoryManager_Free(textureIds);
    textureIds = nullptr;
    bitmapCount = textureCount = frameCount = 0;
    width = height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    precise = true;
    xOrigin = yOrigin = 0;
    bbox = {0, 0, 0, 0};
    boundingRadius = 0;
    delete skeleton;
    skeleton = nullptr;
    FreeMasks();
    // The string is only forgotten, not freed: the sprite does not own its name.
    name = nullptr;
    index = 0;
    kind = 0;
}

// Reads the fixed fields first, then branches on the frame count at offset 56: -1 leads to vector
// or skeleton data, zero or more to a list of frame entries followed by packed masks. The sprite
// is cleared at the start, so a failed load does not bring back the earlier contents, and the
// fields read before the failure stay set.
bool CSprite::LoadFromData(const uint8_t* record, uint8_t* base)
{
    Clear();
    // 60 bytes reach to the end of the frame count. The parts behind it vary in length and get
    // their own checks before they are read.
    if (!Form_PointerInBounds(record, 60))
    {
        DebugConsole->Output("Sprite record outside the game data\n");
        return false;
    }
    width = I32(record + 4);
    height = I32(record + 8);
    // The record stores left, right, bottom, top, while SpriteRect is ordered left, top, right,
    // bottom. Assigning by field name keeps the two orders apart.
    bbox.left = I32(record + 12);
    bbox.right = I32(record + 16);
    bbox.bottom = I32(record + 20);
    bbox.top = I32(record + 24);
    transparent = Form_U32(record + 28) != 0;
    smooth = Form_U32(record + 32) != 0;
    preload = Form_U32(record + 36) != 0;
    bboxMode = I32(record + 40);
    precise = Form_U32(record + 44) != 0;
    xOrigin = I32(record + 48);
    yOrigin = I32(record + 52);
    const int32_t n = I32(record + 56);
    // A size of zero passes here; it is refused further down only if the record also carries
    // masks.
    if (width < 0 || height < 0 || width > kImageMaxSide || height > kImageMaxSide)
    {
        DebugConsole->Output("Sprite with an impossible size %d x %d\n", width, height);
        return false;
    }
    ComputeBoundingRadius();
    // With -1 in place of a count, the kind stands at offset 64 and the kind's own data starts at
    // offset 72.
    if (n == -1)
    {
        if (!Form_PointerInBounds(record, 72))
        {
            DebugConsole->Output("Sprite record outside the game data\n");
            return false;
        }
        kind = I32(record + 64);
        if (kind != 1 && kind != 2)
        {
            DebugConsole->Output("Sprite of unknown kind %d\n", kind);
            return false;
        }
        frameCount = 0;
        if (kind == 1)
        {
            // LoadVectorData expects this flag to be set beforehand, and Clear has just reset it.
            vectorFromData = true;
            const uint8_t* data = record + 72;
            // No length is read from the record for vector data, so the loader gets the distance
            // to the end of the game data as its limit.
            const size_t left = size_t(GameLoad.base + GameLoad.size - data);
            if (!LoadVectorData(data, left, xOrigin, yOrigin))
            {
                DebugConsole->Output("Sprite with broken vector data\n");
                return false;
            }
            return true;
        }
        return LoadSkeleton(record + 72);
    }
    // Each frame needs a 4-byte offset, so a count above a quarter of the data size cannot be
    // real. Checking it here also keeps the allocation below in proportion to the file.
    if (n < 0 || uint32_t(n) > (GameLoad.size / 4))
    {
        DebugConsole->Output("Sprite with an impossible frame count %d\n", n);
        return false;
    }
    kind = 0;
    // Covers the fixed fields, the offsets and the mask count behind them. With 3 frames that is
    // 60 + 12 + 4 = 76 bytes, and the mask count is read at offset 72.
    if (!Form_PointerInBounds(record, 60 + uint32_t(n) * 4 + 4))
    {
        DebugConsole->Output("Sprite record outside the game data\n");
        return false;
    }
    frameCount = n;
    // Asks for at least one slot, since a non-null array with localEntries false is what marks a
    // sprite as drawing from the game data, even with no frames.
    entries = static_cast<TexturePageEntry**>(MM_Alloc(sizeof(TexturePageEntry*) * size_t(std::max(n, 1)), true));
    for (int32_t i = 0; i < n; ++i)
    {
        // Offset 0 means a frame without an entry. It is stored as null, and GetTexture answers -1
        // for it.
        const uint32_t offset = Form_U32(record + 60 + i * 4);
        if (offset != 0 && !Form_InBounds(offset, 22))
        {
            DebugConsole->Output("Sprite frame entry outside the game data\n");
            return false;
        }
        entries[i] = offset ? reinterpret_cast<TexturePageEntry*>(base + offset) : nullptr;
    }
    const uint8_t* p = record + 60 + size_t(n) * 4;
    const uint32_t m = Form_U32(p);
    p += 4;
    if (m == 0) return true;
    // Stored masks use one bit per pixel, with each row padded to a whole byte: a 10 x 10 frame
    // takes 2 bytes per row and 20 bytes per mask.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    const size_t maskBytes = rowBytes * size_t(height);
    // Dividing the data size by the mask size tests the count without forming a product that could
    // overflow. The multiplication in the last condition is reached only after that test has
    // passed.
    if (width == 0 || height == 0 || m > GameLoad.size || (maskBytes && m > GameLoad.size / maskBytes) ||
        !Form_PointerInBounds(p, uint32_t(maskBytes * m)))
    {
        DebugConsole->Output("Sprite masks outside the game data\n");
        return false;
    }
    masks = static_cast<CollisionMask*>(MM_Alloc(sizeof(CollisionMask) * m, true));
    maskCount = int32_t(m);
    hasMasks = true;
    for (uint32_t i = 0; i < m; ++i)
    {
        CollisionMask& mask = masks[i];
        mask.size = width * height;
        mask.data = static_cast<uint8_t*>(MM_Alloc(size_t(mask.size), false));
        // Unpacks to one byte per pixel, highest bit first: x = 10 reads byte 1 of the row and
        // shifts it right by 7 - 2 = 5.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                mask.data[size_t(y) * width + x] = (p[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        p += maskBytes;
    }
    return true;
}

// The kind data is a 20-byte head, with three lengths and then two integers for the skeleton
// loader, followed by the bytes those lengths count.
bool CSprite::LoadSkeleton(const uint8_t* p)
{
    if (!Form_PointerInBounds(p, 20))
    {
        DebugConsole->Output("Sprite record outside the game data\n");
        return false;
    }
    const uint32_t L = Form_U32(p), A = Form_U32(p + 4), I = Form_U32(p + 8);
    // Summed in 64 bits because three 32-bit lengths could wrap around to a small total and pass
    // the bounds check.
    const uint64_t total = 20ull + L + A + I;
    if (total > GameLoad.size || !Form_PointerInBounds(p, uint32_t(total)))
    {
        DebugConsole->Output("Skeleton data of sprite %s outside the game data\n", name ? name : "");
        return false;
    }
    skeleton = new CSkeletonSprite();
    if (!skeleton->LoadFromData(p + 20, L, A, I, I32(p + 12), I32(p + 16)))
    {
        DebugConsole->Output("Sprite %s: its skeleton does not load\n", name ? name : "");
        // A skeleton that failed to load is dropped at once, so a non-null pointer means a loaded
        // one.
        delete skeleton;
        skeleton = nullptr;
        return false;
    }
    // With this count WrapFrame leaves ordinary non-negative frame numbers unchanged. Code that
    // loops over frames must therefore check the kind first, as CreateMask and CreateCollisionMask
    // do.
    frameCount = std::numeric_limits<int32_t>::max();
    return true;
}

// Takes over both the array and the bitmaps in it. The array must come from the memory manager,
// which frees it later, and must not be the sprite's current one, which is released first. Masks
// are not rebuilt here; CreateMask or CreateCollisionMask does that for the new frames.
void CSprite::AdoptBitmaps(CBitmap32** frames, int32_t count)
{
    for (int32_t i = 0; i < bitmapCount; ++i)
        delete bitmaps[i];
    MemoryManager_Free(bitmaps);
    bitmaps = frames;
    bitmapCount = frameCount = count;
    kind = 0;
    if (count > 0 && frames[0])
    {
        width = frames[0]->GetWidth();
        height = frames[0]->GetHeight();
    }
    // Frames of its own: the game data's entries (never owned) are forgotten, and the sprite
    // draws from textures and entries of its own.
    if (entries && !localEntries)
    {
        MemoryManager_Free(entries);
        entries = nullptr;
    }
    // The order matters: InitLocalTPE copies the texture ids that InitTexture creates into the
    // entries.
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
}

void CSprite::FreeTextures()
{
    for (int32_t i = 0; i < textureCount; ++i)
        if (textureIds && textureIds[i] >= 0)
        {
            TexturePage_Free(textureIds[i]);
            // Marks the page as gone, so that a second call, for instance from Clear after
            // InitTexture, does not free it twice.
            textureIds[i] = -1;
        }
}

void CSprite::InitTexture()
{
    if (kind == 1) InitVectorTextures();
    FreeTextures();
    // Frames from the game data use its texture pages, so no pages are made for them.
    if (entries && !localEntries) return;
    MemoryManager_Free(textureIds);
    textureIds = nullptr;
    textureCount = bitmapCount;
    if (bitmapCount <= 0) return;
    textureIds = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * size_t(bitmapCount), false));
    for (int32_t i = 0; i < bitmapCount; ++i)
    {
        // A negative id is kept as it is: it marks a frame without a page, which FreeTextures
        // skips and GetTexture hands on.
        textureIds[i] = TexturePage_CreateFromBitmap32(bitmaps[i]);
        if (preload && textureIds[i] >= 0) TexturePage_Preload(textureIds[i]);
    }
}

// Rebuilds the local entries from the current bitmaps and texture ids, so it has to run again
// after InitTexture has replaced the pages.
void CSprite::InitLocalTPE()
{
    if (entries && !localEntries) return;
    if (entries)
    {
        for (int32_t i = 0; i < localEntryCount; ++i)
            MemoryManager_Free(entries[i]);
        MemoryManager_Free(entries);
        entries = nullptr;
    }
    entries = static_cast<TexturePageEntry**>(MM_Alloc(sizeof(TexturePageEntry*) * size_t(std::max(bitmapCount, 1)), true));
    for (int32_t i = 0; i < bitmapCount; ++i)
    {
        TexturePageEntry* e = static_cast<TexturePageEntry*>(MM_Alloc(sizeof(TexturePageEntry), true));
        // The entry covers the whole bitmap, uncropped and unscaled: a 32 x 16 frame gives 0, 0,
        // 32, 16, 0, 0, 32, 16, 32, 16 and then its texture id. A missing bitmap gets size 0.
        const int16_t w = int16_t(bitmaps[i] ? bitmaps[i]->GetWidth() : 0),
                      h = int16_t(bitmaps[i] ? bitmaps[i]->GetHeight() : 0);
        *e = {0, 0, w, h, 0, 0, w, h, w, h, int16_t(i < textureCount ? textureIds[i] : -1)};
        entries[i] = e;
    }
    localEntries = true;
    localEntryCount = bitmapCount;
}

int32_t CSprite::GetTexture(int32_t frame) const
{
    if (kind == 1 || frameCount <= 0) return -1;
    const int32_t f = WrapFrame(frame);
    if (entries && !localEntries) return entries[f] ? TextureHandle_FromEntry(entries[f]) : -1;
    return (textureIds && f < textureCount) ? textureIds[f] : -1;
}

SpriteFrameBounds* CSprite::GetFrameBounds(int32_t frame) const
{
    SpriteFrameBounds* b = static_cast<SpriteFrameBounds*>(MM_Alloc(sizeof(SpriteFrameBounds), true));
    // The frame is not wrapped here, unlike in GetTexture. The record is allocated before this
    // test, so the caller has one to free in either case.
    if (frame < 0 || frame >= frameCount) return b;
    if (entries && !localEntries && entries[frame])
    {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(entries[frame]);
        // Reads value i of the entry as a signed 16-bit number, low byte first: the bytes FF FF
        // give -1.
        auto s16 = [e](int i) { return int32_t(int16_t(uint16_t(e[i * 2] | (e[i * 2 + 1] << 8)))); };
        *b = {s16(4), s16(5), s16(4) + s16(2), s16(5) + s16(3)};
        return b;
    }
    if (kind == 1 && vectorFrames && frame < vectorFrames->count)
    {
        const VectorFrame& f = vectorFrames->frames[frame];
        *b = {VectorBound(f.left), VectorBound(f.top), VectorBound(f.right), VectorBound(f.bottom)};
        return b;
    }
    if (frame < bitmapCount && bitmaps[frame])
    {
        BitmapRect* r = bitmaps[frame]->GetOpaqueBounds();
        *b = {r->left, r->top, r->right, r->bottom};
        // GetOpaqueBounds returns an allocated rectangle that the caller has to free.
        MemoryManager_Free(r);
    }
    return b;
}

int32_t CSprite::WrapFrame(int32_t frame) const
{
    if (frameCount <= 0) return 0;
    // The remainder takes the sign of the dividend, so negative frames need the count added: with
    // 4 frames, -1 % 4 is -1 and becomes 3.
    int32_t f = frame % frameCount;
    return f < 0 ? f + frameCount : f;
}

// ---- Boxes and masks ----------------------------------------------------------------------------

void CSprite::ComputeBoundingRadius()
{
    // The radius is the distance from the origin to the farthest frame corner, rounded up. A 32 x
    // 32 sprite with its origin at (16, 16) gets 23, from 22.6; with the origin at (0, 0) it gets
    // 46, from 45.3.
    const int32_t cx[4] = {0, width, 0, width}, cy[4] = {0, 0, height, height};
    int32_t radius = 0;
    for (int i = 0; i < 4; ++i)
    {
        // In 64 bits: a sprite record's origin may be any int32.
        const float dx = float(int64_t(cx[i]) - xOrigin), dy = float(int64_t(cy[i]) - yOrigin);
        const float r = std::ceil(std::sqrt(dx * dx + dy * dy));
        // As a float the limit rounds to 2^31, so a value below it fits an int32. Larger distances
        // are held at the int32 maximum.
        radius = std::max(radius, r < 2147483647.0f ? int32_t(r) : std::numeric_limits<int32_t>::max());
    }
    boundingRadius = radius;
}

// Only the radius depends on the origin. The box and the masks are in frame pixels, and the
// collision tests add the origin when they look a pixel up.
void CSprite::SetOrigin(int32_t x, int32_t y)
{
    xOrigin = x;
    yOrigin = y;
    ComputeBoundingRadius();
}

void CSprite::ComputeBoundingBox()
{
    // Comes before the mode checks because the radius follows the size and origin in each mode,
    // even when the box is left alone.
    ComputeBoundingRadius();
    // In mode 2 the box belongs to SetBBox, so it is not recomputed.
    if (bboxMode == 2) return;
    if (bboxMode == 1 || !transparent)
    {
        bbox = {0, 0, width - 1, height - 1};
        return;
    }
    if (frameCount == 0)
    {
        bbox = {0, 0, 0, 0};
        return;
    }
    if (kind == 1)
    {
        if (vectorFrames)
        {
            const VectorFrames& f = *vectorFrames;
            bbox = {VectorBound(f.left), VectorBound(f.top), VectorBound(f.right), VectorBound(f.bottom)};
        }
        return;
    }
    // Without frame bitmaps there are no pixels to measure, so the box read from the record stays.
    if (bitmapCount == 0) return;
    // Starts inside out, so that the first bitmap's bounds replace it. For a 32 x 32 sprite it
    // begins as 31, 31, 0, 0, and bounds of 4, 6, 20, 25 then become the box. Later frames can
    // only widen it.
    SpriteRect box = {width - 1, height - 1, 0, 0};
    for (int32_t i = 0; i < bitmapCount; ++i)
    {
        if (!bitmaps[i]) continue;
        BitmapRect* r = bitmaps[i]->GetOpaqueBounds();
        box.left = std::min(box.left, r->left);
        box.top = std::min(box.top, r->top);
        box.right = std::max(box.right, r->right);
        box.bottom = std::max(box.bottom, r->bottom);
        MemoryManager_Free(r);
    }
    bbox = box;
}

void CSprite::SetBBoxMode(int32_t mode)
{
    // The unsigned cast turns negative modes into huge numbers, so one comparison rejects both
    // ends. Switching to mode 2 keeps the current box until SetBBox changes it.
    if (uint32_t(mode) > 2 || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBBox(const SpriteRect& rect)
{
    // Ignored outside mode 2, so the mode has to be set before the box.
    if (bboxMode == 2) bbox = rect;
}

void CSprite::SetPrecise(bool value)
{
    if (value == precise) return;
    precise = value;
    // Works in both directions: with precise now false, CreateMask frees the masks and builds
    // none.
    if (kind == 0) CreateMask();
}

void CSprite::FreeMasks()
{
    if (!hasMasks && !masks) return;
    for (int32_t i = 0; i < maskCount; ++i)
        MemoryManager_Free(masks[i].data);
    MemoryManager_Free(masks);
    masks = nullptr;
    maskCount = 0;
    hasMasks = false;
}

namespace
{
CollisionMask* NewMasks(int32_t count, int32_t width, int32_t height)
{
    CollisionMask* m = static_cast<CollisionMask*>(MM_Alloc(sizeof(CollisionMask) * size_t(count), true));
    for (int32_t i = 0; i < count; ++i)
    {
        // The size stays the true pixel count even if it is 0, when one byte is still requested.
        // Loops and lookups are bounded by the size, not by the allocation.
        m[i].size = width * height;
        m[i].data = static_cast<uint8_t*>(MM_Alloc(size_t(std::max(m[i].size, 1)), true));
    }
    return m;
}
} // namespace

// Makes one mask per frame from the bitmaps' alpha. The old masks go first, even when the
// conditions below then build none.
void CSprite::CreateMask()
{
    if (hasMasks) FreeMasks();
    if (!precise || !transparent || frameCount <= 0 || kind != 0 || bitmapCount <= 0) return;
    if (entries && !localEntries) return;
    masks = NewMasks(frameCount, width, height);
    maskCount = frameCount;
    for (int32_t i = 0; i < frameCount; ++i)
    {
        const CBitmap32* b = i < bitmapCount ? bitmaps[i] : nullptr;
        if (!b || !b->IsValid()) continue;
        // The bitmap may differ in size from the sprite, so only the shared area is read, and each
        // side uses its own width as the row step. Any alpha above zero counts as solid.
        for (int32_t y = 0; y < std::min(height, b->GetHeight()); ++y)
            for (int32_t x = 0; x < std::min(width, b->GetWidth()); ++x)
                masks[i].data[size_t(y) * width + x] = (b->GetPixels()[size_t(y) * b->GetWidth() + x] >> 24) != 0;
    }
    hasMasks = true;
}

void CSprite::CreateCollisionMask(bool separate, int32_t mode, const SpriteRect& rect, int32_t shapeKind,
                                  int32_t tolerance)
{
    if (kind != 0) return;
    if (hasMasks) FreeMasks();
    if (entries && !localEntries) return; // a sprite drawing from the game data keeps no masks
    if (frameCount <= 0) return;
    masks = NewMasks(frameCount, width, height);
    maskCount = frameCount;
    // The box has to be settled before the loop, because BuildMask draws the rectangle, ellipse
    // and diamond inside it. Modes other than 0, 1 and 2 keep the present box, and the bboxMode
    // field is not changed here.
    if (mode == 0 || mode == 1)
        bbox = {0, 0, width - 1, height - 1};
    else if (mode == 2)
        bbox = {std::clamp(rect.left, 0, width - 1), std::clamp(rect.top, 0, height - 1),
                std::clamp(rect.right, 0, width - 1), std::clamp(rect.bottom, 0, height - 1)};
    for (int32_t i = 0; i < frameCount; ++i)
    {
        const CBitmap32* b = i < bitmapCount ? bitmaps[i] : nullptr;
        // Frame 0 is built first because, without separate masks, each later frame adds frame 0's
        // solid pixels to its own.
        BuildMask(separate || i == 0 ? nullptr : &masks[0], &masks[i], b, shapeKind, tolerance);
    }
    hasMasks = true;
}

// Clears the mask, fills it by shape, then adds the solid pixels of the other mask, if there is
// one. Shape 0 takes the bitmap's alpha, 1 the whole box, 2 an ellipse and 3 a diamond; other
// values set no pixels of their own.
void CSprite::BuildMask(const CollisionMask* other, CollisionMask* mask, const CBitmap32* bitmap, int32_t shapeKind,
                        int32_t tolerance)
{
    if (!mask || !mask->data) return;
    std::memset(mask->data, 0, size_t(mask->size));
    if (shapeKind == 0)
    {
        if (bitmap && bitmap->IsValid())
            for (int32_t y = 0; y < std::min(height, bitmap->GetHeight()); ++y)
                for (int32_t x = 0; x < std::min(width, bitmap->GetWidth()); ++x)
                    mask->data[size_t(y) * width + x] =
                        (bitmap->GetPixels()[size_t(y) * bitmap->GetWidth() + x] & 0xFF000000u) > uint32_t(tolerance);
    }
    else
    {
        // The extra half pixel keeps the edge pixels inside and the divisors above zero. For a box
        // from 0 to 30 the centre is 15 and the radius 15.5, so both ends lie at 15 / 15.5 = 0.97.
        // A box one pixel wide has radius 0.5.
        const int32_t cx = (bbox.left + bbox.right) / 2, cy = (bbox.top + bbox.bottom) / 2;
        const float rx = float(cx - bbox.left) + 0.5f, ry = float(cy - bbox.top) + 0.5f;
        // Clipped to the frame, since a box can reach beyond the sprite while the mask has no
        // bytes there.
        for (int32_t y = std::max(bbox.top, 0); y <= std::min(bbox.bottom, height - 1); ++y)
            for (int32_t x = std::max(bbox.left, 0); x <= std::min(bbox.right, width - 1); ++x)
            {
                bool on = false;
                const float nx = float(x - cx) / rx, ny = float(y - cy) / ry;
                if (shapeKind == 1)
                    on = true;
                else if (shapeKind == 2)
                    on = rx > 0 && ry > 0 && nx * nx + ny * ny < 1.0f;
                else if (shapeKind == 3)
                    on = rx > 0 && ry > 0 && std::fabs(nx) + std::fabs(ny) < 1.0f;
                mask->data[size_t(y) * width + x] = on;
            }
    }
    if (other && other->data)
        for (int32_t i = 0; i < std::min(mask->size, other->size); ++i)
            if (other->data[i]) mask->data[i] = 1;
}

void CSprite::SetMasksFromRuns(const uint8_t* const* runs, const int32_t* byteCounts, int32_t count)
{
    // Null arrays leave the present masks untouched, whereas the tests after FreeMasks drop them.
    if (!runs || !byteCounts) return;
    if (hasMasks) FreeMasks();
    if (!precise || count <= 0) return;
    masks = NewMasks(count, width, height);
    maskCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t at = 0;
        for (int32_t b = 0; b < byteCounts[i] && runs[i]; ++b)
        {
            // A run byte holds the pixel value in its top bit and the length less one in the other
            // seven: 0x83 is four solid pixels, 0x03 four clear ones. Runs carry on across row
            // ends, and the size test cuts off data that is too long.
            const uint8_t run = runs[i][b];
            for (int32_t k = 0; k <= (run & 0x7F) && at < masks[i].size; ++k)
                masks[i].data[at++] = run >> 7;
        }
    }
    hasMasks = true;
}

// ---- Collision tests ----------------------------------------------------------------------------

const CollisionMask* CSprite::MaskFor(int32_t frame) const
{
    // Null stands for no masks, and Solid then treats the whole frame as solid.
    if (!hasMasks || maskCount <= 0) return nullptr;
    // Wraps by the number of masks, not frames, so a single mask serves all frames: any frame % 1
    // is 0.
    int32_t f = frame % maskCount;
    if (f < 0) f += maskCount;
    return &masks[f];
}

bool CSprite::Solid(const CollisionMask* mask, int32_t fx, int32_t fy) const
{
    if (fx < 0 || fy < 0 || fx >= width || fy >= height) return false;
    if (!mask) return true;
    const size_t at = size_t(fy) * width + fx;
    // Masks can outlast a change of the sprite's size, as in AdoptBitmaps, so the index is checked
    // against the mask's own size as well as the frame.
    return at < size_t(mask->size) && mask->data[at] != 0;
}

// Walks the room pixels where the two boxes overlap, maps each one back into both frames and stops
// at the first that is solid in both. The boxes must already be in room coordinates. A sprite
// without masks takes part as a solid frame.
bool CSprite::PreciseCollision(int32_t frame1, const SpriteRect& box1, int32_t x1, int32_t y1, float xscale1,
                               float yscale1, float angle1, CSprite* sprite2, int32_t frame2, const SpriteRect& box2,
                               int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2)
{
    ProfileMark mark(PROFILE_PHASE, PHASE_PRECISE_COLLISION);
    if (!sprite2 || frameCount < 1 || sprite2->frameCount < 1) return false;
    const CollisionMask* m1 = MaskFor(frame1);
    const CollisionMask* m2 = sprite2->MaskFor(frame2);
    // A zero scale gives an infinite factor here. The mapped coordinate then becomes infinite or
    // NaN, and ToPixel turns it into a miss.
    const float rx1 = 1.0f / xscale1, ry1 = 1.0f / yscale1, rx2 = 1.0f / xscale2, ry2 = 1.0f / yscale2;
    // The edges are inclusive, so boxes that share one column still overlap. Boxes that lie apart
    // give left above right or top above bottom, and the loops test no pixels.
    const int32_t left = std::max(box1.left, box2.left), top = std::max(box1.top, box2.top);
    const int32_t right = std::min(box1.right, box2.right), bottom = std::min(box1.bottom, box2.bottom);
    // When both sprites are unscaled and unrotated, the lookup stays in integers and skips the
    // float mapping.
    const bool exact = rx1 == 1.0f && ry1 == 1.0f && rx2 == 1.0f && ry2 == 1.0f && angle1 == 0.0f && angle2 == 0.0f;
    const bool rotated = angle1 != 0.0f || angle2 != 0.0f;
    // The angle is negated to undo the sprite's rotation. At 90 degrees the sine is -1 and the
    // cosine 0, so a pixel 5 above the position (dx 0, dy -5) lands 5 to the right of the origin
    // in the frame.
    const float t1 = -angle1 * kPi / 180.0f, t2 = -angle2 * kPi / 180.0f;
    const float s1 = rotated ? std::sin(t1) : 0.0f, c1 = rotated ? std::cos(t1) : 1.0f;
    const float s2 = rotated ? std::sin(t2) : 0.0f, c2 = rotated ? std::cos(t2) : 1.0f;
    auto counts = [](CSprite* s, const CollisionMask* m, int32_t px, int32_t py, int32_t x, int32_t y, float rx,
                     float ry, float sn, float cs, bool isExact) {
        if (isExact) return s->Solid(m, px - x + s->xOrigin, py - y + s->yOrigin);
        const float dx = float(px - x), dy = float(py - y);
        int32_t fx, fy;
        if (!ToPixel((dy * sn + dx * cs) * rx + float(s->xOrigin), false, &fx) ||
            !ToPixel((dy * cs - dx * sn) * ry + float(s->yOrigin), false, &fy))
            return false;
        return s->Solid(m, fx, fy);
    };
    for (int32_t px = left; px <= right; ++px)
        for (int32_t py = top; py <= bottom; ++py)
            if (counts(this, m1, px, py, x1, y1, rx1, ry1, s1, c1, exact) &&
                counts(sprite2, m2, px, py, x2, y2, rx2, ry2, s2, c2, exact))
                return true;
    return false;
}

bool CSprite::CollidePoint(int32_t frame, const SpriteRect&, int32_t x, int32_t y, float xscale, float yscale,
                           float angle, int32_t px, int32_t py)
{
    // Without masks the box is all there is, and this method does not test it, so the caller must
    // have found the point inside the box already.
    if (!hasMasks) return true;
    if (frameCount < 1) return false;
    const CollisionMask* m = MaskFor(frame);
    float s = 0.0f, c = 1.0f;
    // Angles this close to zero use exactly 0 and 1 for sine and cosine, which keeps rounding from
    // moving a point across a pixel border.
    if (std::fabs(angle) >= 0.0001f)
    {
        const float t = -angle * kPi / 180.0f;
        s = std::sin(t);
        c = std::cos(t);
    }
    const float dx = float(px - x), dy = float(py - y);
    int32_t fx, fy;
    if (!ToPixel((dy * s + dx * c) / xscale + float(xOrigin), true, &fx) ||
        !ToPixel((dy * c - dx * s) / yscale + float(yOrigin), true, &fy))
        return false;
    return Solid(m, fx, fy);
}

// Shared by the rectangle and ellipse tests. The range r is already clipped to the sprite's box in
// room pixels, and an empty range gives false.
bool CSprite::TestRect(const CollisionMask* m, SpriteRect r, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, const SpriteRect* ellipse)
{
    const bool mapped = xscale != 1.0f || yscale != 1.0f || std::fabs(angle) >= 0.0001f;
    const float t = -angle * kPi / 180.0f;
    const float s = std::sin(t), c = std::cos(t);
    int32_t cx = 0, cy = 0, erx = 0, ery = 0;
    if (ellipse)
    {
        // Centre and half axes come from the unclipped ellipse, so cutting the range down to the
        // sprite's box does not change its shape.
        cx = (ellipse->left + ellipse->right) / 2;
        cy = (ellipse->top + ellipse->bottom) / 2;
        erx = (ellipse->right - ellipse->left) / 2;
        ery = (ellipse->bottom - ellipse->top) / 2;
        // The half axes divide below. Opposite edges less than 2 pixels apart halve to 0, and such
        // an ellipse hits nothing.
        if (erx == 0 || ery == 0) return false;
    }
    for (int32_t px = r.left; px <= r.right; ++px)
        for (int32_t py = r.top; py <= r.bottom; ++py)
        {
            if (ellipse)
            {
                const float ex = float(px - cx) / float(erx), ey = float(py - cy) / float(ery);
                if (ex * ex + ey * ey > 1.0f) continue;
            }
            int32_t fx, fy;
            if (!mapped)
            {
                fx = px - x + xOrigin;
                fy = py - y + yOrigin;
            }
            else
            {
                const float dx = float(px - x), dy = float(py - y);
                if (!ToPixel((dy * s + dx * c) / xscale + float(xOrigin), true, &fx) ||
                    !ToPixel((dy * c - dx * s) / yscale + float(yOrigin), true, &fy))
                    continue;
            }
            if (Solid(m, fx, fy)) return true;
        }
    return false;
}

bool CSprite::CollideRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const SpriteRect& rect)
{
    if (!hasMasks) return true;
    if (frameCount < 1) return false;
    // Taking the inner edges needs an ordered rectangle; one with left greater than right comes
    // out empty and hits nothing.
    const SpriteRect r = {std::max(rect.left, box.left), std::max(rect.top, box.top),
                          std::min(rect.right, box.right), std::min(rect.bottom, box.bottom)};
    return TestRect(MaskFor(frame), r, x, y, xscale, yscale, angle, nullptr);
}

bool CSprite::CollideEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, const SpriteRect& rect)
{
    if (!hasMasks) return true;
    if (frameCount < 1) return false;
    const SpriteRect r = {std::max(rect.left, box.left), std::max(rect.top, box.top),
                          std::min(rect.right, box.right), std::min(rect.bottom, box.bottom)};
    // The full rectangle goes along as the ellipse, while r only limits which pixels are visited.
    return TestRect(MaskFor(frame), r, x, y, xscale, yscale, angle, &rect);
}

bool CSprite::CollideLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!hasMasks) return true;
    if (frameCount < 1) return false;
    // A horizontal or vertical line is a rectangle one pixel thick, put in order by min and max.
    // Handling it here also keeps the slope divisions below from dividing by zero.
    if (x1 == x2 || y1 == y2)
        return CollideRectangle(frame, box, x, y, xscale, yscale, angle,
                                {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
    const CollisionMask* m = MaskFor(frame);
    const float t = -angle * kPi / 180.0f;
    const float s = std::sin(t), c = std::cos(t);
    auto hit = [&](float dx, float dy) {
        int32_t fx, fy;
        if (!ToPixel((dy * s + dx * c) / xscale + float(xOrigin), true, &fx) ||
            !ToPixel((dy * c - dx * s) / yscale + float(yOrigin), true, &fy))
            return false;
        return Solid(m, fx, fy);
    };
    // Steps along the longer axis, so that neighbouring samples are at most one pixel apart on the
    // other axis and the line has no gaps. The differences are taken in 64 bits because far-apart
    // int32 ends would overflow.
    if (std::abs(int64_t(y2) - y1) <= std::abs(int64_t(x2) - x1))
    {
        // The loop counts upwards, so the ends are swapped as whole points, which leaves the line
        // the same.
        if (x1 > x2)
        {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // For a line from (0, 0) to (8, 4) the slope is 0.5, so column 6 is sampled at y = 3.
        const float slope = float(y2 - y1) / float(x2 - x1);
        // Only the stepping axis is clipped to the box. On the other axis, samples that fall
        // outside the frame are turned down by Solid.
        for (int32_t px = std::max(box.left, x1); px <= std::min(box.right, x2); ++px)
            if (hit(float(px - x), float(px - x1) * slope + float(y1) - float(y))) return true;
    }
    else
    {
        if (y1 > y2)
        {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // The steep case swaps the roles of the axes: this is the change of x per row, and from
        // (0, 0) to (4, 8) row 6 is sampled at x = 3.
        const float slope = float(x2 - x1) / float(y2 - y1);
        for (int32_t py = std::max(box.top, y1); py <= std::min(box.bottom, y2); ++py)
            if (hit(float(py - y1) * slope + float(x1) - float(x), float(py - y))) return true;
    }
    return false;
}
