// Geometry built-ins: which edges and corners count as inside.
#include "Function/Function_Game.h"

#include <gtest/gtest.h>

TEST(GameGeometry, PointTests)
{
    struct Case
    {
        float p[2];
        float r[4];
        int32_t expect;
    } rects[] = {
        {{5, 5}, {0, 0, 10, 10}, 1}, {{0, 10}, {0, 0, 10, 10}, 1}, {{10.001f, 5}, {0, 0, 10, 10}, 0},
        {{5, 5}, {10, 10, 0, 0}, 0}, // corners are not sorted
    };
    for (const Case& c : rects)
        EXPECT_EQ(Geometry_PointInRectangle(c.p[0], c.p[1], c.r[0], c.r[1], c.r[2], c.r[3]), c.expect)
            << c.p[0] << "," << c.p[1];

    // Triangle (0,0) (10,0) (0,10): edges through the first vertex are inside, the far edge is not.
    struct Tri
    {
        float x, y;
        int32_t expect;
    } tri[] = {{0, 0, 1}, {10, 0, 0}, {0, 10, 0}, {5, 0, 1}, {0, 5, 1}, {5, 5, 0}, {2, 2, 1}, {-1, 1, 0}};
    for (const Tri& t : tri) EXPECT_EQ(Geometry_PointInTriangle(t.x, t.y, 0, 0, 10, 0, 0, 10), t.expect) << t.x << "," << t.y;

    EXPECT_EQ(Geometry_PointInCircle(3, 4, 0, 0, 5), 1); // on the rim
    EXPECT_EQ(Geometry_PointInCircle(3, 4.01f, 0, 0, 5), 0);
}

TEST(GameGeometry, RectangleTests)
{
    EXPECT_EQ(Geometry_RectangleInRectangle(10, 10, 0, 0, 0, 0, 20, 20), 1); // normalised
    EXPECT_EQ(Geometry_RectangleInRectangle(0, 0, 20, 20, 0, 0, 20, 20), 1); // edges coincide
    EXPECT_EQ(Geometry_RectangleInRectangle(15, 15, 30, 30, 0, 0, 20, 20), 2);
    EXPECT_EQ(Geometry_RectangleInRectangle(20, 0, 30, 5, 0, 0, 20, 20), 2); // touching edges overlap
    EXPECT_EQ(Geometry_RectangleInRectangle(21, 0, 30, 5, 0, 0, 20, 20), 0);

    EXPECT_EQ(Geometry_RectangleInTriangle(1, 1, 2, 2, 0, 0, 10, 0, 0, 10), 1);
    EXPECT_EQ(Geometry_RectangleInTriangle(4, 4, 8, 8, 0, 0, 10, 0, 0, 10), 2);
    EXPECT_EQ(Geometry_RectangleInTriangle(-50, -50, 50, 50, 0, 0, 10, 0, 0, 10), 0); // only corners count

    EXPECT_EQ(Geometry_RectangleInCircle(-1, -1, 1, 1, 0, 0, 5), 1);
    EXPECT_EQ(Geometry_RectangleInCircle(-100, -100, 100, 100, 0, 0, 5), 2); // holds the whole circle
    EXPECT_EQ(Geometry_RectangleInCircle(10, 10, 20, 20, 0, 0, 5), 0);
}
