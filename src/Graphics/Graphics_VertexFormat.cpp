// User vertex formats (see Graphics_VertexFormat.h).
#include "Graphics/Graphics_VertexFormat.h"

#include "Graphics/Graphics_Hooks.h"
#include "Platform/MemoryManager.h"

#include <new>
#include <utility>

// Keeps a table of vertex layouts, each built one element at a time and then found by id.
// AddElement extends a layout's stride and CreateDeclaration derives the records the device reads,
// so it has to run after the last element is added. VertexFormat_Register puts the layout in the
// table, which owns it until VertexFormat_FreeAll. Vertex batching uses the lookups at the end to
// size and describe its vertices.
VertexFormatBuilder g_VertexFormatBuilder = {nullptr, 0};

namespace
{
CVertexFormat** s_formats = nullptr;
int32_t s_count = 0;

// The destructor is called by hand because the object's memory goes back to the memory manager,
// not to delete.
void Free(CVertexFormat* f)
{
    MemoryManager_Free(f->elements);
    MemoryManager_Free(f->declaration);
    f->~CVertexFormat();
    MemoryManager_Free(f);
}

void Swap4(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d)
{
    std::swap(*a, *d);
    std::swap(*b, *c);
}
} // namespace

int32_t VertexFormat_TypeSize(int32_t type)
{
    static const int32_t sizes[7] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? sizes[type] : 0;
}

int32_t CVertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit)
{
    elements = static_cast<VertexElement*>(
        MM_Realloc(elements, sizeof(VertexElement) * size_t(elementCount + 1)));
    // The stride so far is the new element's offset: a FLOAT3 then a COLOUR land at 0 and 12,
    // leaving a stride of 16.
    elements[elementCount] = VertexElement{stride, type, usage, bit};
    ++elementCount;
    mask |= bit;
    stride += VertexFormat_TypeSize(type);
    return stride;
}

void CVertexFormat::CreateDeclaration()
{
    MemoryManager_Free(declaration);
    declaration = static_cast<GR_VertexElement*>(
        MM_Alloc(sizeof(GR_VertexElement) * size_t(elementCount > 0 ? elementCount : 1), true));
    for (int32_t i = 0; i < elementCount; ++i)
    {
        // Counts earlier elements of the same usage, so two texture coordinates get indices 0 and
        // 1.
        int index = 0;
        for (int32_t j = 0; j < i; ++j)
            index += elements[j].usage == elements[i].usage;
        declaration[i] = GR_VertexElement{elements[i].offset, elements[i].type, elements[i].usage, index};
    }
}

void CVertexFormat::ReverseComponentBytes(uint8_t* data, int32_t count, int32_t offset, int32_t length,
                                          bool wrap) const
{
    if (!data || (length < 0 && wrap) || stride <= 0 || count <= 0) return;
    bool ring = false;
    if (length >= 0 && !wrap)
    {
        // Keeps only whole vertices that fit: offset 8, stride 24 and length 100 cut a count of 5
        // to 92 / 24 = 3.
        if (int64_t(offset) + int64_t(stride) * count > length)
            count = offset >= length ? 0 : (length - offset) / stride;
    }
    else if (length > 0 && wrap)
    {
        // One lap at most, since a second visit would reverse the bytes back.
        if (int64_t(stride) * count > length) count = length / stride;
        ring = int64_t(offset) + int64_t(stride) * count > length;
    }
    int64_t start = ring ? offset % length : offset;
    for (int32_t v = 0; v < count; ++v)
    {
        for (int32_t e = 0; e < elementCount; ++e)
        {
            const int32_t type = elements[e].type;
            // Types 1 to 4 hold that many floats; colour and byte types are a single 4-byte unit.
            const int32_t components = type >= 1 && type <= 4 ? type : 1;
            for (int32_t c = 0; c < components; ++c)
            {
                const int64_t p = start + elements[e].offset + c * 4;
                if (ring)
                    Swap4(data + p % length, data + (p + 1) % length, data + (p + 2) % length, data + (p + 3) % length);
                else
                    Swap4(data + p, data + p + 1, data + p + 2, data + p + 3);
            }
        }
        start = ring ? (start + stride) % length : start + stride;
    }
}

CVertexFormat* VertexFormat_Get(int32_t id)
{
    if (id < kVertexFormatIdBase) return nullptr;
    // Clearing bit 24 leaves the table index: 0x1000002 gives 2.
    const int32_t index = id & ~kVertexFormatIdBase;
    if (index < 0 || index >= s_count) return nullptr;
    return s_formats[index];
}

CVertexFormat* VertexFormat_Register(CVertexFormat* format)
{
    s_formats = static_cast<CVertexFormat**>(
        MM_Realloc(s_formats, sizeof(CVertexFormat*) * size_t(s_count + 1)));
    s_formats[s_count] = format;
    format->id = s_count + kVertexFormatIdBase;
    ++s_count;
    return format;
}

int32_t VertexFormat_Count()
{
    return s_count;
}

void VertexFormat_FreeAll()
{
    for (int32_t i = 0; i < s_count; ++i)
        Free(s_formats[i]);
    // An open format is freed separately, so it must not also be in the table.
    if (g_VertexFormatBuilder.open) Free(g_VertexFormatBuilder.open);
    g_VertexFormatBuilder = {nullptr, 0};
    MemoryManager_Free(s_formats);
    s_formats = nullptr;
    s_count = 0;
}

int VertexFormat_GetStride(uint32_t formatId)
{
    const CVertexFormat* f = VertexFormat_Get(int32_t(formatId));
    // A stride of 0 makes the vertex batch refuse the request.
    return f ? f->stride : 0;
}

const GR_VertexElement* VertexFormat_GetDeclaration(uint32_t id, int* count, int* stride)
{
    const CVertexFormat* f = VertexFormat_Get(int32_t(id));
    // On null, `count` and `stride` are left unwritten.
    if (!f || !f->declaration) return nullptr;
    *count = f->elementCount;
    *stride = f->stride;
    return f->declaration;
}
