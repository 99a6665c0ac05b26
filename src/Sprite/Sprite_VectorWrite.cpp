// The writer of vector data (SPRT kind 1 records and ".tbs" files), beside the reader in
// Sprite_Vector.cpp; see Sprite_Vector.h.
#include "Sprite/Sprite_Vector.h"

#include "Support/Support_File.h"

#include <cstring>

namespace
{
// Turns a VectorDataDesc into one flat byte buffer, with numbers stored as little-endian 32-bit
// words. Sprite_WriteVectorData makes one Writer and hands it by reference down through items,
// fills, meshes and bounds; each step appends at the end, so the order of the calls is the file
// layout. Nothing is patched afterwards, which is why counts and sizes are written ahead of the
// data they describe. Sprite_SaveVectorFile sends the finished buffer to disk, while
// Sprite_MaskRuns stands apart and packs a mask into run bytes.
class Writer
{
  public:
    std::vector<uint8_t> bytes;

    void Word(uint32_t v)
    {
        // Shifting makes the byte order independent of the host: 0x11223344 goes out as 44 33 22
        // 11.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Int(int32_t v) { Word(uint32_t(v)); }
    void Real(float f)
    {
        // The bit pattern is copied, not the value converted: 1.0f becomes 0x3F800000.
        uint32_t w;
        std::memcpy(&w, &f, 4);
        Word(w);
    }
    // ARGB kept, R, G, B, A stored.
    void Colour(uint32_t argb)
    {
        // For example 0x80FF4020 is stored as FF 40 20 80. Word(argb) would give 20 40 FF 80
        // instead.
        bytes.push_back(uint8_t(argb >> 16));
        bytes.push_back(uint8_t(argb >> 8));
        bytes.push_back(uint8_t(argb));
        bytes.push_back(uint8_t(argb >> 24));
    }
    void Bytes(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    // Filler to a multiple of 4 from the first byte.
    void Pad()
    {
        // A buffer of 6 bytes gains two zeros; one of 8 gains none.
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void Matrix(const float m[6])
    {
        for (int i = 0; i < 6; ++i)
            Real(m[i]);
    }
    void Unused(int words)
    {
        for (int i = 0; i < words; ++i)
            Word(0);
    }
    void Reals(const std::vector<float>& v)
    {
        for (float f : v)
            Real(f);
    }
    void Indexes(const std::vector<uint16_t>& v)
    {
        // Each 16-bit index is widened to a full word, so index lists keep the buffer aligned
        // without Pad.
        for (uint16_t i : v)
            Word(i);
    }
};

// The kind word tells a reader which layout follows. A kind outside the three cases writes that
// word and nothing else.
void WriteFill(Writer& w, const VectorFillDesc& f)
{
    w.Int(f.kind);
    if (f.kind == VECTOR_FILL_SOLID)
        w.Colour(f.colour);
    else if (f.kind == VECTOR_FILL_GRADIENT)
    {
        w.Int(f.gradientKind);
        w.Matrix(f.matrix);
        w.Unused(3);
        w.Int(int32_t(f.stops.size()));
        for (const VectorGradientStop& s : f.stops)
        {
            w.Int(s.ratio);
            w.Colour(s.colour);
        }
    }
    else if (f.kind == VECTOR_FILL_BITMAP)
    {
        w.Int(f.bitmapKind);
        w.Int(f.bitmapId);
        w.Matrix(f.matrix);
        w.Unused(3);
    }
}

// All the counts come first, then the arrays in the same order. Counts are in elements: 8 vertex
// floats give 4, and 6 triangle indexes give 2. The arrays are written whole, so their lengths
// must divide evenly or count and data disagree.
void WriteMesh(Writer& w, const VectorMeshDesc& m, int32_t version)
{
    w.Word(0);
    w.Int(m.fillStyle);
    w.Int(m.lineColour);
    w.Int(int32_t(m.fillVertices.size() / 2));
    w.Int(0);
    w.Int(int32_t(m.fillTriangles.size() / 3));
    w.Int(int32_t(m.lineVertices.size() / 2));
    w.Int(int32_t(m.lineTriangles.size() / 3));
    // The mesh header is 8 words, 10 from version 5 and 12 from version 6. The same tests must
    // guard the arrays below.
    if (version >= 5)
    {
        w.Int(int32_t(m.fillEdges.size() / 2));
        w.Int(int32_t(m.fillOffsets.size() / 2));
    }
    if (version >= 6)
    {
        w.Int(int32_t(m.lineEdges.size() / 2));
        w.Int(int32_t(m.lineOffsets.size() / 2));
    }
    w.Reals(m.fillVertices);
    w.Indexes(m.fillTriangles);
    w.Reals(m.lineVertices);
    w.Indexes(m.lineTriangles);
    if (version >= 5)
    {
        w.Indexes(m.fillEdges);
        w.Reals(m.fillOffsets);
    }
    if (version >= 6)
    {
        w.Indexes(m.lineEdges);
        w.Reals(m.lineOffsets);
    }
}

void WriteItem(Writer& w, const VectorItemDesc& item, int32_t version)
{
    w.Int(item.type);
    w.Int(item.id);
    if (item.type == VECTOR_ITEM_SHAPE)
    {
        w.Unused(4);
        w.Int(int32_t(item.subShapes.size()));
        for (const VectorSubShapeDesc& s : item.subShapes)
        {
            w.Int(int32_t(s.fills.size()));
            w.Int(int32_t(s.lines.size()));
            w.Int(int32_t(s.meshes.size()));
            for (const VectorFillDesc& f : s.fills)
                WriteFill(w, f);
            for (uint32_t c : s.lines)
                w.Colour(c);
            for (const VectorMeshDesc& m : s.meshes)
                WriteMesh(w, m, version);
        }
    }
    else if (item.type == VECTOR_ITEM_BITMAP)
    {
        w.Int(item.format);
        w.Int(item.width);
        w.Int(item.height);
        // All block sizes come before the first block, and the blocks follow back to back. Only
        // their total is padded: sizes 5 and 6 take 11 bytes plus one zero.
        for (const std::vector<uint8_t>& b : item.blocks)
            w.Int(int32_t(b.size()));
        for (const std::vector<uint8_t>& b : item.blocks)
            w.Bytes(b);
        w.Pad();
    }
}

void WriteBounds(Writer& w, float left, float right, float top, float bottom)
{
    // Stored in twentieths of a pixel.
    for (float v : {left, right, top, bottom})
        w.Real(v * 20.0f);
}
} // namespace

std::vector<uint8_t> Sprite_WriteVectorData(const VectorDataDesc& d)
{
    Writer w;
    // Version 4 has no version word, just the table length. Other versions set the top bit of the
    // length as a marker and add the version: 10 table bytes in version 6 give 0x8000000A, then 6.
    if (d.version == 4)
        w.Int(int32_t(d.jpegTables.size()));
    else
    {
        w.Word(uint32_t(d.jpegTables.size()) | 0x80000000u);
        w.Int(d.version);
    }
    w.Bytes(d.jpegTables);
    w.Pad();
    w.Int(int32_t(d.items.size()));
    for (const VectorItemDesc& item : d.items)
        WriteItem(w, item, d.version);
    w.Word(0);
    w.Int(int32_t(d.frames.size()));
    WriteBounds(w, d.left, d.right, d.top, d.bottom);
    // The mask count and size stand here, but the run data itself follows all the frames.
    w.Int(int32_t(d.maskRuns.size()));
    w.Int(d.maskWidth);
    w.Int(d.maskHeight);
    for (const VectorFrameDesc& f : d.frames)
    {
        w.Int(int32_t(f.shapes.size()));
        WriteBounds(w, f.left, f.right, f.top, f.bottom);
        for (const VectorPlacedDesc& p : f.shapes)
        {
            w.Int(p.visible ? 1 : 0);
            w.Int(p.item);
            w.Int(p.depth);
            w.Int(p.clipDepth);
            for (int32_t m : p.multiply)
                w.Int(m);
            for (int32_t a : p.add)
                w.Int(a);
            WriteBounds(w, p.bounds[0], p.bounds[1], p.bounds[2], p.bounds[3]);
            w.Matrix(p.matrix);
            w.Unused(3);
        }
    }
    for (const std::vector<uint8_t>& runs : d.maskRuns)
    {
        w.Int(int32_t(runs.size()));
        w.Bytes(runs);
        // Padding each mask keeps the next length word aligned.
        w.Pad();
    }
    return w.bytes;
}

bool Sprite_SaveVectorFile(const char* name, const VectorDataDesc& desc)
{
    const std::vector<uint8_t> bytes = Sprite_WriteVectorData(desc);
    return SaveArea_WriteFile(name, bytes.data(), int32_t(bytes.size()));
}

// Each run byte holds solid or clear in the top bit and the length minus one in the low seven. 200
// non-zero pixels and then 3 zeros give FF, C7, 02. Runs cross row ends, and empty input gives no
// runs.
std::vector<uint8_t> Sprite_MaskRuns(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> runs;
    size_t i = 0;
    while (i < pixels.size())
    {
        const bool solid = pixels[i] != 0;
        size_t n = 1;
        // The cap of 128 is what seven bits can hold, and the bounds test must come before the
        // pixel read.
        while (n < 128 && i + n < pixels.size() && (pixels[i + n] != 0) == solid)
            ++n;
        runs.push_back(uint8_t((solid ? 0x80 : 0) | (n - 1)));
        i += n;
    }
    return runs;
}
