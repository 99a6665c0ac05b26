// 3D primitives and shapes (see Graphics_3D.h).
#include "Graphics/Graphics_3D.h"

#include "Graphics/Graphics_3DModel.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

// Collects the vertices of one primitive in a fixed list and, when it ends, hands them to the
// recording node if one is set, or else copies them into a vertex batch. Prim3D_Begin picks the
// kind and resolves the texture, the vertex calls append, and Prim3D_End emits. A list that fills
// up is emitted early and restarted with the vertices the next piece shares. The Draw3D shapes use
// the same path inside a ShapeScope. All of it shares one static state, so a second Begin discards
// whatever was not yet emitted.
RecorderNode* g_RecordingNode = nullptr;
// Add raises this for a vertex in the draw colour and nothing here lowers it, so code testing a
// span of vertices must clear it first.
bool g_Prim3DTookDrawColour = false;

namespace
{
constexpr int kListSize = 1000;
constexpr double kPi = double(3.1415927f);

struct Prim3DState
{
    int kind = 0;
    int count = 0;
    int limit = 1000;
    bool textureOk = true; // false: the texture argument named nothing, nothing is drawn
    int32_t page = -1;
    // Set only when the texture is a handle to an area of a page; Add then maps coordinates into
    // that area.
    TexturePageEntry* entry = nullptr;
    float textureWidth = 0, textureHeight = 0;
    NormalVertex list[kListSize];
    bool drawColour[kListSize]; // the vertex took the draw colour
};
Prim3DState s;

uint32_t DrawColourWord()
{
    return g_DrawState.colourWord & ~1u;
}

uint32_t ExplicitColourWord(uint32_t colour, double alpha)
{
    colour |= 1; // the lowest bit of red: an explicit colour never equals a draw colour word
    const double a = alpha * 255.0;
    // The range is tested before the cast, so only values from 0 to 255 are converted; alpha 0.5
    // truncates to 127.
    const uint32_t ab = alpha > 1 ? 255u : alpha >= 0 ? uint32_t(a) : 0u; // NaN counts as 0
    return ab << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

void Continue();

void Add(float x, float y, float z, float nx, float ny, float nz, float u, float v, uint32_t colour, bool draw)
{
    // The split waits until one more vertex arrives, so a primitive of exactly the limit stays
    // whole, and the index below stays inside the list.
    if (s.count >= s.limit) Continue();
    if (s.entry && s.textureWidth > 0 && s.textureHeight > 0)
    {
        // Maps 0..1 across the entry to its place on the page: with targetWidth 64, sourceX 128
        // and a page 256 wide, u = 0.5 becomes (32 + 128) / 256 = 0.625.
        u = float((double(s.entry->targetWidth) * u + s.entry->sourceX) / s.textureWidth);
        v = float((double(s.entry->targetHeight) * v + s.entry->sourceY) / s.textureHeight);
    }
    s.list[s.count] = NormalVertex{x, y, z, nx, ny, nz, colour, u, v};
    s.drawColour[s.count] = draw;
    if (draw) g_Prim3DTookDrawColour = true;
    ++s.count;
}

// Emits the full list and restarts it under the same kind and texture. Kinds without a branch
// below carry nothing over, so their limit must hold a whole number of primitives.
void Continue()
{
    NormalVertex keep[3];
    bool keepDraw[3];
    int n = 0;
    const int c = s.count;
    auto carry = [&](int i)
    {
        keep[n] = s.list[i];
        keepDraw[n++] = s.drawColour[i];
    };
    // A line strip resumes from its last point, a fan from its centre and last rim point, so
    // nothing is missing at the split: after 1000 fan vertices the next piece starts with vertices
    // 0 and 999.
    if (s.kind == GR_PRIM_LINESTRIP && c >= 1)
        carry(c - 1);
    else if (s.kind == GR_PRIM_TRIANGLEFAN && c >= 2)
        carry(0), carry(c - 1);
    else if (s.kind == GR_PRIM_TRIANGLESTRIP && c >= 2)
    {
        // An odd count repeats the second-to-last vertex so the next triangle keeps its winding.
        if (c % 2 == 0)
            carry(c - 2), carry(c - 1);
        else
            carry(c - 2), carry(c - 2), carry(c - 1);
    }
    Prim3D_End();
    std::memcpy(s.list, keep, sizeof(NormalVertex) * size_t(n));
    std::memcpy(s.drawColour, keepDraw, sizeof(bool) * size_t(n));
    // Replaced only now because Prim3D_End needs the old count and leaves it unchanged.
    s.count = n;
}

// Shapes bracket their primitives: flush, texture repeat on, draw, flush, repeat as it was.
struct ShapeScope
{
    bool repeat;
    ShapeScope() : repeat(GR_GetTextureRepeat())
    {
        // Geometry queued earlier must be drawn before the repeat setting changes under it.
        GraphicsFlush();
        GR_SetTextureRepeat(true);
    }
    // Flushes while repeat is still on, then restores it. As a destructor it also covers the early
    // returns in Draw3D_Wall and Draw3D_Floor.
    ~ShapeScope()
    {
        GraphicsFlush();
        GR_SetTextureRepeat(repeat);
    }
};

void V(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Add(x, y, z, nx, ny, nz, u, v, DrawColourWord(), true);
}

// The angle table of the round shapes: steps + 1 entries, the last equal to the first.
int AngleTable(int steps, float* c, float* sn)
{
    // Callers must continue with the returned, clamped count, and their arrays need 129 entries
    // for the largest table.
    steps = steps < 3 ? 3 : steps > 128 ? 128 : steps;
    for (int i = 0; i < steps; ++i)
    {
        const double a = i * 2.0 * kPi / steps;
        c[i] = float(std::cos(a));
        sn[i] = float(std::sin(a));
    }
    // Copied, not computed: kPi is a rounded float, so the sine of a full turn would not be
    // exactly 0 and the shape would not close exactly.
    c[steps] = c[0];
    sn[steps] = sn[0];
    return steps;
}

// Draws the disc at the lower end of a cylinder or cone. The rim runs backwards, against the order
// of the cylinder's other cap, because this disc faces the opposite way along z.
void BaseFan(float cx, float cy, float rx, float ry, float z, int steps, const float* c, const float* sn,
             int32_t texture)
{
    Prim3D_Begin(GR_PRIM_TRIANGLEFAN, texture);
    V(cx, cy, z, 0, 0, -1, 0, 0);
    for (int i = steps; i >= 0; --i)
        V(c[i] * rx + cx, sn[i] * ry + cy, z, 0, 0, -1, 0, 0);
    Prim3D_End();
}
} // namespace

// Drops the open primitive and also ends recording, but leaves g_Prim3DTookDrawColour as it is.
void Prim3D_Reset()
{
    s.kind = s.count = 0;
    s.limit = 1000;
    s.textureOk = true;
    s.page = -1;
    s.entry = nullptr;
    g_RecordingNode = nullptr;
}

void Prim3D_Begin(int kind, int32_t texture)
{
    s.count = 0;
    s.kind = kind;
    // 999 is 333 whole triangles, so a split never cuts through one.
    s.limit = kind == GR_PRIM_TRIANGLELIST ? 999 : 1000;
    s.page = -1;
    s.entry = nullptr;
    s.textureWidth = s.textureHeight = 0;
    s.textureOk = true;
    if (texture == -1) return;
    // A page id is tried first and leaves coordinates as given; anything else is resolved as a
    // handle.
    if (TexturePage_Exists(texture))
    {
        s.page = texture;
        return;
    }
    TexturePageEntry* entry = TextureHandle_GetEntry(texture);
    const int32_t page = TextureHandle_GetPage(texture);
    Texture* t = page >= 0 ? TexturePage_GetTexture(page) : nullptr;
    if (!entry || !t)
    {
        // Vertices are still accepted after this, but Prim3D_End drops them, even while recording.
        s.textureOk = false;
        return;
    }
    s.entry = entry;
    s.page = page;
    s.textureWidth = float(Texture_Width(t));
    s.textureHeight = float(Texture_Height(t));
}

// Leaves the list and count in place, so a second call without a new Begin emits the same vertices
// again.
void Prim3D_End()
{
    if (s.kind < GR_PRIM_POINTLIST || s.kind > GR_PRIM_TRIANGLEFAN || !s.textureOk) return;
    // Comes before the empty check, so the recorder also receives primitives without vertices.
    if (g_RecordingNode)
    {
        RecorderNode_AddPrimitive(g_RecordingNode, s.kind, s.count, s.list, s.drawColour);
        return;
    }
    if (s.count <= 0) return;
    Texture* texture = s.page >= 0 ? TexturePage_GetTexture(s.page) : nullptr;
    // 36 is the vertex size in bytes and must agree with sizeof(NormalVertex), which sizes the
    // copy below.
    void* out = VertexBatch_Alloc(s.kind, texture, 36, s.count);
    if (out) std::memcpy(out, s.list, sizeof(NormalVertex) * size_t(s.count));
}

void Prim3D_Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Add(x, y, z, nx, ny, nz, u, v, DrawColourWord(), true);
}

void Prim3D_VertexColour(float x, float y, float z, float nx, float ny, float nz, float u, float v, uint32_t colour,
                         double alpha)
{
    Add(x, y, z, nx, ny, nz, u, v, ExplicitColourWord(colour, alpha), false);
}

int Prim3D_Kind()
{
    return s.kind;
}

int Prim3D_Count()
{
    return s.count;
}

// Points at the live list: only the first Prim3D_Count entries are current, later vertices
// overwrite them, and after a split only the last piece is there.
const NormalVertex* Prim3D_Vertices()
{
    return s.list;
}

void Draw3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v)
{
    ShapeScope scope;
    struct Face
    {
        float n[3];
        float p[4][3];
    };
    const Face faces[6] = {
        {{0, 0, -1}, {{x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y1, z1}}},
        {{0, 0, 1}, {{x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}}},
        {{0, 1, 0}, {{x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z1}}},
        {{1, 0, 0}, {{x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z1}}},
        {{0, -1, 0}, {{x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z1}}},
        {{-1, 0, 0}, {{x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z1}}}};
    const float plain[4][2] = {{0, 0}, {0, v}, {h, v}, {h, 0}};
    const float top[4][2] = {{0, 0}, {h, 0}, {h, v}, {0, v}};
    Prim3D_Begin(GR_PRIM_TRIANGLELIST, texture);
    for (int f = 0; f < 6; ++f)
    {
        // Face 1 lists its corners along x first, so it needs the other table to keep u along x
        // and v along y, as on face 0.
        const float(*uv)[2] = f == 1 ? top : plain;
        // Two triangles per face share the diagonal from corner 0 to corner 2, making 36 vertices
        // for the block.
        for (int k : {0, 1, 2, 2, 3, 0})
        {
            const Face& face = faces[f];
            V(face.p[k][0], face.p[k][1], face.p[k][2], face.n[0], face.n[1], face.n[2], uv[k][0], uv[k][1]);
        }
    }
    Prim3D_End();
}

void Draw3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v,
                     bool closed, int steps)
{
    ShapeScope scope;
    float c[129], sn[129];
    steps = AngleTable(steps, c, sn);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    if (closed)
    {
        Prim3D_Begin(GR_PRIM_TRIANGLEFAN, texture);
        V(cx, cy, z2, 0, 0, 1, 0, v);
        for (int i = 0; i <= steps; ++i)
            V(c[i] * rx + cx, sn[i] * ry + cy, z2, 0, 0, 1, 0, v);
        Prim3D_End();
    }
    Prim3D_Begin(GR_PRIM_TRIANGLESTRIP, texture);
    // The extra column repeats the first position with u = h, so the texture does not run
    // backwards at the seam; h = 2 over 4 steps gives 0, 0.5, 1, 1.5, 2.
    for (int i = 0; i <= steps; ++i)
    {
        const float u = float(i * h / steps);
        V(c[i] * rx + cx, sn[i] * ry + cy, z2, c[i], sn[i], 0, u, v);
        V(c[i] * rx + cx, sn[i] * ry + cy, z1, c[i], sn[i], 0, u, 0);
    }
    Prim3D_End();
    if (closed) BaseFan(cx, cy, rx, ry, z1, steps, c, sn, texture);
}

void Draw3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v,
                 bool closed, int steps)
{
    ShapeScope scope;
    float c[129], sn[129];
    steps = AngleTable(steps, c, sn);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    Prim3D_Begin(GR_PRIM_TRIANGLESTRIP, texture);
    for (int i = 0; i <= steps; ++i)
    {
        const float u = float(i * h / steps);
        // The tip is repeated for each column so that each gets its own u; every second triangle
        // of the strip therefore has no area.
        V(cx, cy, z2, 0, 0, 1, u, v);
        V(c[i] * rx + cx, sn[i] * ry + cy, z1, c[i], sn[i], 0, u, 0);
    }
    Prim3D_End();
    if (closed) BaseFan(cx, cy, rx, ry, z1, steps, c, sn, texture);
}

void Draw3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v,
                      int steps)
{
    ShapeScope scope;
    float c[129], sn[129];
    steps = AngleTable(steps, c, sn);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
    const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
    // Half the steps, rounded up: 24 steps give 12 bands, 5 give 3. They run from z2, where the
    // texture's v is 0, down to z1.
    const int bands = (steps + 1) / 2;
    for (int k = 0; k < bands; ++k)
    {
        // One band's b1 is the same expression as the next band's b0, so neighbouring strips meet
        // without gaps.
        const double b0 = k * kPi / bands, b1 = (k + 1) * kPi / bands;
        const float s0 = float(std::sin(b0)), c0 = float(std::cos(b0));
        const float s1 = float(std::sin(b1)), c1 = float(std::cos(b1));
        Prim3D_Begin(GR_PRIM_TRIANGLESTRIP, texture);
        for (int j = 0; j <= steps; ++j)
        {
            const float u = float(j * h / steps);
            V(c[j] * s0 * rx + cx, sn[j] * s0 * ry + cy, c0 * rz + cz, c[j] * s0, sn[j] * s0, c0, u,
              float(k * v / bands));
            V(c[j] * s1 * rx + cx, sn[j] * s1 * ry + cy, c1 * rz + cz, c[j] * s1, sn[j] * s1, c1, u,
              float((k + 1) * v / bands));
        }
        Prim3D_End();
    }
}

void Draw3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v)
{
    ShapeScope scope;
    const float len = float(std::sqrt(double(y2 - y1) * (y2 - y1) + double(x2 - x1) * (x2 - x1)));
    // Without extent in x and y there is no direction to derive a normal from, and the division
    // below would be by zero.
    if (len == 0) return;
    // The normal is the wall's direction turned a quarter in the plane: a wall from (0, 0) to (10,
    // 0) gets (0, -1).
    const float nx = (y2 - y1) / len, ny = -(x2 - x1) / len;
    Prim3D_Begin(GR_PRIM_TRIANGLEFAN, texture);
    V(x1, y1, z1, nx, ny, 0, 0, 0);
    V(x2, y2, z1, nx, ny, 0, h, 0);
    V(x2, y2, z2, nx, ny, 0, h, v);
    V(x1, y1, z2, nx, ny, 0, 0, v);
    Prim3D_End();
}

// Height changes along x only, z1 at x1 and z2 at x2, so the floor can be a ramp.
void Draw3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v)
{
    ShapeScope scope;
    const float len = float(std::sqrt(double(z2 - z1) * (z2 - z1) + double(x2 - x1) * (x2 - x1)));
    if (len == 0) return;
    // Perpendicular to the slope: a run of 4 in x with a rise of 3 has len 5 and the normal (-0.6,
    // 0, 0.8).
    const float nx = -(z2 - z1) / len, nz = (x2 - x1) / len;
    Prim3D_Begin(GR_PRIM_TRIANGLEFAN, texture);
    V(x1, y1, z1, nx, 0, nz, 0, 0);
    V(x1, y2, z1, nx, 0, nz, 0, v);
    V(x2, y2, z2, nx, 0, nz, h, v);
    V(x2, y1, z2, nx, 0, nz, h, 0);
    Prim3D_End();
}
