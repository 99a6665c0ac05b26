// PNG encoding through libpng's simplified API (the data-file writer's texture pages).
#include "Graphics/Graphics_TexturePageWrite.h"

#include "Platform/MemoryManager.h"

#include <png.h>

#include <cstring>

// Encodes the pixels twice, first without a buffer to learn the PNG's length, then into a
// memory-manager block of that length, which the caller takes over. On failure the outputs stay
// null and zero.
bool Image_EncodePNG(const uint32_t* pixels, int width, int height, uint8_t** out, size_t* size)
{
    *out = nullptr;
    *size = 0;
    if (!pixels || width <= 0 || height <= 0) return false;
    png_image image;
    // libpng needs the control structure's opaque pointer null before the write.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_BGRA; // ARGB words in memory on a little-endian machine
    png_alloc_size_t bytes = 0;
    // Row stride 0 means rows packed without gaps: a width of 3 gives 12 bytes a row.
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, pixels, 0, nullptr) || bytes == 0)
        return false;
    auto* block = static_cast<uint8_t*>(MM_Alloc(bytes, false));
    // Here bytes goes in as the block's capacity and comes back as the length written.
    if (!png_image_write_to_memory(&image, block, &bytes, 0, pixels, 0, nullptr))
    {
        MemoryManager_Free(block);
        return false;
    }
    *out = block;
    *size = size_t(bytes);
    return true;
}
