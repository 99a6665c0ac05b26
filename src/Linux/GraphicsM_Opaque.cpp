// Opaque texels and the texels a quad reads (see GraphicsM_Opaque.h).
#include "Linux/GraphicsM_Opaque.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// How far (pixels) a quad's edge must lie from the nearest pixel centre: far more than the
// rasteriser's snapping of vertices (1/512 of a pixel) and the rounding of the corners' places,
// so the centres covered are those inside the exact rectangle, each at least this far in.
constexpr double kEdgeInset = 0.125;
// Texels a pixel the quads followed may stretch or shrink by (both ways), and the largest
// texture and pixel coordinates: within these the renderer's error in a texel coordinate is well
// under kTexelSlack of a texel, and a centre kEdgeInset in from an edge reads at least
// kEdgeInset / kMaxStretch = 2 kTexelSlack of a texel in from the edge's texel coordinate.
constexpr double kMaxStretch = 4;
constexpr double kTexelSlack = 1.0 / 64;
constexpr double kCoordinateLimit = 8192;

uint64_t Bits(int from, int to) // bits from..to-1 of a word, 0 <= from < to <= 64
{
    const uint64_t high = to == 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1;
    return high & ~((uint64_t(1) << from) - 1);
}

double Floor(double v) // |v| well inside the range of int64_t
{
    const double t = double(int64_t(v));
    return t > v ? t - 1 : t;
}

// p less the whole number nearest it, exactly, for |p| under 2^51: adding and taking away
// 1.5 x 2^52 rounds a double there to the nearest integer (no conversions to and from integers,
// which cost most of the tests below); the difference is exact.
double OffWhole(double p)
{
    constexpr double kRound = 6755399441055744.0;
    return p - ((p + kRound) - kRound);
}

// True when the edge at pixel place p keeps kEdgeInset from every pixel centre (half-integers):
// it lies within 1/2 - kEdgeInset of a whole number.
bool ClearOfCentres(double p)
{
    return std::fabs(p) < kCoordinateLimit && std::fabs(OffWhole(p)) <= 0.5 - kEdgeInset;
}

// True when the edges of an upright quad at pixel places p0 and p1 keep kEdgeInset from every
// pixel centre, and the texels between them (t0 to t1 in texel coordinates) are stretched or
// shrunk by at most kMaxStretch.
bool Placed(double p0, double p1, double t0, double t1)
{
    const double span = std::fabs(p1 - p0), texels = std::fabs(t1 - t0);
    return ClearOfCentres(p0) && ClearOfCentres(p1) && texels * kMaxStretch >= span &&
           texels <= span * kMaxStretch;
}

// The texels lo..hi read between texel coordinates t0 and t1 by the centres of a placed quad:
// each reads more than kTexelSlack inside them. Nearest sampling reads texel floor(t); linear,
// floor(t - 0.5) and the one after.
bool Read(double t0, double t1, bool point, int* lo, int* hi)
{
    if (!(std::fabs(t0) < kCoordinateLimit && std::fabs(t1) < kCoordinateLimit)) return false;
    double a = std::min(t0, t1) + kTexelSlack, b = std::max(t0, t1) - kTexelSlack;
    if (!point) a -= 0.5, b += 0.5;
    *lo = int(Floor(a));
    *hi = int(Floor(b));
    return true;
}

// Texels lo..hi along an axis of `size` texels as read: clamped, the edge texel stands for those
// past it; repeated, any past it (which another turn of the texture reads) fail.
bool Within(int* lo, int* hi, int size, bool clamp)
{
    if (!clamp) return *lo >= 0 && *hi < size;
    *lo = std::clamp(*lo, 0, size - 1);
    *hi = std::clamp(*hi, 0, size - 1);
    return true;
}

// Corners 0 to 3 (x, y, z, u and v of each, as stored) around an upright rectangle at one depth:
// sides 0-1 and 2-3 along x (keeping y and v), sides 1-2 and 3-0 along y (keeping x and u). Bits
// compare exactly (a zero of the other sign only fails a quad).
bool Upright(const uint32_t (&c)[4][5])
{
    return (c[0][0] == c[3][0]) & (c[1][0] == c[2][0]) & (c[0][1] == c[1][1]) & (c[2][1] == c[3][1]) &
           (c[0][2] == c[1][2]) & (c[0][2] == c[2][2]) & (c[0][2] == c[3][2]) & (c[0][3] == c[3][3]) &
           (c[1][3] == c[2][3]) & (c[0][4] == c[1][4]) & (c[2][4] == c[3][4]);
}
} // namespace

GLOpaqueTexels::GLOpaqueTexels(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_words((m_width + 63) / 64),
      m_bits(size_t(m_words) * size_t(m_height), 0)
{
}

void GLOpaqueTexels::SetBits(int x0, int x1, int y, bool on)
{
    uint64_t* row = m_bits.data() + size_t(y) * size_t(m_words);
    for (int x = x0; x < x1;)
    {
        const int word = x / 64, to = std::min(x1 - word * 64, 64);
        const uint64_t mask = Bits(x % 64, to);
        row[word] = on ? row[word] | mask : row[word] & ~mask;
        x = word * 64 + to;
    }
}

void GLOpaqueTexels::Upload(int x, int y, int width, int height, const void* pixels, int pitchBytes)
{
    const GLRect area = GLRect_Intersect({x, y, x + width, y + height}, {0, 0, m_width, m_height});
    for (int ty = area.y0; ty < area.y1; ++ty)
    {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t(ty - y) * size_t(pitchBytes);
        uint64_t* bits = m_bits.data() + size_t(ty) * size_t(m_words);
        for (int tx = area.x0; tx < area.x1; ++tx)
        {
            const uint64_t bit = uint64_t(1) << (tx % 64);
            // BGRA bytes: alpha is the fourth.
            if (row[size_t(tx - x) * 4 + 3] == 0xFF)
                bits[tx / 64] |= bit;
            else
                bits[tx / 64] &= ~bit;
        }
    }
    Summarise();
}

void GLOpaqueTexels::Forget(const GLRect& area)
{
    const GLRect r = GLRect_Intersect(area, {0, 0, m_width, m_height});
    for (int y = r.y0; y < r.y1; ++y)
        SetBits(r.x0, r.x1, y, false);
    Summarise();
}

bool GLOpaqueTexels::Opaque(const GLRect& texels) const
{
    if (texels.Empty()) return true;
    if (texels.x0 < 0 || texels.y0 < 0 || texels.x1 > m_width || texels.y1 > m_height) return false;
    if (m_all || m_none) return m_all;
    for (int y = texels.y0; y < texels.y1; ++y)
    {
        const uint64_t* row = m_bits.data() + size_t(y) * size_t(m_words);
        for (int x = texels.x0; x < texels.x1;)
        {
            const int word = x / 64, to = std::min(texels.x1 - word * 64, 64);
            const uint64_t mask = Bits(x % 64, to);
            if ((row[word] & mask) != mask) return false;
            x = word * 64 + to;
        }
    }
    return true;
}

void GLOpaqueTexels::Summarise()
{
    m_all = m_width > 0 && m_height > 0;
    m_none = true;
    const uint64_t last = Bits(0, m_width - (m_words - 1) * 64); // the texels of a row's last word
    for (int y = 0; y < m_height; ++y)
        for (int w = 0; w < m_words; ++w)
        {
            const uint64_t bits = m_bits[size_t(y) * size_t(m_words) + size_t(w)];
            const uint64_t mask = w == m_words - 1 ? last : ~uint64_t(0);
            if ((bits & mask) != mask) m_all = false;
            if (bits) m_none = false;
        }
}

bool GLOpaqueJudge::Usable() const
{
    // Upright on screen only when x and y each land by themselves.
    return m_place.x[1] == 0 && m_place.y[0] == 0 && m_texels->Width() <= kCoordinateLimit &&
           m_texels->Height() <= kCoordinateLimit;
}

bool GLOpaqueJudge::Quad(const float* first, const float* third)
{
    const double width = m_texels->Width(), height = m_texels->Height();
    const double z = first[2];
    const double x0 = m_place.x[0] * first[0] + m_place.x[2] * z + m_place.x[3],
                 x1 = m_place.x[0] * third[0] + m_place.x[2] * z + m_place.x[3];
    const double y0 = m_place.y[1] * first[1] + m_place.y[2] * z + m_place.y[3],
                 y1 = m_place.y[1] * third[1] + m_place.y[2] * z + m_place.y[3];
    const double u0 = first[3] * width, u1 = third[3] * width, v0 = first[4] * height, v1 = third[4] * height;
    if (!Placed(x0, x1, u0, u1) || !Placed(y0, y1, v0, v1)) return false;
    uint32_t coordinates[4];
    std::memcpy(coordinates, first + 3, 8);
    std::memcpy(coordinates + 2, third + 3, 8);
    if (m_haveLast && std::memcmp(coordinates, m_last, sizeof m_last) == 0) return true;
    int tx0, tx1, ty0, ty1;
    if (!Read(u0, u1, m_point, &tx0, &tx1) || !Read(v0, v1, m_point, &ty0, &ty1) ||
        !Within(&tx0, &tx1, m_texels->Width(), m_clampU) ||
        !Within(&ty0, &ty1, m_texels->Height(), m_clampV) || !m_texels->Opaque({tx0, ty0, tx1 + 1, ty1 + 1}))
        return false;
    std::memcpy(m_last, coordinates, sizeof m_last);
    m_haveLast = true;
    return true;
}

bool GLQuads_ReadOpaque(const void* vertices, int stride, size_t uv, int quads, const GLPlacement& place,
                        const GLOpaqueTexels& texels, bool point, bool clampU, bool clampV)
{
    GLOpaqueJudge judge(place, texels, point, clampU, clampV);
    if (!judge.Usable()) return false;
    for (int q = 0; q < quads; ++q)
    {
        // Each corner's x, y, z, u and v as stored.
        uint32_t c[4][5];
        for (int k = 0; k < 4; ++k)
        {
            const uint8_t* vertex =
                static_cast<const uint8_t*>(vertices) + (size_t(q) * 4 + size_t(k)) * size_t(stride);
            std::memcpy(c[k], vertex, 12);
            std::memcpy(c[k] + 3, vertex + uv, 8);
        }
        if (!Upright(c)) return false;
        float first[5], third[5];
        std::memcpy(first, c[0], sizeof first);
        std::memcpy(third, c[2], sizeof third);
        if (!judge.Quad(first, third)) return false;
    }
    return true;
}
