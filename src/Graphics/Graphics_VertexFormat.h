// User vertex formats: scripts open a format, append elements (position, colour, normal, texture
// coordinate or a custom type and usage) and close it; closing registers the format under an id
// with bit 24 set and builds its declaration (each element's usage index), which the device
// reads to lay out attributes. Formats live until VertexFormat_FreeAll at exit.
// Main thread only.
#pragma once
#include "Graphics/Graphics_Device.h"

#include <cstdint>

constexpr int32_t kVertexFormatIdBase = 0x1000000;

// Element types (sizes 4, 8, 12, 16, 4, 4 bytes) and usages as scripts number them.
enum : int32_t
{
    VF_TYPE_FLOAT1 = 1,
    VF_TYPE_FLOAT2 = 2,
    VF_TYPE_FLOAT3 = 3,
    VF_TYPE_FLOAT4 = 4,
    VF_TYPE_COLOUR = 5,
    VF_TYPE_UBYTE4 = 6,
    VF_USAGE_POSITION = 1,
    VF_USAGE_COLOUR = 2,
    VF_USAGE_NORMAL = 3,
    VF_USAGE_TEXCOORD = 4,
    VF_USAGE_LAST = 14
};

struct VertexElement
{
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};

class CVertexFormat
{
  public:
    int32_t id = 0;
    int32_t elementCount = 0;
    VertexElement* elements = nullptr;
    GR_VertexElement* declaration = nullptr; // null until closed
    uint32_t mask = 0;
    int32_t stride = 0;

    // Appends an element; the new stride.
    int32_t AddElement(int32_t type, int32_t usage, uint32_t bit);
    // Builds the declaration: one record per element with its usage index (earlier elements of
    // the same usage number).
    void CreateDeclaration();
    // Reverses the bytes of every 4-byte component of `count` vertices from `offset`; a block
    // length of -1 means none is given; with `wrap` the walk runs round the block.
    void ReverseComponentBytes(uint8_t* data, int32_t count, int32_t offset, int32_t blockLength, bool wrap) const;
};

// The format being built by the format built-ins (null when none) and the bit its next element
// takes (0 when none is open or 32 elements are in).
struct VertexFormatBuilder
{
    CVertexFormat* open;
    uint32_t nextBit;
};
extern VertexFormatBuilder g_VertexFormatBuilder;

// Bytes of an element type (0 outside 1..6).
int32_t VertexFormat_TypeSize(int32_t type);
// The format of an id, or null.
CVertexFormat* VertexFormat_Get(int32_t id);
// Appends a format to the table and gives it its id.
CVertexFormat* VertexFormat_Register(CVertexFormat* format);
// The number of registered formats.
int32_t VertexFormat_Count();
// Frees every format (and one left open) at exit.
void VertexFormat_FreeAll();
// The declaration of a format id (null when none) and its element count and stride.
const GR_VertexElement* VertexFormat_GetDeclaration(uint32_t id, int* count, int* stride);
