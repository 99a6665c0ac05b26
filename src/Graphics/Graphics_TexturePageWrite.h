// Writers of the TPAG and TXTR chunks of the game data, beside their readers: each appends one
// chunk body to a growing block with every offset counted from the start of the game data, so
// that the data-file writer can place the bodies and tests can build data. Texture images are
// written as PNG. Main thread only.
#pragma once
#include "Graphics/Graphics_TexturePage.h"
#include "Sound/Audio_Write.h"

#include <cstdint>

struct TextureImageDesc
{
    const uint32_t* pixels; // ARGB words, rows from the top; null writes an entry with no image
    int width, height;
};

// `bodyOffset`: where the body's first byte will lie, from the start of the game data. Entries
// carry the TXTR index of their texture in `page`.
void TexturePage_WriteTPAG(ChunkOut& out, uint32_t bodyOffset, const TexturePageEntry* entries,
                           int32_t count);
// False when an image could not be encoded (the chunk is then incomplete).
bool TexturePage_WriteTXTR(ChunkOut& out, uint32_t bodyOffset, const TextureImageDesc* images, int32_t count);

// PNG encoding of ARGB pixels into a new memory-manager block (src/Linux); false on failure.
bool Image_EncodePNG(const uint32_t* pixels, int width, int height, uint8_t** out, size_t* size);
