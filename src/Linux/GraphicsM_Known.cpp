// Known colours, their exact blends and the texels a quad reads (see GraphicsM_Known.h).
#include "Linux/GraphicsM_Known.h"

#include <algorithm>
#include <cmath>

namespace
{
// Pixel and texel coordinates far past any target, so that conversions to int stay defined.
constexpr double kCoordinateLimit = 1 << 30;

int ToInt(double v)
{
    return int(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

int Byte(const GLKnownColour& c, int channel)
{
    return c.kind[channel] == GLChannel::Known ? int(c.value[channel]) : -1;
}

int Exact(int v)
{
    return v == 0 || v == 255 ? v : -1;
}

int Inverse(int v)
{
    return v < 0 ? -1 : 255 - v;
}

// A blend factor's value for one channel: 0, 255, or -1 (another value, or not known).
int Factor(uint32_t factor, int channel, const GLKnownColour& s, const GLKnownColour& d)
{
    switch (factor)
    {
    case 1:  // zero
    case 15: // one minus the blend constant, which is white
        return 0;
    case 2:  // one
    case 14: // the blend constant
        return 255;
    case 3:
        return Exact(Byte(s, channel));
    case 4:
        return Inverse(Exact(Byte(s, channel)));
    case 5:
        return Exact(Byte(s, 3));
    case 6:
        return Inverse(Exact(Byte(s, 3)));
    case 7:
        return Exact(Byte(d, 3));
    case 8:
        return Inverse(Exact(Byte(d, 3)));
    case 9:
        return Exact(Byte(d, channel));
    case 10:
        return Inverse(Exact(Byte(d, channel)));
    case 11: // min(source alpha, 1 - destination alpha) on colour, 1 on alpha
    {
        if (channel == 3) return 255;
        const int sa = Byte(s, 3), da = Byte(d, 3);
        if (sa == 0 || da == 255) return 0;
        return sa < 0 || da < 0 ? -1 : Exact(std::min(sa, 255 - da));
    }
    default: // the program's second colour
        return -1;
    }
}

// Channel `channel` of `c` times a factor value.
void Product(const GLKnownColour& c, int channel, int factor, GLChannel* kind, uint8_t* value)
{
    *value = 0;
    if (factor == 0 || (c.kind[channel] == GLChannel::Known && c.value[channel] == 0))
        *kind = GLChannel::Known;
    else if (factor == 255)
        *kind = c.kind[channel], *value = c.value[channel];
    else
        *kind = GLChannel::Unknown;
}
} // namespace

GLRect GLRect_Union(const GLRect& a, const GLRect& b)
{
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

GLRect GLRect_Intersect(const GLRect& a, const GLRect& b)
{
    GLRect r = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.Empty() ? GLRect{} : r;
}

void GLRegion::Add(const GLRect& r)
{
    if (r.Empty()) return;
    // The parts of `r` no rectangle holds yet: each cut leaves at most four.
    GLRect pieces[kGLRegionLimit * 4 + 4];
    int n = 1;
    pieces[0] = r;
    for (int i = 0; i < count && n > 0; ++i)
    {
        const GLRect& b = rects[i];
        GLRect kept[kGLRegionLimit * 4 + 4];
        int k = 0;
        for (int p = 0; p < n; ++p)
        {
            const GLRect& a = pieces[p];
            if (GLRect_Intersect(a, b).Empty())
            {
                if (k < kGLRegionLimit * 4) kept[k++] = a;
                continue;
            }
            const int y0 = std::max(a.y0, b.y0), y1 = std::min(a.y1, b.y1);
            const GLRect cut[4] = {{a.x0, a.y0, a.x1, b.y0},
                                   {a.x0, b.y1, a.x1, a.y1},
                                   {a.x0, y0, b.x0, y1},
                                   {b.x1, y0, a.x1, y1}};
            for (const GLRect& c : cut)
                if (!c.Empty() && k < kGLRegionLimit * 4) kept[k++] = c;
        }
        std::copy(kept, kept + k, pieces);
        n = k;
    }
    if (count + n > kGLRegionLimit)
    {
        GLRect all = Bounds();
        for (int p = 0; p < n; ++p)
            all = GLRect_Union(all, pieces[p]);
        rects[0] = GLRect_Union(all, r);
        count = 1;
        return;
    }
    std::copy(pieces, pieces + n, rects + count);
    count += n;
}

void GLRegion::Add(const GLRegion& r)
{
    for (int i = 0; i < r.count; ++i)
        Add(r.rects[i]);
}

GLRegion GLRegion::Within(const GLRect& area) const
{
    GLRegion out;
    for (int i = 0; i < count; ++i)
    {
        const GLRect r = GLRect_Intersect(rects[i], area);
        if (!r.Empty()) out.rects[out.count++] = r;
    }
    return out;
}

GLRect GLRegion::Bounds() const
{
    GLRect all;
    for (int i = 0; i < count; ++i)
        all = GLRect_Union(all, rects[i]);
    return all;
}

GLRect GLRect_Around(double x0, double y0, double x1, double y1, int margin)
{
    return {ToInt(std::floor(x0) - margin), ToInt(std::floor(y0) - margin), ToInt(std::ceil(x1) + margin),
            ToInt(std::ceil(y1) + margin)};
}

GLKnownColour GLKnown_FromARGB(uint32_t argb)
{
    GLKnownColour c;
    const uint8_t bytes[4] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
    for (int i = 0; i < 4; ++i)
        c.kind[i] = GLChannel::Known, c.value[i] = bytes[i];
    return c;
}

GLKnownColour GLKnown_Dest()
{
    GLKnownColour c;
    for (GLChannel& k : c.kind)
        k = GLChannel::Dest;
    return c;
}

bool GLKnown_AllKnown(const GLKnownColour& c)
{
    return std::all_of(c.kind, c.kind + 4, [](GLChannel k) { return k == GLChannel::Known; });
}

uint32_t GLKnown_ToARGB(const GLKnownColour& c)
{
    return uint32_t(c.value[3]) << 24 | uint32_t(c.value[0]) << 16 | uint32_t(c.value[1]) << 8 | c.value[2];
}

bool GLKnown_IsDest(const GLKnownColour& c)
{
    return std::all_of(c.kind, c.kind + 4, [](GLChannel k) { return k == GLChannel::Dest; });
}

bool GLKnown_Same(const GLKnownColour& a, const GLKnownColour& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.kind[i] != GLChannel::Known || b.kind[i] != GLChannel::Known || a.value[i] != b.value[i])
            return false;
    return true;
}

GLKnownColour GLKnown_Blend(bool blend, uint32_t srcFactor, uint32_t destFactor, uint32_t writeMask,
                            const GLKnownColour& source, const GLKnownColour& dest)
{
    if (!blend) srcFactor = 2, destFactor = 1;
    // The both-alpha source factors set the destination's factor too; as a destination factor
    // they stand for source alpha and its inverse.
    if (srcFactor == 12)
        srcFactor = 5, destFactor = 6;
    else if (srcFactor == 13)
        srcFactor = 6, destFactor = 5;
    else if (destFactor == 12)
        destFactor = 5;
    else if (destFactor == 13)
        destFactor = 6;
    GLKnownColour out;
    for (int i = 0; i < 4; ++i)
    {
        if (!((writeMask >> i) & 1))
        {
            out.kind[i] = dest.kind[i], out.value[i] = dest.value[i];
            continue;
        }
        GLChannel sk, dk;
        uint8_t sv, dv;
        Product(source, i, Factor(srcFactor, i, source, dest), &sk, &sv);
        Product(dest, i, Factor(destFactor, i, source, dest), &dk, &dv);
        if (sk == GLChannel::Known && sv == 0)
            out.kind[i] = dk, out.value[i] = dv;
        else if (dk == GLChannel::Known && dv == 0)
            out.kind[i] = sk, out.value[i] = sv;
        else if (sk == GLChannel::Known && dk == GLChannel::Known)
            out.kind[i] = GLChannel::Known, out.value[i] = uint8_t(std::min(255, sv + dv));
        // else unknown
    }
    return out;
}

bool GLQuad_SampledArea(const GLQuadCorner* c, int count, const GLRect& texels, int width, int height,
                        GLRect* area)
{
    double minX = c[0].x, minY = c[0].y, maxX = c[0].x, maxY = c[0].y;
    double minU = c[0].u, minV = c[0].v, maxU = c[0].u, maxV = c[0].v;
    for (int k = 0; k < count; ++k)
    {
        if (!std::isfinite(c[k].x) || !std::isfinite(c[k].y) || !std::isfinite(c[k].u) ||
            !std::isfinite(c[k].v))
            return false;
        minX = std::min(minX, c[k].x), maxX = std::max(maxX, c[k].x);
        minY = std::min(minY, c[k].y), maxY = std::max(maxY, c[k].y);
        minU = std::min(minU, c[k].u), maxU = std::max(maxU, c[k].u);
        minV = std::min(minV, c[k].v), maxV = std::max(maxV, c[k].v);
    }
    if (texels.Empty())
    {
        *area = {};
        return true;
    }
    // The first triangle's map from position to texture coordinate, uv = uv0 + N (p - p0), and
    // back, p = p0 + M (uv - uv0) with M = N^-1.
    const double dx1 = c[1].x - c[0].x, dy1 = c[1].y - c[0].y, dx2 = c[2].x - c[0].x, dy2 = c[2].y - c[0].y;
    const double du1 = c[1].u - c[0].u, dv1 = c[1].v - c[0].v, du2 = c[2].u - c[0].u, dv2 = c[2].v - c[0].v;
    const double area2 = dx1 * dy2 - dx2 * dy1, uvArea2 = du1 * dv2 - du2 * dv1;
    if (std::fabs(area2) < 1e-9 || std::fabs(uvArea2) < 1e-12) return false;
    const double n00 = (du1 * dy2 - du2 * dy1) / area2, n01 = (du2 * dx1 - du1 * dx2) / area2;
    const double n10 = (dv1 * dy2 - dv2 * dy1) / area2, n11 = (dv2 * dx1 - dv1 * dx2) / area2;
    // The other corners must follow the same map to within a quarter texel: each triangle is
    // interpolated on its own.
    for (int k = 3; k < count; ++k)
    {
        const double px = c[k].x - c[0].x, py = c[k].y - c[0].y;
        const double u = c[0].u + n00 * px + n01 * py, v = c[0].v + n10 * px + n11 * py;
        if (std::fabs(u - c[k].u) * width > 0.25 || std::fabs(v - c[k].v) * height > 0.25) return false;
    }
    const double m00 = (dx1 * dv2 - dx2 * dv1) / uvArea2, m01 = (dx2 * du1 - dx1 * du2) / uvArea2;
    const double m10 = (dy1 * dv2 - dy2 * dv1) / uvArea2, m11 = (dy2 * du1 - dy1 * du2) / uvArea2;
    // The texels two wider on each side (the sampling footprint and the rounding of coordinates);
    // at a texture edge, clamping makes every coordinate past it read that edge.
    double u0 = (texels.x0 - 2.0) / width, u1 = (texels.x1 + 2.0) / width;
    double v0 = (texels.y0 - 2.0) / height, v1 = (texels.y1 + 2.0) / height;
    if (u0 <= 0) u0 = std::min(u0, minU - 1.0);
    if (u1 >= 1) u1 = std::max(u1, maxU + 1.0);
    if (v0 <= 0) v0 = std::min(v0, minV - 1.0);
    if (v1 >= 1) v1 = std::max(v1, maxV + 1.0);
    double ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0;
    for (int k = 0; k < 4; ++k)
    {
        const double u = ((k & 1) ? u1 : u0) - c[0].u, v = ((k & 2) ? v1 : v0) - c[0].v;
        const double x = c[0].x + m00 * u + m01 * v, y = c[0].y + m10 * u + m11 * v;
        ax0 = k ? std::min(ax0, x) : x, ax1 = k ? std::max(ax1, x) : x;
        ay0 = k ? std::min(ay0, y) : y, ay1 = k ? std::max(ay1, y) : y;
    }
    *area = GLRect_Intersect(GLRect_Around(ax0, ay0, ax1, ay1, 2), GLRect_Around(minX, minY, maxX, maxY, 1));
    return true;
}

bool GLQuad_InnerRect(const GLQuadCorner* c, int count, int type, GLRect* inner)
{
    double x0 = c[0].x, y0 = c[0].y, x1 = x0, y1 = y0;
    for (int k = 1; k < count; ++k)
    {
        x0 = std::min(x0, c[k].x), x1 = std::max(x1, c[k].x);
        y0 = std::min(y0, c[k].y), y1 = std::max(y1, c[k].y);
    }
    // Each vertex at a corner of the bounds: bit 0 right, bit 1 bottom.
    int corner[6];
    for (int k = 0; k < count; ++k)
    {
        const bool left = c[k].x == x0, right = c[k].x == x1, top = c[k].y == y0, bottom = c[k].y == y1;
        if ((!left && !right) || (!top && !bottom)) return false;
        corner[k] = (right ? 1 : 0) | (bottom ? 2 : 0);
    }
    // Two triangles of three different corners cover the rectangle when the corners they leave
    // out are opposite ones.
    static const int kQuad[2][3] = {{0, 1, 2}, {2, 3, 0}}, kStrip[2][3] = {{0, 1, 2}, {1, 2, 3}},
                     kList[2][3] = {{0, 1, 2}, {3, 4, 5}};
    const int(*triangles)[3] = type == 5 ? kStrip : type == 4 ? kList : kQuad;
    int missing[2];
    for (int t = 0; t < 2; ++t)
    {
        const int a = corner[triangles[t][0]], b = corner[triangles[t][1]], d = corner[triangles[t][2]];
        if (a == b || b == d || a == d) return false;
        missing[t] = 6 - a - b - d;
    }
    if ((missing[0] ^ missing[1]) != 3 || x1 - x0 < 4 || y1 - y0 < 4) return false;
    // A pixel in from each edge: whatever the rasteriser's rounding of the edges, these centres
    // are inside.
    *inner = {ToInt(std::ceil(x0) + 1), ToInt(std::ceil(y0) + 1), ToInt(std::floor(x1) - 1),
              ToInt(std::floor(y1) - 1)};
    return !inner->Empty();
}
