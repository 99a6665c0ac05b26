// Physics_Fixture: the fixture record and its table.
#include "Physics/Physics_Fixture.h"

#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <unordered_map>

namespace
{
// Builds shape descriptions one step at a time and keeps them in a table that owns them by id. A
// setter first drops the former shape through ClearShape and then stores its own data; polygons
// and chains start with an empty point list that AddPoint fills, so their setter has to run before
// it. AddPoint also tests a polygon's winding from its third point on. Deleting a table entry
// frees the record together with its point list.
std::unordered_map<int32_t, CPhysicsFixture*> g_fixtures;
int32_t g_lastFixtureId = 0;
} // namespace

CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId) {}

CPhysicsFixture::~CPhysicsFixture()
{
    ClearShape();
}

void CPhysicsFixture::ClearShape()
{
    // Edge, polygon and chain shapes own this buffer, so it is freed before a setter can overwrite
    // the pointer. Nulling it afterwards keeps a later ClearShape from freeing it twice.
    if (points) MemoryManager_Free(points);
    points = nullptr;
    pointCount = pointCapacity = 0;
    kind = PHYSICS_SHAPE_NONE;
}

void CPhysicsFixture::SetCircleShape(float r)
{
    ClearShape();
    kind = PHYSICS_SHAPE_CIRCLE;
    radius = r;
}

void CPhysicsFixture::SetBoxShape(float hw, float hh)
{
    ClearShape();
    kind = PHYSICS_SHAPE_BOX;
    halfWidth = hw, halfHeight = hh;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ClearShape();
    kind = PHYSICS_SHAPE_EDGE;
    points = static_cast<b2Vec2*>(MM_Alloc(sizeof(b2Vec2) * 2, false));
    points[0].Set(x1, y1);
    points[1].Set(x2, y2);
    pointCount = pointCapacity = 2;
}

void CPhysicsFixture::SetPolygonShape()
{
    ClearShape();
    kind = PHYSICS_SHAPE_POLYGON;
    points = static_cast<b2Vec2*>(MM_Alloc(sizeof(b2Vec2) * 8, false));
    pointCapacity = 8;
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    ClearShape();
    kind = PHYSICS_SHAPE_CHAIN;
    chainLoop = loop;
    points = static_cast<b2Vec2*>(MM_Alloc(sizeof(b2Vec2) * 8, false));
    pointCapacity = 8;
}

// Rooms run y downwards, so a polygon that runs clockwise on the screen gives every other point a
// positive cross product against each edge.
bool CPhysicsFixture::ConvexClockwise() const
{
    for (int32_t i = 0; i < pointCount; ++i)
    {
        const b2Vec2 pi = points[i], pn = points[(i + 1) % pointCount];
        const float ex = pn.x - pi.x, ey = pn.y - pi.y;
        for (int32_t j = 0; j < pointCount; ++j)
        {
            if (j == i || j == (i + 1) % pointCount) continue;
            const float dx = points[j].x - pi.x, dy = points[j].y - pi.y;
            const float a = ex * dy, b = ey * dx;
            // Needs a strictly positive result: for (0,0), (10,0), (10,10) the first edge gives
            // 10*10 - 0*10 = 100 and passes, while collinear or repeated points give 0 and fail.
            // The negated test also rejects NaN.
            if (!(a - b > 0.0f))
            {
                char text[128];
                snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                         id);
                Error_ReportRuntime(text, false);
                return false;
            }
        }
    }
    return true;
}

bool CPhysicsFixture::AddPoint(float px, float py)
{
    if (kind == PHYSICS_SHAPE_POLYGON)
    {
        if (pointCount >= 8) return false;
        points[pointCount++].Set(px, py);
        // Fewer than three points have no winding to test. A point that fails the test stays in
        // the list, so later calls check it again.
        return pointCount < 3 || ConvexClockwise();
    }
    if (kind != PHYSICS_SHAPE_CHAIN) return false;
    if (pointCount == pointCapacity)
    {
        // Grows by half, 8 to 12 to 18; the starting capacity of 8 keeps the integer division from
        // yielding no growth.
        pointCapacity = pointCount * 3 / 2;
        points = static_cast<b2Vec2*>(MM_Realloc(points, sizeof(b2Vec2) * pointCapacity));
    }
    points[pointCount++].Set(px, py);
    return true;
}

// --- Table ---------------------------------------------------------------------------------------
CPhysicsFixture* PhysicsFixture_Create()
{
    CPhysicsFixture* f = new CPhysicsFixture(++g_lastFixtureId);
    g_fixtures[f->id] = f;
    return f;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    auto it = g_fixtures.find(id);
    return it == g_fixtures.end() ? nullptr : it->second;
}

bool PhysicsFixture_Delete(int32_t id)
{
    auto it = g_fixtures.find(id);
    if (it == g_fixtures.end()) return false;
    delete it->second;
    g_fixtures.erase(it);
    return true;
}

void PhysicsFixture_Clear()
{
    for (auto& [id, f] : g_fixtures)
        delete f;
    g_fixtures.clear();
}
