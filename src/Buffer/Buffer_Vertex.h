// Script vertex buffers: blocks of vertices in a user vertex format that scripts fill element by
// element (vertex_begin, the writers, vertex_end) and draw with vertex_submit, either through the
// vertex batch or, once frozen, from a static device buffer that holds the bytes on the graphics
// card. Ids index a table whose free slots are reused lowest first. Main thread only.
#pragma once
#include "Graphics/Graphics_VertexBatch.h"
#include "Graphics/Graphics_VertexFormat.h"

#include <cstdint>

struct Texture;

struct VertexBuffer
{
    uint8_t* data; // null once frozen
    uint32_t capacity;
    uint32_t writtenLength;
    uint32_t elementIndex;      // elements of the current vertex written by the fast writers
    uint32_t elementsPerVertex; // of the open format
    uint32_t writtenMask;       // elements of the current vertex written by the checked writers
    int32_t vertexCount;
    bool frozen;
    CVertexFormat* openFormat;
    CVertexFormat* finishedFormat;
    BatchVertexBuffer* deviceBuffer; // while frozen
};

// A new zero-filled buffer of `size` bytes in the first free slot; its id.
int32_t VertexBuffer_Create(uint32_t size);
// The buffer of an id, or null.
VertexBuffer* VertexBuffer_Get(int32_t id);
int32_t VertexBuffer_TableSize();
bool VertexBuffer_Delete(int32_t id);
// Every buffer deleted and the table emptied (end of the process, tests).
void VertexBuffer_FreeAll();
// Makes room for one more vertex of the open format at the written length.
void VertexBuffer_ReserveVertex(VertexBuffer* buffer);
// Where the next element of that usage (0: any) and type goes in the vertex being written, or
// null after reporting why not.
uint8_t* VertexBuffer_ClaimElement(VertexBuffer* buffer, int32_t usage, int32_t type);
// Moves the finished contents into a static device buffer; false (and still unfrozen) when the
// device refused it.
bool VertexBuffer_Freeze(VertexBuffer* buffer);
// Draws the finished contents as `type` with `texture` (null: untextured).
void VertexBuffer_Submit(VertexBuffer* buffer, int type, Texture* texture);
// Releases the device buffers of every frozen buffer (graphics shutdown); the next submit
// freezes again.
void VertexBuffer_ReleaseDeviceBuffers();
// The texture behind a script texture handle: true with null for -1, the page's texture for a
// live page or a live entry's page; false for anything else (nothing is drawn then).
bool VertexBuffer_ResolveTexture(int32_t handle, Texture** texture);
