// libFuzzer target over vector sprite data (SPRT kind 1 records and ".tbs" files): the reader
// must refuse or build a model, and a model it built must survive every query and a draw of
// every frame (no device: the vertices are made, nothing reaches a GPU), with and without the
// anti-aliasing fringes.
// Set VANTOR_FUZZ_WRITE_SEEDS=<dir> to write seed files there.
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Vector.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The folder must already exist, since fopen does not create one. A seed whose file cannot be
// opened is skipped without a message.
void WriteSeed(const char* dir, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Builds an item with one sub-shape holding one fill, one line colour and one mesh, so the mesh's
// style indices of 0 pick the sole entry of each list.
VectorItemDesc Shape(int32_t id, VectorFillDesc fill)
{
    VectorItemDesc item;
    item.id = id;
    VectorSubShapeDesc s;
    s.fills = {fill};
    s.lines = {0xFF00FF00u};
    VectorMeshDesc m;
    m.fillStyle = 0;
    m.lineColour = 0;
    // Coordinates are x, y pairs: four corners of a 200 by 200 square, which triangles 0-1-2 and
    // 0-2-3 split along a diagonal. The offsets give one pair per corner.
    m.fillVertices = {0, 0, 200, 0, 200, 200, 0, 200};
    m.fillTriangles = {0, 1, 2, 0, 2, 3};
    m.fillEdges = {0, 1, 1, 2};
    m.fillOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
    m.lineVertices = {0, 0, 20, 0, 0, 20};
    m.lineTriangles = {0, 1, 2};
    m.lineEdges = {0, 1};
    m.lineOffsets = {0, 1, 0, 1, 1, 0};
    s.meshes = {m};
    item.subShapes = {s};
    return item;
}

// One description is altered between the three writes, so changes accumulate: the version 4 seed
// still carries the mask, but its tables are cleared first.
void WriteSeeds(const char* dir)
{
    VectorFillDesc solid;
    VectorFillDesc gradient;
    gradient.kind = VECTOR_FILL_GRADIENT;
    gradient.gradientKind = 1;
    gradient.stops = {{0, 0xFFFF0000u}, {128, 0x80FFFFFFu}, {255, 0xFF0000FFu}};
    VectorFillDesc bitmapFill;
    bitmapFill.kind = VECTOR_FILL_BITMAP;
    // Matches the id of the first bitmap item below, so this fill refers to an item that exists.
    bitmapFill.bitmapId = 7;
    VectorItemDesc direct;
    direct.type = VECTOR_ITEM_BITMAP;
    direct.id = 7;
    direct.format = 6;
    direct.width = direct.height = 2;
    direct.blocks[0].assign(16, 0x80);
    VectorItemDesc mapped = direct;
    mapped.id = 8;
    mapped.format = 5;
    mapped.blocks[0] = {0, 1, 0, 0, 1, 0, 0, 0};
    mapped.blocks[2] = {255, 0, 0, 255, 0, 0, 255, 128};
    VectorDataDesc d;
    d.items = {direct, mapped, Shape(1, solid), Shape(2, gradient), Shape(3, bitmapFill)};
    d.right = d.bottom = 10;
    VectorFrameDesc f;
    f.right = f.bottom = 10;
    for (int32_t i = 0; i < 3; ++i)
    {
        VectorPlacedDesc p;
        // An index into d.items, not an id: the two bitmaps take 0 and 1, so 2, 3 and 4 are the
        // shapes with ids 1, 2 and 3.
        p.item = 2 + i;
        p.depth = i + 1;
        // The first shape lies at depth 1 and its clip depth of 2 reaches the second shape's
        // depth; the other two have none.
        p.clipDepth = i == 0 ? 2 : 0;
        f.shapes.push_back(p);
    }
    d.frames = {f, f};
    WriteSeed(dir, "all_fills", Sprite_WriteVectorData(d));
    d.maskWidth = d.maskHeight = 4;
    // Sixteen bytes, one for each cell of the 4 by 4 mask set above.
    d.maskRuns = {Sprite_MaskRuns(std::vector<uint8_t>(16, 1))};
    d.jpegTables = {0xFF, 0xD8, 0xFF, 0xDB};
    WriteSeed(dir, "masks_and_tables", Sprite_WriteVectorData(d));
    d.version = 4;
    d.jpegTables.clear();
    WriteSeed(dir, "version4", Sprite_WriteVectorData(d));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Console_SetStdoutEnabled(false);
    Error_SetTestCapture(true);
    if (const char* dir = std::getenv("VANTOR_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs above 1 MiB are skipped to keep each run short.
    if (size > (1u << 20)) return 0;
    CSprite sprite;
    if (!sprite.LoadVectorData(data, size, 3, -2)) return 0;
    sprite.kind = 1;
    // Starts one below the first frame and runs one past the last, so out-of-range indices are
    // tried too: two frames give -1, 0, 1 and 2. The cap of 64 bounds the work when the data
    // claims many frames.
    for (int32_t i = -1; i <= sprite.frameCount && i < 64; ++i)
    {
        MemoryManager_Free(sprite.GetFrameBounds(i));
        sprite.DrawVector(i, 1, 2, 5, 5, 1.5f, -2, 30, 0xFFFFFF, 1);
    }
    // Without a device no gradient texture is made: walk the gradient colours here.
    for (int32_t i = 0; i < sprite.vectorItemCount; ++i)
        for (int32_t s = 0; s < sprite.vectorItems[i].subShapeCount; ++s)
            for (int32_t k = 0; k < sprite.vectorItems[i].subShapes[s].fillCount; ++k)
                for (int32_t ratio : {-1, 0, 1, 100, 254, 255, 256})
                    (void)CSprite::GradientColour(&sprite.vectorItems[i].subShapes[s].fills[k], ratio);
    sprite.ComputeBoundingBox();
    // The process runs many inputs in turn, so the batch is flushed and its frame ended here
    // instead of being left open for the next input.
    GraphicsFlush();
    VertexBatch_FrameEnd();
    return 0;
}
