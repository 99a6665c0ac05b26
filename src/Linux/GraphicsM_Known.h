// What the GL device knows of colours without reading pixels, so that it can leave out the part
// of a draw that cannot change a pixel: a colour buffer holds one colour outside a rectangle it
// has drawn into since its last clear, a draw's source colour is sometimes known (a uniform
// vertex colour, an alpha of 0, a texel of such a buffer), and the fixed blend of known bytes is
// computed here exactly where every factor is 0 or 1 (products by 0 and 255 are exact in the
// renderer's 8-bit blend, as is the saturating sum). No GL here; src/Linux only.
#pragma once
#include <cstdint>

// A rectangle of target pixels, x0..x1-1 by y0..y1-1, rows from the top (as every target is drawn).
struct GLRect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Contains(const GLRect& r) const
    {
        return r.Empty() || (x0 <= r.x0 && y0 <= r.y0 && x1 >= r.x1 && y1 >= r.y1);
    }
};
// The smallest rectangle holding both; the common part.
GLRect GLRect_Union(const GLRect& a, const GLRect& b);
GLRect GLRect_Intersect(const GLRect& a, const GLRect& b);
// The whole pixels around a span of pixel coordinates, `margin` more on each side (coordinates
// far outside any target are held at a limit).
GLRect GLRect_Around(double x0, double y0, double x1, double y1, int margin);

// A set of pixels as up to kGLRegionLimit rectangles that do not overlap; past that, the bounds
// of them all (more pixels, never fewer).
constexpr int kGLRegionLimit = 12;
struct GLRegion
{
    GLRect rects[kGLRegionLimit];
    int count = 0;
    void Add(const GLRect& r);
    void Add(const GLRegion& r);
    GLRegion Within(const GLRect& area) const;
    GLRect Bounds() const;
};

// A colour channel by channel (r, g, b, a): a known byte, the destination's own value whatever it
// is, or not known.
enum class GLChannel : uint8_t
{
    Unknown,
    Known,
    Dest
};
struct GLKnownColour
{
    GLChannel kind[4] = {GLChannel::Unknown, GLChannel::Unknown, GLChannel::Unknown, GLChannel::Unknown};
    uint8_t value[4] = {};
};
// Every channel known: an ARGB word's bytes.
GLKnownColour GLKnown_FromARGB(uint32_t argb);
// Every channel the destination's own (an unknown destination, followed through a blend).
GLKnownColour GLKnown_Dest();
bool GLKnown_AllKnown(const GLKnownColour& c);
// The ARGB word of a colour whose every channel is known.
uint32_t GLKnown_ToARGB(const GLKnownColour& c);
bool GLKnown_IsDest(const GLKnownColour& c);
bool GLKnown_Same(const GLKnownColour& a, const GLKnownColour& b);

// The colour written when a fragment of colour `source` meets `dest` with the device's blend
// (`blend` off writes the source; factors as the render states number them, 1 zero .. 17) and
// colour write mask (bit n: channel n of r, g, b, a). A channel is known only where the result is
// exact whatever the renderer's rounding: factors of exactly 0 or 1, or a product with 0.
GLKnownColour GLKnown_Blend(bool blend, uint32_t srcFactor, uint32_t destFactor, uint32_t writeMask,
                            const GLKnownColour& source, const GLKnownColour& dest);

// One vertex of a quad as the target sees it: its pixel position and its texture coordinate.
struct GLQuadCorner
{
    double x, y, u, v;
};
// The rectangle of the target where a quad's fragments may read texels in `texels` (the bounds of
// a region of a width x height texture, clamped to its edges), from the quad's `count` corners (4
// or 6, the first three one triangle). False when the texture coordinates are not one affine map of the
// position (a projected or distorted quad): then any fragment may read any texel. The rectangle is
// conservative: two texels and two pixels wider than the exact footprint of nearest or linear
// sampling, and no larger than the quad's own bounds.
bool GLQuad_SampledArea(const GLQuadCorner* corners, int count, const GLRect& texels, int width, int height,
                        GLRect* area);
// The pixels certainly covered by a quad that is an upright rectangle on screen (its two
// triangles, in the corner order of `type`: 7 quads of four, 5 a strip, 4 a list of six), a
// pixel in from its edges; false for any other shape.
bool GLQuad_InnerRect(const GLQuadCorner* corners, int count, int type, GLRect* inner);
