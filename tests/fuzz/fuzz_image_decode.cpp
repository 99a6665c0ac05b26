// Fuzzes the decoders behind textures made from data (PNG, JPEG, BMP) and the "RAW " block
// checks: any input must either decode to a picture of the size it claims or be refused.
#include "Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, format = 0;
    if (Image_Decode(data, size, &pixels, &width, &height, &format))
    {
        // Touch every pixel: a size that lies about the block shows up here.
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
            sum += pixels[i];
        (void)sum;
        MemoryManager_Free(pixels);
    }
    // Without a device the "RAW " path checks the header and the block, then refuses to create.
    if (size > 0)
    {
        void* copy = MM_Alloc(size, false);
        std::memcpy(copy, data, size);
        TextureImageInfo info;
        Texture_CreateFromData(copy, size, &info, 0);
        MemoryManager_Free(copy);
    }
    return 0;
}
