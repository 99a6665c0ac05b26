// Fuzzes the PNG, JPEG and GIF decoders of sprites and backgrounds: every input either decodes to
// a picture of the size it claims or is refused, without a crash, a leak or an exit.
#include "Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Touch(const uint32_t* pixels, int width, int height)
{
    if (!pixels) return;
    if (width <= 0 || height <= 0) __builtin_trap();
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        sum = sum + pixels[i];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int w = 0, h = 0;
    // Each decoder called before its sizes are read (the order of a call's arguments is the
    // compiler's: GCC read w and h before PNG_Load set them).
    uint32_t* p = PNG_Load(data, size, &w, &h, false);
    Touch(p, w, h);
    PNG_Free();
    p = JPEG_Load(data, size, &w, &h);
    Touch(p, w, h);
    MemoryManager_Free(p);
    p = GIF_Load(data, size, &w, &h);
    Touch(p, w, h);
    MemoryManager_Free(p);
    return 0;
}
