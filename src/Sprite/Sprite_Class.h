// CSprite: the engine's animated image resource (frames, origin, bounding box, collision masks,
// flags), its reading from an SPRT record, its bounding-box modes and masks, and the precise
// collision tests the instance collision code calls. Vector sprites (kind 1) keep their model in
// Sprite_Vector.h; skeleton sprites (kind 2) keep their data in a CSkeletonSprite and count the
// largest int32 of frames.
// Depends on the game data container (bounds-checked reads) and CBitmap32. Main thread only.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstdint>

class CBitmap32;
class CSkeletonSprite;
class IBitmapLoader;
class TBitmap;
struct TexturePageEntry;
struct VectorItem;
struct VectorFrames;
struct VectorFillStyle;
struct VectorPlacedShape;
struct Matrix4;

// Boxes in pixels, all four edges inclusive.
struct SpriteRect
{
    int32_t left, top, right, bottom;
};
using SpriteFrameBounds = SpriteRect;

struct CollisionMask
{
    int32_t size; // width x height
    uint8_t* data; // one byte per pixel, row-major, 1 solid
};

class CSprite
{
  public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, "Sprite_Class", __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

    void Clear();
    // Fills the sprite from an SPRT record at `record` (inside the game data). False with a
    // console message when the record does not fit the data or holds impossible values.
    bool LoadFromData(const uint8_t* record, uint8_t* base);
    // Takes the frames (owned from now on) of a sprite made at run time: size from frame 0.
    void AdoptBitmaps(CBitmap32** bitmaps, int32_t count);

    // ---- Made at run time (Sprite_Runtime.cpp) ----
    // Frames from an image file (save area first, then program area): JPEG, GIF or PNG by
    // signature, `imageCount` frames side by side. Keep alpha converts a 32-bit image with its
    // alpha and neither background removal nor smoothing. False when nothing decodes; the sprite
    // then is left as it was.
    bool LoadFromFile(const char* path, int32_t imageCount, bool precise, bool transparent, bool smooth,
                      bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadPNG(const uint8_t* data, size_t length, int32_t imageCount, bool precise, bool transparent,
                 bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadJPEG(const uint8_t* data, size_t length, int32_t imageCount, bool precise, bool transparent,
                  bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadGIF(const uint8_t* data, size_t length, int32_t imageCount, bool precise, bool transparent,
                 bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // Pixels are ARGB words, rows from the top. False (sprite unchanged) when no frame can be cut.
    bool LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t imageCount, bool precise,
                        bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // Cuts the loader's first frame into n frames; false (no frames) without a bitmap.
    bool LoadStrip(IBitmapLoader* loader, bool transparent, bool smooth, int32_t n, bool keepAlpha);
    // A skeleton description with its atlas, built in its own module (true only when it loaded
    // and the sprite became that kind).
    bool LoadSkeletonFile(const char* path);
    // One frame from a captured bitmap; 32-bit keeps the bitmap's alpha.
    void CreateFromBitmap(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                          int32_t xOrigin, int32_t yOrigin, bool is32Bit);
    // Appends a frame scaled to the sprite's size. A sprite still drawing from the game data first
    // reads its frames back; false (nothing added) when that fails.
    bool AddFrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool is32Bit);
    // Copies of frames and settings (bitmap sprites only); no-ops for other kinds.
    void Assign(const CSprite& source);
    // Runtime errors when either side has no frame bitmaps.
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);
    // Frame bitmaps read back from the game data's texture pages; false when one cannot be read.
    bool LoadBitmapsFromTextures();
    // Frame `frame`'s bitmap (no wrapping), null when there is none.
    CBitmap32* GetBitmap(int32_t frame) const;
    // True while the frames come from the game data's texture-page entries.
    bool DrawsFromGameData() const { return entries && !localEntries; }

    // ---- Vector sprites (Sprite_Vector.cpp, Sprite_VectorDraw.cpp) ----
    // Builds the vector model from `size` bytes of vector data; false (nothing kept, a console
    // message) for null or broken data. Set `vectorFromData` first for data from the game data.
    bool LoadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin);
    // A ".tbs" file (save area first, then program area); on success the sprite is of kind 1.
    bool LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin);
    void FreeVectorData();
    // Pages of the bitmaps and gradients read before the graphics device existed (the game data is
    // read before graphics start, whose first act is to reset the page table).
    void InitVectorTextures();
    // Fills a bitmap item's texture from its blocks (nothing decoded: texture -1). False when the
    // blocks do not hold what the format and size promise.
    static bool DecodeVectorBitmap(VectorItem* item, int32_t format, int32_t width, int32_t height,
                                   const uint8_t* const blocks[3], const uint32_t lengths[3],
                                   const uint8_t* tables, uint32_t tablesLength);
    static void CreateGradientTexture(VectorFillStyle* style);
    static uint32_t GradientColour(const VectorFillStyle* style, int32_t ratio);
    void DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, float left, float top,
                         float w, float h, uint32_t colour, float alpha);
    // `colours` holds the draw colour's channel factors (blue, green, red, alpha) and the same with
    // alpha 0 for the fringe.
    void DrawVectorShape(const VectorPlacedShape& shape, const Matrix4& world, const Matrix4& gradient,
                         const int32_t colours[8], bool antiAlias);

    // Own textures (one page per frame bitmap) and the local entries that cover them; a sprite
    // drawing from the game data's entries keeps them and makes nothing.
    void InitTexture();
    void InitLocalTPE();
    void FreeTextures();
    // The frame's texture handle (wrapped): the game data entry's handle, else its own page; -1
    // for a vector sprite, no frames, or nothing to draw from.
    int32_t GetTexture(int32_t frame) const;

    // Bounding box and masks.
    void ComputeBoundingRadius();
    void ComputeBoundingBox();
    void SetBBoxMode(int32_t mode);
    void SetBBox(const SpriteRect& rect);
    void SetPrecise(bool precise);
    void SetOrigin(int32_t x, int32_t y);
    void CreateMask();
    void CreateCollisionMask(bool separate, int32_t bboxMode, const SpriteRect& rect, int32_t shapeKind,
                             int32_t tolerance);
    void BuildMask(const CollisionMask* other, CollisionMask* mask, const CBitmap32* bitmap, int32_t shapeKind,
                   int32_t tolerance);
    void SetMasksFromRuns(const uint8_t* const* runs, const int32_t* byteCounts, int32_t count);
    void FreeMasks();

    // Collision tests (positions in room pixels, angles in degrees).
    bool PreciseCollision(int32_t frame1, const SpriteRect& box1, int32_t x1, int32_t y1, float xscale1,
                          float yscale1, float angle1, CSprite* sprite2, int32_t frame2, const SpriteRect& box2,
                          int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2);
    bool CollidePoint(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                      float angle, int32_t px, int32_t py);
    bool CollideRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const SpriteRect& rect);
    bool CollideEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, const SpriteRect& rect);
    bool CollideLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                     float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // The seven draw forms (angles in degrees, colours 0x00BBGGRR, -1 white; frames wrapped).
    void SpriteDraw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                    float alpha);
    void SpriteDrawSimple(int32_t frame, float x, float y);
    void DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   float left, float top, float w, float h, uint32_t colour, float alpha);

    // A new record owned by the caller (MemoryManager_Free): all zero for a frame out of range.
    SpriteFrameBounds* GetFrameBounds(int32_t frame) const;
    // The frame index wrapped into 0 .. frame count - 1.
    int32_t WrapFrame(int32_t frame) const;

    int32_t bboxMode;
    SpriteRect bbox;
    int32_t frameCount;
    int32_t width, height;
    int32_t xOrigin, yOrigin;
    int32_t boundingRadius;
    bool precise;
    bool hasMasks;
    bool transparent;
    bool smooth;
    bool preload;
    bool localEntries;
    int32_t localEntryCount;
    int32_t maskCount;
    CollisionMask* masks;
    int32_t bitmapCount;
    CBitmap32** bitmaps;
    int32_t textureCount;
    int32_t* textureIds;
    TexturePageEntry** entries;
    CSkeletonSprite* skeleton; // kind 2: owned
    const char* name;
    int32_t index;
    int32_t kind;
    bool vectorFromData;
    int32_t vectorItemCount;
    VectorItem* vectorItems;
    VectorFrames* vectorFrames;

  private:
    // The kind data of a skeleton record (lengths, page size, texts and page image).
    bool LoadSkeleton(const uint8_t* kindData);
    const CollisionMask* MaskFor(int32_t frame) const;
    // The frame pixel at (fx, fy) counts as solid (inside the frame, and the mask says so).
    bool Solid(const CollisionMask* mask, int32_t fx, int32_t fy) const;
    bool TestRect(const CollisionMask* mask, SpriteRect r, int32_t x, int32_t y, float xscale, float yscale,
                  float angle, const SpriteRect* ellipse);
};

// The square of half-size (rx, ry) around (x, y) meets the visible area of the current view.
bool Sprite_Visible(double rx, double ry, float x, float y);
