// Which texels are opaque and which texels a draw's quads can read (src/Linux/GraphicsM_Opaque):
// a draw goes with blending off only when every fragment reads an opaque texel.
#include "Linux/GraphicsM_Opaque.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// An 8 x 4 page: columns 0..3 opaque, column 4 transparent (the gap between two images), columns
// 5..7 half transparent.
std::vector<uint32_t> PagePixels()
{
    std::vector<uint32_t> pixels(8 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            pixels[size_t(y) * 8 + size_t(x)] = x < 4 ? 0xFF406080u : x == 4 ? 0u : 0x80406080u;
    return pixels;
}

GLOpaqueTexels Page()
{
    GLOpaqueTexels page(8, 4);
    const std::vector<uint32_t> pixels = PagePixels();
    page.Upload(0, 0, 8, 4, pixels.data(), 8 * 4);
    return page;
}

struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A quad as texture-page quads are written: corners around from the top left, u along x.
void AddQuad(std::vector<Vertex>& out, float x, float y, float w, float h, float u0, float v0, float u1,
             float v1)
{
    out.push_back({x, y, 0, 0xFFFFFFFF, u0 / 8, v0 / 4});
    out.push_back({x + w, y, 0, 0xFFFFFFFF, u1 / 8, v0 / 4});
    out.push_back({x + w, y + h, 0, 0xFFFFFFFF, u1 / 8, v1 / 4});
    out.push_back({x, y + h, 0, 0xFFFFFFFF, u0 / 8, v1 / 4});
}

bool ReadsOpaque(const GLOpaqueTexels& page, const std::vector<Vertex>& quads, bool point = true,
                 bool clamp = true)
{
    const GLPlacement place = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    return GLQuads_ReadOpaque(quads.data(), sizeof(Vertex), 16, int(quads.size() / 4), place, page, point,
                              clamp, clamp);
}
} // namespace

TEST(GLOpaque, QuadsReadOnlyTheTexelsTheyCover)
{
    const GLOpaqueTexels page = Page();
    EXPECT_FALSE(page.AllOpaque());
    EXPECT_FALSE(page.NoneOpaque());
    struct Case
    {
        const char* what;
        float x, y, w, h, u0, v0, u1, v1;
        bool point, clamp, opaque;
    };
    // Texel coordinates: the opaque image is 0..4 by 0..4; the gap starts at 4.
    const Case cases[] = {
        {"the image at whole pixels", 10, 10, 4, 4, 0, 0, 4, 4, true, true, true},
        {"twice its size", 10, 10, 8, 8, 0, 0, 4, 4, true, true, true},
        {"at a fraction of a pixel", 10.3f, 7.7f, 4, 4, 0, 0, 4, 4, true, true, true},
        {"mirrored", 10, 10, 4, 4, 4, 0, 0, 4, true, true, true},
        {"an edge on a pixel centre", 10.5f, 10, 4, 4, 0, 0, 4, 4, true, true, false},
        {"an edge near a pixel centre", 10, 10.45f, 4, 4, 0, 0, 4, 4, true, true, false},
        {"edges an eighth from pixel centres", 10.375f, 9.625f, 4, 4, 0, 0, 4, 4, true, true, true},
        {"edges just inside an eighth", 10.376f, 9.624f, 4, 4, 0, 0, 4, 4, true, true, false},
        {"at negative places", -10.3f, -7.7f, 4, 4, 0, 0, 4, 4, true, true, true},
        {"reaching into the gap", 10, 10, 5, 4, 0, 0, 5, 4, true, true, false},
        {"the half-transparent image", 10, 10, 3, 4, 5, 0, 8, 4, true, true, false},
        {"stretched eight times", 10, 10, 32, 4, 0, 0, 4, 4, true, true, false},
        {"filtered up to its edge (reads the gap)", 10, 10, 4, 4, 0, 0, 4, 4, false, true, false},
        {"filtered a texel inside its edge", 10, 10, 2, 4, 1, 0, 3, 4, false, true, true},
        {"past the texture's edge, clamped", 10, 10, 5, 4, -1, 0, 4, 4, true, true, true},
        {"past the texture's edge, repeated", 10, 10, 5, 4, -1, 0, 4, 4, true, false, false},
    };
    for (const Case& c : cases)
    {
        std::vector<Vertex> quads;
        AddQuad(quads, c.x, c.y, c.w, c.h, c.u0, c.v0, c.u1, c.v1);
        EXPECT_EQ(ReadsOpaque(page, quads, c.point, c.clamp), c.opaque) << c.what;
    }

    // A turned quad is not followed; neither is a second quad unlike the first.
    std::vector<Vertex> turned;
    AddQuad(turned, 10, 10, 4, 4, 0, 0, 4, 4);
    turned[1].y += 1;
    turned[2].y += 1;
    EXPECT_FALSE(ReadsOpaque(page, turned));
    std::vector<Vertex> two;
    AddQuad(two, 10, 10, 4, 4, 0, 0, 4, 4);
    AddQuad(two, 20, 10, 4, 4, 0, 0, 4, 4);
    EXPECT_TRUE(ReadsOpaque(page, two));
    AddQuad(two, 30, 10, 3, 4, 5, 0, 8, 4);
    EXPECT_FALSE(ReadsOpaque(page, two));
}

TEST(GLOpaque, TexelsFollowUploadsAndCopies)
{
    GLOpaqueTexels page = Page();
    std::vector<Vertex> quad;
    AddQuad(quad, 10, 10, 4, 4, 0, 0, 4, 4);
    // A copy into the image: its texels are no longer known.
    page.Forget({2, 1, 3, 2});
    EXPECT_FALSE(ReadsOpaque(page, quad));
    // An upload of opaque texels over it (a 1 x 1 block from a wider row) and over the rest.
    const uint32_t row[3] = {0xFFFFFFFF, 0xFF000000, 0x00000000};
    page.Upload(2, 1, 1, 1, row, sizeof row);
    EXPECT_TRUE(ReadsOpaque(page, quad));
    const std::vector<uint32_t> opaque(8 * 4, 0xFF102030);
    page.Upload(0, 0, 8, 4, opaque.data(), 8 * 4);
    EXPECT_TRUE(page.AllOpaque());
    // An upload partly outside the texture notes only what lies inside.
    const uint32_t edge[2] = {0xFF000000, 0xFE000000};
    page.Upload(6, 3, 4, 1, edge, 4 * 4);
    EXPECT_FALSE(page.AllOpaque());
    EXPECT_TRUE(page.Opaque({0, 0, 8, 3}));
    EXPECT_FALSE(page.Opaque({7, 3, 8, 4}));
    EXPECT_FALSE(page.Opaque({0, 0, 9, 1})); // past the texture
    page.Forget({-5, -5, 50, 50});
    EXPECT_TRUE(page.NoneOpaque());
}
