// Batching rules: requests merge while primitive type, texture and layout stay equal; strips and
// fans never merge; a pending state change flushes first; quads merge up to the batch limit;
// buffers start again from the front once their batch is drawn.
#include "Graphics/FakeDevice.h"
#include "Graphics/Graphics_DrawOrder.h"
#include "Graphics/Graphics_DrawState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
void Quad(Texture* t)
{
    TexturedVertex* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, t, 24, 6));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 6; ++i)
        v[i] = {float(i), 0, 0, 0xFFFFFFFF, 0, 0};
}
} // namespace

TEST(VertexBatch, MergesWhileTypeTextureAndLayoutStayEqual)
{
    FakeDeviceScope scope;
    Texture* a = Texture_Create(16, 16, false, false, GR_TEXFMT_A8R8G8B8);
    Texture* b = Texture_Create(16, 16, false, false, GR_TEXFMT_A8R8G8B8);
    Quad(a);
    Quad(a);
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 1u);
    EXPECT_EQ(scope.device.draws[0].vertexCount, 12);
    EXPECT_EQ(scope.device.draws[0].primitiveCount, 4);
    EXPECT_EQ(scope.device.draws[0].texture, a->deviceTexture);

    scope.device.draws.clear();
    Quad(a);
    Quad(b);
    Quad(a);
    // Same type and texture but another layout: a new batch too.
    VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, a, 16, 3);
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 4u);
    EXPECT_EQ(scope.device.draws[1].texture, b->deviceTexture);
    EXPECT_EQ(scope.device.draws[3].stride, 16);
    EXPECT_EQ(scope.device.draws[3].format, uint32_t(GR_FVF_XYZ | GR_FVF_DIFFUSE));
}

TEST(VertexBatch, StripsAndFansAlwaysStartANewBatch)
{
    FakeDeviceScope scope;
    for (int type : {GR_PRIM_LINESTRIP, GR_PRIM_TRIANGLESTRIP, GR_PRIM_TRIANGLEFAN})
    {
        scope.device.draws.clear();
        VertexBatch_Alloc(type, nullptr, 16, 4);
        VertexBatch_Alloc(type, nullptr, 16, 4);
        GraphicsFlush();
        EXPECT_EQ(scope.device.draws.size(), 2u) << type;
    }
}

TEST(VertexBatch, PendingStateChangeFlushesBeforeTheNextRequest)
{
    FakeDeviceScope scope;
    Quad(nullptr);
    g_RenderStateCache.SetState(GR_STATE_SRCBLEND, 2);
    Quad(nullptr);
    // The first quad is drawn with the old state, then the new state goes out.
    ASSERT_GE(scope.device.calls.size(), 2u);
    EXPECT_EQ(scope.device.calls[scope.device.calls.size() - 2].rfind("Draw 4 6 2", 0), 0u);
    EXPECT_EQ(scope.device.calls.back(), "RS 19 2");
    GraphicsFlush();
    EXPECT_EQ(scope.device.draws.size(), 2u);

    // A flush with no open batch only applies pending states.
    scope.device.calls.clear();
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, 1);
    GraphicsFlush();
    const std::vector<std::string> expected = {"RS 7 1"};
    EXPECT_EQ(scope.device.calls, expected);
}

TEST(VertexBatch, IncompletePrimitivesDrawNothing)
{
    FakeDeviceScope scope;
    VertexBatch_Alloc(GR_PRIM_LINESTRIP, nullptr, 16, 1);
    GraphicsFlush();
    VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 2);
    GraphicsFlush();
    VertexBatch_Alloc(GR_PRIM_LINELIST, nullptr, 16, 1);
    GraphicsFlush();
    EXPECT_TRUE(scope.device.draws.empty());
    // The next batch still starts where it should and draws its own vertices only.
    Quad(nullptr);
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 1u);
    EXPECT_EQ(scope.device.draws[0].vertexCount, 6);
}

TEST(VertexBatch, ReturnGivesBackTheTailOfTheOpenBatch)
{
    FakeDeviceScope scope;
    VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 12);
    VertexBatch_Return(6);
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 1u);
    EXPECT_EQ(scope.device.draws[0].vertexCount, 6);
}

TEST(VertexBatch, BuffersAreRewoundOnceTheirBatchIsDrawn)
{
    FakeDeviceScope scope;
    // One buffer per layout, big enough for a whole batch of quads from the start.
    VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 30000);
    GraphicsFlush();
    EXPECT_EQ(VertexBatch_GetStats().bufferCount, 1);
    EXPECT_EQ(VertexBatch_GetStats().bufferBytes, int64_t(VertexBatch_MaxVertices()) * 16);
    // The device copied that batch: the next ones start at the front again, frame after frame.
    for (int frame = 0; frame < 10; ++frame)
    {
        for (int batch = 0; batch < 4; ++batch)
        {
            VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 30000);
            GraphicsFlush();
        }
        VertexBatch_FrameEnd();
    }
    EXPECT_EQ(VertexBatch_GetStats().bufferCount, 1);
    // A larger request grows that buffer; another layout has its own.
    VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 70000);
    Quad(nullptr);
    GraphicsFlush();
    EXPECT_EQ(VertexBatch_GetStats().bufferCount, 2);
    EXPECT_EQ(VertexBatch_GetStats().bufferBytes, 70000 * 16 + int64_t(VertexBatch_MaxVertices()) * 24);
    EXPECT_EQ(scope.device.draws.size(), 43u);
    EXPECT_EQ(VertexBatch_GetStats().trianglesThisFrame, 70000 / 3 + 2); // since the last frame end
}

TEST(VertexBatch, QuadsMergeUpToTheBatchLimitAndGoToDevicesAsTriangleLists)
{
    FakeDeviceScope scope;
    Texture* t = Texture_Create(16, 16, false, false, GR_TEXFMT_A8R8G8B8);
    for (int q = 0; q < 2; ++q)
    {
        TexturedVertex* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(t, 24, 1));
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 4; ++i)
            v[i] = {float(q * 4 + i), 0, 0, 0xFFFFFFFF, 0, 0};
    }
    GraphicsFlush();
    // A device without indexed quads gets each as the triangles (0, 1, 2) and (2, 3, 0).
    ASSERT_EQ(scope.device.draws.size(), 1u);
    const FakeDraw& d = scope.device.draws[0];
    EXPECT_EQ(d.type, GR_PRIM_TRIANGLELIST);
    EXPECT_EQ(d.vertexCount, 12);
    EXPECT_EQ(d.primitiveCount, 4);
    EXPECT_EQ(d.texture, t->deviceTexture);
    const float want[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    for (int i = 0; i < 12; ++i)
    {
        float x;
        std::memcpy(&x, d.bytes.data() + size_t(i) * 24, sizeof x);
        EXPECT_EQ(x, want[i]) << i;
    }

    // Quads and a triangle list of the same texture are separate batches; a batch holds at most
    // VertexBatch_MaxQuads() quads, and a larger request is refused.
    scope.device.draws.clear();
    Quad(t);
    ASSERT_NE(VertexBatch_AllocQuads(t, 24, VertexBatch_MaxQuads()), nullptr);
    ASSERT_NE(VertexBatch_AllocQuads(t, 24, 1), nullptr);
    EXPECT_EQ(VertexBatch_AllocQuads(t, 24, VertexBatch_MaxQuads() + 1), nullptr);
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 3u);
    EXPECT_EQ(scope.device.draws[1].vertexCount, VertexBatch_MaxQuads() * 6);
    EXPECT_EQ(scope.device.draws[2].vertexCount, 6);
}

TEST(VertexBatch, FreeingTheBatchTextureDetachesIt)
{
    FakeDeviceScope scope;
    Texture* t = Texture_Create(8, 8, false, false, GR_TEXFMT_A8R8G8B8);
    Quad(t);
    Texture_Free(t);
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 1u);
    EXPECT_EQ(scope.device.draws[0].texture, 0u);
}

TEST(VertexBuffer, StaticBuffersUploadOnceWithinTheirCapacityAndDrawWithoutCopies)
{
    FakeDeviceScope scope;
    BatchVertexBuffer buffer = {};
    EXPECT_EQ(VertexBuffer_CreateDevice(&buffer, GR_FVF_XYZ | GR_FVF_DIFFUSE, 4, 0), 1);
    EXPECT_EQ(buffer.stride, 16);
    EXPECT_FALSE(VertexBuffer_IsReady(&buffer));
    ColourVertex data[6] = {};
    for (int i = 0; i < 6; ++i)
        data[i] = {float(i), 0, 0, 0xFF000000u | uint32_t(i)};
    VertexBuffer_Upload(&buffer, data, sizeof(data)); // two vertices more than it holds
    ASSERT_TRUE(VertexBuffer_IsReady(&buffer));
    ASSERT_EQ(scope.device.statics.size(), 1u);
    EXPECT_EQ(scope.device.statics[0].size(), 4u * 16u);
    VertexBuffer_Draw(GR_PRIM_TRIANGLESTRIP, 6, nullptr, &buffer);
    VertexBuffer_Draw(GR_PRIM_TRIANGLESTRIP, 6, nullptr, &buffer);
    VertexBuffer_Draw(GR_PRIM_TRIANGLELIST, 0, nullptr, &buffer);
    ASSERT_EQ(scope.device.draws.size(), 2u);
    EXPECT_EQ(scope.device.draws[0].vertexCount, 4);
    EXPECT_EQ(scope.device.draws[0].staticBuffer, 1u);
    EXPECT_EQ(scope.device.Count("Static "), 1); // drawn twice, uploaded once
    EXPECT_EQ(scope.device.Count("Draw "), 0);
    VertexBuffer_ReleaseDevice(&buffer);
    EXPECT_FALSE(VertexBuffer_IsReady(&buffer));
    VertexBuffer_Draw(GR_PRIM_TRIANGLESTRIP, 4, nullptr, &buffer); // released: nothing
    EXPECT_EQ(scope.device.draws.size(), 2u);
}

namespace
{
// An untextured strip 10 pixels square at (x, 0), and the x of a draw's first vertex.
void Strip(float x)
{
    auto* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLESTRIP, nullptr, 24, 4));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 4; ++i)
        v[i] = {x + float(i % 2) * 10, float(i / 2) * 10, 0, 0xFFFFFFFF, 0, 0};
}
float FirstX(const FakeDraw& d)
{
    float x;
    std::memcpy(&x, d.bytes.data(), sizeof x);
    return x;
}
// Each draw's first x and the source blend the device had for it.
std::vector<std::pair<float, int>> DrawsWithBlend(const FakeDevice& device)
{
    std::vector<std::pair<float, int>> out;
    int blend = -1;
    size_t draw = 0;
    for (const std::string& call : device.calls)
    {
        unsigned state = 0, value = 0;
        if (std::sscanf(call.c_str(), "RS %u %u", &state, &value) == 2 && state == GR_RS_SRCBLEND)
            blend = int(value);
        else if (call.rfind("Draw ", 0) == 0)
            out.emplace_back(FirstX(device.draws[draw++]), blend);
    }
    return out;
}
} // namespace

TEST(VertexBatch, BlendChangesKeepUntexturedBatchesBackWhereTheirPixelsCannotMeet)
{
    FakeDeviceScope scope;
    Matrix4 identity, ortho;
    Matrix_Identity(&identity);
    Matrix_BuildOrtho(&ortho, 640, 480, 0, 1);
    GR_SetMatrix(GR_MATRIX_VIEW, &identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &ortho);
    GraphicsFlush();
    // Subtract, add; the same 100 pixels away; then again over the first pair.
    auto scene = [&]
    {
        scope.device.calls.clear();
        scope.device.draws.clear();
        for (float x : {0.0f, 100.0f, 5.0f})
        {
            GR_SetBlendMode(3);
            Strip(x);
            GR_SetBlendMode(1);
            Strip(x);
        }
        GR_SetBlendMode(0);
        GraphicsFlush();
        return DrawsWithBlend(scope.device);
    };
    const int subtract = int(GR_TranslateBlend(1)), add = int(GR_TranslateBlend(5));
    // The second pair moves before the first pair's walls; the third meets the first and waits.
    const std::vector<std::pair<float, int>> kept = {{0, subtract}, {100, subtract}, {0, add},
                                                     {100, add},    {5, subtract},   {5, add}};
    EXPECT_EQ(scene(), kept);
    DrawOrder_SetEnabled(false);
    const std::vector<std::pair<float, int>> inTurn = {{0, subtract}, {0, add},      {100, subtract},
                                                       {100, add},    {5, subtract}, {5, add}};
    EXPECT_EQ(scene(), inTurn);
    DrawOrder_SetEnabled(true);

    // Any other state waiting draws what is kept first; a textured batch is drawn after it.
    scope.device.calls.clear();
    scope.device.draws.clear();
    GR_SetBlendMode(3);
    Strip(0);
    GR_SetBlendMode(1);
    Strip(200);
    EXPECT_TRUE(scope.device.draws.empty());
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, 1);
    Strip(300);
    ASSERT_EQ(scope.device.draws.size(), 2u);
    EXPECT_EQ(scope.device.calls.back(), "RS 7 1");
    Texture* t = Texture_Create(16, 16, false, false, GR_TEXFMT_A8R8G8B8);
    Quad(t);
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 4u);
    EXPECT_EQ(FirstX(scope.device.draws[2]), 300);
    EXPECT_EQ(scope.device.draws[3].texture, t->deviceTexture);
    GR_SetBlendMode(0);
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, 0);
    GraphicsFlush();
}
