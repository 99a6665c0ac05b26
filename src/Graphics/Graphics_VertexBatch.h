// Vertex batching: drawing operations reserve vertices with VertexBatch_Alloc (or quads with
// VertexBatch_AllocQuads) and write them; GraphicsFlush issues one draw call for every run of
// requests that share primitive type, texture and vertex layout, then applies the pending render
// states. An untextured triangle batch that ends at a blend change may wait and be drawn later with
// others of its blend state (Graphics_DrawOrder.h). Vertices live in one buffer per vertex layout,
// written front to back while a batch is open and rewound once it is drawn: the device copies each
// batch when it draws it, so nothing reads the bytes again. Script vertex buffers share the record.
// Main thread only.
#pragma once
#include <cstdint>

struct Texture;

struct ColourVertex
{
    float x, y, z;
    uint32_t colour; // ARGB
};
struct TexturedVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct NormalVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ColourVertex) == 16 && sizeof(TexturedVertex) == 24 && sizeof(NormalVertex) == 36);

enum : uint32_t
{
    GR_VB_LOCKED = 1u << 0,
    GR_VB_DYNAMIC = 1u << 1,
    GR_VB_USED = 1u << 2
};

struct BatchVertexBuffer
{
    BatchVertexBuffer* prev;
    BatchVertexBuffer* next;
    uint32_t flags;
    uint8_t* data;   // the buffer's memory (capacity x stride bytes)
    uint32_t format; // vertex-format word or user format id
    int stride;
    int batchStart;
    int used;
    int capacity;
    uint8_t* lockPointer;
    uint64_t frameStamp;
    uint32_t deviceBuffer; // static device buffer of a script or recorder buffer (0: none)
};

struct VertexBatchStats
{
    int drawCalls;
    int trianglesThisFrame;
    int largestBatch;
    int bufferCount;
    int64_t bufferBytes;
};

// Room for `count` vertices of `kind` (16, 24, 36 or a user format id) drawn as `type` with
// `texture` (null: untextured). The caller writes exactly `count` vertices.
void* VertexBatch_Alloc(int type, Texture* texture, int kind, int count);
// Room for `quads` quads of `kind` drawn with `texture`: four vertices each, the corners in order
// around the quad, drawn as the triangles (0, 1, 2) and (2, 3, 0) (the device takes the six
// indices of each from one static index buffer). Null for more than VertexBatch_MaxQuads().
// `colours` (a GR_VertexColours; 0 is GR_COLOURS_UNKNOWN) says what the caller writes; the batch tells the device what
// all of a draw's writers said, so that a draw in opaque white is known without reading it back.
void* VertexBatch_AllocQuads(Texture* texture, int kind, int quads, int colours = 0);
// One quad of TexturedVertex as VertexBatch_AllocQuads gives it, for a writer that then calls
// VertexBatch_JudgeQuad once it has written the quad.
TexturedVertex* VertexBatch_AllocJudgedQuad(Texture* texture, int colours);
// Judges the quad just written while its corners are at hand (see IGraphicsDevice's opaque-texel
// notes). `upright`: corners 0 to 3 stand as a rectangle at one depth, bit for bit (0 and 3 share
// x and u, 1 and 2 share x and u, 0 and 1 share y and v, 2 and 3 share y and v). `first` and
// `third` are corners 0 and 2 (x, y, z, u, v each).
void VertexBatch_JudgeQuad(bool upright, const float* first, const float* third);
void GraphicsFlush();
void VertexBatch_Return(int count);
inline int VertexBatch_MaxVertices()
{
    return 65536;
}
// A quad batch holds at most this many (their vertex indices fit 16 bits).
inline int VertexBatch_MaxQuads()
{
    return VertexBatch_MaxVertices() / 4;
}
void VertexBatch_FrameEnd();
void VertexBatch_Shutdown();
// The batch texture becomes null when its texture is freed.
void VertexBatch_ForgetTexture(Texture* texture);
// The base-texture stage the batch binds (0, or the current shader's).
void VertexBatch_SetBaseStage(int stage);
int VertexBatch_GetBaseStage();

const VertexBatchStats& VertexBatch_GetStats();
void VertexBatch_ResetDrawCalls();
uint64_t VertexBatch_FrameCounter();
// Last 3D (NormalVertex) format, for the graphics recorder.
uint32_t VertexBatch_LastFormat3D();
// Stride of a vertex format word or user format id (0 for one it does not know).
int VertexBatch_FormatStride(uint32_t format);

// Static device buffers (frozen script buffers, recorded models): the bytes go to the device once
// (VertexBuffer_Upload) and each draw uses them there; `data` stays null.
int VertexBuffer_CreateDevice(BatchVertexBuffer* buffer, uint32_t format, int capacity, uint32_t flags);
void VertexBuffer_Lock(BatchVertexBuffer* buffer);
void VertexBuffer_Unlock(BatchVertexBuffer* buffer);
void VertexBuffer_Upload(BatchVertexBuffer* buffer, const void* data, int size);
void VertexBuffer_ReleaseDevice(BatchVertexBuffer* buffer);
// True once an upload gave the buffer its device copy.
inline bool VertexBuffer_IsReady(const BatchVertexBuffer* buffer)
{
    return buffer && buffer->deviceBuffer != 0;
}
void VertexBuffer_Draw(int type, int count, Texture* texture, BatchVertexBuffer* buffer);

// Static indexed meshes (vector sprite shapes): one device buffer holds `vertexCount` vertices
// of `format` followed by `indexCount` 16-bit indices of a triangle list, uploaded once and drawn
// in one call. A format without GR_FVF_DIFFUSE is drawn in the colour the draw names.
struct StaticMesh
{
    uint32_t deviceBuffer; // 0: not on the device
    uint32_t format;
    int stride;
    int vertexCount;
    int indexCount;
};
// `block` holds the vertices and then the indices, as the device keeps them; false (nothing kept)
// when the device has no static buffers or refuses the upload.
bool StaticMesh_Upload(StaticMesh* mesh, uint32_t format, const void* block, int vertexCount, int indexCount);
void StaticMesh_Release(StaticMesh* mesh);
void StaticMesh_Draw(const StaticMesh* mesh, Texture* texture, uint32_t colour);
