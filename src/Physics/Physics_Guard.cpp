// Physics_Guard: value checks ahead of library calls, and the report of a refused call.
#include "Physics/Physics_Guard.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Physics/Physics_Startup.h"

#include <box2d/box2d.h>
#include <cmath>

namespace
{
// Screens numbers, polygon and chain points and mass changes before they reach the physics
// library, and reports calls that are turned down. The geometry tests build on Physics_Finite and
// then apply tolerances taken from the library's own constants. The checks only return a verdict;
// reporting is a separate step through Physics_Refuse, whose target depends on the flag below,
// which only Physics_InstallAssertHandler sets.
bool g_reportAsRuntimeError = false;
}

void Physics_InstallAssertHandler()
{
    g_reportAsRuntimeError = true;
}

void Physics_Refuse(const char* what)
{
    if (g_reportAsRuntimeError)
        Error_ReportRuntime(what, false);
    else
        DebugConsole->Output("%s\n", what);
}

bool Physics_Finite(float v)
{
    return std::isfinite(v) && std::fabs(v) <= kPhysicsMaxValue;
}

bool Physics_Finite(float a, float b)
{
    return Physics_Finite(a) && Physics_Finite(b);
}

bool Physics_Finite(float a, float b, float c, float d)
{
    return Physics_Finite(a, b) && Physics_Finite(c, d);
}

bool Physics_NonNegative(float v)
{
    return Physics_Finite(v) && v >= 0.0f;
}

// Follows the library's own welding and gift wrapping step for step, so that a polygon it would
// call degenerate is caught here.
bool Physics_PolygonIsSafe(const b2Vec2* points, int32_t count)
{
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 v = points[i];
        if (!Physics_Finite(v.x, v.y) || std::fabs(v.x) > 1e9f || std::fabs(v.y) > 1e9f) return false;
        bool unique = true;
        // Welds a point nearer than half the linear slop to one already kept: with the library's
        // usual slop of 0.005, 0.002 apart merges and 0.003 stays. Input order can therefore
        // decide which points survive.
        for (int32_t j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(v, ps[j]) >= (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        if (unique) ps[n++] = v;
    }
    if (n < 3) return false;
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
    {
        const float x = ps[i].x;
        // The rightmost point, lowest y on a tie, is certain to be a hull corner, so the wrap can
        // start and end there.
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) i0 = i, x0 = x;
    }
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;)
    {
        // Stops a wrap that rounding keeps from closing, before it writes past the end of hull.
        if (m >= b2_maxPolygonVertices) return false;
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j)
        {
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product puts j outside the current candidate edge. On a zero one
            // the farther point wins, so points along a straight side drop out of the hull.
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return false;
    float area = 0.0f;
    const b2Vec2 s = ps[hull[0]];
    for (int32_t i = 0; i < m; ++i)
    {
        const b2Vec2 a = ps[hull[i]], b = ps[hull[i + 1 < m ? i + 1 : 0]];
        if ((b - a).LengthSquared() <= b2_epsilon * b2_epsilon * 4.0f) return false;
        area += 0.5f * b2Cross(a - s, b - s);
    }
    return area > 4.0f * b2_epsilon;
}

bool Physics_ChainIsSafe(const b2Vec2* points, int32_t count, bool loop)
{
    if (count < (loop ? 3 : 2)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!Physics_Finite(points[i].x, points[i].y)) return false;
    for (int32_t i = 1; i < count; ++i)
        if (b2DistanceSquared(points[i - 1], points[i]) <= b2_linearSlop * b2_linearSlop) return false;
    // The closing edge of a loop runs from the last point to the first, a pair the loop above does
    // not reach.
    if (loop && b2DistanceSquared(points[count - 1], points[0]) <= b2_linearSlop * b2_linearSlop) return false;
    return true;
}

bool Physics_MassIsSafe(const b2Body* body, const b2Fixture* fixture, float density, const b2Shape* extra,
                        float extraDensity, bool fixedRotation)
{
    // The library gives mass only to dynamic bodies, so other types have nothing to check.
    if (body && body->GetType() != b2_dynamicBody) return true;
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    auto add = [&](const b2Shape* shape, float d)
    {
        if (d == 0.0f) return;
        b2MassData m;
        shape->ComputeMass(&m, d);
        mass += m.mass;
        centre += m.mass * m.center;
        inertia += m.I;
    };
    for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext())
        add(f->GetShape(), f == fixture ? density : f->GetDensity());
    if (extra) add(extra, extraDensity);
    if (!std::isfinite(mass) || !std::isfinite(inertia) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return false;
    if (mass > 0.0f) centre *= 1.0f / mass;
    if (inertia > 0.0f && !fixedRotation)
    {
        // Moves the inertia from the body origin to the centre of mass: mass 2 centred 3 away with
        // inertia 20 leaves 20 - 2*9 = 2, which passes. Zero, negative or NaN fails.
        inertia -= mass * b2Dot(centre, centre);
        if (!(inertia > 0.0f)) return false;
    }
    // A positive mass can be so small that its inverse overflows to infinity; a mass of zero
    // counts as 1 here.
    return std::isfinite(1.0f / (mass > 0.0f ? mass : 1.0f));
}
