// Script vertex buffers (see Buffer_Vertex.h).
#include "Buffer/Buffer_Vertex.h"

#include "Code/Code_Error.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>

namespace
{
// The table owns its buffers and ids are indexes into it. A null slot is a free id, so a lookup
// must test the slot as well as the range.
VertexBuffer** s_buffers = nullptr;
int32_t s_tableSize = 0;

// Lets go of what the device buffer holds before freeing the struct that names it. The pointer is
// nulled so that a second call does nothing; `frozen` stays set, which Submit relies on.
void ReleaseDevice(VertexBuffer* b)
{
    if (!b->deviceBuffer) return;
    VertexBuffer_ReleaseDevice(b->deviceBuffer);
    MemoryManager_Free(b->deviceBuffer);
    b->deviceBuffer = nullptr;
}
} // namespace

int32_t VertexBuffer_Create(uint32_t size)
{
    int32_t id = 0;
    while (id < s_tableSize && s_buffers[id])
        ++id;
    if (id == s_tableSize)
    {
        // The table goes 0, 32, 64 and so on. Only the array of pointers moves, so a VertexBuffer*
        // held elsewhere stays valid; the new slots must be nulled before the scan can treat them
        // as free.
        const int32_t grown = s_tableSize ? s_tableSize * 2 : 32;
        s_buffers = static_cast<VertexBuffer**>(MM_Realloc(s_buffers, sizeof(VertexBuffer*) * size_t(grown)));
        for (int32_t i = s_tableSize; i < grown; ++i)
            s_buffers[i] = nullptr;
        s_tableSize = grown;
    }
    // The zeroed allocation is what starts the counts, mask, formats and device pointer at
    // nothing.
    VertexBuffer* b = static_cast<VertexBuffer*>(MM_Alloc(sizeof(VertexBuffer), true));
    // A size of 0 still gets one byte, so `data` is not null, while `capacity` stays 0 and the
    // first reserve grows the block.
    b->data = static_cast<uint8_t*>(MM_Alloc(size ? size : 1, true));
    b->capacity = size;
    s_buffers[id] = b;
    return id;
}

VertexBuffer* VertexBuffer_Get(int32_t id)
{
    return id >= 0 && id < s_tableSize ? s_buffers[id] : nullptr;
}

int32_t VertexBuffer_TableSize()
{
    return s_tableSize;
}

bool VertexBuffer_Delete(int32_t id)
{
    VertexBuffer* b = VertexBuffer_Get(id);
    if (!b) return false;
    MemoryManager_Free(b->data);
    // Has to come before the struct is freed, since it reads `deviceBuffer` from it.
    ReleaseDevice(b);
    MemoryManager_Free(b);
    s_buffers[id] = nullptr;
    return true;
}

void VertexBuffer_FreeAll()
{
    for (int32_t i = 0; i < s_tableSize; ++i)
        VertexBuffer_Delete(i);
    MemoryManager_Free(s_buffers);
    s_buffers = nullptr;
    s_tableSize = 0;
}

void VertexBuffer_ReserveVertex(VertexBuffer* b)
{
    // Without an open format the stride counts as 0. With capacity 100, 72 bytes written and
    // stride 36, 108 bytes are needed and the block grows to 100 + 50 + 36 = 186. The sums are
    // 64-bit so that they cannot wrap before the comparison.
    const uint32_t stride = b->openFormat ? uint32_t(b->openFormat->stride) : 0;
    if (uint64_t(b->capacity) >= uint64_t(b->writtenLength) + stride) return;
    const uint64_t grown = uint64_t(b->capacity) + b->capacity / 2 + stride;
    const uint32_t size = grown > 0xFFFFFFF0u ? 0xFFFFFFF0u : uint32_t(grown);
    b->data = static_cast<uint8_t*>(MM_Realloc(b->data, size)); // new bytes come zeroed
    b->capacity = size;
}

// Needs an open format and room made by VertexBuffer_ReserveVertex. The first matching element
// whose bit is still clear is taken, so with two elements of one type the second call gets the
// second one. The pointer lasts only until `data` is next reallocated.
uint8_t* VertexBuffer_ClaimElement(VertexBuffer* b, int32_t usage, int32_t type)
{
    const CVertexFormat* f = b->openFormat;
    bool matched = false;
    for (int32_t i = 0; i < f->elementCount; ++i)
    {
        const VertexElement& e = f->elements[i];
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        matched = true;
        if (b->writtenMask & e.bit) continue;
        b->writtenMask |= e.bit;
        // Worked out before `writtenLength` moves on, because claiming the last element already
        // closes the vertex although the caller has yet to store its bytes.
        uint8_t* at = b->data + b->writtenLength + e.offset;
        if (b->writtenMask == f->mask)
        {
            b->writtenMask = 0;
            b->writtenLength += uint32_t(f->stride);
            ++b->vertexCount;
        }
        return at;
    }
    Error_ReportRuntime(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                                : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n",
                        true);
    return nullptr;
}

// The new device buffer is completed before anything in `b` changes, so a refusal leaves the bytes
// and the older device buffer as they were.
bool VertexBuffer_Freeze(VertexBuffer* b)
{
    if (!b->finishedFormat) return false;
    BatchVertexBuffer* device = static_cast<BatchVertexBuffer*>(MM_Alloc(sizeof(BatchVertexBuffer), true));
    VertexBuffer_CreateDevice(device, uint32_t(b->finishedFormat->id), b->vertexCount, 0);
    const int64_t bytes = int64_t(b->vertexCount) * b->finishedFormat->stride;
    const uint8_t* source = b->data;
    if (source && bytes > 0 && bytes <= int64_t(b->capacity) && bytes <= 0x7FFFFFFF)
        VertexBuffer_Upload(device, source, int(bytes));
    if (!VertexBuffer_IsReady(device))
    {
        MemoryManager_Free(device);
        return false;
    }
    ReleaseDevice(b);
    b->deviceBuffer = device;
    b->frozen = true;
    MemoryManager_Free(b->data);
    b->data = nullptr;
    return true;
}

void VertexBuffer_Submit(VertexBuffer* b, int type, Texture* texture)
{
    const CVertexFormat* f = b->finishedFormat;
    if (!f || b->vertexCount <= 0 || f->stride <= 0) return;
    if (b->frozen)
    {
        // The device buffers went with a device shutdown: the bytes are gone, nothing to draw.
        if (b->deviceBuffer) VertexBuffer_Draw(type, b->vertexCount, texture, b->deviceBuffer);
        return;
    }
    // Only whole vertices: a fast writer's partial vertex lies beyond count x stride.
    const uint64_t bytes = uint64_t(uint32_t(b->vertexCount)) * uint32_t(f->stride);
    if (!b->data || bytes > b->capacity) return;
    uint32_t done = 0;
    const int perBatch = VertexBatch_MaxVertices();
    while (done < uint32_t(b->vertexCount))
    {
        // Lists are drawn in whole primitives; strips cannot be split, so they go in one piece.
        uint32_t n = uint32_t(b->vertexCount) - done;
        // With room for 1000 vertices a triangle list goes in pieces of 999, so 3000 vertices are
        // sent as 999, 999, 999 and 3 and no triangle is split.
        if ((type == GR_PRIM_POINTLIST || type == GR_PRIM_LINELIST || type == GR_PRIM_TRIANGLELIST) &&
            n > uint32_t(perBatch))
            n = uint32_t(perBatch - perBatch % (type == GR_PRIM_TRIANGLELIST ? 3 : type == GR_PRIM_LINELIST ? 2 : 1));
        void* out = VertexBatch_Alloc(type, texture, f->id, int(n));
        // Pieces already handed to the batch stay there when a later one gets no room.
        if (!out) return;
        std::memcpy(out, b->data + size_t(done) * size_t(f->stride), size_t(n) * size_t(f->stride));
        done += n;
    }
}

// Only the device side goes: ids, counts and `frozen` remain, and Submit then draws nothing for
// these buffers.
void VertexBuffer_ReleaseDeviceBuffers()
{
    for (int32_t i = 0; i < s_tableSize; ++i)
        if (s_buffers[i]) ReleaseDevice(s_buffers[i]);
}

bool VertexBuffer_ResolveTexture(int32_t handle, Texture** texture)
{
    *texture = nullptr;
    if (handle == -1) return true;
    // `*texture` is already null here, so a failed lookup never leaves the caller an old pointer.
    const int32_t page = TextureHandle_GetPage(handle);
    if (page < 0) return false;
    *texture = TexturePage_GetTexture(page);
    return true;
}
