// The buffer id table (see Buffer_Table.h).
#include "Buffer/Buffer_Table.h"

#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
struct BufferTable
{
    IBuffer** entries = nullptr;
    uint32_t* serials = nullptr; // per entry: the serial of the buffer it holds
    int32_t capacity = 0;
    uint32_t nextSerial = 1;
};
BufferTable g_Buffers;

// The lowest empty entry, doubling the table when every entry is taken.
int32_t AllocId()
{
    for (int32_t i = 0; i < g_Buffers.capacity; ++i)
        if (!g_Buffers.entries[i]) return i;
    int32_t first = g_Buffers.capacity;
    int32_t grown = first == 0 ? 32 : first * 2;
    MemoryManager_Resize(&g_Buffers.entries, sizeof(IBuffer*) * static_cast<size_t>(grown), __FILE__, __LINE__);
    std::memset(g_Buffers.entries + first, 0, sizeof(IBuffer*) * static_cast<size_t>(grown - first));
    MemoryManager_Resize(&g_Buffers.serials, sizeof(uint32_t) * static_cast<size_t>(grown), __FILE__, __LINE__);
    std::memset(g_Buffers.serials + first, 0, sizeof(uint32_t) * static_cast<size_t>(grown - first));
    g_Buffers.capacity = grown;
    return first;
}

int32_t Store(IBuffer* buffer)
{
    int32_t id = AllocId();
    g_Buffers.entries[id] = buffer;
    g_Buffers.serials[id] = g_Buffers.nextSerial++;
    if (g_Buffers.nextSerial == 0) g_Buffers.nextSerial = 1;
    return id;
}
} // namespace

IBuffer* Buffer_Get(int32_t id)
{
    if (id < 0 || id >= g_Buffers.capacity) return nullptr;
    return g_Buffers.entries[id];
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment)
{
    switch (kind)
    {
    case BUFFER_FAST:
        return Store(new Buffer_Fast(size, kind, alignment));
    case BUFFER_FIXED:
    case BUFFER_GROW:
    case BUFFER_WRAP:
    case BUFFER_VERTEX:
        return Store(new Buffer_Standard(size, kind, alignment));
    default:
        // No id is taken: an empty entry handed back here would be handed out again by the next
        // creation while the caller still holds it.
        Script_RuntimeError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                            "buffer_fast, buffer_vbuffer");
        return -1;
    }
}

int32_t Buffer_CreateWrapper(void* memory, int32_t size, bool owns)
{
    return Store(new Buffer_Standard(memory, size, BUFFER_FIXED, 1, owns));
}

void Buffer_Delete(int32_t id)
{
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer) return;
    g_Buffers.entries[id] = nullptr;
    g_Buffers.serials[id] = 0;
    delete buffer;
}

void Buffer_FreeAll()
{
    for (int32_t i = 0; i < g_Buffers.capacity; ++i) Buffer_Delete(i);
    MemoryManager_Free(g_Buffers.entries);
    MemoryManager_Free(g_Buffers.serials);
    uint32_t serial = g_Buffers.nextSerial; // serials stay unique across a reset
    g_Buffers = {};
    g_Buffers.nextSerial = serial;
}

uint32_t Buffer_Serial(int32_t id)
{
    return Buffer_Get(id) ? g_Buffers.serials[id] : 0;
}

int32_t Buffer_TableSize()
{
    return g_Buffers.capacity;
}
