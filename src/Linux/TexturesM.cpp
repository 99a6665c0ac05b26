// Decoding of encoded images for textures: PNG and JPEG through the shared codecs of ImageM.cpp
// and uncompressed BMP (8, 24 and 32 bits) by hand, into 32-bit BGRA pixels at
// the image's own size. Every input is untrusted: sizes are checked before any pixel is read.
#include "Graphics/Graphics_Texture.h"

#include "Platform/MemoryManager.h"

#include "Graphics/Graphics_Image.h"

#include <cstring>

namespace
{
// Textures hold at most 8192 texels a side: larger images are refused before any allocation.
constexpr int kMaxSide = 8192;

enum ImageFileFormat
{
    IMAGE_BMP = 0,
    IMAGE_JPG = 1,
    IMAGE_PNG = 3
};

// PNG and JPEG go through the one set of codecs (ImageM.cpp); textures keep their own side limit.
bool DecodePNG(const void* data, size_t size, uint32_t** pixels, int* width, int* height)
{
    PNG_Free(); // never answer a decode held by another caller
    int w = 0, h = 0;
    const uint32_t* decoded = PNG_Load(data, size, &w, &h, false);
    bool ok = decoded && w <= kMaxSide && h <= kMaxSide;
    if (ok)
    {
        *pixels = static_cast<uint32_t*>(MM_Alloc(size_t(w) * h * 4, false));
        std::memcpy(*pixels, decoded, size_t(w) * h * 4);
        *width = w;
        *height = h;
    }
    PNG_Free();
    return ok;
}

bool DecodeJPEG(const void* data, size_t size, uint32_t** pixels, int* width, int* height)
{
    int w = 0, h = 0;
    uint32_t* decoded = JPEG_Load(data, size, &w, &h);
    if (!decoded) return false;
    if (w > kMaxSide || h > kMaxSide)
    {
        MemoryManager_Free(decoded);
        return false;
    }
    *pixels = decoded;
    *width = w;
    *height = h;
    return true;
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

bool DecodeBMP(const uint8_t* data, size_t size, uint32_t** pixels, int* width, int* height)
{
    if (size < 54) return false;
    const uint32_t pixelOffset = U32(data + 10);
    const uint32_t headerSize = U32(data + 14);
    if (headerSize < 40 || 14 + size_t(headerSize) > size) return false;
    const int32_t w = int32_t(U32(data + 18));
    // A negative height means top-down rows; widened first, since the file's -2^31 has no
    // positive int32 counterpart.
    const int64_t signedHeight = int32_t(U32(data + 22));
    const int bits = U16(data + 28);
    const uint32_t compression = U32(data + 30);
    const bool topDown = signedHeight < 0;
    const int64_t rows = topDown ? -signedHeight : signedHeight;
    if (w <= 0 || rows <= 0 || w > kMaxSide || rows > kMaxSide) return false;
    const int32_t h = int32_t(rows);
    if (!(compression == 0 || (compression == 3 && bits == 32))) return false;
    if (bits != 8 && bits != 24 && bits != 32) return false;
    const size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
    if (pixelOffset > size || size - pixelOffset < stride * size_t(h)) return false;
    uint32_t palette[256] = {};
    if (bits == 8)
    {
        uint32_t colours = U32(data + 46);
        if (colours == 0 || colours > 256) colours = 256;
        const size_t paletteAt = 14 + size_t(headerSize);
        if (paletteAt + colours * 4 > pixelOffset) return false;
        for (uint32_t i = 0; i < colours; ++i)
            palette[i] = U32(data + paletteAt + i * 4) | 0xFF000000u;
    }
    uint32_t* out = static_cast<uint32_t*>(MM_Alloc(size_t(w) * h * 4, false));
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* src = data + pixelOffset + stride * size_t(topDown ? y : h - 1 - y);
        uint32_t* dst = out + size_t(y) * w;
        for (int x = 0; x < w; ++x)
        {
            if (bits == 8)
                dst[x] = palette[src[x]];
            else if (bits == 24)
                dst[x] = 0xFF000000u | (uint32_t(src[x * 3 + 2]) << 16) | (uint32_t(src[x * 3 + 1]) << 8) |
                         src[x * 3];
            else
                dst[x] = 0xFF000000u |
                         (U32(src + x * 4) & 0xFFFFFF); // the fourth byte is not alpha in a plain BMP
        }
    }
    *pixels = out;
    *width = w;
    *height = h;
    return true;
}
} // namespace

bool Image_Decode(const void* data, size_t size, uint32_t** pixels, int* width, int* height, int* fileFormat)
{
    if (!data || size < 8 || !pixels || !width || !height) return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(b, pngSignature, 8) == 0)
    {
        if (fileFormat) *fileFormat = IMAGE_PNG;
        return DecodePNG(data, size, pixels, width, height);
    }
    if (b[0] == 0xFF && b[1] == 0xD8)
    {
        if (fileFormat) *fileFormat = IMAGE_JPG;
        return DecodeJPEG(data, size, pixels, width, height);
    }
    if (b[0] == 'B' && b[1] == 'M')
    {
        if (fileFormat) *fileFormat = IMAGE_BMP;
        return DecodeBMP(b, size, pixels, width, height);
    }
    return false;
}
