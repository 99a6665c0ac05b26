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

// The rectangle path's rounding (GLQuads_AllRectangles). llvmpipe's setup computes a plane's
// value at the origin from one corner, in float, through about six roundings of terms no larger
// than the texel coordinates and slope times position: within kRectangleRounding of those sizes,
// with a margin of eight. The corners' places differ from ours by the vertex program's and the
// viewport's float roundings: within kRectanglePlace of the largest pixel coordinate involved,
// again with a wide margin. A texel coordinate that far from a texel edge reads one texel.
constexpr double kRectangleRounding = 1.0 / (1 << 18);
constexpr double kRectanglePlace = 1.0 / (1 << 18);
// Texel coordinates past this are not followed.
constexpr double kRectangleTexelLimit = 65536;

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

namespace
{
// True when the edges at p0 and p1 keep kEdgeInset from every pixel centre and lie apart.
bool RectangleEdges(double p0, double p1)
{
    return ClearOfCentres(p0) && ClearOfCentres(p1) && p0 != p1;
}

// True when every pixel centre between edges p0 and p1 (texel coordinates t0 and t1 there) lies
// far enough from a texel edge, with `extra` texels to spare. Centres step by r texels: when m
// steps make nearly a whole number of texels (m = 1 for r near a whole number, m = 1 / r when
// texels are stretched), the places in their texels repeat every m centres up to that drift,
// and only the first m centres are looked at.
bool RectangleTexels(double p0, double p1, double t0, double t1, double placeLimit, double reach, double extra)
{
    if (!(std::fabs(t0) < kRectangleTexelLimit && std::fabs(t1) < kRectangleTexelLimit)) return false;
    const double r = (t1 - t0) / (p1 - p0), size = std::fabs(r);
    const double slack = 4 * size * kRectanglePlace * (placeLimit + reach);
    double margin =
        kRectangleRounding * (std::max(std::fabs(t0), std::fabs(t1)) + 1 + size * placeLimit) + slack + extra;
    const double first = std::ceil(std::min(p0, p1) - 0.5), last = std::floor(std::max(p0, p1) - 0.5);
    const double count = last - first + 1;
    double looked = count;
    const double period = size < 1 && size > 0 ? std::round(1 / size) : 1;
    const double drift = std::fabs(period * size - std::round(period * size));
    if (period < count && drift * std::ceil(count / period) < 1.0 / 16)
    {
        margin += drift * std::ceil(count / period);
        looked = period;
    }
    if (margin >= 0.5) return false;
    for (int k = 0; k < int(looked); ++k)
    {
        const double t = t0 + (first + k + 0.5 - p0) * r;
        const double in = t - Floor(t);
        if (in < margin || in > 1 - margin) return false;
    }
    return true;
}

// One side's answer kept for the next quad: a quad whose side lies within kMemoReach of a whole
// number of pixels from the kept one's, with the same texel coordinates, has its centres within
// 2 r kMemoReach texels of the kept one's, which the kept answer spared. The reach spans a view
// whose scale float rounding has left a little off 1 (quads at whole pixels then land up to
// about 2^-15 off them across a window); the 2^-11 r texels it adds to the margin are a small
// part of the placement slack (2^-16 r a pixel of zone and reach: 1/185 of it at 1280 x 720).
constexpr double kMemoReach = 1.0 / (1 << 12);

struct SideMemo
{
    double off = 0, span = 0, t0 = 0, t1 = 0; // off: p0 less its nearest whole number
    bool kept = false, answer = false;
};

// Out of line: the kept answer serves nearly every quad of a draw.
[[gnu::noinline]] bool RectangleSideAfresh(SideMemo& memo, double p0, double p1, double t0, double t1,
                                           double placeLimit, double reach)
{
    const double span = p1 - p0, extra = 2 * std::fabs((t1 - t0) / span) * kMemoReach;
    memo = {OffWhole(p0), span, t0, t1, true, RectangleTexels(p0, p1, t0, t1, placeLimit, reach, extra)};
    return memo.answer;
}

bool RectangleSide(SideMemo& memo, double p0, double p1, double t0, double t1, double placeLimit, double reach)
{
    // Offsets lie in -1/2 .. 1/2: two a whole pixel apart less kMemoReach are as near.
    const double shift = std::fabs(OffWhole(p0) - memo.off);
    if (memo.kept && std::min(shift, 1 - shift) <= kMemoReach &&
        std::fabs(p1 - p0 - memo.span) <= kMemoReach && t0 == memo.t0 && t1 == memo.t1)
        return memo.answer;
    return RectangleSideAfresh(memo, p0, p1, t0, t1, placeLimit, reach);
}
} // namespace

bool GLQuads_AllRectangles(const void* vertices, int stride, int quads, const GLPlacement& place,
                           const GLRectangleForm& form)
{
    // Upright on screen only when x and y each land by themselves.
    if (quads < 1 || place.x[1] != 0 || place.y[0] != 0) return false;
    const double placeLimit =
        std::max({std::fabs(form.zone[0]), std::fabs(form.zone[1]), std::fabs(form.zone[2]), std::fabs(form.zone[3])}) + 1;
    SideMemo across, down;
    for (int q = 0; q < quads; ++q)
    {
        const uint8_t* quad = static_cast<const uint8_t*>(vertices) + size_t(q) * 4 * size_t(stride);
        // Each corner's x, y, z, u and v as stored.
        uint32_t c[4][5] = {};
        for (int k = 0; k < 4; ++k)
        {
            std::memcpy(c[k], quad + size_t(k) * size_t(stride), 12);
            if (form.texWidth > 0) std::memcpy(c[k] + 3, quad + size_t(k) * size_t(stride) + form.uv, 8);
        }
        const bool sides = (c[0][0] == c[3][0]) & (c[1][0] == c[2][0]) & (c[0][1] == c[1][1]) & (c[2][1] == c[3][1]) &
                           (c[0][2] == c[1][2]) & (c[0][2] == c[2][2]) & (c[0][2] == c[3][2]) &
                           (c[0][3] == c[3][3]) & (c[1][3] == c[2][3]) & (c[0][4] == c[1][4]) & (c[2][4] == c[3][4]);
        if (!sides) return false;
        if (form.colour)
        {
            uint32_t argb[4];
            for (int k = 0; k < 4; ++k)
                std::memcpy(&argb[k], quad + size_t(k) * size_t(stride) + form.colour, 4);
            if (argb[0] != argb[1] || argb[0] != argb[2] || argb[0] != argb[3]) return false;
        }
        float f[2][5];
        std::memcpy(f[0], c[0], sizeof f[0]);
        std::memcpy(f[1], c[2], sizeof f[1]);
        const double z = f[0][2];
        const double x0 = place.x[0] * f[0][0] + place.x[2] * z + place.x[3],
                     x1 = place.x[0] * f[1][0] + place.x[2] * z + place.x[3];
        const double y0 = place.y[1] * f[0][1] + place.y[2] * z + place.y[3],
                     y1 = place.y[1] * f[1][1] + place.y[2] * z + place.y[3];
        const bool inside = std::min(x0, x1) > form.zone[0] && std::max(x0, x1) < form.zone[2] &&
                            std::min(y0, y1) > form.zone[1] && std::max(y0, y1) < form.zone[3];
        if (!inside || !RectangleEdges(x0, x1) || !RectangleEdges(y0, y1)) return false;
        if (form.texWidth > 0 &&
            (!RectangleSide(across, x0, x1, double(f[0][3]) * form.texWidth, double(f[1][3]) * form.texWidth,
                            placeLimit, form.reach) ||
             !RectangleSide(down, y0, y1, double(f[0][4]) * form.texHeight, double(f[1][4]) * form.texHeight,
                            placeLimit, form.reach)))
            return false;
    }
    return true;
}
