// Vector sprites: the reader of vector data into the model, embedded bitmaps, gradient textures
// and freeing (see Sprite_Vector.h). Drawing is in Sprite_VectorDraw.cpp.
#include "Sprite/Sprite_Vector.h"

#include "Code/Code_Console.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Sprite/Sprite_Class.h"
#include "Support/Support_File.h"
#include "Support/Support_Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Sizes and bounds beyond this many pixels are taken as this many: the bounds are reals from
// outside, and the box and radius arithmetic must stay inside int32.
constexpr float kMaxPixels = float(1 << 20);

// Drops the fraction towards zero, so -3.7 gives -3. NaN, the one value unequal to itself, gives
// 0. Clamping comes before the cast because converting a float outside the int32 range is
// undefined; 5000000000 gives 1048576.
int32_t Truncate(float v)
{
    if (!(v == v)) return 0;
    return int32_t(std::trunc(std::clamp(v, -kMaxPixels, kMaxPixels)));
}

// A cursor over the vector data: every read checks the bytes left, the first failure sticks and
// names what was being read.
class Reader
{
  public:
    // The data is borrowed and must outlive the reader as well as the pointers that Bytes() hands
    // out.
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Failed() const { return m_error != nullptr; }
    const char* Error() const { return m_error; }
    // This cannot wrap below zero, because every advance of `m_at` is checked or capped against
    // `m_size` first.
    size_t Left() const { return m_size - m_at; }
    size_t Position() const { return m_at; }
    const uint8_t* Here() const { return m_data + m_at; }

    // The first message wins, so the report names the original cause and not the reads that failed
    // after it. Returning false lets a read end with this call.
    bool Fail(const char* what)
    {
        if (!m_error) m_error = what;
        return false;
    }
    // The word is assembled byte by byte as little-endian, whatever the alignment or the host: 2C
    // 01 00 00 is 300. On failure `*out` is left alone, which is why the callers start it at 0.
    bool Word(uint32_t* out, const char* what)
    {
        if (m_error) return false;
        if (Left() < 4) return Fail(what);
        const uint8_t* p = m_data + m_at;
        *out = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        m_at += 4;
        return true;
    }
    // After a failure this gives 0, so callers can read a run of fields and test Failed() once.
    // Since 0 is also a legal value, it says nothing by itself.
    int32_t Int(const char* what)
    {
        uint32_t w = 0;
        Word(&w, what);
        return int32_t(w);
    }
    // The bits are taken as they are, so NaN and infinity can come through; Truncate deals with
    // them where pixel sizes are made.
    float Real(const char* what)
    {
        uint32_t w = 0;
        Word(&w, what);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // Stored R, G, B, A; kept as ARGB.
    uint32_t Colour(const char* what)
    {
        uint32_t w = 0;
        Word(&w, what);
        // The stored bytes FF 80 00 40 arrive as the word 0x400080FF and leave as 0x40FF8000.
        const uint32_t r = w & 0xFF, g = (w >> 8) & 0xFF, b = (w >> 16) & 0xFF, a = w >> 24;
        return (a << 24) | (r << 16) | (g << 8) | b;
    }
    // A count of records of at least `minBytes` each that must fit in what is left.
    int32_t Count(size_t minBytes, const char* what)
    {
        const int32_t n = Int(what);
        if (m_error) return 0;
        // The product is formed in 64 bits: 0x40000000 records of 8 bytes would wrap to 0 in 32.
        // Returning 0 on failure keeps the allocation that follows small.
        if (n < 0 || uint64_t(n) * minBytes > Left())
        {
            Fail(what);
            return 0;
        }
        return n;
    }
    // `n` bytes in place.
    const uint8_t* Bytes(size_t n, const char* what)
    {
        // The pointer leads into the caller's data and nothing is copied. Callers also use this to
        // step over bytes they do not keep.
        if (m_error) return nullptr;
        if (n > Left())
        {
            Fail(what);
            return nullptr;
        }
        const uint8_t* p = m_data + m_at;
        m_at += n;
        return p;
    }
    // Filler up to the next multiple of 4 from the first byte of the data.
    void Pad()
    {
        // Position 13 moves to 16 and 16 stays. Stopping at the end of the data means that missing
        // filler after the last block is not an error.
        const size_t to = (m_at + 3) & ~size_t(3);
        m_at = std::min(to, m_size);
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    const char* m_error = nullptr;
};

template <typename T> T* NewArray(int32_t n)
{
    // After a failed load FreeVectorData walks records that were never filled, so their pointers
    // and counts must read as null and zero. At least one element is allocated even for a count of
    // 0.
    return static_cast<T*>(MM_Alloc(sizeof(T) * size_t(std::max(n, 1)), true));
}

// Rows (a, c, 0, 0), (b, d, 0, 0), (0, 0, 1, 0), (tx, ty, 0, 1) from the words a, b, tx, c, d, ty.
void ReadMatrix(Reader& r, Matrix4* m, const char* what)
{
    float w[6];
    for (float& v : w)
        v = r.Real(what);
    // The identity supplies the ten entries that the six stored words do not cover.
    Matrix_Identity(m);
    m->m[0] = w[0];
    m->m[1] = w[3];
    m->m[4] = w[1];
    m->m[5] = w[4];
    m->m[12] = w[2];
    m->m[13] = w[5];
}

// Each pair is two floats, so the block holds `pairs * 2` values. After a failure the loop still
// ends normally, filling zeros; the whole load is discarded later.
float* ReadReals(Reader& r, int32_t pairs, const char* what)
{
    float* out = NewArray<float>(pairs * 2);
    for (int32_t i = 0; i < pairs * 2; ++i)
        out[i] = r.Real(what);
    return out;
}

// Indexes in the low half of their words, each below `limit`.
uint16_t* ReadIndexes(Reader& r, int32_t count, int32_t limit, const char* what)
{
    uint16_t* out = NewArray<uint16_t>(count);
    for (int32_t i = 0; i < count; ++i)
    {
        // The high half of the word is ignored, so 0x00010002 is index 2. With a limit of 0 every
        // index fails, hence a mesh without vertices cannot have triangles.
        const uint32_t w = uint32_t(r.Int(what)) & 0xFFFF;
        if (int32_t(w) >= limit) r.Fail(what);
        out[i] = uint16_t(w);
    }
    return out;
}

// What the item readers share. `itemCount` covers finished items only, so a fill can name an
// earlier bitmap but not the item being read.
struct Context
{
    Reader& r;
    int32_t version;
    VectorItem* items;
    int32_t itemCount; // items read so far
    const uint8_t* tables;
    uint32_t tablesLength;
};

void ReadFillStyle(Context& c, VectorFillStyle* f)
{
    Reader& r = c.r;
    // Set before anything can fail, because FreeVectorData treats every number from 0 up as a page
    // to free.
    f->texture = -1;
    f->bitmapItem = -1;
    f->kind = r.Int("fill style");
    switch (f->kind)
    {
    case VECTOR_FILL_SOLID:
        f->colour = r.Colour("solid fill");
        break;
    case VECTOR_FILL_GRADIENT:
    {
        f->gradientKind = r.Int("gradient");
        ReadMatrix(r, &f->matrix, "gradient matrix");
        // These twelve bytes are not kept, but must be passed over to reach the stop count.
        r.Bytes(12, "gradient");
        f->stopCount = r.Count(8, "gradient stop count");
        // At least one stop is guaranteed from here on, since the colour lookup has nothing to
        // return without one.
        if (!r.Failed() && f->stopCount == 0) r.Fail("gradient without stops");
        f->stops = NewArray<VectorGradientStop>(f->stopCount);
        for (int32_t i = 0; i < f->stopCount; ++i)
        {
            f->stops[i].ratio = r.Int("gradient stop");
            f->stops[i].colour = r.Colour("gradient stop");
        }
        // The texture is computed from the stops, so they must all be read first. Without a device
        // the call only leaves the style marked as having none.
        if (!r.Failed()) CSprite::CreateGradientTexture(f);
        break;
    }
    case VECTOR_FILL_BITMAP:
    {
        f->bitmapKind = r.Int("bitmap fill");
        const int32_t id = r.Int("bitmap fill");
        // The data names the bitmap by identifier, and the model keeps its index in the item
        // array. With duplicate identifiers the earliest item wins.
        for (int32_t i = 0; i < c.itemCount && f->bitmapItem < 0; ++i)
            if (c.items[i].id == id) f->bitmapItem = i;
        // The index is tested for -1 before it is used to look at the item's type.
        if (!r.Failed() && (f->bitmapItem < 0 || c.items[f->bitmapItem].type != VECTOR_ITEM_BITMAP))
            r.Fail("bitmap fill naming no earlier bitmap");
        ReadMatrix(r, &f->matrix, "bitmap fill matrix");
        r.Bytes(12, "bitmap fill");
        break;
    }
    default:
        // An unknown kind is not an error: it counts as no fill, and nothing beyond its kind word
        // is read.
        f->kind = VECTOR_FILL_NONE;
        break;
    }
}

// Reads one mesh: its style indexes, then all the counts, then the arrays in a fixed order. Each
// read starts where the last one ended, so reordering two of them would misread everything after.
void ReadMesh(Context& c, const VectorSubShape& s, VectorMesh* m)
{
    Reader& r = c.r;
    r.Int("mesh");
    m->fillStyle = r.Int("mesh fill style");
    m->lineColour = r.Int("mesh line colour");
    // -1 stands for no style. With 3 fills the accepted values are -1 to 2.
    if (m->fillStyle < -1 || m->fillStyle >= s.fillCount) r.Fail("mesh fill style index");
    if (m->lineColour < -1 || m->lineColour >= s.lineCount) r.Fail("mesh line colour index");
    // Every array holds at least a word per value: counts are checked against the bytes left
    // before anything is allocated.
    m->fillVertexCount = r.Count(8, "fill vertex count");
    // An array of this many 8-byte records follows the fill vertices. It is not kept, but its
    // length is needed to step over it below.
    const int32_t unused = r.Count(8, "mesh");
    m->fillTriangleCount = r.Count(12, "fill triangle count");
    m->lineVertexCount = r.Count(8, "line vertex count");
    m->lineTriangleCount = r.Count(12, "line triangle count");
    // The fringe counts depend on the version: 4 has none, 5 adds those of the fills and 6 those
    // of the lines too. Reading them for an older version would consume the first vertices.
    if (c.version >= 5)
    {
        m->fillEdgeCount = r.Count(8, "fill fringe edge count");
        m->fillOffsetCount = r.Count(8, "fill fringe offset count");
    }
    if (c.version >= 6)
    {
        m->lineEdgeCount = r.Count(8, "line fringe edge count");
        m->lineOffsetCount = r.Count(8, "line fringe offset count");
    }
    // One offset per vertex when there are any.
    if (m->fillOffsetCount != 0 && m->fillOffsetCount != m->fillVertexCount) r.Fail("fill fringe offset count");
    if (m->lineOffsetCount != 0 && m->lineOffsetCount != m->lineVertexCount) r.Fail("line fringe offset count");
    // Nothing is allocated for the mesh until every count has passed, so a broken header leaves it
    // without arrays.
    if (r.Failed()) return;
    m->fillVertices = ReadReals(r, m->fillVertexCount, "fill vertices");
    r.Bytes(size_t(unused) * 8, "mesh");
    // Three indexes per triangle, each checked against this mesh's own fill vertices; the line
    // arrays are checked against the line vertices.
    m->fillTriangles = ReadIndexes(r, m->fillTriangleCount * 3, m->fillVertexCount, "fill triangle index");
    m->lineVertices = ReadReals(r, m->lineVertexCount, "line vertices");
    m->lineTriangles = ReadIndexes(r, m->lineTriangleCount * 3, m->lineVertexCount, "line triangle index");
    m->fillEdges = ReadIndexes(r, m->fillEdgeCount * 2, m->fillVertexCount, "fill fringe edge");
    m->fillOffsets = ReadReals(r, m->fillOffsetCount, "fill fringe offsets");
    m->lineEdges = ReadIndexes(r, m->lineEdgeCount * 2, m->lineVertexCount, "line fringe edge");
    m->lineOffsets = ReadReals(r, m->lineOffsetCount, "line fringe offsets");
}

void ReadShape(Context& c, VectorItem* item)
{
    Reader& r = c.r;
    r.Bytes(16, "shape");
    item->subShapeCount = r.Count(12, "sub-shape count");
    item->subShapes = NewArray<VectorSubShape>(item->subShapeCount);
    for (int32_t i = 0; i < item->subShapeCount && !r.Failed(); ++i)
    {
        VectorSubShape& s = item->subShapes[i];
        s.fillCount = r.Count(4, "fill style count");
        s.lineCount = r.Count(4, "line colour count");
        // 32 bytes is the smallest mesh: three leading words and the five counts that every
        // version has.
        s.meshCount = r.Count(32, "mesh count");
        s.fills = NewArray<VectorFillStyle>(s.fillCount);
        s.lines = NewArray<uint32_t>(s.lineCount);
        s.meshes = NewArray<VectorMesh>(s.meshCount);
        for (int32_t k = 0; k < s.fillCount && !r.Failed(); ++k)
            ReadFillStyle(c, &s.fills[k]);
        // No failure test is needed here: the loop is bounded by a checked count, and failed reads
        // give 0.
        for (int32_t k = 0; k < s.lineCount; ++k)
            s.lines[k] = r.Colour("line colour");
        for (int32_t k = 0; k < s.meshCount && !r.Failed(); ++k)
            ReadMesh(c, s, &s.meshes[k]);
    }
}

void ReadBitmap(Context& c, VectorItem* item)
{
    Reader& r = c.r;
    const int32_t format = r.Int("bitmap");
    const int32_t width = r.Int("bitmap");
    const int32_t height = r.Int("bitmap");
    uint32_t lengths[3] = {0, 0, 0};
    // The three lengths come together, ahead of the three blocks, and are used unchecked until
    // Bytes() compares each with what is left.
    for (uint32_t& n : lengths)
        r.Word(&n, "bitmap block length");
    const uint8_t* blocks[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i)
        blocks[i] = r.Bytes(lengths[i], "bitmap block");
    // The blocks are padded together, not singly: starting on a multiple of 4, lengths of 5, 3 and
    // 2 make 10 bytes and 2 of filler.
    r.Pad();
    if (r.Failed()) return;
    item->width = width;
    item->height = height;
    // Only false breaks the load. An embedded image that fails to decode returns true and leaves
    // the item without pixels, so the rest of the sprite still loads.
    if (!CSprite::DecodeVectorBitmap(item, format, width, height, blocks, lengths, c.tables, c.tablesLength))
        r.Fail("bitmap blocks too short for their size");
}

void ReadFramesHeader(Reader& r, VectorFrames* f)
{
    r.Int("frames header");
    // The smallest frame is 20 bytes: its shape count and four bounds.
    f->count = r.Count(20, "frame count");
    // Bounds are stored in twentieths of a pixel, so 640 becomes 32. Their order is left, right,
    // top, bottom.
    f->left = r.Real("frames header") * 0.05f;
    f->right = r.Real("frames header") * 0.05f;
    f->top = r.Real("frames header") * 0.05f;
    f->bottom = r.Real("frames header") * 0.05f;
    f->frames = NewArray<VectorFrame>(f->count);
}

void ReadFrame(Reader& r, VectorFrame* frame, int32_t itemCount)
{
    frame->shapeCount = r.Count(100, "placed shape count");
    frame->left = r.Real("frame") * 0.05f;
    frame->right = r.Real("frame") * 0.05f;
    frame->top = r.Real("frame") * 0.05f;
    frame->bottom = r.Real("frame") * 0.05f;
    frame->shapes = NewArray<VectorPlacedShape>(frame->shapeCount);
    for (int32_t i = 0; i < frame->shapeCount && !r.Failed(); ++i)
    {
        VectorPlacedShape& p = frame->shapes[i];
        p.visible = r.Int("placed shape") != 0;
        p.item = r.Int("placed shape");
        // Unlike a bitmap fill, a placed shape gives an index into the item array. All items have
        // been read by now, so any of them may be named.
        if (p.item < 0 || p.item >= itemCount) r.Fail("placed shape item index");
        p.depth = r.Int("placed shape");
        p.clipDepth = r.Int("placed shape");
        for (int32_t& m : p.multiply)
            m = r.Int("placed shape");
        for (int32_t& a : p.add)
            a = r.Int("placed shape");
        for (float& b : p.bounds)
            b = r.Real("placed shape") * 0.05f;
        ReadMatrix(r, &p.matrix, "placed shape matrix");
        r.Bytes(12, "placed shape");
    }
}

float Corner(float dx, float dy)
{
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

// Builds the model in stored order: header, JPEG tables, items, frames, then masks. Any old model
// is freed first, so a failed load leaves none. The data is needed only during the call, as
// everything kept is copied or decoded.
bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t x, int32_t y)
{
    FreeVectorData();
    if (!data) return false;
    Reader r(data, size);
    uint32_t h = 0;
    r.Word(&h, "header");
    int32_t version = 4;
    uint32_t tablesLength = h;
    // The top bit announces a version word. 0x80000010 means 16 bytes of tables and a version in
    // the next word, while plain 0x00000010 means the same 16 bytes at version 4.
    if (h & 0x80000000u)
    {
        tablesLength = h & 0x7FFFFFFFu;
        version = r.Int("header");
    }
    const uint8_t* tables = r.Bytes(tablesLength, "JPEG tables");
    r.Pad();
    if (tablesLength == 0) tables = nullptr;

    // Items: at least the type and identifier words each.
    vectorItemCount = r.Count(8, "item count");
    vectorItems = NewArray<VectorItem>(vectorItemCount);
    Context c{r, version, vectorItems, 0, tables, tablesLength};
    for (int32_t i = 0; i < vectorItemCount && !r.Failed(); ++i)
    {
        VectorItem* item = &vectorItems[i];
        item->texture = -1;
        item->type = r.Int("item");
        item->id = r.Int("item");
        if (item->type == VECTOR_ITEM_SHAPE)
            ReadShape(c, item);
        else if (item->type == VECTOR_ITEM_BITMAP)
            ReadBitmap(c, item);
        // Raised only after the item is read, which keeps an item from referring to itself.
        c.itemCount = i + 1;
    }
    // Items the loop never reached must not look as if they owned page 0 when the model is freed.
    for (int32_t i = c.itemCount; i < vectorItemCount; ++i)
        vectorItems[i].texture = -1;

    vectorFrames = static_cast<VectorFrames*>(MM_Alloc(sizeof(VectorFrames), true));
    ReadFramesHeader(r, vectorFrames);
    const int32_t maskCount = r.Count(4, "mask count");
    const int32_t maskWidth = r.Int("frames header");
    const int32_t maskHeight = r.Int("frames header");
    for (int32_t i = 0; i < vectorFrames->count && !r.Failed(); ++i)
        ReadFrame(r, &vectorFrames->frames[i], vectorItemCount);
    // The size matters only when there are masks, so without any it may hold anything.
    if (maskCount > 0 && !r.Failed() && !Image_SizeAllowed(maskWidth, maskHeight)) r.Fail("mask size");
    // These two arrays are temporary, and the runs point into the caller's data, so both are used
    // and freed before this method returns.
    const uint8_t** runs = NewArray<const uint8_t*>(maskCount);
    int32_t* runLengths = NewArray<int32_t>(maskCount);
    for (int32_t i = 0; i < maskCount && !r.Failed(); ++i)
    {
        runLengths[i] = r.Count(1, "mask byte count");
        runs[i] = r.Bytes(size_t(runLengths[i]), "mask");
        r.Pad();
    }
    // The single check for the whole read. The sticky error lets the steps above run on with zeros
    // and empty arrays, and everything built so far is dropped here.
    if (r.Failed())
    {
        DebugConsole->Output("Vector sprite data is broken (%s at byte %u)\n", r.Error(), unsigned(r.Position()));
        MemoryManager_Free(runs);
        MemoryManager_Free(runLengths);
        FreeVectorData();
        return false;
    }

    const VectorFrames& f = *vectorFrames;
    if (maskCount > 0)
    {
        width = maskWidth;
        height = maskHeight;
        if (!vectorFromData) precise = true;
        SetMasksFromRuns(runs, runLengths, maskCount);
    }
    else
    {
        // Without masks the size is the right and bottom bound, not their distance from left and
        // top: bounds of 10 to 74.9 give a width of 74. A negative bound gives 0.
        width = std::max(Truncate(f.right), 0);
        height = std::max(Truncate(f.bottom), 0);
        if (!vectorFromData) precise = false;
    }
    MemoryManager_Free(runs);
    MemoryManager_Free(runLengths);
    // With `vectorFromData` set and `precise` off, the box and origin already in the sprite are
    // kept. The radius below uses whichever values are in place by then.
    if (!vectorFromData || precise)
    {
        bbox = {Truncate(f.left), Truncate(f.top), Truncate(f.right), Truncate(f.bottom)};
        xOrigin = x;
        yOrigin = y;
    }
    if (!vectorFromData)
    {
        bboxMode = 0;
        preload = true;
    }
    frameCount = f.count;
    transparent = true;
    // The box's corners, not the frame size: a vector frame may lie anywhere around its origin.
    const float ox = float(xOrigin), oy = float(yOrigin);
    const float corners[4] = {Corner(float(bbox.right) - ox, float(bbox.top) - oy),
                              Corner(float(bbox.left) - ox, float(bbox.bottom) - oy),
                              Corner(float(bbox.right) - ox, float(bbox.bottom) - oy),
                              Corner(float(bbox.left) - ox, float(bbox.top) - oy)};
    // The radius is the distance from the origin to the farthest corner: a box from (0, 0) to (30,
    // 40) with its origin at (0, 0) gives 50.
    float radius = 0;
    for (float d : corners)
        radius = std::max(radius, d);
    // The origin is not limited the way the box is, so the distance can exceed int32, and casting
    // such a float would be undefined.
    boundingRadius = radius < 2147483647.0f ? int32_t(radius) : std::numeric_limits<int32_t>::max();
    return true;
}

bool CSprite::LoadVectorFile(const char* path, int32_t x, int32_t y)
{
    if (!path) return false;
    int32_t size = 0;
    uint8_t* bytes = SaveArea_ReadFile(path, &size);
    if (!bytes) bytes = ProgramArea_ReadFile(path, &size);
    if (!bytes) return false;
    const bool ok = LoadVectorData(bytes, size_t(std::max(size, 0)), x, y);
    // Set only on success. A failed load leaves `kind` as it was, though the former vector data is
    // already gone.
    if (ok) kind = 1;
    MemoryManager_Free(bytes);
    return ok;
}

// Also has to cope with a model abandoned halfway, hence the null tests beside the counts. Inner
// arrays go before the records that hold their pointers, and the members are reset at the end so a
// second call finds nothing.
void CSprite::FreeVectorData()
{
    for (int32_t i = 0; vectorItems && i < vectorItemCount; ++i)
    {
        VectorItem& item = vectorItems[i];
        if (item.texture >= 0) TexturePage_Free(item.texture);
        MemoryManager_Free(item.pixels);
        for (int32_t s = 0; s < item.subShapeCount && item.subShapes; ++s)
        {
            VectorSubShape& sub = item.subShapes[s];
            for (int32_t k = 0; k < sub.meshCount && sub.meshes; ++k)
            {
                VectorMesh& m = sub.meshes[k];
                for (void* p : {static_cast<void*>(m.fillVertices), static_cast<void*>(m.fillTriangles),
                                static_cast<void*>(m.lineVertices), static_cast<void*>(m.lineTriangles),
                                static_cast<void*>(m.fillEdges), static_cast<void*>(m.fillOffsets),
                                static_cast<void*>(m.lineEdges), static_cast<void*>(m.lineOffsets)})
                    MemoryManager_Free(p);
                for (VectorDeviceMesh* d : m.device)
                    Sprite_FreeVectorDeviceMesh(d);
            }
            for (int32_t k = 0; k < sub.fillCount && sub.fills; ++k)
            {
                MemoryManager_Free(sub.fills[k].stops);
                if (sub.fills[k].texture >= 0) TexturePage_Free(sub.fills[k].texture);
            }
            MemoryManager_Free(sub.fills);
            MemoryManager_Free(sub.lines);
            MemoryManager_Free(sub.meshes);
        }
        MemoryManager_Free(item.subShapes);
    }
    MemoryManager_Free(vectorItems);
    vectorItems = nullptr;
    vectorItemCount = 0;
    if (vectorFrames)
    {
        for (int32_t i = 0; vectorFrames->frames && i < vectorFrames->count; ++i)
            MemoryManager_Free(vectorFrames->frames[i].shapes);
        MemoryManager_Free(vectorFrames->frames);
        MemoryManager_Free(vectorFrames);
        vectorFrames = nullptr;
    }
}

// ---- Embedded bitmaps ---------------------------------------------------------------------------

namespace
{
// The decoded pixels become the item's page (and are freed); without a device they wait.
void MakeBitmapPage(VectorItem* item)
{
    // With no device the pixels stay on the item until InitVectorTextures calls again.
    if (!item->pixels || !g_GRDevice) return;
    item->texture = TexturePage_CreateFromData(item->width, item->height, item->pixels,
                                               size_t(item->width) * size_t(item->height) * 4);
    if (TexturePage* page = TexturePage_Get(item->texture)) item->deviceTexture = page->texture;
    // The pixels are freed whether or not a page was made, so an item gets only one attempt.
    MemoryManager_Free(item->pixels);
    item->pixels = nullptr;
}

uint32_t RgbaToArgb(const uint8_t* p)
{
    // The bytes 11 22 33 44 become 0x44112233.
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

// Inflates a zlib block whole into a new stream (null on failure).
ByteStream* Inflate(const uint8_t* block, uint32_t length)
{
    // The length is written as an int32 ahead of the block, hence the upper limit. The caller
    // deletes the returned stream.
    if (!block || length == 0 || length > 0x7FFFFFFFu) return nullptr;
    ByteStream packed;
    packed.WriteInt32(int32_t(length));
    packed.WriteBytes(block, int32_t(length));
    packed.Seek(0, 0);
    return packed.ZDecompressStream();
}
} // namespace

bool CSprite::DecodeVectorBitmap(VectorItem* item, int32_t format, int32_t width, int32_t height,
                                 const uint8_t* const blocks[3], const uint32_t lengths[3], const uint8_t* tables,
                                 uint32_t tablesLength)
{
    item->texture = -1;
    item->deviceTexture = nullptr;
    uint32_t* pixels = nullptr; // a memory-manager block
    int w = 0, h = 0;
    switch (format)
    {
    case 0:
        if (tables && tablesLength > 0)
        {
            // Format 0 keeps its JPEG tables once for all bitmaps, in the file header. They are
            // put in front of the block so that the decoder sees one stream.
            const size_t n = size_t(tablesLength) + lengths[0];
            uint8_t* joined = static_cast<uint8_t*>(MM_Alloc(std::max<size_t>(n, 1), false));
            std::memcpy(joined, tables, tablesLength);
            if (lengths[0]) std::memcpy(joined + tablesLength, blocks[0], lengths[0]);
            pixels = JPEG_Load(joined, n, &w, &h);
            MemoryManager_Free(joined);
        }
        else if (lengths[0])
            pixels = JPEG_Load(blocks[0], lengths[0], &w, &h);
        break;
    case 1:
        if (lengths[0]) pixels = JPEG_Load(blocks[0], lengths[0], &w, &h);
        break;
    case 2:
        if (lengths[0]) pixels = JPEG_Load(blocks[0], lengths[0], &w, &h);
        if (pixels)
            if (ByteStream* alpha = Inflate(blocks[1], lengths[1]))
            {
                // The smaller count limits the loop. If the alpha block is short, the remaining
                // pixels keep the alpha they were decoded with; otherwise 0xFF102030 with alpha 80
                // becomes 0x80102030.
                const size_t n = std::min(size_t(alpha->GetSize()), size_t(w) * size_t(h));
                const uint8_t* a = alpha->GetData();
                for (size_t i = 0; i < n; ++i)
                    pixels[i] = (pixels[i] & 0x00FFFFFFu) | (uint32_t(a[i]) << 24);
                delete alpha;
            }
        break;
    case 3:
        if (lengths[0])
        {
            PNG_Free(); // a decode held from elsewhere must not answer for this one
            if (const uint32_t* held = PNG_Load(blocks[0], lengths[0], &w, &h, false))
            {
                // The decoder's own pixels vanish with PNG_Free, while the item needs a block it
                // can free itself.
                pixels = static_cast<uint32_t*>(MM_Alloc(size_t(w) * size_t(h) * 4, false));
                std::memcpy(pixels, held, size_t(w) * size_t(h) * 4);
            }
            PNG_Free();
        }
        break;
    case 4:
        if (lengths[0]) pixels = GIF_Load(blocks[0], lengths[0], &w, &h);
        break;
    case 5:
    case 8:
    {
        // One palette index per pixel, rows padded to 4 bytes; the palette in block 3.
        if (!Image_SizeAllowed(width, height)) return false;
        // A row 5 pixels wide takes 8 bytes, so 3 rows need 24.
        const size_t row = (size_t(width) + 3) & ~size_t(3);
        const uint32_t paletteSize = lengths[2] / 4;
        if (lengths[0] < row * size_t(height) || paletteSize == 0) return false;
        // Every index is checked before the pixels are allocated, so refusing the bitmap has
        // nothing to release and the conversion cannot read past the palette. Filler bytes are not
        // checked.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (blocks[0][size_t(y) * row + x] >= paletteSize) return false;
        w = width;
        h = height;
        pixels = static_cast<uint32_t*>(MM_Alloc(size_t(w) * size_t(h) * 4, false));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] = RgbaToArgb(blocks[2] + 4 * blocks[0][size_t(y) * row + x]);
        break;
    }
    case 6:
    case 7:
    case 9:
    {
        if (!Image_SizeAllowed(width, height)) return false;
        // These formats hold four bytes per pixel with no row filler, so 10 by 10 needs 400 bytes.
        if (lengths[0] / 4 < size_t(width) * size_t(height)) return false;
        w = width;
        h = height;
        pixels = static_cast<uint32_t*>(MM_Alloc(size_t(w) * size_t(h) * 4, false));
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            pixels[i] = RgbaToArgb(blocks[0] + 4 * i);
        break;
    }
    default:
        break; // an unknown format decodes to nothing
    }
    if (!pixels) return true;
    // The decoded size replaces the one in the record, because the page is made from exactly this
    // many pixels.
    item->width = w;
    item->height = h;
    item->pixels = pixels;
    if (g_GRDevice) MakeBitmapPage(item);
    return true;
}

// Makes the textures that could not be made while loading without a device. Whatever already has a
// page is passed over, so repeated calls add only what is missing.
void CSprite::InitVectorTextures()
{
    for (int32_t i = 0; vectorItems && i < vectorItemCount; ++i)
    {
        VectorItem& item = vectorItems[i];
        if (item.pixels && item.texture < 0) MakeBitmapPage(&item);
        for (int32_t s = 0; s < item.subShapeCount; ++s)
            for (int32_t k = 0; k < item.subShapes[s].fillCount; ++k)
            {
                VectorFillStyle& f = item.subShapes[s].fills[k];
                if (f.kind == VECTOR_FILL_GRADIENT && f.texture < 0) CreateGradientTexture(&f);
            }
    }
}

// ---- Gradients ----------------------------------------------------------------------------------

uint32_t CSprite::GradientColour(const VectorFillStyle* style, int32_t ratio)
{
    const VectorGradientStop* s = style->stops;
    const int32_t n = style->stopCount;
    if (!s || n <= 0) return 0;
    ratio = std::clamp(ratio, 0, 255);
    // Ratios before the first stop take its colour, and those past the last stop take the last
    // one's. A single stop therefore colours the whole range.
    if (ratio < s[0].ratio) return s[0].colour;
    int32_t k = 1;
    // Stops are searched in stored order, without sorting. The result lies between stop `k - 1`
    // and stop `k`.
    while (k < n && s[k].ratio < ratio)
        ++k;
    if (k >= n) return s[n - 1].colour;
    const int32_t r0 = s[k - 1].ratio, r1 = s[k].ratio;
    // In 64 bits: stop ratios are words from outside.
    const int64_t d = r0 == r1 ? 0 : ((int64_t(ratio) - r0) * 256) / (int64_t(r1) - r0);
    // One division for the blend: two divisions lose a unit between equal stops (255 and 255 gave
    // 254, so an opaque gradient came out see-through between its stops).
    uint32_t out = 0;
    // Each pass blends one 8-bit channel, alpha included. Between 0 at ratio 0 and 255 at ratio
    // 255, ratio 128 gives d = 32768 / 255 = 128 and a value of 32640 / 256 = 127. Two stops at
    // the same ratio give d = 0, avoiding a division by zero.
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int64_t c0 = (s[k - 1].colour >> shift) & 0xFF, c1 = (s[k].colour >> shift) & 0xFF;
        const int64_t v = (c0 * (256 - d) + c1 * d) / 256;
        out |= uint32_t(std::clamp<int64_t>(v, 0, 255)) << shift;
    }
    return out;
}

void CSprite::CreateGradientTexture(VectorFillStyle* style)
{
    // Any page number already here is overwritten without being freed, so callers pass only styles
    // that have no texture yet.
    style->texture = -1;
    style->deviceTexture = nullptr;
    if (!g_GRDevice) return; // made by InitVectorTextures once there is a device
    if (style->gradientKind == 0)
    {
        // Kind 0 is a strip one pixel high in which column i holds the colour for ratio i.
        uint32_t pixels[256];
        for (int32_t i = 0; i < 256; ++i)
            pixels[i] = GradientColour(style, i);
        style->texture = TexturePage_CreateFromData(256, 1, pixels, sizeof pixels);
    }
    else if (style->gradientKind == 1)
    {
        uint32_t* pixels = static_cast<uint32_t*>(MM_Alloc(64 * 64 * 4, false));
        for (int32_t i = 0; i < 64; ++i)
            for (int32_t j = 0; j < 64; ++j)
            {
                // Kind 1 is a disc centred on pixel (31, 31), where a distance of 31 means ratio
                // 255. A distance of 15 gives 123; the far corner, about 45 away, gives 372, which
                // GradientColour clamps to 255.
                const float d = std::sqrt(float((j - 31) * (j - 31) + (i - 31) * (i - 31)));
                pixels[i * 64 + j] = GradientColour(style, int32_t(d / 31.0f * 255.0f));
            }
        style->texture = TexturePage_CreateFromData(64, 64, pixels, 64 * 64 * 4);
        MemoryManager_Free(pixels);
    }
    if (TexturePage* page = TexturePage_Get(style->texture)) style->deviceTexture = page->texture;
}
