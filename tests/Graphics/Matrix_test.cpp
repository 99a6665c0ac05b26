// Matrix builders and the transform store.
#include "Graphics/FakeDevice.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// Matrix_TransformPoint works in place through three pointers, so the point is copied into out
// first; out must hold three floats.
void Transform(const Matrix4& m, float x, float y, float z, float out[3])
{
    out[0] = x, out[1] = y, out[2] = z;
    Matrix_TransformPoint(&m, &out[0], &out[1], &out[2]);
}
} // namespace

TEST(Matrix, RotationsTurnTheWayTheEngineExpects)
{
    Matrix4 z;
    Matrix_BuildRotationZ(&z, 90);
    float p[3];
    Transform(z, 1, 0, 0, p);
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], -1, 1e-6);

    // The axis has length 2 to show that the builder normalises it. Turning -90 about +z must
    // equal Matrix_BuildRotationZ at +90, so the two builders count angles in opposite directions.
    Vec3 axis = {0, 0, 2};
    Matrix4 a;
    Matrix_BuildRotationAxis(&a, &axis, -90);
    EXPECT_FLOAT_EQ(axis.z, 1.0f); // normalised in place
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], z.m[i], 1e-6) << i;

    Matrix4 x, y;
    Matrix_BuildRotationX(&x, 90);
    Transform(x, 0, 1, 0, p);
    EXPECT_NEAR(p[2], -1, 1e-6);
    Matrix_BuildRotationY(&y, 90);
    Transform(y, 0, 0, 1, p);
    EXPECT_NEAR(p[0], -1, 1e-6);
}

TEST(Matrix, BuildAppliesRotationFirstThenWorldAxisScale)
{
    Matrix4 m;
    Matrix_Build(&m, 0, 0, 0, 0, 0, 0, 2, 1, 1);
    const float scale[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.m[i], scale[i]) << i;
    // The angle here is in radians, unlike the degrees of Matrix_BuildRotationZ, and a positive
    // one takes +x to +y. Point (1, 0, 0) turns to (0, 1, 0), which the x scale leaves alone,
    // giving y = 6 + 1; scaling first would give 8. Point (0, 1, 0) turns to (-1, 0, 0) and is
    // then doubled, giving x = 5 - 2.
    Matrix_Build(&m, 5, 6, 7, 0, 0, M_PI / 2, 2, 1, 1);
    float p[3];
    Transform(m, 1, 0, 0, p);
    EXPECT_NEAR(p[0], 5, 1e-6);
    EXPECT_NEAR(p[1], 7, 1e-6); // (0, 1, 0) + translation
    Transform(m, 0, 1, 0, p);
    EXPECT_NEAR(p[0], 5 - 2, 1e-6);
    EXPECT_NEAR(p[1], 6, 1e-6);
}

TEST(Matrix, ViewAndProjectionBuilders)
{
    Matrix4 m;
    const Vec3 from = {0, 0, -10}, to = {0, 0, 0}, up = {0, 1, 0};
    Matrix_BuildLookAt(&m, &from, &to, &up);
    // Indices divisible by 5 are the diagonal; element 14 is the z translation, 10 because the eye
    // stands 10 units behind the origin.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], (i % 5 == 0) ? 1.0f : (i == 14 ? 10.0f : 0.0f), 1e-6) << i;

    // The negative height flips y: 180 / (-360 / 2) = -1. A point on the near plane, z = 1, gets
    // depth 0.
    Matrix_BuildOrtho(&m, 640, -360, 1, 32000);
    float p[3];
    Transform(m, 320, 180, 1, p);
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[1], -1, 1e-6);
    EXPECT_NEAR(p[2], 0, 1e-6);

    // Element 5 is 1 / tan(45 degrees) = 1, and element 0 is that divided by the aspect of 2.
    Matrix_BuildPerspectiveFov(&m, M_PI / 2, 2.0, 1, 101);
    EXPECT_NEAR(m.m[0], 0.5, 1e-6);
    EXPECT_NEAR(m.m[5], 1.0, 1e-6);
    EXPECT_NEAR(m.m[10], 101.0 / 100.0, 1e-6);
    EXPECT_EQ(m.m[11], 1.0f);
    EXPECT_NEAR(m.m[14], -1.01, 1e-6);
    EXPECT_EQ(m.m[15], 0.0f);
    // A 4 x 2 near plane at distance 1 gives 2 * 1 / 4 and 2 * 1 / 2, the same scales as above.
    Matrix_BuildPerspective(&m, 4, 2, 1, 101);
    EXPECT_NEAR(m.m[0], 0.5, 1e-6);
    EXPECT_NEAR(m.m[5], 1.0, 1e-6);
}

TEST(Matrix, MultiplyAppliesTheLeftMatrixFirst)
{
    Matrix4 t, r, tr;
    Matrix_Build(&t, 10, 0, 0, 0, 0, 0, 1, 1, 1);
    Matrix_BuildRotationZ(&r, 90);
    // The origin moves to (10, 0, 0) and then turns to (0, -10, 0); the other order would leave it
    // at (10, 0, 0).
    Matrix_Multiply(&tr, &t, &r); // translate, then rotate
    float p[3];
    Transform(tr, 0, 0, 0, p);
    EXPECT_NEAR(p[0], 0, 1e-5);
    EXPECT_NEAR(p[1], -10, 1e-5);
}

TEST(TransformStore, ProjectionKeepsTheHalfPixelShiftAndProductsFollow)
{
    FakeDeviceScope scope;
    // The expected shifts depend on this size: -1 / 800 = -0.00125 and 1 / 600 = 0.0016667.
    Graphics_SetDeviceViewport(0, 0, 800, 600);
    g_GR_DrawOffsetX = g_GR_DrawOffsetY = 0.0f;
    Matrix4 identity, got;
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &identity);
    GR_GetMatrix(GR_MATRIX_PROJECTION, &got);
    EXPECT_FLOAT_EQ(got.m[12], -0.00125f);
    EXPECT_FLOAT_EQ(got.m[13], 0.0016666667f);
    EXPECT_EQ(g_GR_DrawOffsetX, 1.0f);
    EXPECT_EQ(g_GR_DrawOffsetY, 1.0f);
    // The device gets the shifted matrix for points and lines and the plain one for triangles.
    EXPECT_FLOAT_EQ(scope.device.lastProjection[12], -0.00125f);
    EXPECT_FLOAT_EQ(scope.device.lastProjectionUnshifted[12], 0.0f);

    Matrix4 world;
    Matrix_Build(&world, 3, 4, 5, 0, 0, 0, 1, 1, 1);
    GR_SetMatrix(GR_MATRIX_WORLD, &world);
    GR_SetMatrix(GR_MATRIX_VIEW, &identity);
    const Matrix4* store = GR_GetMatrixStore();
    EXPECT_FLOAT_EQ(store[GR_MATRIX_WORLDVIEW].m[12], 3.0f);
    EXPECT_FLOAT_EQ(store[GR_MATRIX_WORLDVIEWPROJ].m[12], 3.0f - 0.00125f);
    EXPECT_EQ(scope.device.Count("Transform 256"), 1);
    // The count for "Transform 2" takes in the "Transform 256" calls as well, so those are
    // subtracted.
    EXPECT_EQ(scope.device.Count("Transform 2") - scope.device.Count("Transform 256"), 1);

    // Without the nudge the projection is stored as given.
    GR_SetProjectionNudge(false);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &identity);
    GR_GetMatrix(GR_MATRIX_PROJECTION, &got);
    EXPECT_EQ(got.m[12], 0.0f);
    // The setting outlives this test, so it is turned on again for the tests that follow.
    GR_SetProjectionNudge(true);
}

TEST(TransformStore, ChangingATransformFlushesTheBatchFirst)
{
    FakeDeviceScope scope;
    VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 3);
    Matrix4 identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    // The whole call list is compared, so the pending triangle must be drawn before the new world
    // matrix arrives, with no other device call recorded.
    const std::vector<std::string> expected = {"Bind 0 0", "Draw 4 3 1", "Transform 256"};
    EXPECT_EQ(scope.device.calls, expected);
}
