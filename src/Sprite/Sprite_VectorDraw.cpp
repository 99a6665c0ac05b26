// Vector sprite drawing: a frame's placed shapes as triangle lists, with anti-aliasing fringes,
// colour transforms, gradient and bitmap fills, and clipping shapes counted in the stencil buffer
// (see Sprite_Vector.h). A shape's triangles go to the device once and are drawn from there under
// the placed shape's matrix; under a shader, or on a device without static buffers, they are
// transformed here into the vertex batch.
#include "Sprite/Sprite_Vector.h"

#include "Function/Function_Graphics.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Shader.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The device copies of one set of triangles (a mesh's fill or its line).
struct VectorDeviceMesh
{
    StaticMesh body;   // the triangles in the shape's coordinates, drawn in one colour
    StaticMesh fringe; // the fringe of the last draw: its outer edge and colours
    bool refused;      // the device keeps no static buffers: drawn through the batch
    bool textured;     // both carry texture coordinates, made with `uv`
    Matrix4 uv;
    float fringeScale;
    uint32_t fringeInner, fringeOuter;
};

namespace
{
constexpr int kMaxVertices = 65536;
// Triangles per batch request: well inside a batch buffer.
constexpr int kTrianglesPerRequest = 8192;
// Clipping shapes active at once; the stencil counts to 255.
constexpr int kMaxClips = 255;

// Transformed positions, inner and outer (fringe); no allocation while drawing.
float s_inner[kMaxVertices * 2];
float s_outer[kMaxVertices * 2];

// Stencil operations and comparisons as the render-state cache names them.
constexpr int32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr int32_t kOpKeep = 1, kOpIncrement = 4, kOpDecrement = 5;

int32_t Clamp255(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 0, 255));
}

// Channels of an ARGB word in the order of the colour factors: blue, green, red, alpha; and the
// placed shape's terms (red, green, blue, alpha) in the same order.
constexpr int kShift[4] = {0, 8, 16, 24};
constexpr int kTerm[4] = {2, 1, 0, 3};

// A fill or line colour through the draw colour and the colour transform. The colour and the
// draw colour's factor are both 0..255, so their product is divided by 255: an opaque fill drawn
// opaque stays opaque (by 256 it came out at 254 and let what lies behind show through).
uint32_t SolidColour(uint32_t c, const int32_t* k, const VectorPlacedShape& p)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int64_t ch = (c >> kShift[i]) & 0xFF;
        const int64_t v = (int64_t(p.multiply[kTerm[i]]) * ((ch * k[i]) / 255)) / 256 + p.add[kTerm[i]];
        out |= uint32_t(Clamp255(v)) << kShift[i];
    }
    return out;
}

// The draw colour alone through the colour transform (textured fills).
uint32_t TransformColour(const int32_t* k, const VectorPlacedShape& p)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(Clamp255((int64_t(p.multiply[kTerm[i]]) * k[i]) / 256 + p.add[kTerm[i]])) << kShift[i];
    return out;
}

// The world matrix while a shape is drawn: moved to the placed shape's (with the depth) for the
// meshes on the device, back to the draw's own for triangles transformed here and once the shape
// is done.
struct ShapeWorld
{
    Matrix4 saved, shape;
    bool moved = false;
    void Move()
    {
        if (moved) return;
        GR_SetMatrix(GR_MATRIX_WORLD, &shape);
        moved = true;
    }
    void Restore()
    {
        if (!moved) return;
        GR_SetMatrix(GR_MATRIX_WORLD, &saved);
        GR_InvalidateClipBounds();
        moved = false;
    }
};

struct ShapeContext
{
    Matrix4 m;    // placed shape x world
    float fringe; // the fringe scale
    bool antiAlias;
    float z;
    bool whiteTexture; // untextured fills go as textured vertices on the white page (a shader is set)
    bool onDevice;     // meshes are drawn from device copies
    ShapeWorld world;
};

void Transform(const Matrix4& m, const float* in, int32_t n, float* out)
{
    const float a = m.m[0], b = m.m[1], c = m.m[4], d = m.m[5], tx = m.m[12], ty = m.m[13];
    for (int32_t i = 0; i < n; ++i)
    {
        const float x = in[i * 2], y = in[i * 2 + 1];
        out[i * 2] = x * a + y * c + tx;
        out[i * 2 + 1] = x * b + y * d + ty;
    }
}

void TransformFringe(const Matrix4& m, const float* in, const float* offsets, int32_t n, float s, float* out)
{
    const float a = m.m[0], b = m.m[1], c = m.m[4], d = m.m[5], tx = m.m[12], ty = m.m[13];
    for (int32_t i = 0; i < n; ++i)
    {
        const float x = in[i * 2] + offsets[i * 2] * s, y = in[i * 2 + 1] + offsets[i * 2 + 1] * s;
        out[i * 2] = x * a + y * c + tx;
        out[i * 2 + 1] = x * b + y * d + ty;
    }
}

// What one set of triangles (fill or line) is drawn with.
struct Paint
{
    Texture* texture; // null: untextured
    bool textured;
    Matrix4 uv;
    uint32_t inner, outer; // vertex colours
};

struct Geometry
{
    const float* vertices; // untransformed (for texture coordinates)
    int32_t vertexCount;
    const uint16_t* triangles;
    int32_t triangleCount;
    const uint16_t* edges;
    int32_t edgeCount;
    const float* offsets;
    int32_t offsetCount;
};

template <bool Textured>
void PutVertex(void* out, int i, float x, float y, float z, uint32_t colour, const Matrix4& uv, float sx, float sy)
{
    if constexpr (Textured)
        static_cast<TexturedVertex*>(out)[i] = {x, y, z, colour, sx * uv.m[0] + sy * uv.m[4] + uv.m[12],
                                                sx * uv.m[1] + sy * uv.m[5] + uv.m[13]};
    else
        static_cast<ColourVertex*>(out)[i] = {x, y, z, colour};
}

// The triangles themselves; `s_inner` gets their transformed positions.
template <bool Textured>
void DrawBodyOf(const ShapeContext& c, const Geometry& g, const Paint& p)
{
    const int32_t n = std::min(g.vertexCount, kMaxVertices);
    Transform(c.m, g.vertices, n, s_inner);
    constexpr int kind = Textured ? 24 : 16;
    // Triangles whose corners were cut off with the vertices past the scratch size are skipped.
    for (int32_t t0 = 0; t0 < g.triangleCount; t0 += kTrianglesPerRequest)
    {
        const int32_t count = std::min(kTrianglesPerRequest, g.triangleCount - t0);
        void* out = VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, p.texture, kind, count * 3);
        if (!out) return;
        int written = 0;
        for (int32_t t = t0; t < t0 + count; ++t)
        {
            const uint16_t* tri = g.triangles + t * 3;
            if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
            for (int k = 0; k < 3; ++k)
            {
                const int32_t i = tri[k];
                PutVertex<Textured>(out, written++, s_inner[i * 2], s_inner[i * 2 + 1], c.z, p.inner, p.uv,
                                    g.vertices[i * 2], g.vertices[i * 2 + 1]);
            }
        }
        VertexBatch_Return(count * 3 - written);
    }
}

// The anti-aliasing fringe: a strip along each edge from the inner positions (`s_inner`) out to
// the vertices moved by their offsets, fading to the outer colour.
template <bool Textured>
void DrawFringeOf(const ShapeContext& c, const Geometry& g, const Paint& p, float fringeScale)
{
    const int32_t n = std::min(g.vertexCount, kMaxVertices);
    constexpr int kind = Textured ? 24 : 16;
    TransformFringe(c.m, g.vertices, g.offsets, n, fringeScale, s_outer);
    for (int32_t e0 = 0; e0 < g.edgeCount; e0 += kTrianglesPerRequest / 2)
    {
        const int32_t count = std::min(kTrianglesPerRequest / 2, g.edgeCount - e0);
        void* out = VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, p.texture, kind, count * 6);
        if (!out) return;
        int written = 0;
        for (int32_t e = e0; e < e0 + count; ++e)
        {
            const int32_t i0 = g.edges[e * 2], i1 = g.edges[e * 2 + 1];
            if (i0 >= n || i1 >= n) continue;
            // Inner edge i0-i1 and outer edge o0-o1: (i0, i1, o1) and (i0, o1, o0).
            struct Corner
            {
                const float* at;
                int32_t i;
                bool outer;
            } corners[6] = {{s_inner, i0, false}, {s_inner, i1, false}, {s_outer, i1, true},
                            {s_inner, i0, false}, {s_outer, i1, true},  {s_outer, i0, true}};
            for (const Corner& k : corners)
            {
                const float sx = g.vertices[k.i * 2] + (k.outer ? g.offsets[k.i * 2] * fringeScale : 0.0f);
                const float sy = g.vertices[k.i * 2 + 1] + (k.outer ? g.offsets[k.i * 2 + 1] * fringeScale : 0.0f);
                PutVertex<Textured>(out, written++, k.at[k.i * 2], k.at[k.i * 2 + 1], c.z,
                                    k.outer ? p.outer : p.inner, p.uv, sx, sy);
            }
        }
        VertexBatch_Return(count * 6 - written);
    }
}

// ---- Meshes on the device -------------------------------------------------------------------
constexpr uint32_t kBodyFormat = GR_FVF_XYZ, kTexturedBodyFormat = GR_FVF_XYZ | GR_FVF_TEX1;
constexpr uint32_t kFringeFormat = GR_FVF_XYZ | GR_FVF_DIFFUSE, kTexturedFringeFormat = kFringeFormat | GR_FVF_TEX1;
// The fringe's indices name 2n vertices.
constexpr int32_t kMaxFringeVertices = kMaxVertices / 2;
bool s_meshesOnDevice = true;

// Writes one vertex of a device mesh: the position, the colour when there is one, and the
// texture coordinates of the shape coordinates (sx, sy) when textured. The next vertex's place.
uint8_t* PutMeshVertex(uint8_t* out, float x, float y, const uint32_t* colour, const Paint& p, float sx, float sy)
{
    const float position[3] = {x, y, 0.0f};
    std::memcpy(out, position, sizeof position);
    out += sizeof position;
    if (colour)
    {
        std::memcpy(out, colour, sizeof *colour);
        out += sizeof *colour;
    }
    if (p.textured)
    {
        const float uv[2] = {sx * p.uv.m[0] + sy * p.uv.m[4] + p.uv.m[12], sx * p.uv.m[1] + sy * p.uv.m[5] + p.uv.m[13]};
        std::memcpy(out, uv, sizeof uv);
        out += sizeof uv;
    }
    return out;
}

// Uploads `vertexCount` vertices that `vertices` writes and the indices that `indices` writes (at
// most `indexLimit`; it returns how many) as one block.
template <typename Vertices, typename Indices>
bool UploadMesh(StaticMesh* mesh, uint32_t format, int32_t vertexCount, int32_t indexLimit, Vertices vertices,
                Indices indices)
{
    const size_t vertexBytes = size_t(vertexCount) * size_t(VertexBatch_FormatStride(format));
    uint8_t* block = static_cast<uint8_t*>(MM_Alloc(vertexBytes + size_t(indexLimit) * sizeof(uint16_t), false));
    vertices(block);
    const int32_t indexCount = indices(reinterpret_cast<uint16_t*>(block + vertexBytes));
    const bool ok = indexCount > 0 && StaticMesh_Upload(mesh, format, block, vertexCount, indexCount);
    MemoryManager_Free(block);
    return ok;
}

bool UploadBody(const Geometry& g, const Paint& p, int32_t n, VectorDeviceMesh* d)
{
    StaticMesh_Release(&d->fringe); // made with the texture coordinates the body had
    d->textured = p.textured;
    d->uv = p.uv;
    auto vertices = [&](uint8_t* out) {
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = g.vertices[i * 2], y = g.vertices[i * 2 + 1];
            out = PutMeshVertex(out, x, y, nullptr, p, x, y);
        }
    };
    auto indices = [&](uint16_t* out) {
        int32_t written = 0;
        for (int32_t t = 0; t < g.triangleCount; ++t)
        {
            const uint16_t* tri = g.triangles + t * 3;
            if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
            for (int k = 0; k < 3; ++k)
                out[written++] = tri[k];
        }
        return written;
    };
    return UploadMesh(&d->body, p.textured ? kTexturedBodyFormat : kBodyFormat, n, g.triangleCount * 3, vertices,
                      indices);
}

// Inner vertex i is vertex i, outer vertex i is n + i.
bool UploadFringe(const Geometry& g, const Paint& p, int32_t n, float scale, VectorDeviceMesh* d)
{
    d->fringeScale = scale;
    d->fringeInner = p.inner;
    d->fringeOuter = p.outer;
    auto vertices = [&](uint8_t* out) {
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = g.vertices[i * 2], y = g.vertices[i * 2 + 1];
            out = PutMeshVertex(out, x, y, &p.inner, p, x, y);
        }
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = g.vertices[i * 2] + g.offsets[i * 2] * scale;
            const float y = g.vertices[i * 2 + 1] + g.offsets[i * 2 + 1] * scale;
            out = PutMeshVertex(out, x, y, &p.outer, p, x, y);
        }
    };
    auto indices = [&](uint16_t* out) {
        int32_t written = 0;
        for (int32_t e = 0; e < g.edgeCount; ++e)
        {
            const int32_t i0 = g.edges[e * 2], i1 = g.edges[e * 2 + 1];
            if (i0 >= n || i1 >= n) continue;
            for (int32_t i : {i0, i1, n + i1, i0, n + i1, n + i0})
                out[written++] = uint16_t(i);
        }
        return written;
    };
    return UploadMesh(&d->fringe, p.textured ? kTexturedFringeFormat : kFringeFormat, 2 * n, g.edgeCount * 6,
                      vertices, indices);
}

// The body from its device copy (made or made again when its texture coordinates changed);
// false when it has none.
bool DrawBodyOnDevice(ShapeContext& c, const Geometry& g, const Paint& p, int32_t n, VectorDeviceMesh* d)
{
    const bool current = d->body.deviceBuffer && d->textured == p.textured &&
                         (!p.textured || std::memcmp(&d->uv, &p.uv, sizeof p.uv) == 0);
    if (!current && !UploadBody(g, p, n, d))
    {
        d->refused = !d->body.deviceBuffer;
        return false;
    }
    c.world.Move();
    StaticMesh_Draw(&d->body, p.texture, p.inner);
    return true;
}

bool DrawFringeOnDevice(ShapeContext& c, const Geometry& g, const Paint& p, float scale, int32_t n,
                        VectorDeviceMesh* d)
{
    if (n > kMaxFringeVertices) return false;
    const bool current =
        d->fringe.deviceBuffer && d->fringeScale == scale && d->fringeInner == p.inner && d->fringeOuter == p.outer;
    if (!current && !UploadFringe(g, p, n, scale, d)) return false;
    c.world.Move();
    StaticMesh_Draw(&d->fringe, p.texture, 0);
    return true;
}

template <bool Textured>
void DrawGeometryOf(ShapeContext& c, const Geometry& g, const Paint& p, float fringeScale, VectorDeviceMesh*& d)
{
    const int32_t n = std::min(g.vertexCount, kMaxVertices);
    if (n <= 0 || g.triangleCount <= 0) return;
    const bool fringe = c.antiAlias && g.edgeCount > 0 && g.offsetCount >= n;
    if (c.onDevice && !d) d = static_cast<VectorDeviceMesh*>(MM_Alloc(sizeof(VectorDeviceMesh), true));
    if (c.onDevice && !d->refused && DrawBodyOnDevice(c, g, p, n, d))
    {
        if (!fringe || DrawFringeOnDevice(c, g, p, fringeScale, n, d)) return;
        c.world.Restore();
        Transform(c.m, g.vertices, n, s_inner);
        DrawFringeOf<Textured>(c, g, p, fringeScale);
        return;
    }
    c.world.Restore();
    DrawBodyOf<Textured>(c, g, p);
    if (fringe) DrawFringeOf<Textured>(c, g, p, fringeScale);
}

void DrawGeometry(ShapeContext& c, const Geometry& g, const Paint& p, float fringeScale, VectorDeviceMesh*& d)
{
    if (p.textured)
        DrawGeometryOf<true>(c, g, p, fringeScale, d);
    else
        DrawGeometryOf<false>(c, g, p, fringeScale, d);
}

// The paint of a solid colour: untextured, or on the white page under a shader.
Paint SolidPaint(const ShapeContext& c, uint32_t colour, const int32_t* k, const VectorPlacedShape& p)
{
    Paint paint{};
    paint.inner = SolidColour(colour, k, p);
    paint.outer = SolidColour(colour, k + 4, p);
    if (c.whiteTexture)
    {
        paint.texture = TexturePage_GetTexture(g_WhitePage);
        paint.textured = true;
        paint.uv = {}; // every vertex samples texel (0, 0)
    }
    return paint;
}

void SetAddressing(int32_t clamp)
{
    g_RenderStateCache.SetSamplerState(0, 2, clamp);
    g_RenderStateCache.SetSamplerState(0, 3, clamp);
}
} // namespace

void Sprite_FreeVectorDeviceMesh(VectorDeviceMesh* mesh)
{
    if (!mesh) return;
    StaticMesh_Release(&mesh->body);
    StaticMesh_Release(&mesh->fringe);
    MemoryManager_Free(mesh);
}

void Sprite_SetVectorMeshesOnDevice(bool on)
{
    s_meshesOnDevice = on;
}

void CSprite::DrawVectorShape(const VectorPlacedShape& placed, const Matrix4& world, const Matrix4& gradient,
                              const int32_t colours[8], bool antiAlias)
{
    if (!placed.visible || placed.item < 0 || placed.item >= vectorItemCount) return;
    VectorItem& item = vectorItems[placed.item];
    if (item.type != VECTOR_ITEM_SHAPE) return;
    ShapeContext c;
    Matrix_Multiply(&c.m, &placed.matrix, &world);
    c.antiAlias = antiAlias;
    c.z = g_DrawState.depth;
    c.whiteTexture = Shader_GetCurrent() != nullptr && TexturePage_Exists(g_WhitePage);
    // A shader sees the world matrix and the vertices as the batch gives them: it keeps to the
    // batch.
    c.onDevice = s_meshesOnDevice && g_GRDevice && !Shader_GetCurrent();
    if (c.onDevice)
    {
        GR_GetMatrix(GR_MATRIX_WORLD, &c.world.saved);
        Matrix4 shape = c.m;
        shape.m[14] = c.z;
        Matrix_Multiply(&c.world.shape, &shape, &c.world.saved);
    }
    c.fringe = 1.0f;
    if (antiAlias)
    {
        // The larger on-screen length in pixels of the matrix's unit vectors.
        Matrix4 view, projection, viewProjection;
        GR_GetMatrix(GR_MATRIX_VIEW, &view);
        GR_GetMatrix(GR_MATRIX_PROJECTION, &projection);
        Matrix_Multiply(&viewProjection, &view, &projection);
        const float halfW = float(g_Transform.viewportWidth) * 0.5f, halfH = float(g_Transform.viewportHeight) * 0.5f;
        float longest = 0;
        for (int axis = 0; axis < 2; ++axis)
        {
            const float vx = c.m.m[axis * 4], vy = c.m.m[axis * 4 + 1];
            const float px = (vx * viewProjection.m[0] + vy * viewProjection.m[4]) * halfW;
            const float py = (vx * viewProjection.m[1] + vy * viewProjection.m[5]) * halfH;
            longest = std::max(longest, std::sqrt(px * px + py * py));
        }
        const float half = longest * 0.5f;
        c.fringe = Graphics_GetVectorAALevel() / (half > 0 && std::isfinite(half) ? half : 1.0f);
    }
    for (int32_t s = 0; s < item.subShapeCount; ++s)
    {
        VectorSubShape& sub = item.subShapes[s];
        for (int32_t k = 0; k < sub.meshCount; ++k)
        {
            VectorMesh& mesh = sub.meshes[k];
            if (mesh.fillStyle >= 0 && mesh.fillTriangleCount > 0)
            {
                const VectorFillStyle& fill = sub.fills[mesh.fillStyle];
                Paint paint{};
                bool draw = true;
                if (fill.kind == VECTOR_FILL_SOLID)
                    paint = SolidPaint(c, fill.colour, colours, placed);
                else if (fill.kind == VECTOR_FILL_GRADIENT || fill.kind == VECTOR_FILL_BITMAP)
                {
                    const bool gradientFill = fill.kind == VECTOR_FILL_GRADIENT;
                    const int32_t page = gradientFill ? fill.texture : vectorItems[fill.bitmapItem].texture;
                    const TexturePage* tp = TexturePage_Get(page);
                    draw = tp && tp->texture;
                    if (draw)
                    {
                        paint.texture = tp->texture;
                        paint.textured = true;
                        if (gradientFill)
                            Matrix_Multiply(&paint.uv, &fill.matrix, &gradient);
                        else
                        {
                            // Bitmap pixels to the texture the device holds (its size may be padded).
                            Matrix4 scale;
                            Matrix_Identity(&scale);
                            scale.m[0] = tp->texelWidth;
                            scale.m[5] = tp->texelHeight;
                            Matrix_Multiply(&paint.uv, &fill.matrix, &scale);
                        }
                        SetAddressing(gradientFill || !(fill.bitmapKind == 0 || fill.bitmapKind == 2) ? 1 : 0);
                        paint.inner = TransformColour(colours, placed);
                        paint.outer = TransformColour(colours + 4, placed);
                    }
                }
                else
                    draw = false;
                if (draw)
                    DrawGeometry(c,
                                 {mesh.fillVertices, mesh.fillVertexCount, mesh.fillTriangles, mesh.fillTriangleCount,
                                  mesh.fillEdges, mesh.fillEdgeCount, mesh.fillOffsets, mesh.fillOffsetCount},
                                 paint, c.fringe, mesh.device[0]);
            }
            if (mesh.lineColour >= 0 && mesh.lineTriangleCount > 0)
            {
                const Paint paint = SolidPaint(c, sub.lines[mesh.lineColour], colours, placed);
                DrawGeometry(c,
                             {mesh.lineVertices, mesh.lineVertexCount, mesh.lineTriangles, mesh.lineTriangleCount,
                              mesh.lineEdges, mesh.lineEdgeCount, mesh.lineOffsets, mesh.lineOffsetCount},
                             paint, c.fringe, mesh.device[1]);
            }
        }
    }
    c.world.Restore();
}

void CSprite::DrawVector(int32_t frame, float xo, float yo, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    if (!vectorItems || !vectorFrames || vectorFrames->count <= 0) return;
    CRenderStateCache& cache = g_RenderStateCache;
    const int32_t saved[8] = {cache.GetSamplerState(0, 2),
                              cache.GetSamplerState(0, 3),
                              cache.GetState(GR_STATE_STENCILREF),
                              cache.GetState(GR_STATE_STENCILENABLE),
                              cache.GetState(GR_STATE_STENCILFUNC),
                              cache.GetState(GR_STATE_STENCILPASS),
                              cache.GetState(GR_STATE_COLORWRITEENABLE),
                              cache.GetState(GR_STATE_ZWRITEENABLE)};
    int32_t f = frame % vectorFrames->count;
    if (f < 0) f += vectorFrames->count;
    const VectorFrame& fr = vectorFrames->frames[f];

    // translation (-origin in twentieths) x scale (0.05 x scale) x rotation x translation (x, y).
    Matrix4 world, step, rotation;
    Matrix_Identity(&world);
    world.m[12] = -xo / 0.05f;
    world.m[13] = -yo / 0.05f;
    Matrix_Identity(&step);
    step.m[0] = 0.05f * xscale;
    step.m[5] = 0.05f * yscale;
    Matrix4 t;
    Matrix_Multiply(&t, &world, &step);
    Matrix_BuildRotationZ(&rotation, angle);
    Matrix_Multiply(&world, &t, &rotation);
    Matrix_Identity(&step);
    step.m[12] = x;
    step.m[13] = y;
    Matrix_Multiply(&t, &world, &step);
    world = t;

    const uint32_t argb = Colour_ToARGB(colour, alpha);
    int32_t colours[8];
    for (int i = 0; i < 4; ++i)
        colours[i] = colours[4 + i] = int32_t((argb >> kShift[i]) & 0xFF);
    colours[7] = 0;
    Matrix4 gradient;
    Matrix_Identity(&gradient);
    gradient.m[0] = gradient.m[5] = 1.0f / 32768.0f;
    gradient.m[12] = gradient.m[13] = 0.5f;

    const bool antiAlias = Graphics_GetVectorAA();
    const int32_t colourWrites = saved[6], depthWrites = saved[7];
    const VectorPlacedShape* clips[kMaxClips];
    int32_t active = 0;
    auto settle = [&]() {
        cache.SetState(GR_STATE_STENCILREF, active);
        cache.SetState(GR_STATE_STENCILFUNC, kCompareEqual);
        cache.SetState(GR_STATE_STENCILPASS, kOpKeep);
        cache.SetState(GR_STATE_COLORWRITEENABLE, colourWrites);
        cache.SetState(GR_STATE_ZWRITEENABLE, depthWrites);
    };
    auto stencilPass = [&](const VectorPlacedShape& clip, int32_t op) {
        cache.SetState(GR_STATE_STENCILENABLE, 1);
        cache.SetState(GR_STATE_STENCILFUNC, kCompareAlways);
        cache.SetState(GR_STATE_STENCILPASS, op);
        cache.SetState(GR_STATE_COLORWRITEENABLE, 0);
        cache.SetState(GR_STATE_ZWRITEENABLE, 0);
        DrawVectorShape(clip, world, gradient, colours, false);
    };
    auto removeBelow = [&](int32_t depth, bool all) {
        for (int32_t i = active - 1; i >= 0; --i)
        {
            if (!all && clips[i]->clipDepth >= depth) continue;
            const VectorPlacedShape* clip = clips[i];
            for (int32_t k = i; k + 1 < active; ++k)
                clips[k] = clips[k + 1];
            --active;
            stencilPass(*clip, kOpDecrement);
            settle();
        }
    };
    for (int32_t i = 0; i < fr.shapeCount; ++i)
    {
        const VectorPlacedShape& shape = fr.shapes[i];
        removeBelow(shape.depth, false);
        if (shape.clipDepth > 0)
        {
            if (active >= kMaxClips) continue; // the stencil cannot count more
            clips[active++] = &shape;
            stencilPass(shape, kOpIncrement);
            settle();
            continue;
        }
        if (active == 0) cache.SetState(GR_STATE_STENCILENABLE, 0);
        DrawVectorShape(shape, world, gradient, colours, antiAlias);
    }
    removeBelow(0, true);

    cache.SetSamplerState(0, 2, saved[0]);
    cache.SetSamplerState(0, 3, saved[1]);
    cache.SetState(GR_STATE_STENCILREF, saved[2]);
    cache.SetState(GR_STATE_STENCILENABLE, saved[3]);
    cache.SetState(GR_STATE_STENCILFUNC, saved[4]);
    cache.SetState(GR_STATE_STENCILPASS, saved[5]);
    cache.SetState(GR_STATE_COLORWRITEENABLE, saved[6]);
    cache.SetState(GR_STATE_ZWRITEENABLE, saved[7]);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, float left, float top,
                              float w, float h, uint32_t colour, float alpha)
{
    if (xscale == 0 || yscale == 0) return;
    const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
    float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
    if (ox < 0) ox += tw;
    if (oy < 0) oy += th;
    auto positiveRemainder = [](float a, float b) { return b <= 0 ? a : (a / b - std::floor(a / b)) * b; };
    float fx = positiveRemainder(x - left - ox, tw), fy = positiveRemainder(y - top - oy, th);
    if (fx > 0) fx -= tw;
    if (fy > 0) fy -= th;
    // A tile of no size, or an area that asks for more tiles than a frame can show, draws nothing.
    if (!(tw > 0) || !(th > 0) || !std::isfinite(w / tw) || !std::isfinite(h / th)) return;
    const double columns = std::ceil(double(w) / tw) + 1, rows = std::ceil(double(h) / th) + 1;
    if (columns * rows > 1 << 20) return;
    const float x0 = ox + left + fx, y0 = oy + top + fy;
    for (int32_t i = 0; i < int32_t(rows); ++i)
        for (int32_t j = 0; j < int32_t(columns); ++j)
            DrawVector(frame, float(xOrigin), float(yOrigin), x0 + float(j) * tw, y0 + float(i) * th, xscale, yscale, 0,
                       colour, alpha);
}
