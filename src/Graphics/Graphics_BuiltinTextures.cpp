// The runner's built-in images, each made when a texture is first asked of it (the table of all of
// them only for a caller that asks for it): 17 "RAW " images (32-bit RGBA)
// - entry 0: a soft white square, entries 1..14: the particle shapes in pt_shape order (pixel,
//   disk, square, line, star, circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow),
//   64 x 64, white with the shape in alpha;
// - entry 15: the 256 x 128 glyph sheet of the debug overlay and the built-in font;
// - entry 16: a 1024 x 1024 start-up image.
#include "Graphics/Graphics_Clear.h"

#include "Graphics/Graphics_BuiltinFont.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kEntries = 17;
uint8_t* s_builtinTable = nullptr;

void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// Deterministic noise for the cloud and smoke shapes.
float Hash(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float SmoothNoise(float x, float y, int seed)
{
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const float fx = x - float(xi), fy = y - float(yi);
    const float a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed);
    const float c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
    const float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
    return (a * (1 - u) + b * u) * (1 - v) + (c * (1 - u) + d * u) * v;
}

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Coverage (0..1) of particle shape `shape` at pixel (x, y) of a 64 x 64 image.
float ShapeAlpha(int shape, int x, int y)
{
    const float dx = (float(x) + 0.5f - 32.0f) / 32.0f, dy = (float(y) + 0.5f - 32.0f) / 32.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    switch (shape)
    {
    case 0:
        return (std::fabs(dx) < 0.1f && std::fabs(dy) < 0.1f) ? 1.0f : 0.0f; // pixel
    case 1:
        return Clamp01((1.0f - r) * 16.0f); // disk
    case 2:
        return (std::fabs(dx) < 0.8f && std::fabs(dy) < 0.8f) ? 1.0f : 0.0f; // square
    case 3:
        return Clamp01((0.12f - std::fabs(dy)) * 16.0f) * Clamp01((1.0f - std::fabs(dx)) * 8.0f); // line
    case 4:                                                                                       // star
    {
        const float spikes = 0.35f + 0.6f * std::pow(std::fabs(std::cos(angle * 2.5f)), 6.0f);
        return Clamp01((spikes - r) * 12.0f);
    }
    case 5:
        return Clamp01((1.0f - r) * 16.0f) * Clamp01((r - 0.8f) * 16.0f); // circle
    case 6:
        return Clamp01(1.0f - std::fabs(r - 0.7f) / 0.25f); // ring
    case 7:
        return r < 1.0f ? Clamp01(std::sqrt(1.0f - r * r)) : 0.0f; // sphere
    case 8:
        return Clamp01(std::pow(Clamp01(1.0f - r), 3.0f) +
                       0.3f * Clamp01(0.06f - std::fabs(dx * dy)) * 16.0f); // flare
    case 9:
        return Clamp01(std::pow(Clamp01(1.0f - r), 2.0f) *
                       (0.5f + 0.5f * std::pow(std::fabs(std::cos(angle * 2.0f)), 16.0f)) * 2.0f); // spark
    case 10:
        return Clamp01((1.0f - r) * (0.6f + 0.8f * SmoothNoise(dx * 4 + 8, dy * 4 + 8, 10)) *
                       1.5f); // explosion
    case 11:
        return Clamp01((1.0f - r) * (0.3f + SmoothNoise(dx * 3 + 5, dy * 3 + 5, 11)) * 1.2f); // cloud
    case 12:
        return Clamp01((1.0f - r) * (0.2f + SmoothNoise(dx * 5 + 3, dy * 5 + 3, 12)) * 0.9f); // smoke
    case 13:                                                                                  // snow
    {
        // Six thin arms, each with a pair of side branches halfway out.
        const float sector = 1.04719755f; // 60 degrees
        float a = std::fmod(angle + 7.0f * sector + sector / 2, sector) - sector / 2;
        const float along = r * std::cos(a), across = std::fabs(r * std::sin(a));
        float arm = Clamp01((0.05f - across) * 24.0f) * Clamp01((0.9f - r) * 24.0f);
        const float bx = along - 0.55f;
        if (bx > 0.0f && bx < 0.22f)
            arm = std::fmax(arm, Clamp01((0.045f - std::fabs(across - bx * 0.9f)) * 24.0f));
        return std::fmax(arm, Clamp01((0.12f - r) * 24.0f));
    }
    default:
        return 0.0f;
    }
}

size_t RawSize(int w, int h)
{
    return 16 + size_t(w) * h * 4;
}

uint8_t* RawHeader(uint8_t* p, int w, int h)
{
    std::memcpy(p, "RAW ", 4);
    PutU32(p + 4, uint32_t(w));
    PutU32(p + 8, uint32_t(h));
    PutU32(p + 12, 0);
    return p + 16;
}

void PutRGBA(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

// The size of built-in image i.
void ImageSize(int i, int* w, int* h)
{
    *w = i == 15 ? BuiltinFont_SheetWidth : (i == 16 ? 1024 : 64);
    *h = i == 15 ? BuiltinFont_SheetHeight : (i == 16 ? 1024 : 64);
}

// Writes built-in image i's "RAW " block (header and pixels) at p.
void FillImage(int i, uint8_t* p)
{
    int w, h;
    ImageSize(i, &w, &h);
    uint8_t* px = RawHeader(p, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* q = px + (size_t(y) * w + x) * 4;
            if (i == 0)
            {
                const float a = Clamp01(1.0f - std::fmax(std::fabs(x - 31.5f), std::fabs(y - 31.5f)) / 32.0f);
                PutRGBA(q, 255, 255, 255, uint8_t(a * 255.0f));
            }
            else if (i <= 14)
            {
                PutRGBA(q, 255, 255, 255, uint8_t(ShapeAlpha(i - 1, x, y) * 255.0f + 0.5f));
            }
            else if (i == 15)
            {
                PutRGBA(q, 255, 255, 255, BuiltinFont_SheetAlpha(x, y));
            }
            else
            {
                // A calm diagonal gradient with a lighter disc in the middle.
                const float dx = x - 511.5f, dy = y - 511.5f;
                const float disc = Clamp01((300.0f - std::sqrt(dx * dx + dy * dy)) / 8.0f);
                const uint8_t base = uint8_t(24 + (x + y) * 40 / 2046);
                PutRGBA(q, uint8_t(base + disc * 120), uint8_t(base + disc * 140), uint8_t(base + 40 + disc * 150),
                        255);
            }
        }
}
} // namespace

void* EmbeddedTexture_BuiltinImage(int index, size_t* size)
{
    if (index < 0 || index >= kEntries) return nullptr;
    int w, h;
    ImageSize(index, &w, &h);
    *size = RawSize(w, h);
    auto* block = static_cast<uint8_t*>(MM_Alloc(*size, false));
    FillImage(index, block);
    return block;
}

const void* EmbeddedTexture_BuiltinTable()
{
    if (s_builtinTable) return s_builtinTable;
    size_t total = 4 + 8 * kEntries;
    for (int i = 0; i < kEntries; ++i)
    {
        int w, h;
        ImageSize(i, &w, &h);
        total += RawSize(w, h);
    }
    s_builtinTable = static_cast<uint8_t*>(MM_Alloc(total, true));
    PutU32(s_builtinTable, kEntries);
    size_t offset = 4 + 8 * kEntries;
    for (int i = 0; i < kEntries; ++i)
    {
        int w, h;
        ImageSize(i, &w, &h);
        const size_t size = RawSize(w, h);
        PutU32(s_builtinTable + 4 + 8 * i, uint32_t(size));
        PutU32(s_builtinTable + 8 + 8 * i, uint32_t(offset));
        FillImage(i, s_builtinTable + offset);
        offset += size;
    }
    return s_builtinTable;
}
