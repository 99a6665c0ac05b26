// 2D primitives and the user primitive list (see Graphics_Primitive.h). The +1 offsets of points,
// lines and outlines put their vertices on pixel boundaries after the projection's half-pixel
// shift, so a shape covers the pixels from its first to its last coordinate inclusive.
#include "Graphics/Graphics_Primitive.h"

#include "Code/Code_Error.h"
#include "Graphics/Colour.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"

#include <cmath>

namespace
{
// Turns 2D shapes into coloured vertices written straight into the vertex batch. Each shape takes
// its depth from the draw state, and its colour either from the current draw colour or from a
// given colour combined with the draw alpha. The public functions mostly choose colours and pass
// the geometry to shared helpers. Circles, ellipses and rounded rectangles read a sine and cosine
// table that Draw_Init must have filled first. User primitives are gathered in s_list between
// Draw_PrimitiveBegin and Draw_PrimitiveEnd and reach the batch only at the end.
int s_precision = 0;
// One entry more than the highest precision, 64, because the closing angle at index n is stored
// too.
float s_cos[65];
float s_sin[65];

// The one user primitive being built. Draw_PrimitiveBegin resets everything but the vertices,
// which count guards.
struct UserList
{
    int kind;
    // Texture page to draw with, or -1 for none.
    int32_t page;
    // Set only when the texture was given as a handle; its rectangle on the page then remaps u and
    // v. Null for a whole page or no texture.
    TexturePageEntry* entry;
    // Size of the entry's page texture; zero turns the remapping off.
    float textureWidth, textureHeight;
    int count;
    TexturedVertex vertices[1001];
} s_list;

float Z()
{
    return g_DrawState.depth;
}
uint32_t DrawColour()
{
    return g_DrawState.colourWord;
}
uint32_t WithDrawAlpha(uint32_t colour)
{
    return Colour_ToARGBByte(colour, g_DrawState.alpha);
}
float OX()
{
    return g_GR_DrawOffsetX;
}
float OY()
{
    return g_GR_DrawOffsetY;
}

// 16 bytes a vertex: three floats of position and the colour. The caller must fill all count
// vertices.
ColourVertex* AllocC(int type, int count)
{
    return static_cast<ColourVertex*>(VertexBatch_Alloc(type, nullptr, 16, count));
}
// 24 bytes a vertex, the coloured layout plus u and v, here without a texture.
TexturedVertex* AllocT(int type, int count)
{
    return static_cast<TexturedVertex*>(VertexBatch_Alloc(type, nullptr, 24, count));
}

// Draws the line as a four-cornered fan, moved half the width to each side along the perpendicular
// (t, u). From (0, 0) to (10, 0) with width 4, t is 0 and u is 2, so with offsets of 1 the corners
// are (1, 3), (11, 3), (11, -1) and (1, -1).
void LineWidth(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float L = std::sqrt(dx * dx + dy * dy);
    // Has to come before the divisions by L and before any vertices are allocated.
    if (L == 0) return;
    x1 += OX();
    y1 += OY();
    x2 += OX();
    y2 += OY();
    const float t = dy * (w / 2) / L, u = dx * (w / 2) / L;
    ColourVertex* v = AllocC(GR_PRIM_TRIANGLEFAN, 4);
    v[0] = {x1 - t, y1 + u, Z(), c1};
    v[1] = {x2 - t, y2 + u, Z(), c2};
    v[2] = {x2 + t, y2 - u, Z(), c2};
    v[3] = {x1 + t, y1 - u, Z(), c1};
}

// Corners are used as given, without the drawing offsets, in both forms.
void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
              uint32_t c3, bool outline)
{
    if (outline)
    {
        TexturedVertex* v = AllocT(GR_PRIM_LINESTRIP, 4);
        v[0] = {x1, y1, Z(), c1, 0, 0};
        v[1] = {x2, y2, Z(), c2, 0, 0};
        // The strip needs the first corner again to draw the third side.
        v[2] = {x3, y3, Z(), c3, 0, 0};
        v[3] = v[0];
    }
    else
    {
        TexturedVertex* v = AllocT(GR_PRIM_TRIANGLELIST, 3);
        v[0] = {x1, y1, Z(), c1, 0, 0};
        v[1] = {x2, y2, Z(), c2, 0, 0};
        v[2] = {x3, y3, Z(), c3, 0, 0};
    }
}

// Fits an ellipse into the box, whose corners may come in either order because the radii use
// absolute values. The outline takes n + 1 points, the last closing the loop, and ignores the
// centre colour. The fill is n separate triangles from the centre, so precision 24 takes 72
// vertices.
void EllipseBase(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    x1 += OX();
    y1 += OY();
    x2 += OX();
    y2 += OY();
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const int n = s_precision;
    if (outline)
    {
        ColourVertex* v = AllocC(GR_PRIM_LINESTRIP, n + 1);
        for (int i = 0; i <= n; ++i)
            v[i] = {cx + s_cos[i] * rx, cy + s_sin[i] * ry, Z(), edge};
        return;
    }
    ColourVertex* v = AllocC(GR_PRIM_TRIANGLELIST, 3 * n);
    for (int i = 0; i < n; ++i)
    {
        v[i * 3] = {cx, cy, Z(), centre};
        v[i * 3 + 1] = {cx + s_cos[i] * rx, cy + s_sin[i] * ry, Z(), edge};
        v[i * 3 + 2] = {cx + s_cos[i + 1] * rx, cy + s_sin[i + 1] * ry, Z(), edge};
    }
}

// rx and ry are the full width and height of the corner ellipses, not radii. With W = 100 and rx =
// 20 the arc centres lie 40 from the middle and the arcs reach 10 further, to the edge.
void RoundRectBase(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                   bool outline)
{
    x1 += OX();
    y1 += OY();
    x2 += OX();
    y2 += OY();
    const float W = std::fabs(x2 - x1), H = std::fabs(y2 - y1);
    // A corner as wide as the box brings hx to 0, so left and right arcs share a centre; anything
    // larger would cross over.
    if (rx > W) rx = W;
    if (ry > H) ry = H;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float hx = W / 2 - rx / 2, hy = H / 2 - ry / 2;
    const int n = s_precision, q = n / 4;
    // One centre, four arcs of q + 1 points and one closing point make n + 6. For n = 24, q is 6
    // and the total is 1 + 28 + 1 = 30. The sum relies on n being a multiple of 4.
    TexturedVertex* v = AllocT(outline ? GR_PRIM_LINESTRIP : GR_PRIM_TRIANGLEFAN, n + 6);
    v[0] = {cx, cy, Z(), centre, 0, 0};
    int k = 1;
    auto arc = [&](int from, int to, float ax, float ay)
    {
        for (int i = from; i <= to; ++i)
            v[k++] = {ax + s_cos[i] * rx / 2, ay + s_sin[i] * ry / 2, Z(), edge, 0, 0};
    };
    // Neighbouring arcs both include the angle where they meet, but around different centres; the
    // step between those two points forms the straight side.
    arc(0, q, cx + hx, cy + hy);
    arc(q, n / 2, cx - hx, cy + hy);
    arc(n / 2, 3 * q, cx - hx, cy - hy);
    arc(3 * q, n, cx + hx, cy - hy);
    v[k] = v[1];
    // An outline must not start from the middle, so the centre is replaced by the first edge
    // point.
    if (outline) v[0] = v[1];
}

// Adds a vertex to the user list. When the texture is an entry, u and v run over the entry's
// rectangle and are turned into page coordinates: with targetWidth 64, sourceX 128 and a texture
// 512 wide, u = 0.5 becomes (32 + 128) / 512 = 0.3125.
void AppendVertex(float x, float y, uint32_t colour, float u, float v)
{
    // The array holds 1001 vertices; further ones are dropped without a report.
    if (s_list.count > 1000) return;
    if (s_list.entry && s_list.textureWidth > 0 && s_list.textureHeight > 0)
    {
        u = (s_list.entry->targetWidth * u + s_list.entry->sourceX) / s_list.textureWidth;
        v = (s_list.entry->targetHeight * v + s_list.entry->sourceY) / s_list.textureHeight;
    }
    s_list.vertices[s_list.count++] = {x, y, Z(), colour, u, v};
}

// Uses the alpha given with the vertex in place of the draw alpha.
uint32_t VertexAlpha(uint32_t colour, double alpha)
{
    return Colour_ToARGBByte(colour, Colour_UnitToByte(alpha));
}
} // namespace

// Until this has run the precision is 0 and the angle tables are empty, so the round shapes have
// nothing to draw from.
void Draw_Init()
{
    Draw_SetCirclePrecision(24);
}

void Draw_Clear(uint32_t colour)
{
    // Opaque: a surface cleared with a colour must show when drawn with blending on.
    GR_Clear((colour & 0xFFFFFF) | 0xFF000000u, 1.0f, 0,
             GR_CLEAR_TARGET | GR_CLEAR_ZBUFFER | GR_CLEAR_STENCIL);
}

// As Draw_Clear, but the given alpha goes into the top byte, so the target can be cleared to
// transparent.
void Draw_ClearAlpha(uint32_t colour, double alpha)
{
    GR_Clear((colour & 0xFFFFFF) | (uint32_t(Colour_UnitToByte(alpha)) << 24), 1.0f, 0,
             GR_CLEAR_TARGET | GR_CLEAR_ZBUFFER | GR_CLEAR_STENCIL);
}

void Draw_Point(float x, float y)
{
    ColourVertex* v = AllocC(GR_PRIM_POINTLIST, 1);
    v[0] = {x + OX(), y + OY(), Z(), DrawColour()};
}

void Draw_PointColour(float x, float y, uint32_t colour)
{
    ColourVertex* v = AllocC(GR_PRIM_POINTLIST, 1);
    v[0] = {x + OX(), y + OY(), Z(), WithDrawAlpha(colour)};
}

void Draw_Line(float x1, float y1, float x2, float y2)
{
    ColourVertex* v = AllocC(GR_PRIM_LINELIST, 2);
    v[0] = {x1 + OX(), y1 + OY(), Z(), DrawColour()};
    v[1] = {x2 + OX(), y2 + OY(), Z(), DrawColour()};
}

void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    ColourVertex* v = AllocC(GR_PRIM_LINELIST, 2);
    v[0] = {x1 + OX(), y1 + OY(), Z(), WithDrawAlpha(c1)};
    v[1] = {x2 + OX(), y2 + OY(), Z(), WithDrawAlpha(c2)};
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    LineWidth(x1, y1, x2, y2, width, DrawColour(), DrawColour());
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    LineWidth(x1, y1, x2, y2, width, WithDrawAlpha(c1), WithDrawAlpha(c2));
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, DrawColour(), DrawColour(), DrawColour(), outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), outline);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    // Sorting comes first so that the extra pixel of the fill is added on the right and bottom.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const uint32_t c = DrawColour();
    if (outline)
    {
        const float l = x1 + OX(), t = y1 + OY(), r = x2 + OX(), b = y2 + OY();
        TexturedVertex* v = AllocT(GR_PRIM_LINESTRIP, 5);
        v[0] = {l, t, Z(), c, 0, 0};
        v[1] = {r, t, Z(), c, 0, 0};
        v[2] = {r, b, Z(), c, 0, 0};
        v[3] = {l, b, Z(), c, 0, 0};
        v[4] = v[0];
        // The corner pixels are lit whatever the rasteriser does with the strip's ends.
        TexturedVertex* p = AllocT(GR_PRIM_POINTLIST, 4);
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
        return;
    }
    // The far edges go one further so that the last coordinate is covered: 10 to 20 spans 10..21,
    // which is 11 pixels.
    const float r = x2 + 1, b = y2 + 1;
    TexturedVertex* v = AllocT(GR_PRIM_TRIANGLELIST, 6);
    v[0] = {x1, y1, Z(), c, 0, 0};
    v[1] = {r, y1, Z(), c, 0, 0};
    v[2] = {r, b, Z(), c, 0, 0};
    v[3] = v[2];
    v[4] = {x1, b, Z(), c, 0, 0};
    v[5] = v[0];
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, bool outline)
{
    // Colours belong to the corners after sorting: c1 top left, c2 top right, c3 bottom right, c4
    // bottom left. Swapped coordinates do not move them.
    float r = x2 + 1, b = y2 + 1;
    if (x1 > r) std::swap(x1, r);
    if (y1 > b) std::swap(y1, b);
    // A far edge on a whole number is pushed slightly past it: x2 = 20 gives 21, then 21.01.
    // Fractional edges stay as they are.
    if (r == std::trunc(r)) r = r + 0.01f;
    if (b == std::trunc(b)) b = b + 0.01f;
    TexturedVertex* v = AllocT(outline ? GR_PRIM_LINESTRIP : GR_PRIM_TRIANGLEFAN, 5);
    v[0] = {x1, y1, Z(), WithDrawAlpha(c1), 0, 0};
    v[1] = {r, y1, Z(), WithDrawAlpha(c2), 0, 0};
    v[2] = {r, b, Z(), WithDrawAlpha(c3), 0, 0};
    v[3] = {x1, b, Z(), WithDrawAlpha(c4), 0, 0};
    // Closes the outline strip; in the fan it only adds a triangle with no area.
    v[4] = v[0];
}

// Limits n to 4..64 and rounds it down to a multiple of 4, so 30 becomes 28, 3 becomes 4 and 100
// becomes 64. RoundRectBase needs the multiple of 4 to split the circle into quarters, and the
// upper limit keeps index n inside the tables.
void Draw_SetCirclePrecision(int n)
{
    if (n < 4) n = 4;
    if (n > 64) n = 64;
    n = (n / 4) * 4;
    s_precision = n;
    const float pi = 3.1415927f;
    for (int i = 0; i <= n; ++i)
    {
        const float a = 2.0f * pi * float(i) / float(n);
        s_cos[i] = std::cos(a);
        s_sin[i] = std::sin(a);
    }
}

int Draw_GetCirclePrecision()
{
    return s_precision;
}

void Draw_Circle(float x, float y, float r, bool outline)
{
    EllipseBase(x - r, y - r, x + r, y + r, DrawColour(), DrawColour(), outline);
}

// c1 is the centre and c2 the edge; an outline shows c2 alone.
void Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline)
{
    EllipseBase(x - r, y - r, x + r, y + r, WithDrawAlpha(c1), WithDrawAlpha(c2), outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    EllipseBase(x1, y1, x2, y2, DrawColour(), DrawColour(), outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline)
{
    EllipseBase(x1, y1, x2, y2, WithDrawAlpha(c1), WithDrawAlpha(c2), outline);
}

namespace
{
// Sorts the corners before the 0.01 push, so that it lands on the right and bottom edges;
// RoundRectBase adds the drawing offsets afterwards.
void RoundRectOrdered(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                      bool outline)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 == std::trunc(x2)) x2 += 0.01f;
    if (y2 == std::trunc(y2)) y2 += 0.01f;
    RoundRectBase(x1, y1, x2, y2, rx, ry, c1, c2, outline);
}
} // namespace

void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline)
{
    RoundRectOrdered(x1, y1, x2, y2, rx, ry, DrawColour(), DrawColour(), outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1,
                          uint32_t c2, bool outline)
{
    RoundRectOrdered(x1, y1, x2, y2, rx, ry, WithDrawAlpha(c1), WithDrawAlpha(c2), outline);
}

// Draws a line with a filled head whose tip is the end point. (l, g) runs back along the line by
// size, and the head is size / 3 wide to each side. From (0, 0) to (30, 0) with size 12, the head
// is (18, 4), (30, 0), (18, -4).
void Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float L = std::sqrt(dx * dx + dy * dy);
    if (L == 0) return;
    // Keeps the head from reaching back past the start of the line.
    if (size > L) size = L;
    Draw_Line(x1, y1, x2, y2);
    const float l = size * dx / L, g = size * dy / L;
    const uint32_t c = DrawColour();
    TexturedVertex* v = AllocT(GR_PRIM_TRIANGLELIST, 3);
    v[0] = {x2 - l - g / 3, y2 - g + l / 3, Z(), c, 0, 0};
    v[1] = {x2, y2, Z(), c, 0, 0};
    v[2] = {x2 - l + g / 3, y2 - g - l / 3, Z(), c, 0, 0};
}

// Two triangles split along the diagonal form the bevel, light above and dark below when up, the
// reverse when down. The face in the draw colour goes over them, so it has to be submitted last.
void Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t light = WithDrawAlpha(0xFFFFFF), dark = WithDrawAlpha(0x808080);
    const uint32_t top = up ? light : dark, bottom = up ? dark : light;
    TexturedVertex* v = AllocT(GR_PRIM_TRIANGLELIST, 3);
    v[0] = {x1, y1, Z(), top, 0, 0};
    v[1] = {x2, y1, Z(), top, 0, 0};
    v[2] = {x1, y2, Z(), top, 0, 0};
    v = AllocT(GR_PRIM_TRIANGLELIST, 3);
    v[0] = {x1, y2, Z(), bottom, 0, 0};
    v[1] = {x2, y1, Z(), bottom, 0, 0};
    v[2] = {x2, y2, Z(), bottom, 0, 0};
    float l = x1 + 2, r = x2 - 2, t = y1 + 2, b = y2 - 2;
    // A button narrower than 4 pixels puts the inset edges in the wrong order; swapping restores
    // it.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const uint32_t c = DrawColour();
    v = AllocT(GR_PRIM_TRIANGLELIST, 6);
    v[0] = {l, t, Z(), c, 0, 0};
    v[1] = {r + 1, t, Z(), c, 0, 0};
    v[2] = {r + 1, b + 1, Z(), c, 0, 0};
    v[3] = v[2];
    v[4] = {l, b + 1, Z(), c, 0, 0};
    v[5] = v[0];
}

// Draws the optional background over the full box, then shrinks the box to the filled part. The
// second border therefore surrounds only that part.
void Draw_Healthbar(float x1, float y1, float x2, float y2, double amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder)
{
    if (showBack)
    {
        Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    // Written as a negation so that NaN also becomes 0.
    if (!(amount >= 0)) amount = 0;
    if (amount > 100) amount = 100;
    // Needed because Draw_RectangleColour widens by one pixel, so an empty bar would still show a
    // sliver.
    if (amount == 0) return;
    const float t = float(amount / 100);
    // The side that stays fixed is the right for 1, the top for 2, the bottom for 3 and the left
    // otherwise. At 25 on a box from 0 to 200, direction 1 fills 150..200 and direction 0 fills
    // 0..50.
    if (direction == 1)
        x1 = x2 - (x2 - x1) * t;
    else if (direction == 2)
        y2 = y1 + (y2 - y1) * t;
    else if (direction == 3)
        y1 = y2 - (y2 - y1) * t;
    else
        x2 = x1 + (x2 - x1) * t;
    // The colour runs from min to mid over the first half and mid to max over the second: 25 is
    // halfway along the first, 75 halfway along the second, and 50 is exactly mid.
    const uint32_t c = amount <= 50 ? Colour_Lerp(minColour, midColour, amount / 50)
                                    : Colour_Lerp(midColour, maxColour, (amount - 50) / 50);
    Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// Starts a new list, discarding any vertices not yet submitted. The texture is -1 for none, a page
// number, or a handle from 16385 up that leads to an entry on a page.
void Draw_PrimitiveBegin(int kind, int32_t texture)
{
    s_list.count = 0;
    s_list.kind = kind;
    s_list.page = -1;
    s_list.entry = nullptr;
    s_list.textureWidth = s_list.textureHeight = 0;
    if (texture == -1) return;
    // A whole page uses u and v as given, so no entry is set.
    if (TexturePage_Exists(texture))
    {
        s_list.page = texture;
        return;
    }
    TexturePageEntry* entry = TextureHandle_GetEntry(texture);
    if (texture < 16385 || !entry)
    {
        // The list is already set up as untextured at this point.
        Error_ReportRuntime("Illegal texture supplied.", true);
        return;
    }
    s_list.entry = entry;
    s_list.page = entry->page;
    // An entry whose page is gone draws untextured rather than reading a dead page.
    if (Texture* t = TexturePage_GetTexture(entry->page))
    {
        s_list.textureWidth = float(Texture_Width(t));
        s_list.textureHeight = float(Texture_Height(t));
    }
}

void Draw_Vertex(float x, float y)
{
    AppendVertex(x, y, DrawColour(), 0, 0);
}

// Stores the vertex directly, so u and v stay 0 even when the list has an entry; Draw_Vertex sends
// its zeros through the remapping.
void Draw_VertexColour(float x, float y, uint32_t colour, double alpha)
{
    if (s_list.count > 1000) return;
    s_list.vertices[s_list.count++] = {x, y, Z(), VertexAlpha(colour, alpha), 0, 0};
}

void Draw_VertexTexture(float x, float y, float u, float v)
{
    AppendVertex(x, y, DrawColour(), u, v);
}

void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha)
{
    AppendVertex(x, y, VertexAlpha(colour, alpha), u, v);
}

// Submits the gathered list as one allocation. The list itself is not cleared, so
// Draw_PrimitiveBegin must come before the next one.
void Draw_PrimitiveEnd()
{
    const int n = s_list.count;
    int primitives;
    // The count only decides whether there is anything to draw. An empty strip gives -1 and an
    // empty fan -2, both caught by the test below; an unknown kind draws nothing.
    switch (s_list.kind)
    {
    case GR_PRIM_POINTLIST:
        primitives = n;
        break;
    case GR_PRIM_LINELIST:
        primitives = n / 2;
        break;
    case GR_PRIM_LINESTRIP:
        primitives = n - 1;
        break;
    case GR_PRIM_TRIANGLELIST:
        primitives = n / 3;
        break;
    case GR_PRIM_TRIANGLESTRIP:
    case GR_PRIM_TRIANGLEFAN:
        primitives = n - 2;
        break;
    default:
        return;
    }
    if (primitives < 1) return;
    // All n vertices go in, leftovers included: 7 in a triangle list make 2 triangles and one
    // spare, which leads to the flush below.
    auto* v = static_cast<TexturedVertex*>(
        VertexBatch_Alloc(s_list.kind, TexturePage_GetTexture(s_list.page), 24, n));
    for (int i = 0; i < n; ++i)
        v[i] = s_list.vertices[i];
    // Leftover vertices of a list that is not whole primitives must not join the next shape.
    const bool whole = (s_list.kind == GR_PRIM_LINELIST && n % 2 == 0) ||
                       (s_list.kind == GR_PRIM_TRIANGLELIST && n % 3 == 0) ||
                       (s_list.kind != GR_PRIM_LINELIST && s_list.kind != GR_PRIM_TRIANGLELIST);
    if (!whole) GraphicsFlush();
}
