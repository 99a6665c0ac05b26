// Script vertex buffers on the OpenGL device: user formats reach the attributes by the location
// table (two-float positions, normalised colours, plain bytes), and a frozen buffer draws the
// pixels its copied twin draws.
#include "Linux/GLTestDevice.h"

#include "Buffer/Buffer_Vertex.h"
#include "Graphics/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <gtest/gtest.h>
#include <new>

namespace
{
class GLVertexBuffer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
    }
    void TearDown() override
    {
        if (!g_GRDevice) return;
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        GLTest_End();
    }
    // A position (two floats) and colour format.
    static CVertexFormat* PositionColour()
    {
        CVertexFormat* f = new (MM_Alloc(sizeof(CVertexFormat), true)) CVertexFormat();
        f->AddElement(VF_TYPE_FLOAT2, VF_USAGE_POSITION, 1);
        f->AddElement(VF_TYPE_COLOUR, VF_USAGE_COLOUR, 2);
        VertexFormat_Register(f);
        f->CreateDeclaration();
        return f;
    }
    // A finished buffer holding a quad (x1..x2, 0..h) as a triangle list of one colour.
    static VertexBuffer* Quad(const CVertexFormat* f, float x1, float x2, float h, uint32_t argb)
    {
        VertexBuffer* b = VertexBuffer_Get(VertexBuffer_Create(256));
        const float corners[6][2] = {{x1, 0}, {x2, 0}, {x1, h}, {x2, 0}, {x2, h}, {x1, h}};
        for (int i = 0; i < 6; ++i)
        {
            std::memcpy(b->data + i * 12, corners[i], 8);
            std::memcpy(b->data + i * 12 + 8, &argb, 4);
        }
        b->finishedFormat = const_cast<CVertexFormat*>(f);
        b->vertexCount = 6;
        b->writtenLength = 72;
        return b;
    }
};

TEST_F(GLVertexBuffer, CopiedAndFrozenBuffersDrawTheSamePixels)
{
    const CVertexFormat* f = PositionColour();
    VertexBuffer* copied = Quad(f, 0, 32, 40, 0xFF20C040u);
    VertexBuffer* frozen = Quad(f, 32, 64, 40, 0xFF20C040u);
    ASSERT_TRUE(VertexBuffer_Freeze(frozen));
    VertexBuffer_Submit(copied, GR_PRIM_TRIANGLELIST, nullptr);
    VertexBuffer_Submit(frozen, GR_PRIM_TRIANGLELIST, nullptr);
    GraphicsFlush();
    for (int x : {0, 16, 31, 32, 48, 63})
    {
        EXPECT_EQ(GLTest_Pixel(x, 10), 0xFF20C040u) << x;
        EXPECT_EQ(GLTest_Pixel(x, 39), 0xFF20C040u) << x;
        EXPECT_EQ(GLTest_Pixel(x, 40) & 0xFFFFFF, 0u) << x;
    }
}
} // namespace
