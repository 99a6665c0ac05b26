// Vector sprites (kind 1): frames made of shapes tessellated ahead of time into triangles, with
// solid, gradient and bitmap fills, outlines, anti-aliasing fringes, per-frame placed shapes with
// their own matrix and colour transform, and clipping shapes drawn through the stencil buffer.
//
// The byte layout (an SPRT record of kind 1 from offset 72, or a whole ".tbs" file) is described
// in docs/vector-sprites.md. It is read whole and checked before anything is kept: every count,
// index and identifier against what it names and every block against the bytes left, so a model
// that loaded can be drawn without further checks. Main thread only.
#pragma once
#include "Graphics/Graphics_Matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Texture;
struct ChunkOut;

// Item types and fill-style kinds of the layout.
enum : int32_t
{
    VECTOR_ITEM_SHAPE = 1,
    VECTOR_ITEM_BITMAP = 2
};
enum : int32_t
{
    VECTOR_FILL_NONE = 0,
    VECTOR_FILL_SOLID = 1,
    VECTOR_FILL_GRADIENT = 2,
    VECTOR_FILL_BITMAP = 3
};

struct VectorGradientStop
{
    int32_t ratio;   // 0..255
    uint32_t colour; // ARGB
};

struct VectorFillStyle
{
    int32_t kind;
    uint32_t colour;      // solid
    int32_t gradientKind; // 0 linear, 1 radial
    Matrix4 matrix;       // gradient and bitmap fills: shape coordinates to the fill's space
    int32_t stopCount;
    VectorGradientStop* stops;
    int32_t texture; // gradient page (-1 none)
    Texture* deviceTexture;
    int32_t bitmapKind; // 0 and 2 repeat, others clamp
    int32_t bitmapItem; // index of the bitmap item
};

struct VectorDeviceMesh; // Sprite_VectorDraw.cpp

// Arrays as read: vertices and offsets two floats each, triangles three indexes, edges two.
// `device` holds the fill's and the line's triangles as the device keeps them (made at their first
// draw, freed with the data).
struct VectorMesh
{
    int32_t fillStyle;  // -1 none
    int32_t lineColour; // -1 none
    int32_t fillVertexCount, fillTriangleCount, lineVertexCount, lineTriangleCount;
    int32_t fillEdgeCount, fillOffsetCount, lineEdgeCount, lineOffsetCount;
    float* fillVertices;
    uint16_t* fillTriangles;
    float* lineVertices;
    uint16_t* lineTriangles;
    uint16_t* fillEdges;
    float* fillOffsets;
    uint16_t* lineEdges;
    float* lineOffsets;
    VectorDeviceMesh* device[2]; // fill, line
};

// Releases a mesh's device copies (Sprite_VectorDraw.cpp).
void Sprite_FreeVectorDeviceMesh(VectorDeviceMesh* mesh);
// Test hook: false draws every shape through the vertex batch, transformed on the CPU, as on a
// device without static buffers.
void Sprite_SetVectorMeshesOnDevice(bool on);

struct VectorSubShape
{
    int32_t fillCount, lineCount, meshCount;
    VectorFillStyle* fills;
    uint32_t* lines; // ARGB
    VectorMesh* meshes;
};

struct VectorItem
{
    int32_t type;
    int32_t id;
    // Shapes.
    int32_t subShapeCount;
    VectorSubShape* subShapes;
    // Bitmaps.
    int32_t texture; // -1 when nothing decoded (or no device yet)
    Texture* deviceTexture;
    int32_t width, height;
    uint32_t* pixels; // decoded while there was no device: made a page by InitVectorTextures
};

struct VectorPlacedShape
{
    bool visible;
    int32_t item;
    int32_t depth;
    int32_t clipDepth; // above 0: clips the later shapes up to this depth
    int32_t multiply[4]; // red, green, blue, alpha; 256 = 1.0
    int32_t add[4];
    float bounds[4];
    Matrix4 matrix;
};

struct VectorFrame
{
    int32_t shapeCount;
    VectorPlacedShape* shapes;
    float left, right, top, bottom;
};

struct VectorFrames
{
    float left, right, top, bottom;
    int32_t count;
    VectorFrame* frames;
};

// ---- Writer ---------------------------------------------------------------------------------------
// Descriptions for the writer of vector data (SPRT kind 1 and ".tbs" files). Colours are ARGB
// words; matrices are the six words a, b, tx, c, d, ty; bounds are in pixels (stored in twentieths).

struct VectorFillDesc
{
    int32_t kind = VECTOR_FILL_SOLID;
    uint32_t colour = 0xFFFFFFFFu;
    int32_t gradientKind = 0;
    float matrix[6] = {1, 0, 0, 0, 1, 0};
    std::vector<VectorGradientStop> stops;
    int32_t bitmapKind = 0;
    int32_t bitmapId = 0;
};

struct VectorMeshDesc
{
    int32_t fillStyle = -1, lineColour = -1;
    std::vector<float> fillVertices; // x, y pairs
    std::vector<uint16_t> fillTriangles;
    std::vector<float> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges;
    std::vector<float> fillOffsets;
    std::vector<uint16_t> lineEdges;
    std::vector<float> lineOffsets;
};

struct VectorSubShapeDesc
{
    std::vector<VectorFillDesc> fills;
    std::vector<uint32_t> lines;
    std::vector<VectorMeshDesc> meshes;
};

struct VectorItemDesc
{
    int32_t type = VECTOR_ITEM_SHAPE;
    int32_t id = 0;
    std::vector<VectorSubShapeDesc> subShapes;
    int32_t format = 0, width = 0, height = 0;
    std::vector<uint8_t> blocks[3];
};

struct VectorPlacedDesc
{
    bool visible = true;
    int32_t item = 0;
    int32_t depth = 1;
    int32_t clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    float bounds[4] = {0, 0, 0, 0};
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrameDesc
{
    float left = 0, right = 0, top = 0, bottom = 0;
    std::vector<VectorPlacedDesc> shapes;
};

struct VectorDataDesc
{
    int32_t version = 6; // 4 writes the short header and meshes without fringe counts
    std::vector<uint8_t> jpegTables;
    std::vector<VectorItemDesc> items;
    float left = 0, right = 0, top = 0, bottom = 0;
    std::vector<VectorFrameDesc> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> maskRuns; // run bytes per mask
};

// The vector data bytes of the description.
std::vector<uint8_t> Sprite_WriteVectorData(const VectorDataDesc& desc);
// Writes a ".tbs" file into the save area; false when the write fails.
bool Sprite_SaveVectorFile(const char* name, const VectorDataDesc& desc);
// Run bytes of a mask given one byte per pixel (non-zero solid).
std::vector<uint8_t> Sprite_MaskRuns(const std::vector<uint8_t>& pixels);
