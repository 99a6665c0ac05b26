// TPAG and TXTR writers (see Graphics_TexturePageWrite.h).
#include "Graphics/Graphics_TexturePageWrite.h"

#include "Platform/MemoryManager.h"

// Appends the two texture chunks to a growing block: a count, a table of offsets, then the
// records, and for textures the encoded images after them. Offsets are worked out from bodyOffset
// before their targets are written, so the order of appending must match the arithmetic. With
// bodyOffset 100 and two 22-byte entries the table holds 112 and 134.
void TexturePage_WriteTPAG(ChunkOut& out, uint32_t bodyOffset, const TexturePageEntry* entries, int32_t count)
{
    const uint32_t start = out.size;
    ChunkOut_AppendU32(out, uint32_t(count));
    const uint32_t first = bodyOffset + 4 + 4 * uint32_t(count);
    for (int32_t i = 0; i < count; ++i)
        ChunkOut_AppendU32(out, first + uint32_t(i) * uint32_t(sizeof(TexturePageEntry)));
    for (int32_t i = 0; i < count; ++i)
        ChunkOut_Append(out, &entries[i], sizeof(TexturePageEntry));
    (void)start;
}

bool TexturePage_WriteTXTR(ChunkOut& out, uint32_t bodyOffset, const TextureImageDesc* images, int32_t count)
{
    // Layout: count, entry offsets, the 8-byte entries, then the encoded images.
    uint8_t** encoded =
        static_cast<uint8_t**>(MM_Alloc(sizeof(uint8_t*) * size_t(count > 0 ? count : 1), true));
    size_t* sizes = static_cast<size_t*>(MM_Alloc(sizeof(size_t) * size_t(count > 0 ? count : 1), true));
    // A failed encoding only clears this flag; the loops still run to their end, so the tables are
    // freed either way.
    bool ok = true;
    for (int32_t i = 0; i < count; ++i)
        if (images[i].pixels &&
            !Image_EncodePNG(images[i].pixels, images[i].width, images[i].height, &encoded[i], &sizes[i]))
            ok = false;
    ChunkOut_AppendU32(out, uint32_t(count));
    const uint32_t entries = bodyOffset + 4 + 4 * uint32_t(count);
    for (int32_t i = 0; i < count; ++i)
        ChunkOut_AppendU32(out, entries + 8 * uint32_t(i));
    // Running offset of the next image. With bodyOffset 100 and two textures the entries lie at
    // 112 and 120 and the first image at 128; the images must follow in this order without
    // padding.
    uint32_t image = entries + 8 * uint32_t(count);
    for (int32_t i = 0; i < count; ++i)
    {
        ChunkOut_AppendU32(out, 1); // the flags word the data always holds
        ChunkOut_AppendU32(out, encoded[i] ? image : 0);
        image += uint32_t(sizes[i]);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (encoded[i]) ChunkOut_Append(out, encoded[i], uint32_t(sizes[i]));
        MemoryManager_Free(encoded[i]);
    }
    MemoryManager_Free(encoded);
    MemoryManager_Free(sizes);
    return ok;
}
