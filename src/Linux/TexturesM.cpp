// Decoding of encoded images for textures: PNG (palette images included) through libpng, JPEG
// through libjpeg and uncompressed BMP (8, 24 and 32 bits) by hand, into 32-bit BGRA pixels at
// the image's own size. Every input is untrusted: sizes are checked before any pixel is read.
#include "Graphics/Graphics_Texture.h"

#include "Platform/MemoryManager.h"

#include <png.h>
#include <stdio.h>
#include <jpeglib.h>
#include <setjmp.h>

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

bool DecodePNG(const void* data, size_t size, uint32_t** pixels, int* width, int* height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide)
    {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    uint32_t* out = static_cast<uint32_t*>(MM_Alloc(size_t(image.width) * image.height * 4, false));
    if (!png_image_finish_read(&image, nullptr, out, 0, nullptr))
    {
        png_image_free(&image);
        MemoryManager_Free(out);
        return false;
    }
    *pixels = out;
    *width = int(image.width);
    *height = int(image.height);
    return true;
}

struct JpegError
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilent(j_common_ptr) {}

bool DecodeJPEG(const void* data, size_t size, uint32_t** pixels, int* width, int* height)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegFail;
    error.base.output_message = JpegSilent;
    uint32_t* volatile out = nullptr;
    uint8_t* volatile row = nullptr;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        MemoryManager_Free(out);
        MemoryManager_Free(row);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) longjmp(error.jump, 1);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = int(info.output_width), h = int(info.output_height);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || info.output_components != 3)
        longjmp(error.jump, 1);
    out = static_cast<uint32_t*>(MM_Alloc(size_t(w) * h * 4, false));
    row = static_cast<uint8_t*>(MM_Alloc(size_t(w) * 3, false));
    while (int(info.output_scanline) < h)
    {
        JSAMPROW rows[1] = {row};
        const int y = int(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1) longjmp(error.jump, 1);
        for (int x = 0; x < w; ++x)
            out[size_t(y) * w + x] =
                0xFF000000u | (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MemoryManager_Free(row);
    *pixels = out;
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
    int32_t h = int32_t(U32(data + 22));
    const int bits = U16(data + 28);
    const uint32_t compression = U32(data + 30);
    bool topDown = h < 0;
    if (topDown) h = -h;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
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
