// Clearing the render targets, releasing the device, the fog support query, the back end's
// start and the built-in texture table. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct Texture;

// colour: a script colour 0x00BBGGRR whose top byte, when given, is the alpha; flags 1 target,
// 2 depth, 4 stencil. Nothing outside a scene.
void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
void GR_ReleaseDevice();
// 1 table fog, 2 vertex fog only, 0 none.
int GR_GetFogSupport();
void GR_StartBackEnd();

// The built-in texture table: count, then (size, offset) pairs, then complete image blocks.
// Null selects the runner's own images (each made when first asked for, see
// EmbeddedTexture_BuiltinImage); a positive `count` limits the entries used.
void EmbeddedTexture_SetTable(const void* table, int count);
Texture* EmbeddedTexture_Create(int index);
// The runner's own table (17 images made at first use: 0..14 64 x 64 particle shapes with entry
// n + 1 for pt_shape n, 15 the 256 x 128 glyph sheet, 16 a 1024 x 1024 image).
const void* EmbeddedTexture_BuiltinTable();
// One of those images alone as a new "RAW " block (memory manager; the caller frees) and its size
// in bytes; null for an index outside the table.
void* EmbeddedTexture_BuiltinImage(int index, size_t* size);
