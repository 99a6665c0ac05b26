// Vertex batching and flushing (see Graphics_VertexBatch.h).
#include "Graphics/Graphics_VertexBatch.h"

#include "Debug/Debug_Profiler.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawOrder.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
constexpr uint32_t kUserFormatBit = 1u << 24;
// The batch's own primitive type for quads (VertexBatch_AllocQuads): never a device type.
constexpr int kQuads = 7;
// What ended the run of quads judged opaque: nothing yet, a quad not judged, a quad judged not.
enum
{
    kRunOn = 0,
    kRunUnjudged = 1,
    kRunNot = 2
};

struct BatchState
{
    BatchVertexBuffer* first = nullptr;
    BatchVertexBuffer* last = nullptr;
    BatchVertexBuffer* current = nullptr;
    int type = -1;
    Texture* texture = nullptr;
    int stride = 0;
    int kind = 0;
    uint64_t frameCounter = 10;
    uint32_t lastFormat3D = 0;
    int baseStage = 0;
    // What the open batch's writers said of their colours: bit 0 some said nothing, bit 1 some
    // wrote other than opaque white.
    uint32_t colourNotes = 0;
    // The open quad batch's opaque-texel notes: what the device answered when the batch's first
    // judged quad came (-1: not asked yet), how many quads from the batch's start were judged
    // opaque one after another, and what stopped that run (kRunOn: nothing yet).
    int quadJudge = -1;
    int opaqueQuads = 0;
    int opaqueStop = 0;
    VertexBatchStats stats = {};
};
BatchState s;

uint32_t FormatOfKind(int kind)
{
    switch (kind)
    {
    case 16:
        return GR_FVF_XYZ | GR_FVF_DIFFUSE;
    case 24:
        return GR_FVF_XYZ | GR_FVF_DIFFUSE | GR_FVF_TEX1;
    case 36:
        return GR_FVF_XYZ | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TEX1;
    default:
        return uint32_t(kind);
    }
}

int PrimitiveCount(int type, int n)
{
    switch (type)
    {
    case GR_PRIM_POINTLIST:
        return n;
    case GR_PRIM_LINELIST:
        return n / 2;
    case GR_PRIM_LINESTRIP:
        return n - 1;
    case GR_PRIM_TRIANGLELIST:
        return n / 3;
    case GR_PRIM_TRIANGLESTRIP:
    case GR_PRIM_TRIANGLEFAN:
        return n - 2;
    case kQuads:
        return n / 4 * 2;
    default:
        return 0;
    }
}

// Runs `draw` with the device told what the batch's writers said of their colours.
template <class Draw> void WithColourNotes(uint32_t notes, Draw draw)
{
    const GR_VertexColours colours = (notes & 2)   ? GR_COLOURS_OTHER
                                     : (notes & 1) ? GR_COLOURS_UNKNOWN
                                                   : GR_COLOURS_OPAQUE_WHITE;
    if (colours != GR_COLOURS_UNKNOWN) g_GRDevice->NoteVertexColours(colours);
    draw();
    if (colours != GR_COLOURS_UNKNOWN) g_GRDevice->NoteVertexColours(GR_COLOURS_UNKNOWN);
    ++s.stats.drawCalls;
}

// Draws `n` vertices of `type` (not quads) whose writers said `colourNotes` of their colours.
void DrawVertices(int type, uint32_t format, int stride, const uint8_t* first, int n, uint32_t colourNotes)
{
    const int primitives = PrimitiveCount(type, n);
    if (type >= GR_PRIM_TRIANGLELIST && primitives > 0) s.stats.trianglesThisFrame += primitives;
    if (primitives < 1 || !g_GRDevice) return;
    WithColourNotes(colourNotes,
                    [&] { g_GRDevice->DrawPrimitive(type, format, stride, first, n, primitives); });
}

// Draws `n` vertices of the buffer from its batch start.
void DrawBuffer(BatchVertexBuffer* buffer, int type, int n)
{
    VertexBuffer_Unlock(buffer);
    const uint8_t* first = buffer->data + size_t(buffer->batchStart) * buffer->stride;
    if (type != kQuads) return DrawVertices(type, buffer->format, buffer->stride, first, n, s.colourNotes);
    if (n < 4) return;
    s.stats.trianglesThisFrame += PrimitiveCount(type, n);
    if (!g_GRDevice) return;
    WithColourNotes(s.colourNotes,
                    [&]
                    {
                        const bool judged = s.quadJudge != -1;
                        if (judged) g_GRDevice->NoteOpaqueQuads(s.opaqueQuads, s.opaqueStop == kRunNot);
                        g_GRDevice->DrawQuads(buffer->format, buffer->stride, first, n / 4);
                        if (judged) g_GRDevice->NoteOpaqueQuads(-1, false);
                    });
}

// Draws what the draw order kept back: untextured, from stage 0 (no game shader was on).
void DrawKept()
{
    if (!DrawOrder_AnyKept()) return;
    Texture_Bind(0, nullptr);
    DrawOrder_DrawKept(DrawVertices);
}

// The open batch closes without drawing: its buffer starts again from the front.
void CloseOpenBatch()
{
    BatchVertexBuffer* b = s.current;
    if (b)
    {
        if (b->used > s.stats.largestBatch) s.stats.largestBatch = b->used;
        VertexBuffer_Unlock(b);
        b->used = b->batchStart = 0;
        b->flags &= ~GR_VB_USED;
    }
    s.type = -1;
    s.texture = nullptr;
    s.stride = 0;
}

// Hands the open batch to the draw order when it may be drawn later; false when it must be drawn
// now (textured, quads, lines, a game shader, ...).
bool KeepOpenBatch()
{
    BatchVertexBuffer* b = s.current;
    if (s.type == -1 || !b || s.texture || (s.kind != 16 && s.kind != 24)) return false;
    const int n = b->used - b->batchStart;
    if (PrimitiveCount(s.type, n) < 1) return false;
    const uint8_t* first = b->data + size_t(b->batchStart) * b->stride;
    if (!DrawOrder_Keep(s.type, b->format, b->stride, first, n, s.colourNotes)) return false;
    CloseOpenBatch();
    return true;
}

// The open batch ends because the next request cannot join it. When only blend states wait it may
// be kept back (see Graphics_DrawOrder.h); anything else draws what is kept and the batch.
void EndBatch()
{
    if (DrawOrder_OnlyBlendWaiting(g_RenderStateCache.DirtyStates(), g_RenderStateCache.DirtySamplers()) &&
        (s.type == -1 || KeepOpenBatch()))
    {
        g_RenderStateCache.Apply();
        return;
    }
    GraphicsFlush();
}

void SetCapacity(BatchVertexBuffer* b, int capacity)
{
    s.stats.bufferBytes += (int64_t(capacity) - b->capacity) * b->stride;
    MemoryManager_Free(b->data);
    b->data = static_cast<uint8_t*>(MM_Alloc(size_t(capacity) * b->stride, false));
    b->capacity = capacity;
}

// The layout's buffer, empty (no batch is open when a new one starts) and holding at least `n`.
BatchVertexBuffer* TakeBuffer(uint32_t format, int stride, int n)
{
    for (BatchVertexBuffer* b = s.first; b; b = b->next)
        if (b->format == format)
        {
            if (b->capacity < n) SetCapacity(b, n);
            return b;
        }
    BatchVertexBuffer* b = static_cast<BatchVertexBuffer*>(MM_Alloc(sizeof(BatchVertexBuffer), true));
    b->flags = GR_VB_DYNAMIC;
    b->format = format;
    b->stride = stride;
    // Big enough for a whole batch of quads from the start (pages are touched only as written).
    SetCapacity(b, n > VertexBatch_MaxVertices() ? n : VertexBatch_MaxVertices());
    b->prev = s.last;
    if (s.last)
        s.last->next = b;
    else
        s.first = b;
    s.last = b;
    ++s.stats.bufferCount;
    return b;
}

void* Alloc(int type, Texture* texture, int kind, int count, int colours, bool judged = false)
{
    if (count <= 0) count = 0;
    BatchVertexBuffer* b = s.current;
    const bool extends = s.type != -1 && b && type == s.type && texture == s.texture && kind == s.kind &&
                         type != GR_PRIM_LINESTRIP && type != GR_PRIM_TRIANGLESTRIP &&
                         type != GR_PRIM_TRIANGLEFAN && b->used + count <= b->capacity &&
                         (type != kQuads || b->used - b->batchStart + count <= VertexBatch_MaxVertices()) &&
                         !g_RenderStateCache.AnyDirty();
    if (!extends)
    {
        EndBatch();
        const uint32_t format = FormatOfKind(kind);
        if (kind == 36) s.lastFormat3D = format;
        const int stride = VertexBatch_FormatStride(format);
        if (stride <= 0) return nullptr;
        s.type = type;
        s.texture = texture;
        s.stride = stride;
        s.kind = kind;
        b = TakeBuffer(format, stride, count);
        s.current = b;
        s.colourNotes = 0;
        s.quadJudge = -1;
        s.opaqueQuads = 0;
        s.opaqueStop = kRunOn;
        VertexBuffer_Lock(b);
    }
    s.colourNotes |= colours == GR_COLOURS_OPAQUE_WHITE ? 0u : colours == GR_COLOURS_OTHER ? 2u : 1u;
    if (!judged && s.opaqueStop == kRunOn && count > 0) s.opaqueStop = kRunUnjudged;
    void* out = b->lockPointer + size_t(b->used - b->batchStart) * b->stride;
    b->used += count;
    return out;
}
} // namespace

int VertexBatch_FormatStride(uint32_t format)
{
    if (format & kUserFormatBit) return VertexFormat_GetStride(format);
    int stride = 0;
    if (format & GR_FVF_XYZ) stride += 12;
    if (format & GR_FVF_NORMAL) stride += 12;
    if (format & GR_FVF_DIFFUSE) stride += 4;
    if (format & GR_FVF_TEX1) stride += 8;
    return stride;
}

void* VertexBatch_Alloc(int type, Texture* texture, int kind, int count)
{
    return Alloc(type, texture, kind, count, GR_COLOURS_UNKNOWN);
}

void* VertexBatch_AllocQuads(Texture* texture, int kind, int quads, int colours)
{
    if (quads > VertexBatch_MaxQuads()) return nullptr;
    return Alloc(kQuads, texture, kind, quads > 0 ? quads * 4 : 0, colours);
}

TexturedVertex* VertexBatch_AllocJudgedQuad(Texture* texture, int colours)
{
    return static_cast<TexturedVertex*>(Alloc(kQuads, texture, 24, 4, colours, true));
}

void VertexBatch_JudgeQuad(bool upright, const float* first, const float* third)
{
    if (s.opaqueStop != kRunOn || s.type != kQuads) return;
    if (s.quadJudge == -1)
        s.quadJudge = g_GRDevice ? g_GRDevice->BeginOpaqueQuads(s.texture) : GR_QUADS_UNKNOWN;
    bool opaque;
    switch (s.quadJudge)
    {
    case GR_QUADS_OPAQUE:
        opaque = true;
        break;
    case GR_QUADS_EACH:
        opaque = upright && g_GRDevice->OpaqueQuad(first, third);
        break;
    case GR_QUADS_NOT:
        opaque = false;
        break;
    default:
        s.opaqueStop = kRunUnjudged;
        return;
    }
    if (opaque)
        ++s.opaqueQuads;
    else
        s.opaqueStop = kRunNot;
}

void VertexBatch_Return(int count)
{
    BatchVertexBuffer* b = s.current;
    if (s.type == -1 || !b || count <= 0) return;
    const int open = b->used - b->batchStart;
    b->used -= count < open ? count : open;
    // A run of judged quads reaching past the quads kept ends with them: whatever stopped it went.
    const int kept = (b->used - b->batchStart) / 4;
    if (s.type == kQuads && s.opaqueQuads >= kept)
    {
        s.opaqueQuads = kept;
        s.opaqueStop = kRunOn;
    }
}

void GraphicsFlush()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_GRAPHICS_FLUSH);
    BatchVertexBuffer* b = s.current;
    const bool open = s.type != -1 && b;
    // With batches kept back the open one may join them; otherwise it goes after them.
    const bool joined = open && DrawOrder_AnyKept() && KeepOpenBatch();
    DrawKept();
    if (open && !joined)
    {
        Texture_Bind(s.baseStage, s.texture);
        DrawBuffer(b, s.type, b->used - b->batchStart);
        // The device has its copy: the buffer starts again from the front. Closing the batch ends
        // the lock even when nothing was drawn (a one-vertex strip).
        CloseOpenBatch();
    }
    g_RenderStateCache.Apply();
}

void VertexBatch_FrameEnd()
{
    DrawOrder_Forget();
    s.stats.trianglesThisFrame = 0;
    for (BatchVertexBuffer* b = s.first; b; b = b->next)
    {
        VertexBuffer_Unlock(b);
        b->used = b->batchStart = 0;
        b->flags &= ~GR_VB_USED;
    }
    ++s.frameCounter;
    s.current = nullptr;
    s.type = -1;
    s.texture = nullptr;
    s.stride = 0;
}

void VertexBatch_Shutdown()
{
    DrawOrder_Forget();
    BatchVertexBuffer* b = s.first;
    while (b)
    {
        BatchVertexBuffer* next = b->next;
        MemoryManager_Free(b->data);
        MemoryManager_Free(b);
        b = next;
    }
    s = BatchState();
}

void VertexBatch_ForgetTexture(Texture* texture)
{
    if (s.texture == texture) s.texture = nullptr;
}

void VertexBatch_SetBaseStage(int stage)
{
    s.baseStage = stage;
}

int VertexBatch_GetBaseStage()
{
    return s.baseStage;
}

const VertexBatchStats& VertexBatch_GetStats()
{
    return s.stats;
}

void VertexBatch_ResetDrawCalls()
{
    s.stats.drawCalls = 0;
}

uint64_t VertexBatch_FrameCounter()
{
    return s.frameCounter;
}

uint32_t VertexBatch_LastFormat3D()
{
    return s.lastFormat3D;
}

void VertexBuffer_Lock(BatchVertexBuffer* buffer)
{
    if (!buffer || (buffer->flags & GR_VB_LOCKED)) return;
    buffer->batchStart = buffer->used;
    // The memory is ours: a "lock" only marks the range from `used` on as being written. The
    // device copies each batch when it draws it, so no discard or no-overwrite distinction is
    // needed here.
    buffer->flags |= GR_VB_LOCKED | GR_VB_USED;
    buffer->lockPointer = buffer->data + size_t(buffer->used) * buffer->stride;
}

void VertexBuffer_Unlock(BatchVertexBuffer* buffer)
{
    if (!buffer) return;
    buffer->flags &= ~GR_VB_LOCKED;
    buffer->lockPointer = nullptr;
}

int VertexBuffer_CreateDevice(BatchVertexBuffer* buffer, uint32_t format, int capacity, uint32_t flags)
{
    buffer->format = format;
    buffer->stride = VertexBatch_FormatStride(format);
    buffer->capacity = capacity > 0 ? capacity : 0;
    buffer->frameStamp = 0;
    buffer->used = buffer->batchStart = 0;
    buffer->data = nullptr;
    buffer->deviceBuffer = 0;
    buffer->flags = (flags & 2) ? uint32_t(GR_VB_DYNAMIC) : 0u;
    return 1;
}

void VertexBuffer_Upload(BatchVertexBuffer* buffer, const void* data, int size)
{
    if (!buffer || !data || size <= 0 || buffer->stride <= 0 || !g_GRDevice) return;
    const int64_t limit = int64_t(buffer->capacity) * buffer->stride;
    const int bytes = int(size < limit ? size : limit);
    if (bytes <= 0) return;
    VertexBuffer_ReleaseDevice(buffer);
    buffer->deviceBuffer = g_GRDevice->CreateStaticBuffer(data, bytes);
    if (!buffer->deviceBuffer) return;
    ++s.stats.bufferCount;
    s.stats.bufferBytes += bytes;
    buffer->used = bytes / buffer->stride;
}

void VertexBuffer_ReleaseDevice(BatchVertexBuffer* buffer)
{
    if (!buffer || !buffer->deviceBuffer) return;
    --s.stats.bufferCount;
    s.stats.bufferBytes -= int64_t(buffer->used) * buffer->stride;
    if (g_GRDevice) g_GRDevice->ReleaseStaticBuffer(buffer->deviceBuffer);
    buffer->deviceBuffer = 0;
    buffer->used = 0;
}

void VertexBuffer_Draw(int type, int count, Texture* texture, BatchVertexBuffer* buffer)
{
    if (!buffer || !buffer->deviceBuffer || count <= 0 || !g_GRDevice) return;
    GraphicsFlush();
    Texture_Bind(s.baseStage, texture);
    if (count > buffer->used) count = buffer->used;
    const int primitives = PrimitiveCount(type, count);
    if (type >= GR_PRIM_TRIANGLELIST && primitives > 0) s.stats.trianglesThisFrame += primitives;
    if (primitives < 1) return;
    g_GRDevice->DrawStatic(type, buffer->format, buffer->stride, buffer->deviceBuffer, count);
    ++s.stats.drawCalls;
}

bool StaticMesh_Upload(StaticMesh* mesh, uint32_t format, const void* block, int vertexCount, int indexCount)
{
    StaticMesh_Release(mesh);
    const int stride = VertexBatch_FormatStride(format);
    if (!g_GRDevice || stride <= 0 || vertexCount <= 0 || indexCount <= 0) return false;
    const int64_t bytes = int64_t(vertexCount) * stride + int64_t(indexCount) * int64_t(sizeof(uint16_t));
    if (bytes > INT32_MAX) return false;
    mesh->deviceBuffer = g_GRDevice->CreateStaticBuffer(block, int(bytes));
    if (!mesh->deviceBuffer) return false;
    mesh->format = format;
    mesh->stride = stride;
    mesh->vertexCount = vertexCount;
    mesh->indexCount = indexCount;
    ++s.stats.bufferCount;
    s.stats.bufferBytes += bytes;
    return true;
}

void StaticMesh_Release(StaticMesh* mesh)
{
    if (!mesh->deviceBuffer) return;
    --s.stats.bufferCount;
    s.stats.bufferBytes -= int64_t(mesh->vertexCount) * mesh->stride + int64_t(mesh->indexCount) * 2;
    if (g_GRDevice) g_GRDevice->ReleaseStaticBuffer(mesh->deviceBuffer);
    *mesh = StaticMesh{};
}

void StaticMesh_Draw(const StaticMesh* mesh, Texture* texture, uint32_t colour)
{
    if (!mesh->deviceBuffer || !g_GRDevice) return;
    GraphicsFlush();
    Texture_Bind(s.baseStage, texture);
    s.stats.trianglesThisFrame += mesh->indexCount / 3;
    g_GRDevice->DrawStaticIndexed(mesh->format, mesh->stride, mesh->deviceBuffer, mesh->vertexCount * mesh->stride,
                                  mesh->indexCount, colour);
    ++s.stats.drawCalls;
}
