// TBitmap, BitmapLoader and CBitmap32 (see the header). BMP data is untrusted: a header whose
// sizes, offsets or palette indexes do not fit the data leaves an empty bitmap.
#include "Graphics/Graphics_Bitmap32.h"

#include "Graphics/Colour.h"
#include "Graphics/Graphics_Image.h"
#include "Support/Support_Stream.h"

#include <algorithm>
#include <cstring>

namespace
{
// Block offsets are BMP file offsets less 2: the pixel offset is at 8, the info header's size at
// 12, width at 16, height at 20, planes at 24 and bits per pixel at 26.
constexpr size_t kHeader = 52; // the block's header: the file header without "BM", the info header

// Assembles the little-endian value byte by byte, so p needs no alignment and the machine's byte
// order does not matter.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// A block of 32-bit pixels with its own header (pixel offset 52).
uint8_t* MakeBlock32(int width, int height, size_t* sizeOut)
{
    // Widened to size_t before multiplying, so the product is not formed in int.
    const size_t size = kHeader + size_t(width) * height * 4;
    uint8_t* block = static_cast<uint8_t*>(MM_Alloc(size, true));
    // The file size field counts the two bytes of "BM", which the block does not hold.
    Put32(block + 0, uint32_t(size + 2));
    Put32(block + 8, uint32_t(kHeader));
    Put32(block + 12, 40);
    Put32(block + 16, uint32_t(width));
    Put32(block + 20, uint32_t(height));
    block[24] = 1;
    block[26] = 32;
    *sizeOut = size;
    return block;
}

// Script colour 0x00BBGGRR as an opaque ARGB pixel.
uint32_t Opaque(uint32_t colour)
{
    // Swaps red and blue: script red 0x0000FF becomes 0xFFFF0000.
    return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
} // namespace

// Any bit count not listed, 32 included, falls to format 7.
int Bitmap_FormatFromBits(int bits)
{
    switch (bits)
    {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

int Bitmap_Stride(int format, int width)
{
    switch (format)
    {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return width * 2;
    case 6: return width * 3;
    default: return width * 4;
    }
}

// ---- TBitmap ------------------------------------------------------------------------------------

TBitmap* TBitmap_Create()
{
    return new TBitmap();
}

TBitmap::~TBitmap()
{
    MemoryManager_Free(m_block);
}

// The stride follows both width and format, so the two setters can be called in either order.
// Neither resizes an existing block: set size and format before the first Lock.
void TBitmap::SetWidth(int width)
{
    m_width = width;
    m_stride = Bitmap_Stride(m_format, m_width);
    ++m_changes;
}

void TBitmap::SetHeight(int height)
{
    m_height = height;
    ++m_changes;
}

void TBitmap::SetFormat(int format)
{
    m_format = format;
    m_stride = Bitmap_Stride(m_format, m_width);
    ++m_changes;
}

// Allocates the block on first use from the current size and format. The return value is the start
// of all the pixels, while rowOut receives the address of the requested row. Null means there is
// no block and the size is out of range.
uint8_t* TBitmap::Lock(int row, uint8_t** rowOut, int* strideOut)
{
    if (!m_block)
    {
        if (m_width <= 0 || m_height <= 0 || m_width > kImageMaxSide || m_height > kImageMaxSide) return nullptr;
        m_blockSize = kHeader + size_t(m_stride) * m_height;
        m_block = static_cast<uint8_t*>(MM_Alloc(m_blockSize, true));
        Put32(m_block + 8, uint32_t(kHeader));
        Put32(m_block + 12, 40);
        Put32(m_block + 16, uint32_t(m_width));
        Put32(m_block + 20, uint32_t(m_height));
        m_block[24] = 1;
        // The reverse of Bitmap_FormatFromBits; entry 0 serves formats outside 1 to 7 and gives 32
        // bits.
        static const uint8_t bits[8] = {32, 1, 4, 8, 15, 16, 24, 32};
        m_block[26] = bits[m_format >= 1 && m_format <= 7 ? m_format : 0];
        m_pixels = m_block + kHeader;
    }
    // The row is clamped into the picture: with height 10, row 12 gives row 9.
    if (rowOut) *rowOut = m_pixels + size_t(std::clamp(row, 0, std::max(m_height - 1, 0))) * m_stride;
    if (strideOut) *strideOut = m_stride;
    return m_pixels;
}

// Width, height and format stay, so a later Lock allocates a block of the same shape.
void TBitmap::FreePixels()
{
    MemoryManager_Free(m_block);
    m_block = nullptr;
    m_pixels = nullptr;
    m_blockSize = 0;
    ++m_changes;
}

void TBitmap::Empty()
{
    FreePixels();
    m_width = m_height = m_stride = 0;
    m_format = 7;
}

// Takes over the block, which the destructor later frees, so it must come from the memory manager
// and not be freed by the caller. The header is read without checks: the block has to be a
// complete 32-bit one, as MakeBlock32 builds.
void TBitmap::Attach(uint8_t* block, size_t size)
{
    FreePixels();
    m_block = block;
    m_blockSize = size;
    m_width = int(Get32(block + 16));
    m_height = int(Get32(block + 20));
    m_format = 7;
    m_stride = m_width * 4;
    // The offset is taken from the start of the block here.
    m_pixels = block + Get32(block + 8);
}

// Checks the header against the block's real size and sets the bitmap's fields once all tests have
// passed; on false they are unchanged.
bool TBitmap::ReadFileBlock()
{
    if (m_blockSize < kHeader) return false;
    const uint32_t offset = Get32(m_block + 8), info = Get32(m_block + 12);
    const int32_t w = int32_t(Get32(m_block + 16)), h = int32_t(Get32(m_block + 20));
    const int bits = m_block[26] | (m_block[27] << 8);
    // The height test also turns away files with a negative height, which BMP uses for rows stored
    // top first.
    if (info < 40 || w <= 0 || h <= 0 || w > kImageMaxSide || h > kImageMaxSide || offset < 2) return false;
    const int format = Bitmap_FormatFromBits(bits);
    const size_t stride = size_t(Bitmap_Stride(format, w));
    // A file's pixel offset counts from the "B", so the usual 54 becomes 52, right after the
    // header.
    const size_t at = offset - 2;
    // Dividing the remaining bytes by the stride avoids a product that could overflow. A 24-bit
    // picture of 100 by 50 has stride 300 and needs 50 such rows. The stride is raised to 1
    // because a narrow 1-bit picture can have stride 0.
    if (at < kHeader || at > m_blockSize || (m_blockSize - at) / std::max<size_t>(stride, 1) < size_t(h))
        return false;
    m_width = w;
    m_height = h;
    m_format = format;
    m_stride = int(stride);
    m_pixels = m_block + at;
    return true;
}

void TBitmap::LoadFromMemory(const uint8_t* data, size_t size)
{
    FreePixels();
    if (!data || size < 2 || data[0] != 'B' || data[1] != 'M') return;
    m_blockSize = size - 2;
    // At least one byte is requested, as data of just "BM" leaves a block size of 0.
    m_block = static_cast<uint8_t*>(MM_Alloc(std::max<size_t>(m_blockSize, 1), false));
    std::memcpy(m_block, data + 2, m_blockSize);
    if (!ReadFileBlock())
    {
        Empty();
        return;
    }
    // Files store the bottom row first.
    uint8_t* swap = static_cast<uint8_t*>(MM_Alloc(size_t(std::max(m_stride, 1)), false));
    // Swaps rows from both ends inwards; with an odd height the middle row stays in place.
    for (int top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = m_pixels + size_t(top) * m_stride;
        uint8_t* b = m_pixels + size_t(bottom) * m_stride;
        std::memcpy(swap, a, m_stride);
        std::memcpy(a, b, m_stride);
        std::memcpy(b, swap, m_stride);
    }
    MemoryManager_Free(swap);
    // The other depths stay as the file has them.
    if (m_format != 3) return;
    // Eight bits: through the palette that follows the info header into 32 bits.
    const size_t entries = std::min<size_t>((size_t(m_pixels - m_block) - kHeader) / 4, 256);
    size_t size32;
    uint8_t* block = MakeBlock32(m_width, m_height, &size32);
    std::memcpy(block, m_block, kHeader);
    block[26] = 32;
    block[27] = 0;
    Put32(block + 8, uint32_t(kHeader));
    uint32_t* out = reinterpret_cast<uint32_t*>(block + kHeader);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
        {
            const uint8_t index = m_pixels[size_t(y) * m_stride + x];
            // Entries counts the palette colours that fit between header and pixels: a file offset
            // of 1078 gives (1076 - 52) / 4 = 256. A larger index would read pixel bytes as a
            // colour.
            if (index >= entries)
            {
                // The new block does not belong to the bitmap yet, so Empty would not free it.
                MemoryManager_Free(block);
                Empty();
                return;
            }
            // A palette entry's fourth byte is not alpha, so it is masked off and replaced by full
            // opacity.
            out[size_t(y) * m_width + x] = 0xFF000000u | (Get32(m_block + kHeader + index * 4) & 0xFFFFFF);
        }
    // Freed after the loop, since palette and indexes are both read from the old block.
    MemoryManager_Free(m_block);
    m_block = block;
    m_blockSize = size32;
    m_pixels = block + kHeader;
    m_format = 7;
    m_stride = m_width * 4;
    ++m_changes;
}

// Reads from the stream's position to its end, and leaves the position at the end whether or not
// the data was a bitmap.
void TBitmap::LoadFromStream(ByteStream* stream)
{
    FreePixels();
    if (!stream || stream->GetPosition() >= stream->GetSize() || stream->GetPosition() < 0) return;
    LoadFromMemory(stream->GetData() + stream->GetPosition(), size_t(stream->GetSize() - stream->GetPosition()));
    stream->SetPosition(stream->GetSize());
}

void TBitmap::Assign(IBitmap* other)
{
    FreePixels();
    if (!other) return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    // Pixels are copied from a TBitmap's own block; from any other IBitmap just width and height
    // are taken over.
    TBitmap* t = dynamic_cast<TBitmap*>(other);
    if (t && t->m_block)
    {
        m_blockSize = t->m_blockSize;
        m_block = static_cast<uint8_t*>(MM_Alloc(m_blockSize, false));
        std::memcpy(m_block, t->m_block, m_blockSize);
        if (!ReadFileBlock()) Empty();
    }
    m_stride = Bitmap_Stride(m_format, m_width);
    ++m_changes;
}

// ---- BitmapLoader -------------------------------------------------------------------------------

BitmapLoader::BitmapLoader(const uint32_t* pixels, int width, int height)
{
    if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide || !pixels)
    {
        // With no frames GetFrame returns null for each index, so the absent block is not read.
        m_frames = 0;
        return;
    }
    m_block = MakeBlock32(width, height, &m_size);
    std::memcpy(m_block + kHeader, pixels, size_t(width) * height * 4);
}

BitmapLoader::~BitmapLoader()
{
    MemoryManager_Free(m_block);
}

// Each call makes its own copy, because Attach hands the block to the bitmap, which frees it. The
// index is merely checked; every frame shows the same picture.
TBitmap* BitmapLoader::GetFrame(int index)
{
    if (index < 0 || index >= m_frames) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(MM_Alloc(m_size, false));
    std::memcpy(copy, m_block, m_size);
    TBitmap* bitmap = TBitmap_Create();
    bitmap->Attach(copy, m_size);
    return bitmap;
}

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int width, int height)
{
    return new BitmapLoader(pixels, width, height);
}

// ---- CBitmap32 ----------------------------------------------------------------------------------

void CBitmap32::Make(int width, int height)
{
    MemoryManager_Free(m_pixels);
    // A valid picture has at least one pixel, which the corner read in RemoveBackground depends
    // on.
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_byteSize = size_t(m_width) * m_height * 4;
    m_pixels = static_cast<uint32_t*>(MM_Alloc(m_byteSize, true));
    m_valid = true;
}

CBitmap32::~CBitmap32()
{
    MemoryManager_Free(m_pixels);
}

CBitmap32::CBitmap32(const CBitmap32& other)
{
    // Assign frees m_pixels first, so that member has to be null before this runs.
    Assign(other);
}

CBitmap32::CBitmap32(const CBitmap32& other, int x, int y, int width, int height)
{
    // Subtracting the width instead of adding it to x avoids overflow: with 64 columns and width
    // 16, x may be at most 48. A region that is not wholly inside leaves the new picture not
    // valid.
    if (!other.m_valid || x < 0 || y < 0 || width <= 0 || height <= 0 || x > other.m_width - width ||
        y > other.m_height - height)
        return;
    Make(width, height);
    for (int row = 0; row < height; ++row)
        std::memcpy(m_pixels + size_t(row) * width, other.m_pixels + size_t(y + row) * other.m_width + x,
                    size_t(width) * 4);
}

CBitmap32::CBitmap32(int width, int height, uint32_t colour)
{
    if (width > kImageMaxSide || height > kImageMaxSide) return;
    Make(width, height);
    std::fill(m_pixels, m_pixels + size_t(m_width) * m_height, Opaque(colour));
}

// Fills the picture by blending the two colours at a position t chosen by kind: across (0), down
// (1), from the edges inwards (2), in nested ellipses (3), or from two opposite sides to the
// middle (4 and 5). Other kinds give opaque black.
CBitmap32::CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind)
{
    if (width > kImageMaxSide || height > kImageMaxSide) return;
    Make(width, height);
    const int w = m_width, h = m_height;
    uint32_t* p = m_pixels;
    auto at = [&](int x, int y, double t) { p[size_t(y) * w + x] = Opaque(Colour_Lerp(colour1, colour2, t)); };
    const double half = std::min(w, h) / 2; // integer half, as a real divisor
    // Half of a side one pixel long is 0, so the division is replaced by 0.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            switch (kind)
            {
            // t stays below 1: a width of 4 gives 0, 0.25, 0.5 and 0.75.
            case 0: at(x, y, double(x) / w); break;
            case 1: at(x, y, double(y) / h); break;
            case 2: at(x, y, ratio(std::min({x, w - 1 - x, y, h - 1 - y}), half)); break;
            // Fills everything at t = 0 first, so the corners outside the ellipses keep that
            // colour.
            case 3: at(x, y, 0.0); break;
            case 4: at(x, y, ratio(std::min(x, w - 1 - x), w / 2)); break;
            case 5: at(x, y, ratio(std::min(y, h - 1 - y), h / 2)); break;
            default: p[size_t(y) * w + x] = 0xFF000000u; break;
            }
    if (kind != 3) return;
    // Each smaller ellipse paints over the one before. At 8 by 8 the radii are 4, 3, 2, 1 with t =
    // 0, 0.25, 0.5, 0.75. As i stays below half the shorter side, neither radius falls under 1.
    for (int i = 0; i < std::min(w, h) / 2; ++i)
    {
        const double rx = (w - 2.0 * i) / 2, ry = (h - 2.0 * i) / 2;
        for (int y = i; y < h - i; ++y)
            for (int x = i; x < w - i; ++x)
            {
                const double dx = (x - w / 2.0) / rx, dy = (y - h / 2.0) / ry;
                if (dx * dx + dy * dy <= 1.0) at(x, y, ratio(i, half));
            }
    }
}

// Copies 32-bit pixels with their alpha. Unsuitable input gives a picture that is not valid, not
// null, so the caller always has an object to release.
CBitmap32* CBitmap32::From32(IBitmap* bitmap, bool removeBackground, bool smoothEdges)
{
    CBitmap32* b = new CBitmap32();
    if (!bitmap || bitmap->GetFormat() != 7) return b;
    uint8_t* row0;
    int stride;
    uint8_t* base = bitmap->Lock(0, &row0, &stride);
    if (!base || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0 || stride < bitmap->GetWidth() * 4) return b;
    b->Make(bitmap->GetWidth(), bitmap->GetHeight());
    // Copied row by row because the source stride may be larger than the width.
    for (int y = 0; y < b->m_height; ++y)
        std::memcpy(b->m_pixels + size_t(y) * b->m_width, base + size_t(y) * stride, size_t(b->m_width) * 4);
    b->Passes(removeBackground, smoothEdges);
    return b;
}

CBitmap32* CBitmap32::FromOpaque(IBitmap* bitmap, bool removeBackground, bool smoothEdges)
{
    CBitmap32* b = new CBitmap32();
    if (!bitmap || (bitmap->GetFormat() != 6 && bitmap->GetFormat() != 7)) return b;
    const int bytes = bitmap->GetFormat() == 6 ? 3 : 4;
    uint8_t* row0;
    int stride;
    uint8_t* base = bitmap->Lock(0, &row0, &stride);
    if (!base || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0 || stride < bitmap->GetWidth() * bytes)
        return b;
    b->Make(bitmap->GetWidth(), bitmap->GetHeight());
    for (int y = 0; y < b->m_height; ++y)
        for (int x = 0; x < b->m_width; ++x)
        {
            const uint8_t* s = base + size_t(y) * stride + size_t(x) * bytes;
            // The source bytes run blue, green, red. A fourth byte is ignored and alpha set to
            // 255.
            b->m_pixels[size_t(y) * b->m_width + x] =
                0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
        }
    b->Passes(removeBackground, smoothEdges);
    return b;
}

CBitmap32* CBitmap32::FromTBitmap(TBitmap* bitmap, bool removeBackground, bool smoothEdges)
{
    // Null goes this way too, as FromOpaque answers it with an empty picture.
    if (!bitmap || bitmap->GetFormat() == 6 || bitmap->GetFormat() == 7)
        return FromOpaque(bitmap, removeBackground, smoothEdges);
    TBitmap copy;
    copy.Assign(bitmap);
    return FromOpaque(&copy, removeBackground, smoothEdges);
}

CBitmap32* CBitmap32::FromTBitmapMode(TBitmap* bitmap, bool removeBackground, bool smoothEdges, int mode)
{
    // Mode 1 keeps the source's alpha; the other modes make each pixel opaque before the passes.
    return mode == 1 ? From32(bitmap, removeBackground, smoothEdges)
                     : FromTBitmap(bitmap, removeBackground, smoothEdges);
}

CBitmap32* CBitmap32::FromPixels(const uint32_t* pixels, int width, int height)
{
    CBitmap32* b = new CBitmap32();
    if (!pixels || width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) return b;
    b->Make(width, height);
    std::memcpy(b->m_pixels, pixels, b->m_byteSize);
    return b;
}

void CBitmap32::Passes(bool removeBackground, bool smoothEdges)
{
    // Smoothing depends on the pixels that background removal makes transparent, so it comes
    // second and is skipped without it.
    if (!removeBackground) return;
    RemoveBackground();
    if (smoothEdges) SmoothEdges();
}

void CBitmap32::Assign(const CBitmap32& other)
{
    // Without this test, assigning a picture to itself would free the pixels before copying them.
    if (&other == this) return;
    MemoryManager_Free(m_pixels);
    m_pixels = nullptr;
    m_valid = other.m_valid;
    m_width = other.m_width;
    m_height = other.m_height;
    m_byteSize = other.m_valid ? other.m_byteSize : 0;
    if (!other.m_valid) return;
    m_pixels = static_cast<uint32_t*>(MM_Alloc(m_byteSize, false));
    std::memcpy(m_pixels, other.m_pixels, m_byteSize);
}

void CBitmap32::RemoveBackground()
{
    if (!m_valid) return;
    // The background colour is taken from the bottom left pixel, as rows are stored top first.
    const uint32_t key = m_pixels[size_t(m_height - 1) * m_width] & 0xFFFFFF;
    for (size_t i = 0; i < size_t(m_width) * m_height; ++i)
        if ((m_pixels[i] & 0xFFFFFF) == key) m_pixels[i] &= 0xFFFFFF;
    BleedIntoTransparent();
}

// Gives transparent pixels beside visible ones the neighbour's colour, so that filtered drawing
// does not mix the background colour into the edge. Alpha stays 0, so a filled pixel does not act
// as a source and the colour spreads by one pixel.
void CBitmap32::BleedIntoTransparent()
{
    if (!m_valid) return;
    const int w = m_width, h = m_height;
    uint32_t* p = m_pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint32_t& px = p[size_t(y) * w + x];
            if (px >> 24) continue;
            // The first visible neighbour wins, in the order left, right, above, below.
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k)
                if (nx[k] >= 0 && nx[k] < w && ny[k] >= 0 && ny[k] < h && (p[size_t(ny[k]) * w + nx[k]] >> 24))
                {
                    px = p[size_t(ny[k]) * w + nx[k]] & 0xFFFFFF;
                    break;
                }
        }
}

// Each transparent pixel takes 32 from the alpha of its neighbours, diagonals included. An opaque
// pixel with three transparent neighbours ends at 255 - 96 = 159.
void CBitmap32::SmoothEdges()
{
    if (!m_valid) return;
    const int w = m_width, h = m_height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (m_pixels[size_t(y) * w + x] >> 24) continue;
            for (int j = std::max(y - 1, 0); j <= std::min(y + 1, h - 1); ++j)
                for (int i = std::max(x - 1, 0); i <= std::min(x + 1, w - 1); ++i)
                {
                    uint32_t& q = m_pixels[size_t(j) * w + i];
                    // Tests for an alpha of at least 32, so the subtraction cannot wrap. An opaque
                    // pixel therefore stops at 31 after seven steps and does not vanish.
                    if (q > 0x1FFFFFFFu) q -= 0x20000000u;
                }
        }
}

// Uses the other picture's brightness as a mask: 0xFF804020 has mean (128 + 64 + 32) / 3 = 74.
// Alpha is lowered to the mean but not raised, and pixels outside the area both share stay
// unchanged.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32& other)
{
    if (!m_valid || !other.m_valid) return;
    for (int y = 0; y < std::min(m_height, other.m_height); ++y)
        for (int x = 0; x < std::min(m_width, other.m_width); ++x)
        {
            const uint32_t o = other.m_pixels[size_t(y) * other.m_width + x];
            const uint32_t mean = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
            uint32_t& p = m_pixels[size_t(y) * m_width + x];
            p = (std::min(p >> 24, mean) << 24) | (p & 0xFFFFFF);
        }
}

// Nearest-pixel scaling. From width 4 to 6, the columns read are 0, 0, 1, 2, 2, 3. An invalid
// picture or size leaves everything as it was.
void CBitmap32::Resize(int width, int height)
{
    if (!m_valid || (width == m_width && height == m_height) || width <= 0 || height <= 0 ||
        width > kImageMaxSide || height > kImageMaxSide)
        return;
    uint32_t* out = static_cast<uint32_t*>(MM_Alloc(size_t(width) * height * 4, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(y) * width + x] =
                m_pixels[size_t(int64_t(y) * m_height / height) * m_width + size_t(int64_t(x) * m_width / width)];
    MemoryManager_Free(m_pixels);
    m_pixels = out;
    m_width = width;
    m_height = height;
    m_byteSize = size_t(width) * height * 4;
}

BitmapRect* CBitmap32::GetOpaqueBounds() const
{
    // The caller owns this block; for a picture that is not valid it comes back as zeros.
    BitmapRect* r = static_cast<BitmapRect*>(MM_Alloc(sizeof(BitmapRect), true));
    if (!m_valid || m_width <= 0 || m_height <= 0) return r;
    *r = {m_width - 1, m_height - 1, 0, 0};
    // The bounds start reversed so that the first visible pixel sets all four; they are inclusive.
    // A fully transparent picture of width 10 returns left 9 and right 0.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            if (m_pixels[size_t(y) * m_width + x] >> 24)
            {
                r->left = std::min(r->left, x);
                r->right = std::max(r->right, x);
                r->top = std::min(r->top, y);
                r->bottom = std::max(r->bottom, y);
            }
    return r;
}

TBitmap* CBitmap32::ToTBitmap() const
{
    if (!m_valid) return nullptr;
    TBitmap* t = TBitmap_Create();
    // Size and format have to be set before Lock, which allocates from them.
    t->SetFormat(7);
    t->SetWidth(m_width);
    t->SetHeight(m_height);
    uint8_t* row;
    int stride;
    uint8_t* base = t->Lock(0, &row, &stride);
    for (size_t i = 0; i < size_t(m_width) * m_height; ++i)
    {
        const uint32_t p = m_pixels[i];
        // Bytes are written red, green, blue, alpha: 0xFF112233 becomes 11 22 33 FF. Indexing by i
        // * 4 works because format 7 has a stride of exactly four bytes per pixel.
        base[i * 4 + 0] = uint8_t(p >> 16);
        base[i * 4 + 1] = uint8_t(p >> 8);
        base[i * 4 + 2] = uint8_t(p);
        base[i * 4 + 3] = uint8_t(p >> 24);
    }
    return t;
}
