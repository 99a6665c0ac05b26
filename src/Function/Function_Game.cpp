// The game built-ins: registration, argument conversion and the handlers whose logic is their
// own. The instance, collision and room built-ins join with the instance and room code.
#include "Function/Function_Game.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Register.h"

#include <algorithm>
#include <cmath>

// --- Geometry ------------------------------------------------------------------------------------

int32_t Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2)
{
    // Corners are not sorted: a reversed rectangle holds no point.
    return (x1 <= px && px <= x2 && y1 <= py && py <= y2) ? 1 : 0;
}

int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float ex = x2 - x1, ey = y2 - y1;
    const float fx = x3 - x1, fy = y3 - y1;
    const float gx = px - x1, gy = py - y1;
    const float ee = ex * ex + ey * ey;
    const float ef = ex * fx + ey * fy;
    const float ff = fx * fx + fy * fy;
    const float ge = gx * ex + gy * ey;
    const float gf = gx * fx + gy * fy;
    const float inv = 1.0f / (ee * ff - ef * ef);
    const float u = (ff * ge - ef * gf) * inv;
    const float v = (ee * gf - ef * ge) * inv;
    // Edges through the first vertex count as inside, the far edge does not.
    return (u >= 0.0f && v >= 0.0f && u + v < 1.0f) ? 1 : 0;
}

int32_t Geometry_PointInCircle(float px, float py, float cx, float cy, float radius)
{
    const float dx = px - cx, dy = py - cy;
    const float sum = dx * dx + dy * dy;
    return radius >= float(std::sqrt(double(sum))) ? 1 : 0;
}

int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2)
{
    const float sl = std::min(sx1, sx2), sr = std::max(sx1, sx2), st = std::min(sy1, sy2), sb = std::max(sy1, sy2);
    const float dl = std::min(dx1, dx2), dr = std::max(dx1, dx2), dt = std::min(dy1, dy2), db = std::max(dy1, dy2);
    if (sl >= dl && sr <= dr && st >= dt && sb <= db) return 1;
    if (sl <= dr && sr >= dl && st <= db && sb >= dt) return 2;
    return 0;
}

int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2,
                                     float y2, float x3, float y3)
{
    const int32_t inside = Geometry_PointInTriangle(sx1, sy1, x1, y1, x2, y2, x3, y3) +
                           Geometry_PointInTriangle(sx2, sy1, x1, y1, x2, y2, x3, y3) +
                           Geometry_PointInTriangle(sx2, sy2, x1, y1, x2, y2, x3, y3) +
                           Geometry_PointInTriangle(sx1, sy2, x1, y1, x2, y2, x3, y3);
    return inside == 4 ? 1 : (inside > 0 ? 2 : 0);
}

int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float radius)
{
    const float r2 = radius * radius;
    const float nx = std::min(std::max(cx, sx1), sx2) - cx;
    const float ny = std::min(std::max(cy, sy1), sy2) - cy;
    if (nx * nx + ny * ny > r2) return 0;
    auto within = [&](float x, float y)
    {
        const float dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= r2;
    };
    return (within(sx1, sy1) && within(sx2, sy1) && within(sx2, sy2) && within(sx1, sy2)) ? 1 : 2;
}

// --- Handlers ------------------------------------------------------------------------------------
namespace
{
float F(const Value& v)
{
    return v.Kind() == VALUE_REAL ? float(v.real) : 0.0f;
}

void F_PointInRectangle(Value& result, CInstance*, CInstance*, int, Value* a)
{
    Value_SetReal(result, Geometry_PointInRectangle(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5])));
}

void F_PointInTriangle(Value& result, CInstance*, CInstance*, int, Value* a)
{
    Value_SetReal(result, Geometry_PointInTriangle(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6]),
                                                   F(a[7])));
}

void F_PointInCircle(Value& result, CInstance*, CInstance*, int, Value* a)
{
    Value_SetReal(result, Geometry_PointInCircle(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4])));
}

void F_RectangleInRectangle(Value& result, CInstance*, CInstance*, int, Value* a)
{
    Value_SetReal(result, Geometry_RectangleInRectangle(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]),
                                                        F(a[6]), F(a[7])));
}

void F_RectangleInTriangle(Value& result, CInstance*, CInstance*, int, Value* a)
{
    Value_SetReal(result, Geometry_RectangleInTriangle(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]),
                                                       F(a[6]), F(a[7]), F(a[8]), F(a[9])));
}

void F_RectangleInCircle(Value& result, CInstance*, CInstance*, int, Value* a)
{
    Value_SetReal(result, Geometry_RectangleInCircle(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6])));
}

struct Registration
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

const Registration kGeometryBuiltins[] = {
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};
} // namespace

void GameFunctions_Register()
{
    // TODO: motion, collision, instance, activation, room and game-control built-ins join here,
    // before the geometry group, with the instance and room code.
    for (const Registration& r : kGeometryBuiltins) Code_Function_Add(r.name, r.handler, r.argCount);
}
