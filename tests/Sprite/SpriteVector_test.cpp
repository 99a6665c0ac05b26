// Vector sprites: the writer and reader round trip (SPRT records and ".tbs" files), broken data
// refused whole, and drawing on the OpenGL device read back pixel by pixel: fills against Pillow's
// rasterising, clipping through the stencil, gradients, fringes, embedded bitmaps of every format
// against Pillow's decode, frames and the draw forms, and the textured branch under a shader.
#include "Linux/GLTestDevice.h"

#include "Code/Code_Error.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Shader.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Vector.h"
#include "Support/BuiltinCaller.h"
#include "Support/Support_File.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Colours in memory are ARGB words with alpha in the top byte. Many pixel checks mask with
// 0xFFFFFF, so they compare red, green and blue and leave alpha aside.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// A filled mesh of the triangles (corners in pixels, stored in twentieths) with fill style `fill`.
VectorMeshDesc Triangles(const std::vector<float>& pixels, int32_t fill)
{
    VectorMeshDesc m;
    m.fillStyle = fill;
    // The data stores twentieths of a pixel, so a corner at 10 pixels becomes 200. Tests that set
    // fillVertices or lineVertices directly must multiply by 20 themselves.
    for (float v : pixels)
        m.fillVertices.push_back(v * 20);
    // Two floats make one vertex and each vertex gets its own index, so no corner is shared. The
    // caller must pass whole triangles, six floats each, and stay within what a uint16_t index can
    // name.
    for (size_t i = 0; i < pixels.size() / 2; ++i)
        m.fillTriangles.push_back(uint16_t(i));
    return m;
}

// Two triangles covering x0..x1, y0..y1 (pixels).
VectorMeshDesc Rect(float x0, float y0, float x1, float y1, int32_t fill)
{
    // This gives six vertices: 0 and 3 are the top left, 1 the top right, 2 and 4 the bottom
    // right, 5 the bottom left. Tests that add a fringe to a rectangle rely on this numbering and
    // must give six offset pairs, 12 floats.
    return Triangles({x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1}, fill);
}

VectorFillDesc Solid(uint32_t argb)
{
    VectorFillDesc f;
    f.colour = argb;
    return f;
}

// A shape item of one sub-shape: one solid rectangle.
VectorItemDesc RectShape(int32_t id, float x0, float y0, float x1, float y1, uint32_t argb)
{
    VectorItemDesc item;
    item.id = id;
    VectorSubShapeDesc s;
    s.fills = {Solid(argb)};
    // Fill style 0 is the single entry of s.fills. A test that changes the look of the rectangle
    // edits that entry and leaves the mesh as it is.
    s.meshes = {Rect(x0, y0, x1, y1, 0)};
    item.subShapes = {s};
    return item;
}

// A bitmap item (id 3) of w x h RGBA texels, in the format the bitmap fills decode.
VectorItemDesc RgbaBitmap(int32_t w, int32_t h, std::vector<uint8_t> texels)
{
    VectorItemDesc bitmap;
    bitmap.type = VECTOR_ITEM_BITMAP;
    // Bitmap fills find their picture by this id, through bitmapId, while placed shapes find an
    // item by its index in the list. The two numbers must not be mixed up.
    bitmap.id = 3;
    bitmap.format = 6;
    bitmap.width = w;
    bitmap.height = h;
    // Format 6 takes four bytes a texel from block 0, so the vector must hold w x h x 4 bytes. One
    // byte less and the whole sprite is refused, as the broken data test shows.
    bitmap.blocks[0] = std::move(texels);
    return bitmap;
}

// `item` is an index into the sprite's item list, not an item id. A clipDepth of 0 places an
// ordinary shape; a higher one turns the shape into a clip for the depths up to that number.
VectorPlacedDesc Place(int32_t item, int32_t depth, int32_t clipDepth = 0)
{
    VectorPlacedDesc p;
    p.item = item;
    p.depth = depth;
    p.clipDepth = clipDepth;
    return p;
}

// One frame placing the items in order at depths 1, 2, ...
VectorDataDesc Sprite(std::vector<VectorItemDesc> items, std::vector<VectorPlacedDesc> placed, float size = 64)
{
    VectorDataDesc d;
    d.items = std::move(items);
    // The sprite's box and its one frame's box get the same right and bottom edge, and left and
    // top keep their defaults. Tests that need the two boxes to differ change them afterwards.
    d.right = d.bottom = size;
    VectorFrameDesc f;
    f.right = f.bottom = size;
    f.shapes = std::move(placed);
    d.frames = {f};
    return d;
}

// Writes the description out and reads it back, so each sprite made here has been through both
// halves of the format. Returns nullptr when the reader refuses the data; otherwise the caller
// owns the sprite and must delete it. The bytes are gone once this returns, while the sprite lives
// on.
CSprite* Load(const VectorDataDesc& desc, int32_t xo = 0, int32_t yo = 0)
{
    const std::vector<uint8_t> bytes = Sprite_WriteVectorData(desc);
    CSprite* s = new CSprite();
    if (!s->LoadVectorData(bytes.data(), bytes.size(), xo, yo))
    {
        delete s;
        return nullptr;
    }
    // Kind 1 is also what LoadVectorFile and Sprite_Add leave on a vector sprite, so one made from
    // bytes here matches one made from a file.
    s->kind = 1;
    return s;
}

std::vector<uint8_t> ReadData(const std::string& name)
{
    // A file that can't be opened gives an empty vector and no error, so callers test the size
    // before they read from the result.
    std::ifstream f(std::string(VANTOR_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint32_t U32(const uint8_t* p)
{
    // Builds the word from bytes, lowest first, so neither the alignment of p nor the byte order
    // of the machine matters: 33 22 11 80 gives 0x80112233. The caller must make sure that four
    // bytes are there.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Channels within `tolerance` of each other.
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    // Alpha is compared as well as the three colours. With a tolerance of 12 against 0xFF800080,
    // red may lie between 0x74 and 0x8C.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}
} // namespace

// ---- Reading and writing ----------------------------------------------------------------------------

TEST(SpriteVectorData, WriterAndReaderRoundTrip)
{
    VectorDataDesc d = Sprite({RectShape(5, 0, 0, 10, 10, 0x80112233u)}, {Place(0, 1)});
    // This reference points into d.items, and the push_back on d.items further down may move the
    // elements. Edits through `s` must therefore stay above that line.
    VectorSubShapeDesc& s = d.items[0].subShapes[0];
    VectorFillDesc g;
    g.kind = VECTOR_FILL_GRADIENT;
    g.gradientKind = 1;
    const float matrix[6] = {2, 3, 4, 5, 6, 7}; // a, b, tx, c, d, ty
    std::memcpy(g.matrix, matrix, sizeof matrix);
    g.stops = {{0, kRed}, {255, kBlue}};
    // The gradient becomes fill 1, while the mesh keeps naming fill 0. The checks can so tell the
    // two styles apart by their position.
    s.fills.push_back(g);
    s.lines = {0xFF445566u};
    s.meshes[0].lineColour = 0;
    s.meshes[0].lineVertices = {0, 0, 20, 0, 0, 20};
    s.meshes[0].lineTriangles = {0, 1, 2};
    // One fringe edge is a pair of vertex indices, and the offsets are an x, y pair for each of
    // the six vertices, hence 12 floats. The reader reports them as 1 edge and 6 offsets.
    s.meshes[0].fillEdges = {0, 1};
    s.meshes[0].fillOffsets.assign(12, 0.5f);
    d.left = -2;
    d.top = -3;
    // The fractions are there to show the rounding: the sprite's whole-number size and box must
    // come out as 30 and 20, while float fields such as the frame bounds keep their halves.
    d.right = 30.5f;
    d.bottom = 20.75f;
    d.frames[0].left = 1;
    d.frames[0].right = 9.5f;
    d.frames[0].shapes[0].multiply[1] = 128;
    d.frames[0].shapes[0].add[3] = -7;
    d.frames[0].shapes[0].bounds[2] = 4;
    d.frames[0].shapes[0].matrix[2] = 100; // tx
    // Copied after all the edits to frame 0, so both frames hold the same values. The checks look
    // at frame 1, which comes out right only if frame 0 was read to its exact end.
    d.frames.push_back(d.frames[0]);
    d.items.push_back({});
    // The frames come after the items in the data, so the reader must also step over an item of
    // unknown type correctly to reach them.
    d.items.back().type = 9; // an unknown item is kept empty
    d.items.back().id = 77;

    CSprite* sp = Load(d, 3, 4);
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(sp->vectorItemCount, 2);
    const VectorItem& item = sp->vectorItems[0];
    EXPECT_EQ(item.id, 5);
    ASSERT_EQ(item.subShapeCount, 1);
    const VectorSubShape& sub = item.subShapes[0];
    ASSERT_EQ(sub.fillCount, 2);
    EXPECT_EQ(sub.fills[0].colour, 0x80112233u) << "R, G, B, A on disk, ARGB in memory";
    EXPECT_EQ(sub.fills[1].gradientKind, 1);
    // The six numbers mean x' = 2x + 3y + 4 and y' = 5x + 6y + 7. In the 4 x 4 matrix they are
    // stored by columns of that form: a and c in m[0] and m[1], b and d in m[4] and m[5], and the
    // shift in m[12] and m[13].
    const float rows[16] = {2, 5, 0, 0, 3, 6, 0, 0, 0, 0, 1, 0, 4, 7, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sub.fills[1].matrix.m[i], rows[i]) << i;
    ASSERT_EQ(sub.fills[1].stopCount, 2);
    EXPECT_EQ(sub.fills[1].stops[1].colour, kBlue);
    EXPECT_EQ(sub.lines[0], 0xFF445566u);
    const VectorMesh& mesh = sub.meshes[0];
    EXPECT_EQ(mesh.fillVertexCount, 6);
    EXPECT_EQ(mesh.fillTriangleCount, 2);
    // Element 2 is the x of vertex 1, the top right corner: 10 pixels x 20 = 200.
    EXPECT_EQ(mesh.fillVertices[2], 200.0f) << "vertices stay in twentieths";
    EXPECT_EQ(mesh.lineTriangleCount, 1);
    EXPECT_EQ(mesh.fillEdgeCount, 1);
    EXPECT_EQ(mesh.fillOffsetCount, 6);
    EXPECT_EQ(sp->vectorItems[1].type, 9);
    ASSERT_EQ(sp->frameCount, 2);
    const VectorFrame& f = sp->vectorFrames->frames[1];
    EXPECT_FLOAT_EQ(f.right, 9.5f) << "bounds are read back in pixels";
    ASSERT_EQ(f.shapeCount, 1);
    EXPECT_EQ(f.shapes[0].multiply[1], 128);
    EXPECT_EQ(f.shapes[0].add[3], -7);
    EXPECT_FLOAT_EQ(f.shapes[0].bounds[2], 4.0f);
    // The third of the six placement numbers, tx, lands in m[12], the same slot as for a fill
    // matrix.
    EXPECT_EQ(f.shapes[0].matrix.m[12], 100.0f);
    EXPECT_EQ(f.shapes[0].matrix.m[15], 1.0f);
    // Not from the game data, no masks: box from the bounds, origin from the arguments, imprecise.
    EXPECT_EQ(sp->width, 30);
    // Width and height follow the right and bottom edges alone: 30.5 gives 30 and 20.75 gives 20.
    // The left edge at -2 doesn't widen the sprite to 32.
    EXPECT_EQ(sp->height, 20);
    EXPECT_EQ(sp->bbox.left, -2);
    EXPECT_EQ(sp->bbox.top, -3);
    EXPECT_EQ(sp->bbox.right, 30);
    EXPECT_EQ(sp->bbox.bottom, 20);
    EXPECT_EQ(sp->xOrigin, 3);
    EXPECT_EQ(sp->yOrigin, 4);
    EXPECT_FALSE(sp->precise);
    EXPECT_EQ(sp->boundingRadius, 31); // (30, 20) from (3, 4): 31.4
    SpriteFrameBounds* b = sp->GetFrameBounds(1);
    // These are frame 1's own bounds, cut to whole pixels (9.5 becomes 9), and not the sprite's
    // box, which starts at -2.
    EXPECT_EQ(b->left, 1);
    EXPECT_EQ(b->right, 9);
    // GetFrameBounds hands its result over to the caller, and it goes back through the memory
    // manager, not through delete.
    MemoryManager_Free(b);
    delete sp;
}

TEST(SpriteVectorData, VersionFourMasksAndTheGameData)
{
    // First word 0: no tables, version 4, meshes without fringe counts.
    VectorDataDesc d = Sprite({RectShape(1, 0, 0, 4, 4, kRed)}, {Place(0, 1)}, 4);
    d.version = 4;
    d.maskWidth = 4;
    d.maskHeight = 2;
    // Two masks go with a single frame, so the mask count is shown to be independent of the frame
    // count. Each is a 4 x 2 picture of eight bytes, packed into runs by Sprite_MaskRuns.
    d.maskRuns = {Sprite_MaskRuns({1, 1, 0, 0, 0, 0, 1, 1}), Sprite_MaskRuns(std::vector<uint8_t>(8, 1))};
    const std::vector<uint8_t> bytes = Sprite_WriteVectorData(d);
    ASSERT_EQ(U32(bytes.data()), 0u);
    CSprite* sp = Load(d, 1, 1);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->vectorItems[0].subShapes[0].meshes[0].fillEdgeCount, 0);
    EXPECT_TRUE(sp->precise) << "masks make a sprite from a file precise";
    EXPECT_EQ(sp->width, 4);
    EXPECT_EQ(sp->height, 2);
    ASSERT_EQ(sp->maskCount, 2);
    // Unpacked, the mask has one byte a pixel, row after row: 1 1 0 0 above 0 0 1 1. The uneven
    // pattern would show a swapped row or a run that is off by one.
    const uint8_t first[8] = {1, 1, 0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sp->masks[0].data[i], first[i]) << i;
    delete sp;

    // From an SPRT record: an imprecise record keeps its own box and origin.
    SpriteRecordDesc r;
    r.name = "spr_vec";
    r.width = r.height = 4;
    // The record's box, 1 to 2, differs from the box in the vector data, 0 to 4, so the checks
    // below can tell which of them was used.
    r.bboxLeft = 1, r.bboxRight = 2, r.bboxTop = 1, r.bboxBottom = 2;
    r.xOrigin = r.yOrigin = 2;
    r.precise = false;
    r.kind = 1;
    r.kindData = bytes;
    SpriteRecordDesc precise = r;
    // The two records differ in this flag alone, so any difference between the loaded sprites
    // comes from it.
    precise.precise = true;
    SpriteRecordDesc broken = r;
    broken.kindData.resize(bytes.size() - 9);
    ChunkOut out;
    const std::vector<SpriteRecordDesc> records = {r, precise};
    // The chunk is written as if it began at position 8 of the container. That is why eight zero
    // bytes go in front of it below, and why Sprite_Load gets base + 8 as the chunk and base as
    // the start of the container.
    Sprite_WriteSPRT(out, 8, records.data(), 2);
    std::vector<uint8_t> data(8, 0);
    data.insert(data.end(), out.data, out.data + out.size);
    ChunkOut_Free(out);
    Game_SetData(data.data(), uint32_t(data.size()));
    ASSERT_TRUE(Sprite_Load(GameLoad.base + 8, uint32_t(data.size() - 8), GameLoad.base));
    CSprite* a = Sprite_Data(0);
    EXPECT_EQ(a->kind, 1);
    EXPECT_TRUE(a->vectorFromData);
    EXPECT_EQ(a->frameCount, 1);
    // The value 2 is the record's; the data's own box would give 4.
    EXPECT_EQ(a->bbox.right, 2);
    EXPECT_EQ(a->xOrigin, 2);
    // The data does carry two masks, but an imprecise record doesn't take them.
    EXPECT_FALSE(a->hasMasks);
    CSprite* p = Sprite_Data(1);
    EXPECT_EQ(p->bbox.right, 4) << "a precise record takes the data's box";
    EXPECT_EQ(p->maskCount, 2);
    // A vector sprite has no texture page for a frame, so asking for one gives -1.
    EXPECT_EQ(p->GetTexture(0), -1);

    // The same record cut short fails the load (the data runs into the end of the container).
    ChunkOut cut;
    Sprite_WriteSPRT(cut, 8, &broken, 1);
    std::vector<uint8_t> shortData(8, 0);
    shortData.insert(shortData.end(), cut.data, cut.data + cut.size);
    ChunkOut_Free(cut);
    Game_SetData(shortData.data(), uint32_t(shortData.size()));
    EXPECT_FALSE(Sprite_Load(GameLoad.base + 8, uint32_t(shortData.size() - 8), GameLoad.base));
    // Empties the sprite table so that the tests after this one don't find sprites made here.
    Sprite_Clear();
}

TEST(SpriteVectorData, TbsFilesLoadThroughTheSaveArea)
{
    // mkdtemp writes the name it chose over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/vantor_vector_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Must come before the first save or load below: the file names are plain names without a
    // folder and are looked up in the save area.
    FileArea_SetSaveArea(folder);
    const VectorDataDesc d = Sprite({RectShape(1, 0, 0, 8, 8, kGreen)}, {Place(0, 1)}, 8);
    ASSERT_TRUE(Sprite_SaveVectorFile("vector_test.tbs", d));
    CSprite s;
    ASSERT_TRUE(s.LoadVectorFile("vector_test.tbs", 2, 3));
    EXPECT_EQ(s.kind, 1);
    EXPECT_EQ(s.frameCount, 1);
    EXPECT_EQ(s.xOrigin, 2);
    EXPECT_FALSE(s.LoadVectorFile("vector_missing.tbs", 0, 0));
    std::vector<uint8_t> bytes = Sprite_WriteVectorData(d);
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(SaveArea_WriteFile("vector_broken.tbs", bytes.data(), int32_t(bytes.size())));
    // A second, untouched sprite is used here, because `s` already holds a good picture and
    // couldn't show whether anything was kept from the broken file.
    CSprite t;
    EXPECT_FALSE(t.LoadVectorFile("vector_broken.tbs", 0, 0));
    EXPECT_EQ(t.vectorItems, nullptr) << "nothing is kept of broken data";
    EXPECT_EQ(t.kind, 0);

    // Through sprite_add: the extension picks the reader; a broken file gives -1 and no slot.
    Sprite_Clear();
    const int32_t added = Sprite_Add("vector_test.tbs", 1, false, true, false, true, 4, 4);
    ASSERT_GE(added, 0);
    EXPECT_EQ(Sprite_Data(added)->kind, 1);
    EXPECT_EQ(Sprite_Data(added)->xOrigin, 4);
    EXPECT_EQ(Sprite_Add("vector_broken.tbs", 1, false, true, false, true, 0, 0), -1);
    // Sprite_Clear ran before the first add, so a count of added + 1 proves that the refused file
    // took no slot.
    EXPECT_EQ(Sprite_Count(), added + 1);
    Sprite_Clear();
    // The save area is reset before its folder is deleted, so it doesn't go on pointing at a
    // folder that is gone.
    FileArea_SetSaveArea(nullptr);
    (void)std::system((std::string("rm -rf '") + folder + "'").c_str());
}

TEST(SpriteVectorData, BrokenDataIsRefusedWhole)
{
    VectorDataDesc good = Sprite({RectShape(1, 0, 0, 8, 8, kGreen)}, {Place(0, 1)}, 8);
    // With a fringe on the mesh, the cuts below also fall inside the edge and offset tables, not
    // just inside the body.
    good.items[0].subShapes[0].meshes[0].fillEdges = {0, 1};
    good.items[0].subShapes[0].meshes[0].fillOffsets.assign(12, 1.0f);
    const std::vector<uint8_t> bytes = Sprite_WriteVectorData(good);
    // Every cut is refused (the data ends with the frame, there is no filler to lose).
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        // Each length gets a new sprite, so nothing read at one cut can affect the next. The
        // lengths run from 0 to one byte short of the whole.
        CSprite s;
        EXPECT_FALSE(s.LoadVectorData(bytes.data(), n, 0, 0)) << "cut at " << n;
    }
    CSprite s;
    EXPECT_FALSE(s.LoadVectorData(nullptr, 0, 0, 0));

    using Edit = void (*)(VectorDataDesc&);
    // Each case spoils one thing in a copy of the good data, so a refusal is due to that edit
    // alone. The rectangle has vertices 0 to 5, which makes 6 the first bad index, and ten offsets
    // cover only five of the six vertices. The lambdas must capture nothing, or they wouldn't
    // convert to the plain function pointer.
    struct Case
    {
        const char* what;
        Edit edit;
    } cases[] = {
        {"triangle index past the vertices", [](VectorDataDesc& d) { d.items[0].subShapes[0].meshes[0].fillTriangles[4] = 6; }},
        {"fill style index past the styles", [](VectorDataDesc& d) { d.items[0].subShapes[0].meshes[0].fillStyle = 1; }},
        {"line colour index without lines", [](VectorDataDesc& d) { d.items[0].subShapes[0].meshes[0].lineColour = 0; }},
        {"fringe edge past the vertices", [](VectorDataDesc& d) { d.items[0].subShapes[0].meshes[0].fillEdges[1] = 9; }},
        {"one offset short", [](VectorDataDesc& d) { d.items[0].subShapes[0].meshes[0].fillOffsets.resize(10); }},
        {"gradient without stops",
         [](VectorDataDesc& d) {
             // Only the kind changes. The list of stops stays empty, and a gradient without stops
             // has no colour to give.
             d.items[0].subShapes[0].fills[0].kind = VECTOR_FILL_GRADIENT;
         }},
        {"bitmap fill naming nothing",
         [](VectorDataDesc& d) {
             d.items[0].subShapes[0].fills[0].kind = VECTOR_FILL_BITMAP;
             d.items[0].subShapes[0].fills[0].bitmapId = 1; // the shape itself, not a bitmap
         }},
        {"placed shape past the items", [](VectorDataDesc& d) { d.frames[0].shapes[0].item = 1; }},
        {"negative item index", [](VectorDataDesc& d) { d.frames[0].shapes[0].item = -1; }},
        {"palette index past the palette",
         [](VectorDataDesc& d) {
             VectorItemDesc b;
             b.type = VECTOR_ITEM_BITMAP;
             b.format = 5;
             b.width = b.height = 2;
             // Rows are padded to 4 bytes, so the picture is 0 1 above 0 2. The palette in block 2
             // has 8 bytes, two entries, and the index 2 in the second row is the first one past
             // its end.
             b.blocks[0] = {0, 1, 0, 0, 0, 2, 0, 0};
             b.blocks[2] = {1, 2, 3, 4, 5, 6, 7, 8};
             d.items.push_back(b);
         }},
        {"32-bit pixels short of the size",
         [](VectorDataDesc& d) {
             VectorItemDesc b;
             b.type = VECTOR_ITEM_BITMAP;
             b.format = 6;
             b.width = b.height = 2;
             // 2 x 2 pixels of 4 bytes need 16 bytes, and this is one short.
             b.blocks[0].assign(15, 0xFF);
             d.items.push_back(b);
         }},
        {"mask of an impossible size",
         [](VectorDataDesc& d) {
             d.maskWidth = 100000;
             d.maskHeight = 1;
             d.maskRuns = {{0x7F}};
         }},
    };
    for (const Case& c : cases)
    {
        VectorDataDesc d = good;
        c.edit(d);
        CSprite* sp = Load(d);
        EXPECT_EQ(sp, nullptr) << c.what;
        // Deleting nullptr does nothing, so this line matters only when a case is wrongly
        // accepted.
        delete sp;
    }
    // Counts far beyond the bytes left are refused before anything is allocated.
    const size_t itemCountAt = 8; // after the header words (no tables)
    // 0x7FFFFFFF is the largest signed 32-bit count, and the other two turn negative when read as
    // signed. Multiplied by the size of an item, such counts would also leave the 32-bit range.
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    {
        std::vector<uint8_t> b = bytes;
        // Only the count is overwritten; everything after it is still good data, so the count is
        // the single reason to refuse.
        Form_PutU32(b.data() + itemCountAt, count);
        CSprite sp;
        EXPECT_FALSE(sp.LoadVectorData(b.data(), b.size(), 0, 0)) << count;
    }
}

TEST(SpriteVectorData, GradientColoursBetweenStops)
{
    VectorFillStyle style{};
    // Two stops share the ratio 128, which makes a hard change of colour there. The first of them
    // answers for 128 itself, the second for what lies beyond.
    VectorGradientStop stops[3] = {{64, 0xFF000000u}, {128, 0xFFFFFFFFu}, {128, 0xFF0000FFu}};
    style.stops = stops;
    style.stopCount = 3;
    // For 96, between the stops at 64 and 128, the weight is (96 - 64) x 256 / (128 - 64) = 128,
    // and 255 x 128 / 256 is cut to 127, or 0x7F. Ratios before the first stop or after the last
    // take that stop's colour without blending.
    struct Case
    {
        int32_t ratio;
        uint32_t colour;
    } cases[] = {
        {-5, 0xFF000000u},  {0, 0xFF000000u},   {64, 0xFF000000u}, {96, 0xFF7F7F7Fu}, // d = 128: (0 x 128 + 255 x 128) / 256
        {128, 0xFFFFFFFFu}, {200, 0xFF0000FFu}, {999, 0xFF0000FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSprite::GradientColour(&style, c.ratio), c.colour) << c.ratio;
    // Stop ratios are words from the data: the farthest apart still blend without overflow.
    VectorGradientStop wide[2] = {{INT32_MIN, 0xFF000000u}, {INT32_MAX, 0xFFFFFFFFu}};
    style.stops = wide;
    style.stopCount = 2;
    // The stops are 2^32 - 1 apart, more than a signed 32-bit word holds, so the distances need
    // wider arithmetic. The weight of 255 then comes to 128 of 256, which gives 0x7F in each
    // colour.
    EXPECT_EQ(CSprite::GradientColour(&style, 255), 0xFF7F7F7Fu); // halfway between them
}

// ---- Drawing ------------------------------------------------------------------------------------------

namespace
{
// Base of the drawing tests. It opens a device for each test, draws with nearest sampling and
// without anti-aliasing unless a test asks for it, and takes the builtin call for that switch from
// BuiltinCaller.
class VectorPixels : public ::testing::Test, protected BuiltinCaller
{
  protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp at once, but TearDown still runs afterwards. That is why
        // TearDown checks for a device first.
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        GR_SetTextureInterpolation(false);
        g_Transform.noCull = false;
        // The function table is emptied and then filled with the graphics functions. AntiAlias
        // calls draw_enable_swf_aa by name, so it can come only after the registration.
        Code_Function_Free();
        GraphicsFunctions_Register();
        AntiAlias(false);
    }
    void TearDown() override
    {
        if (!g_GRDevice) return;
        // Has to run while the function is still registered, so it stands before
        // Code_Function_Free. The last result is released after this final call.
        AntiAlias(true);
        Value_Release(last);
        Code_Function_Free();
        GLTest_End();
    }
    void AntiAlias(bool on) { Call("draw_enable_swf_aa", {Value_MakeReal(on ? 1 : 0)}); }
    static uint32_t Rgb(int x, int y) { return GLTest_Pixel(x, y) & 0xFFFFFF; }
    // Draws, reads back and clears to black again.
    static std::vector<uint32_t> Frame()
    {
        // Draws may still wait in the batch, so they are flushed before the read. The result is
        // one ARGB word a pixel, which the tests index as y * 64 + x.
        GraphicsFlush();
        std::vector<uint32_t> px = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
        // Clearing after the read gives the next draw of the same test an opaque black ground, so
        // one picture can't show through into the following one.
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        GraphicsFlush();
        return px;
    }
};
} // namespace

TEST_F(VectorPixels, SolidFillsMatchPillowAwayFromEdges)
{
    const std::vector<uint8_t> ref = ReadData("vector/fills.ref");
    ASSERT_GT(ref.size(), 4u);
    const uint32_t n = U32(ref.data());
    VectorItemDesc item;
    VectorSubShapeDesc sub;
    const uint8_t* p = ref.data() + 4;
    // The reference file starts with the count, followed by records of 28 bytes: six floats for
    // the corners, 24 bytes, and the colour word at offset 24. After the last record come 64 x 64
    // colour words and then 64 x 64 flag bytes.
    for (uint32_t i = 0; i < n; ++i, p += 28)
    {
        std::vector<float> corners(6);
        std::memcpy(corners.data(), p, 24);
        sub.fills.push_back(Solid(U32(p + 24)));
        // Triangle i names fill style i, so the two lists must grow together.
        sub.meshes.push_back(Triangles(corners, int32_t(i)));
    }
    item.subShapes = {sub};
    CSprite* s = Load(Sprite({item}, {Place(0, 1)}));
    ASSERT_NE(s, nullptr);
    s->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> px = Frame();
    // The loop has left p just past the last record, which is where the expected pixels begin.
    const uint8_t* expected = p;
    const uint8_t* nearEdge = p + 64 * 64 * 4;
    int compared = 0;
    for (int i = 0; i < 64 * 64; ++i)
    {
        // Two rasterisers may disagree about pixels on the border of a triangle, so pixels the
        // file flags as near an edge are left out.
        if (nearEdge[i]) continue;
        ++compared;
        EXPECT_EQ(px[i] | 0xFF000000u, U32(expected + i * 4))
            << "pixel " << i % 64 << ", " << i / 64 << ": " << std::hex << px[i] << " vs " << U32(expected + i * 4);
    }
    // Guards against a test that passes because nearly all of the 4096 pixels were skipped.
    EXPECT_GT(compared, 1000);
    delete s;
}

TEST_F(VectorPixels, ClipShapesCountInTheStencilAndLeaveItClean)
{
    // Depth 1 clips up to depth 3 (the left half); depth 2 is clipped, depth 4 is not.
    const VectorDataDesc d = Sprite({RectShape(1, 0, 0, 32, 64, kWhite), RectShape(2, 0, 0, 64, 32, kRed),
                                     RectShape(3, 0, 40, 64, 64, kGreen)},
                                    {Place(0, 1, 3), Place(1, 2), Place(2, 4)});
    // Item 0 is the clip, item 1 the red top half and item 2 the green rectangle. Red must
    // therefore end at x = 32, while green reaches the right edge.
    CSprite* s = Load(d);
    ASSERT_NE(s, nullptr);
    s->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    std::vector<uint32_t> px = Frame();
    EXPECT_EQ(px[10 * 64 + 10] & 0xFFFFFF, 0xFF0000u) << "depth 2 inside the clip";
    EXPECT_EQ(px[10 * 64 + 50] & 0xFFFFFF, 0u) << "depth 2 outside the clip";
    EXPECT_EQ(px[50 * 64 + 50] & 0xFFFFFF, 0x00FF00u) << "depth 4 is past the clip";
    // The pixel (10, 36) lies inside the clip shape, but below red, which ends at y = 32, and
    // above green, which starts at y = 40. White here would mean that the clip itself was painted.
    EXPECT_EQ(px[36 * 64 + 10] & 0xFFFFFF, 0u) << "the clip shape itself is not drawn";
    delete s;

    // A frame of one clip shape draws nothing and leaves the stencil at 0: a rectangle drawn with
    // the stencil test "equal 0" afterwards covers everything.
    CSprite* clipOnly = Load(Sprite({RectShape(1, 0, 0, 64, 64, kWhite)}, {Place(0, 1, 3)}));
    ASSERT_NE(clipOnly, nullptr);
    clipOnly->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    px = Frame();
    for (uint32_t v : px)
        ASSERT_EQ(v & 0xFFFFFF, 0u);
    // Drawn a second time without calling Frame in between, because Frame clears the target and
    // could hide a stencil value left behind.
    clipOnly->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_STENCILENABLE), 0) << "states are restored";
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_COLORWRITEENABLE), 15);
    g_RenderStateCache.SetState(GR_STATE_STENCILENABLE, 1);
    g_RenderStateCache.SetState(GR_STATE_STENCILFUNC, 3);
    g_RenderStateCache.SetState(GR_STATE_STENCILREF, 0);
    GLTest_FillRect(0, 0, 63, 63, 0xFF0000FFu);
    px = Frame();
    // The states are put back before the pixels are checked, since a failing ASSERT leaves the
    // test at once and would otherwise skip this.
    g_RenderStateCache.SetState(GR_STATE_STENCILENABLE, 0);
    g_RenderStateCache.SetState(GR_STATE_STENCILFUNC, 8);
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(px[i] & 0xFFFFFF, 0x0000FFu) << i;
    delete clipOnly;
}

TEST_F(VectorPixels, RadialGradientTextureAndFill)
{
    VectorFillStyle style{};
    VectorGradientStop stops[2] = {{0, kRed}, {255, kBlue}};
    style.stops = stops;
    style.stopCount = 2;
    style.gradientKind = 1;
    // Called directly on a style that lives on the stack, with no sprite around it. The page it
    // makes has no owner, so the test frees it by hand below.
    CSprite::CreateGradientTexture(&style);
    ASSERT_TRUE(TexturePage_Exists(style.texture));
    std::vector<uint32_t> tex(64 * 64);
    ASSERT_TRUE(g_GRDevice->ReadPixels(style.deviceTexture, 0, 0, 64, 64, tex.data()));
    EXPECT_EQ(tex[31 * 64 + 31], kRed);
    // The centre has the first stop's colour, and 31 texels to the right of it the last stop is
    // already reached.
    EXPECT_EQ(tex[31 * 64 + 62], kBlue);
    TexturePage_Free(style.texture);

    // A linear gradient across a 64-pixel square: the style matrix maps twentieths to -16384..16384.
    VectorItemDesc item = RectShape(1, 0, 0, 64, 64, kWhite);
    VectorFillDesc& f = item.subShapes[0].fills[0];
    f.kind = VECTOR_FILL_GRADIENT;
    // The factor is 32768 / 1280 = 25.6, as 64 pixels are 1280 twentieths. So x = 0 gives -16384
    // and x = 1280 gives 25.6 x 1280 - 16384 = 16384, which spreads the gradient over exactly the
    // square.
    const float m[6] = {32768.0f / 1280.0f, 0, -16384, 0, 1, 0};
    std::memcpy(f.matrix, m, sizeof m);
    f.stops = {{0, kRed}, {255, kBlue}};
    CSprite* s = Load(Sprite({item}, {Place(0, 1)}));
    ASSERT_NE(s, nullptr);
    s->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> px = Frame();
    // Pixels are sampled at their centres, not at the very ends of the gradient, so the colours
    // may miss the pure stops by a few steps. The middle is compared with an even mix of red and
    // blue, with a wider tolerance.
    EXPECT_TRUE(Near(px[32 * 64 + 0], 0xFFFF0000u, 8)) << std::hex << px[32 * 64];
    EXPECT_TRUE(Near(px[32 * 64 + 63], 0xFF0000FFu, 8)) << std::hex << px[32 * 64 + 63];
    EXPECT_TRUE(Near(px[32 * 64 + 32], 0xFF800080u, 12)) << std::hex << px[32 * 64 + 32];
    delete s;
}

TEST_F(VectorPixels, FringesOnlyWithAntiAliasing)
{
    // A square whose fringe reaches outwards; under the level 1 default it covers pixels outside.
    VectorItemDesc item = RectShape(1, 16, 16, 48, 48, kWhite);
    VectorMeshDesc& m = item.subShapes[0].meshes[0];
    // Replaces the six vertices of the rectangle with four shared corners, so the four edges join
    // at the same vertices and eight offset floats are enough.
    m.fillVertices = {16 * 20, 16 * 20, 48 * 20, 16 * 20, 48 * 20, 48 * 20, 16 * 20, 48 * 20};
    m.fillTriangles = {0, 1, 2, 0, 2, 3};
    m.fillEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    // One pair for each corner, pointing diagonally outwards: (-1, -1) at the top left, (1, 1) at
    // the bottom right.
    m.fillOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
    CSprite* s = Load(Sprite({item}, {Place(0, 1)}));
    ASSERT_NE(s, nullptr);
    s->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    std::vector<uint32_t> px = Frame();
    EXPECT_EQ(px[32 * 64 + 15] & 0xFFFFFF, 0u) << "no fringe without anti-aliasing";
    EXPECT_EQ(px[32 * 64 + 16] & 0xFFFFFF, 0xFFFFFFu);
    AntiAlias(true);
    s->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    px = Frame();
    // The square is white on black, so the fringe is grey and one channel is enough. The value
    // must lie strictly between the ground and full white to be a fade and not a wider square.
    const uint32_t outside = px[32 * 64 + 15] & 0xFF;
    EXPECT_GT(outside, 0u) << "the fringe fades out beside the edge";
    EXPECT_LT(outside, 0xFEu);
    EXPECT_EQ(px[32 * 64 + 10] & 0xFFFFFF, 0u);
    delete s;
}

TEST_F(VectorPixels, FramesColourTransformsAndDrawForms)
{
    // Four frames of one colour each; frame -1 is frame 3.
    VectorDataDesc d = Sprite({RectShape(1, 0, 0, 8, 8, kRed), RectShape(2, 0, 0, 8, 8, kGreen),
                               RectShape(3, 0, 0, 8, 8, kBlue), RectShape(4, 0, 0, 8, 8, kWhite)},
                              {Place(0, 1)}, 8);
    for (int i = 1; i < 4; ++i)
    {
        // The copies are made from frame 0 before any colour transform is set, and each is then
        // pointed at its own item.
        d.frames.push_back(d.frames[0]);
        d.frames[size_t(i)].shapes[0].item = i;
    }
    // Channels are in the order R, G, B, A. Frame 2 draws blue: its 255 is multiplied by 0 and red
    // gets 255 added, so the result is pure red.
    d.frames[2].shapes[0].multiply[2] = 0; // blue to nothing, plus red
    d.frames[2].shapes[0].add[0] = 255;
    CSprite* s = Load(d, 4, 4);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->frameCount, 4);
    // Lit pixels are mostly the outermost ones covered and dark pixels the first beyond them. With
    // the origin at (4, 4), a draw at (10, 10) covers 6 to 13, and one at (20, 20) scaled by 2
    // covers 12 to 27. The tint 0x0000FF leaves the red frame red, so a draw colour has red in its
    // lowest byte, unlike the ARGB fills.
    struct Case
    {
        const char* form;
        void (*draw)(CSprite&);
        std::vector<std::pair<int, int>> lit, dark;
        uint32_t rgb;
    } cases[] = {
        {"frame -1 about the origin", [](CSprite& c) { c.SpriteDraw(-1, 10, 10, 1, 1, 0, 0xFFFFFF, 1); },
         {{6, 6}, {13, 13}}, {{5, 6}, {14, 14}}, 0xFFFFFF},
        {"tinted by the draw colour", [](CSprite& c) { c.SpriteDraw(0, 10, 10, 1, 1, 0, 0x0000FF, 1); },
         {{6, 6}}, {}, 0xFF0000},
        {"colour transform", [](CSprite& c) { c.SpriteDraw(2, 10, 10, 1, 1, 0, 0xFFFFFF, 1); }, {{6, 6}}, {},
         0xFF0000},
        {"scaled 2", [](CSprite& c) { c.SpriteDraw(1, 20, 20, 2, 2, 0, 0xFFFFFF, 1); }, {{12, 12}, {27, 27}},
         {{11, 12}, {28, 28}}, 0x00FF00},
        // About the top-left corner: the square turns counter-clockwise on screen, up from (20, 20).
        {"a quarter turn", [](CSprite& c) { c.DrawVector(1, 0, 0, 20, 20, 1, 1, 90, 0xFFFFFF, 1); },
         {{20, 12}, {27, 19}}, {{19, 15}, {20, 20}, {15, 15}}, 0x00FF00},
        {"simple", [](CSprite& c) { c.SpriteDrawSimple(1, 10, 10); }, {{6, 6}, {13, 13}}, {{14, 14}}, 0x00FF00},
        {"stretched, origin ignored", [](CSprite& c) { c.DrawStretched(1, 0, 0, 16, 8, 0xFFFFFF, 1); },
         {{0, 0}, {15, 7}}, {{16, 0}, {0, 8}}, 0x00FF00},
        {"tiled", [](CSprite& c) { c.DrawTiled(1, 0, 0, 1, 1, false, false, 0, 0, 64, 64, 0xFFFFFF, 1); },
         {{0, 0}, {63, 63}, {30, 30}}, {}, 0x00FF00},
        {"part draws nothing", [](CSprite& c) { c.DrawPart(1, 0, 0, 8, 8, 10, 10, 1, 1, 0xFFFFFF, 1); }, {},
         {{12, 12}}, 0},
        {"general draws nothing",
         [](CSprite& c) { c.DrawGeneral(1, 0, 0, 8, 8, 10, 10, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); },
         {}, {{12, 12}}, 0},
    };
    for (const Case& c : cases)
    {
        c.draw(*s);
        const std::vector<uint32_t> px = Frame();
        for (auto [x, y] : c.lit)
            EXPECT_EQ(px[size_t(y) * 64 + x] & 0xFFFFFF, c.rgb) << c.form << " at " << x << ", " << y;
        for (auto [x, y] : c.dark)
            EXPECT_EQ(px[size_t(y) * 64 + x] & 0xFFFFFF, 0u) << c.form << " at " << x << ", " << y;
    }
    delete s;
}

TEST_F(VectorPixels, EmbeddedBitmapsOfEveryFormatDecodeAsPillowDoes)
{
    struct Ref
    {
        int w = 0, h = 0;
        std::vector<uint32_t> px; // ARGB
    };
    auto ref = [](const char* name) {
        const std::vector<uint8_t> b = ReadData(std::string("images/") + name + ".ref");
        Ref r;
        // A missing file leaves the width at 0, which the loop below takes to mean that no texture
        // is expected. A picture that does decode would then fail the check for texture -1, so the
        // gap can't go unnoticed.
        if (b.size() < 8) return r;
        r.w = int(U32(b.data()));
        r.h = int(U32(b.data() + 4));
        for (size_t i = 0; i < size_t(r.w) * r.h; ++i)
            r.px.push_back(U32(b.data() + 8 + i * 4));
        return r;
    };
    const std::vector<uint8_t> jpeg = ReadData("images/baseline.jpg");
    const Ref jpegRef = ref("baseline.jpg");
    ASSERT_FALSE(jpeg.empty());
    ASSERT_GT(jpegRef.w, 0);
    // Tables up to the frame header, the rest in block 1.
    size_t sof = 2;
    // Starts behind the two-byte start marker. Each segment is 0xFF, a marker byte and a
    // big-endian length that counts its own two bytes, so a length of 00 43 means a step of 2 + 67
    // = 69. The walk stops at marker 0xC0, the baseline frame header.
    while (sof + 4 < jpeg.size() && jpeg[sof + 1] != 0xC0)
        sof += 2 + ((size_t(jpeg[sof + 2]) << 8) | jpeg[sof + 3]);
    std::vector<uint8_t> alpha(size_t(jpegRef.w) * jpegRef.h);
    // The product wraps at 256, so index 37 gives 259 - 256 = 3. Neighbouring pixels get different
    // alpha values, which would show a shifted or transposed alpha plane.
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = uint8_t(i * 7);
    // compressBound gives the largest size the packed data can reach. compress then replaces
    // packedSize with the real length, and the buffer is cut to it so that no unused bytes are
    // written into the sprite.
    uLongf packedSize = compressBound(uLong(alpha.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, alpha.data(), uLong(alpha.size())), Z_OK);
    packed.resize(packedSize);
    Ref jpegAlpha = jpegRef;
    for (size_t i = 0; i < alpha.size(); ++i)
        jpegAlpha.px[i] = (jpegAlpha.px[i] & 0xFFFFFF) | (uint32_t(alpha[i]) << 24);
    // Colour-mapped 3 x 2 (rows padded to 4) and 32-bit 2 x 2, R, G, B, A words.
    const std::vector<uint8_t> palette = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    // The indices are 0 1 2 above 2 1 0, and the fourth byte of each row is padding. Palette entry
    // 2 is blue with alpha 0 and must keep its colour: 0x000000FF, not 0.
    Ref mapped{3, 2, {kRed, 0x8000FF00u, 0x000000FFu, 0x000000FFu, 0x8000FF00u, kRed}};
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The bytes 1, 2, 3, 4 are R, G, B, A, so the first texel reads 0x04010203 as ARGB.
    Ref direct{2, 2, {0x04010203u, 0x08050607u, 0x0C090A0Bu, 0x100D0E0Fu}};

    // JPEG, PNG and GIF cases give a width and height of 0, since the size comes from the picture
    // itself and the item must report it afterwards. An empty `expected` marks data that gives no
    // texture.
    struct Case
    {
        const char* what;
        int32_t format, width, height;
        std::vector<uint8_t> blocks[3];
        std::vector<uint8_t> tables;
        Ref expected;
    };
    std::vector<Case> cases;
    cases.push_back({"JPEG with shared tables", 0, 0, 0, {{jpeg.begin() + long(sof), jpeg.end()}, {}, {}},
                     {jpeg.begin(), jpeg.begin() + long(sof)}, jpegRef});
    // The same file undivided in block 0, with no shared tables, must decode to the same pixels as
    // the split one before it.
    cases.push_back({"JPEG", 1, 0, 0, {jpeg, {}, {}}, {}, jpegRef});
    cases.push_back({"JPEG with zlib alpha", 2, 0, 0, {jpeg, packed, {}}, {}, jpegAlpha});
    for (const char* png : {"rgba8.png", "palette4.png", "grey8_trns.png"})
        cases.push_back({png, 3, 0, 0, {ReadData(std::string("images/") + png), {}, {}}, {}, ref(png)});
    for (const char* gif : {"transparent.gif", "small_frame.gif"})
        cases.push_back({gif, 4, 0, 0, {ReadData(std::string("images/") + gif), {}, {}}, {}, ref(gif)});
    for (int32_t f : {5, 8})
        cases.push_back({"colour-mapped", f, 3, 2, {{0, 1, 2, 0, 2, 1, 0, 0}, {}, palette}, {}, mapped});
    for (int32_t f : {6, 7, 9})
        cases.push_back({"32-bit", f, 2, 2, {rgba, {}, {}}, {}, direct});
    cases.push_back({"unknown format", 12, 2, 2, {rgba, {}, {}}, {}, {}});
    cases.push_back({"broken PNG", 3, 0, 0, {{0x89, 'P', 'N', 'G', 0, 0}, {}, {}}, {}, {}});

    for (const Case& c : cases)
    {
        VectorDataDesc d = Sprite({}, {}, 8);
        d.jpegTables = c.tables;
        VectorItemDesc b;
        b.type = VECTOR_ITEM_BITMAP;
        b.id = 9;
        b.format = c.format;
        b.width = c.width;
        b.height = c.height;
        for (int i = 0; i < 3; ++i)
            b.blocks[i] = c.blocks[i];
        d.items = {b};
        CSprite* s = Load(d);
        // A bitmap that can't be decoded doesn't make the reader refuse the sprite. The load
        // succeeds, and the item just has texture -1.
        ASSERT_NE(s, nullptr) << c.what;
        const VectorItem& item = s->vectorItems[0];
        if (c.expected.w == 0)
        {
            EXPECT_EQ(item.texture, -1) << c.what;
            delete s;
            continue;
        }
        ASSERT_TRUE(TexturePage_Exists(item.texture)) << c.what;
        ASSERT_EQ(item.width, c.expected.w) << c.what;
        ASSERT_EQ(item.height, c.expected.h) << c.what;
        std::vector<uint32_t> px(size_t(item.width) * item.height);
        Texture* t = TexturePage_GetTexture(item.texture);
        ASSERT_TRUE(g_GRDevice->ReadPixels(t, 0, 0, item.width, item.height, px.data()));
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(px[i], c.expected.px[i]) << c.what << " pixel " << i;
        // The page number is copied first, because `item` points into the sprite and is gone after
        // the delete.
        const int32_t page = item.texture;
        delete s;
        EXPECT_FALSE(TexturePage_Exists(page)) << "freed with the sprite";
    }
}

TEST_F(VectorPixels, BitmapFillsRepeatOrClamp)
{
    // A 2 x 2 bitmap (red, green / blue, white) filling a 16 x 16 square at 4 pixels a texel.
    VectorItemDesc bitmap = RgbaBitmap(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    for (int32_t kind : {0, 1})
    {
        VectorItemDesc shape = RectShape(1, 0, 0, 16, 16, kWhite);
        VectorFillDesc& f = shape.subShapes[0].fills[0];
        f.kind = VECTOR_FILL_BITMAP;
        f.bitmapId = 3;
        f.bitmapKind = kind;
        // 80 twentieths, or 4 pixels, make one texel. The centre of pixel 9 is 190 twentieths, or
        // 2.375 texels: repeated, that is texel 0, red, and held at the edge it is texel 1, white.
        const float m[6] = {1.0f / 80, 0, 0, 0, 1.0f / 80, 0}; // twentieths to texels: 4 pixels a texel
        std::memcpy(f.matrix, m, sizeof m);
        // The bitmap is item 0 and the shape item 1, so the shape is placed by index 1, while its
        // fill finds the bitmap by id 3.
        CSprite* s = Load(Sprite({bitmap, shape}, {Place(1, 1)}));
        ASSERT_NE(s, nullptr);
        s->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> px = Frame();
        EXPECT_EQ(px[1 * 64 + 1] & 0xFFFFFF, 0xFF0000u) << kind;
        EXPECT_EQ(px[1 * 64 + 5] & 0xFFFFFF, 0x00FF00u) << kind;
        EXPECT_EQ(px[5 * 64 + 1] & 0xFFFFFF, 0x0000FFu) << kind;
        // Past the bitmap: repeated for kind 0, the edge texel stretched for kind 1. (The device
        // texture is 2 x 2, so either way stays inside the picture.)
        EXPECT_EQ(px[9 * 64 + 9] & 0xFFFFFF, kind == 0 ? 0xFF0000u : 0xFFFFFFu) << kind;
        delete s;
    }
}

TEST_F(VectorPixels, UnderAShaderSolidFillsDrawOnTheWhitePage)
{
    // The shader multiplies the base texture by the vertex colour: untextured vertices would
    // sample no texture and come out black.
    const char* vertex = "layout(location = 0) in vec3 in_Position;\n"
                         "layout(location = 2) in vec4 in_Colour;\n"
                         "layout(location = 3) in vec2 in_TextureCoord;\n"
                         "uniform mat4 vn_Matrices[5];\n"
                         "out vec4 v_Colour;\nout vec2 v_Uv;\n"
                         "void main()\n{\n"
                         "    gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0);\n"
                         "    v_Colour = in_Colour;\n    v_Uv = in_TextureCoord;\n}\n";
    const char* fragment = "uniform sampler2D vn_BaseTexture;\nin vec4 v_Colour;\nin vec2 v_Uv;\n"
                           "void main() { vn_FragColour = texture(vn_BaseTexture, v_Uv) * v_Colour; }\n";
    ShaderEntryDesc e;
    e.name = "sh_tex";
    e.texts[2] = vertex;
    e.texts[3] = fragment;
    ChunkOut data;
    // Four bytes in front keep the chunk from starting at offset 0, so the chunk address and the
    // base address passed to Shader_Load differ.
    ChunkOut_Append(data, "HEAD", 4);
    const uint32_t at = data.size;
    Shader_WriteSHDR(data, at, &e, 1);
    // GameLoad is pointed at this test's buffer while the shader loads and is used. The old values
    // must be back before the buffer is freed at the end.
    uint8_t* savedBase = GameLoad.base;
    const uint32_t savedSize = GameLoad.size;
    GameLoad.base = data.data;
    GameLoad.size = data.size;
    ASSERT_TRUE(Shader_Load(data.data + at, data.size - at, data.data));
    ASSERT_NE(Shader_Get(0)->program, 0u);

    VectorItemDesc gradient = RectShape(2, 32, 0, 64, 32, kWhite);
    VectorFillDesc& g = gradient.subShapes[0].fills[0];
    g.kind = VECTOR_FILL_GRADIENT;
    // Both stops are blue, so the fill has one colour wherever the gradient texture is sampled,
    // and the check doesn't depend on the matrix.
    g.stops = {{0, kBlue}, {255, kBlue}};
    CSprite* s = Load(Sprite({RectShape(1, 0, 0, 32, 32, kGreen), gradient}, {Place(0, 1), Place(1, 2)}));
    ASSERT_NE(s, nullptr);
    // The white page of graphics start.
    const int32_t savedWhite = g_WhitePage;
    uint32_t white = 0xFFFFFFFFu;
    // The page is made only if none exists, and the end of the test frees it only if the number
    // has changed.
    if (!TexturePage_Exists(g_WhitePage)) g_WhitePage = TexturePage_CreateFromData(1, 1, &white, 4);
    Shader_SetPending(Shader_Get(0));
    Shader_ApplyCurrent();
    s->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    // The flush must come before the shader is taken off, or vertices still in the batch would be
    // drawn without it.
    GraphicsFlush();
    Shader_SetPending(nullptr);
    Shader_ApplyCurrent();
    const std::vector<uint32_t> px = Frame();
    EXPECT_EQ(px[16 * 64 + 16] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(px[16 * 64 + 48] & 0xFFFFFF, 0x0000FFu);
    delete s;
    if (g_WhitePage != savedWhite)
    {
        TexturePage_Free(g_WhitePage);
        g_WhitePage = savedWhite;
    }
    Shader_FreeAll();
    GameLoad.base = savedBase;
    GameLoad.size = savedSize;
    ChunkOut_Free(data);
}

TEST_F(VectorPixels, DataReadBeforeTheDeviceGetsItsPagesAtTextureSetUp)
{
    // The game data is read before graphics start: no page may be made then (the start resets the
    // page table), and the sprite's texture set-up makes them.
    VectorItemDesc bitmap = RgbaBitmap(1, 1, {0x10, 0x20, 0x30, 0xFF});
    VectorItemDesc shape = RectShape(1, 0, 0, 16, 16, kWhite);
    shape.subShapes[0].fills[0].kind = VECTOR_FILL_GRADIENT;
    shape.subShapes[0].fills[0].stops = {{0, kGreen}};
    IGraphicsDevice* device = g_GRDevice;
    g_GRDevice = nullptr;
    CSprite* s = Load(Sprite({bitmap, shape}, {Place(1, 1)}));
    // The device is put back before the first ASSERT, which could otherwise leave the test with no
    // device for TearDown to close.
    g_GRDevice = device;
    ASSERT_NE(s, nullptr);
    // A reference into the sprite, so the check after InitTexture sees the page number that call
    // has stored in place.
    const VectorFillStyle& gradient = s->vectorItems[1].subShapes[0].fills[0];
    EXPECT_EQ(s->vectorItems[0].texture, -1);
    EXPECT_EQ(gradient.texture, -1);
    s->InitTexture();
    ASSERT_TRUE(TexturePage_Exists(s->vectorItems[0].texture));
    // Once the texture has been made, the decoded pixels are no longer kept in memory.
    EXPECT_EQ(s->vectorItems[0].pixels, nullptr);
    uint32_t px = 0;
    ASSERT_TRUE(g_GRDevice->ReadPixels(TexturePage_GetTexture(s->vectorItems[0].texture), 0, 0, 1, 1, &px));
    EXPECT_EQ(px, 0xFF102030u);
    ASSERT_TRUE(TexturePage_Exists(gradient.texture));
    s->SpriteDraw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Frame()[8 * 64 + 8] & 0xFFFFFF, 0x00FF00u);
    delete s;
}

namespace
{
// The Pillow fill scene: many small triangles of many colours, with fringes along their edges.
VectorItemDesc PillowTriangles()
{
    const std::vector<uint8_t> ref = ReadData("vector/fills.ref");
    VectorItemDesc item;
    VectorSubShapeDesc sub;
    const uint8_t* p = ref.data() + 4;
    // The size is tested before the count is read, so a missing file gives a sub-shape without
    // triangles and no read past the data. The records have the same 28-byte layout as in the
    // Pillow fill test.
    for (uint32_t i = 0; ref.size() > 4 && i < U32(ref.data()); ++i, p += 28)
    {
        std::vector<float> corners(6);
        std::memcpy(corners.data(), p, 24);
        sub.fills.push_back(Solid(U32(p + 24)));
        VectorMeshDesc m = Triangles(corners, int32_t(i));
        m.fillEdges = {0, 1, 1, 2, 2, 0};
        // One uneven pair for each corner, so a mixed-up order or sign changes the picture.
        m.fillOffsets = {-0.7f, -0.3f, 0.9f, -0.5f, 0.2f, 1.1f};
        sub.meshes.push_back(m);
    }
    item.subShapes = {sub};
    return item;
}
} // namespace

TEST_F(VectorPixels, MeshesOnTheDeviceDrawWhatTheBatchDraws)
{
    // Every scene drawn from the device's copies and through the batch (transformed here) gives
    // the same bytes, under fractional positions, scales, turns, tints, fringes and clips.
    VectorItemDesc gradient = RectShape(2, 0, 0, 40, 30, kWhite);
    VectorFillDesc& g = gradient.subShapes[0].fills[0];
    g.kind = VECTOR_FILL_GRADIENT;
    const float gm[6] = {32768.0f / 800.0f, 5000, -16384, -3000, 30, 0};
    std::memcpy(g.matrix, gm, sizeof gm);
    g.stops = {{0, kRed}, {128, 0x8000FF00u}, {255, kBlue}};
    VectorItemDesc bitmap = RgbaBitmap(2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 40});
    VectorItemDesc tiles = RectShape(4, 30, 25, 60, 60, kWhite);
    tiles.subShapes[0].fills[0].kind = VECTOR_FILL_BITMAP;
    tiles.subShapes[0].fills[0].bitmapId = 3;
    const float bm[6] = {1.0f / 70, 0.002f, 0.3f, -0.001f, 1.0f / 90, 0};
    std::memcpy(tiles.subShapes[0].fills[0].matrix, bm, sizeof bm);
    VectorItemDesc outlined = RectShape(5, 10, 10, 50, 50, 0xC0FFFF00u);
    VectorMeshDesc& om = outlined.subShapes[0].meshes[0];
    // The four sides in the rectangle's numbering: 0-1 top, 1-2 right, 4-5 bottom, 5-0 left.
    // Vertices 3 and 4 repeat the corners 0 and 2, so their offsets below repeat as well.
    om.fillEdges = {0, 1, 1, 2, 4, 5, 5, 0};
    om.fillOffsets = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    outlined.subShapes[0].lines = {0xFF2040FFu};
    om.lineColour = 0;
    om.lineVertices = {200, 200, 1000, 200, 1000, 260, 200, 260};
    om.lineTriangles = {0, 1, 2, 0, 2, 3};
    VectorPlacedDesc turned = Place(4, 5);
    const float tm[6] = {0.9f, 0.31f, 37.5f, -0.27f, 1.1f, -12.25f};
    std::memcpy(turned.matrix, tm, sizeof tm);
    VectorPlacedDesc tinted = Place(0, 3);
    // Red is scaled to 200 and alpha to 180, then green gets 40 added and alpha loses 10, so both
    // halves of the colour transform take part in the comparison.
    tinted.multiply[0] = 200, tinted.multiply[3] = 180, tinted.add[1] = 40, tinted.add[3] = -10;
    VectorDataDesc d = Sprite({PillowTriangles(), gradient, bitmap, RectShape(6, 8, 8, 56, 40, kWhite), tiles,
                               outlined},
                              {Place(3, 1, 4), tinted, Place(1, 5), turned, Place(5, 6)});
    // The clip at depth 1 reaches to depth 4, so it cuts the Pillow triangles at depth 3; the
    // shapes at depths 5 and 6 are drawn whole. The origin (7, 5) cancels the position of the
    // plain scene.
    CSprite* s = Load(d, 7, 5);
    ASSERT_NE(s, nullptr);
    // The scene with two scales goes from 0.5 to 0.61 and back to 0.5 within one frame, so a
    // fringe made for one scale must not turn up at the other. The last scene sets its own world
    // matrix and restores the saved one itself.
    struct Scene
    {
        const char* name;
        bool antiAlias;
        void (*draw)(CSprite&);
    } scenes[] = {
        {"plain", false, [](CSprite& c) { c.SpriteDraw(0, 7, 5, 1, 1, 0, 0xFFFFFF, 1); }},
        {"fractional, scaled, turned, tinted", true,
         [](CSprite& c) { c.SpriteDraw(0, 33.37f, 30.71f, 0.83f, -1.17f, 23.5f, 0x80C0FF, 0.6f); }},
        {"two scales, one fringe each", true,
         [](CSprite& c) {
             c.SpriteDraw(0, 10.5f, 12.25f, 0.5f, 0.5f, 0, 0xFFFFFF, 1);
             c.SpriteDraw(0, 40.1f, 35.9f, 0.61f, 0.61f, -140, 0xFFFFFF, 0.8f);
             c.SpriteDraw(0, 20.3f, 44.2f, 0.5f, 0.5f, 0, 0xFFFFFF, 1);
         }},
        {"tiled", true, [](CSprite& c) { c.DrawTiled(0, 3.3f, 1.7f, 0.4f, 0.3f, false, false, 0, 0, 64, 64, 0xFFFFFF, 1); }},
        {"under a turned world", false,
         [](CSprite& c) {
             Matrix4 world, saved;
             GR_GetMatrix(GR_MATRIX_WORLD, &saved);
             Matrix_Build(&world, 30.25, 1.5, 0, 0, 0, 0.3, 1.1, 0.9, 1);
             GR_SetMatrix(GR_MATRIX_WORLD, &world);
             c.SpriteDraw(0, 3, 2, 0.7f, 0.7f, 10, 0xFFFFFF, 1);
             GR_SetMatrix(GR_MATRIX_WORLD, &saved);
         }},
    };
    // A fan of 40,000 vertices: its fringe names more vertices than 16-bit indices reach, so it
    // goes through the batch beside a body drawn on the device.
    VectorItemDesc fan = RectShape(7, 0, 0, 1, 1, 0xFF80FF40u);
    VectorMeshDesc& fm = fan.subShapes[0].meshes[0];
    fm.fillVertices = {32 * 20, 32 * 20};
    fm.fillTriangles.clear();
    for (int i = 0; i < 40000; ++i)
    {
        // Dividing by 39999 puts the last rim point back on the first one.
        const double a = i * 6.283185307179586 / 39999;
        fm.fillVertices.push_back(float((32 + 25 * std::cos(a)) * 20));
        fm.fillVertices.push_back(float((32 + 25 * std::sin(a)) * 20));
        fm.fillOffsets.push_back(float(std::cos(a))), fm.fillOffsets.push_back(float(std::sin(a)));
        // The centre is vertex 0 and rim point i is vertex i + 1. At i = 400 this adds the
        // triangle 0, 1, 401 and the edge 1 to 401, so 99 wide triangles use a small part of the
        // vertices.
        if (i > 0 && i % 400 == 0)
            for (int k : {0, i - 399, i + 1})
                fm.fillTriangles.push_back(uint16_t(k));
        if (i > 0 && i % 400 == 0) fm.fillEdges.push_back(uint16_t(i - 399)), fm.fillEdges.push_back(uint16_t(i + 1));
    }
    // The centre's offset goes in front at the end, since the loop added only the rim's. This
    // makes one pair for each of the 40,001 vertices.
    fm.fillOffsets.insert(fm.fillOffsets.begin(), {0, 0});
    CSprite* large = Load(Sprite({fan}, {Place(0, 1)}));
    ASSERT_NE(large, nullptr);
    auto compare = [&](const char* name, bool antiAlias, const std::function<void()>& draw) {
        AntiAlias(antiAlias);
        std::vector<uint32_t> frames[2];
        for (int onDevice = 0; onDevice < 2; ++onDevice)
        {
            // Pass 0 draws through the batch and pass 1 from the copies on the device. The setting
            // is turned on again afterwards, whichever pass ran last.
            Sprite_SetVectorMeshesOnDevice(onDevice == 1);
            draw();
            frames[onDevice] = Frame();
        }
        Sprite_SetVectorMeshesOnDevice(true);
        int differing = 0;
        for (size_t i = 0; i < frames[0].size(); ++i)
            differing += frames[0][i] != frames[1][i];
        EXPECT_EQ(differing, 0) << name;
        EXPECT_GT(std::count(frames[0].begin(), frames[0].end(), 0xFF000000u), 0) << name;
        // Two empty pictures would also be equal, so each scene must leave some pixels black and
        // cover some others.
        EXPECT_LT(std::count(frames[0].begin(), frames[0].end(), 0xFF000000u), 64 * 64) << name;
    };
    for (const Scene& scene : scenes)
        compare(scene.name, scene.antiAlias, [&] { scene.draw(*s); });
    compare("a fringe past 16-bit indices", true, [&] { large->SpriteDraw(0, 1.3f, 0.6f, 0.9f, 0.9f, 7, 0xFFFFFF, 1); });
    delete s;
    delete large;
}

TEST_F(VectorPixels, MeshesGoToTheDeviceOnceAndLeaveWithTheSprite)
{
    // A mesh of 2 triangles with a fringe: the body goes to the device once, the fringe again only
    // when its scale or colours change; one draw each; everything released with the sprite.
    VectorItemDesc item = RectShape(1, 16, 16, 48, 48, kWhite);
    VectorMeshDesc& m = item.subShapes[0].meshes[0];
    m.fillEdges = {0, 1, 1, 2};
    m.fillOffsets = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    AntiAlias(true);
    // Counted before the sprite is loaded, so the checks below measure just what this sprite adds.
    const int buffers = VertexBatch_GetStats().bufferCount;
    CSprite* s = Load(Sprite({item}, {Place(0, 1)}));
    ASSERT_NE(s, nullptr);
    // The first draw sends body and fringe, 2 uploads, and a repeat sends nothing. A change of
    // scale, and later of colour, sends the fringe alone, 1 upload, so the body is sent once in
    // the whole run.
    struct Step
    {
        float scale;
        uint32_t colour;
        int uploads; // static buffers made by the draw
    } steps[] = {{1, 0xFFFFFF, 2}, {1, 0xFFFFFF, 0}, {2, 0xFFFFFF, 1}, {2, 0xFFFFFF, 0}, {2, 0x00FF00, 1}};
    for (const Step& step : steps)
    {
        // Anything still waiting is drawn before the counters are read or reset, so the numbers
        // belong to this step's draw.
        GraphicsFlush();
        VertexBatch_ResetDrawCalls();
        const int uploads = GLDevice_StaticUploadCount();
        s->SpriteDraw(0, 0, 0, step.scale, step.scale, 0, step.colour, 1);
        GraphicsFlush();
        EXPECT_EQ(VertexBatch_GetStats().drawCalls, 2) << "body and fringe at scale " << step.scale;
        EXPECT_EQ(GLDevice_StaticUploadCount() - uploads, step.uploads) << step.scale << " " << step.colour;
        // Still two buffers after the fringe was made again: the new one takes the place of the
        // old one and doesn't add to it.
        EXPECT_EQ(VertexBatch_GetStats().bufferCount - buffers, 2);
    }
    Frame();
    delete s;
    EXPECT_EQ(VertexBatch_GetStats().bufferCount, buffers);
}
