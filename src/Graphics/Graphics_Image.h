// Image decoding and PNG writing: the PNG, JPEG and GIF decoders behind sprites, backgrounds and
// textures made from encoded images, and the PNG writer of screen, surface and resource saves.
// The codec calls live in src/Linux/ImageM.cpp. Every input is untrusted: a corrupt or truncated
// image of any format is a failed decode (null pixels), never a crash or an exit.
// Pixels are width x height 32-bit values, rows from the top, bytes blue, green, red, alpha.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// Decoded images are refused beyond this many pixels a side, or beyond this many pixels in all
// (256 MB of pixels), before any pixel block is made: a few header bytes must not be able to
// claim gigabytes.
constexpr int kImageMaxSide = 16384;
constexpr int64_t kImageMaxPixels = int64_t(1) << 26;

inline bool Image_SizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}

// Decodes a PNG when no decoded PNG is held, else answers the held one again. The pixels stay
// owned by the decoder until PNG_Free. Null with a size of -1 x -1 on failure. `downscale` asks
// for the texture scale, which is 1 here.
uint32_t* PNG_Load(const void* data, size_t size, int* width, int* height, bool downscale);
// Releases the held PNG; the next PNG_Load decodes again.
void PNG_Free();
// JPEG (baseline, progressive, greyscale, CMYK): a new memory-manager block owned by the caller.
uint32_t* JPEG_Load(const void* data, size_t size, int* width, int* height);
// The first frame of a GIF placed at its offset in a transparent screen of the logical size; a
// new memory-manager block owned by the caller.
uint32_t* GIF_Load(const void* data, size_t size, int* width, int* height);
// Writes an 8-bit RGBA PNG into the save area; `pixels` are rows of width x 4 bytes in the order
// red, green, blue, alpha. False when the name is refused or any step fails.
bool write_png_file(const char* fileName, const uint8_t* pixels, int width, int height);
// The same image as PNG bytes in a new memory-manager block (the writer's encoder); null on failure.
uint8_t* PNG_Encode(const uint8_t* rgba, int width, int height, size_t* sizeOut);
