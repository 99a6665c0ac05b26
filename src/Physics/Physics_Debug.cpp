// Physics_Debug: world debug drawing through the library, the particles of the runner's own layer
// (the library's b2Draw has no particle slot), and the per-instance drawing of fixtures and joints.
#include "Physics/Physics_Debug.h"

#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Primitive.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_Particles.h"
#include "Physics/Physics_World.h"

#include <cmath>

namespace
{
// An ellipse in the box around centre of radius metres, k pixels a metre.
void EllipseAround(const b2Vec2& centre, float radius, float k, bool outline)
{
    // The ellipse is given by its box corners: centre (2, 3), radius 0.5 and k 32 give (48, 80) to
    // (80, 112).
    Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
                 outline);
}

// Each particle in its own colour (bytes red, green, blue from the low end): an outline of the
// particles' radius around its centre. Particles deleted since the last update are still there
// until it compacts them, as they still are for the scripts.
void DrawParticles(const CPhysicsParticles& particles, float k)
{
    for (int32_t i = 0; i < particles.Count(); ++i)
    {
        const uint32_t c = particles.colour[i];
        Draw_SetColour(Colour_FromRGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        EllipseAround(particles.position[i], particles.radius, k, true);
    }
}

// The library calls these methods from the world's DebugDraw, with coordinates in metres. Each one
// sets the draw colour, multiplies by K() to get pixels and draws at once; the colour is not put
// back afterwards. The world pointer is borrowed, so the world must outlive this object.
class DebugRender : public b2Draw
{
  public:
    explicit DebugRender(CPhysicsWorld* w) : owner(w) {}

    void DrawPolygon(const b2Vec2* v, int32 count, const b2Color& c) override
    {
        SetColour(c);
        const float k = K();
        for (int32 i = 0; i < count; ++i)
        {
            const b2Vec2& a = v[i];
            // The modulo closes the outline: with four vertices the last edge runs from 3 to 0.
            const b2Vec2& b = v[(i + 1) % count];
            Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
        }
    }
    void DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& c) override
    {
        SetColour(c);
        const float k = K();
        // Fills the polygon as a fan of triangles from vertex 0, which suits the library's convex
        // polygons. Four vertices give (0,1,2) and (0,2,3); fewer than three draw nothing.
        for (int32 i = 1; i + 1 < count; ++i)
            Draw_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k, false);
    }
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& c) override
    {
        SetColour(c);
        EllipseAround(centre, radius, K(), true);
    }
    // The unnamed argument is the circle's axis; it is ignored, so a filled circle does not show
    // its rotation.
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& c) override
    {
        SetColour(c);
        EllipseAround(centre, radius, K(), false);
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& c) override
    {
        SetColour(c);
        const float k = K();
        Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
    }
    void DrawTransform(const b2Transform& xf) override
    {
        const float k = K();
        const b2Vec2 p = xf.p;
        // The axes are 0.4 metres long, so their length on screen follows the world's scale: 12.8
        // pixels at 32 pixels a metre.
        const b2Vec2 px = p + 0.4f * xf.q.GetXAxis(), py = p + 0.4f * xf.q.GetYAxis();
        Draw_SetColour(255);
        Draw_Line(p.x * k, p.y * k, px.x * k, px.y * k);
        Draw_SetColour(0xFF0000);
        Draw_Line(p.x * k, p.y * k, py.x * k, py.y * k);
    }
    void DrawPoint(const b2Vec2& p, float size, const b2Color& c) override
    {
        SetColour(c);
        const float k = K();
        Draw_Ellipse((p.x - size) * k, (p.y - size) * k, (p.x + size) * k, (p.y + size) * k, false);
    }

  private:
    // The world's scale is in metres per pixel, hence the inverse: 0.03125 gives 32. It is read at
    // each call, so a changed scale takes effect at the next draw.
    float K() const { return static_cast<float>(1.0 / owner->scale); }
    static void SetColour(const b2Color& c)
    {
        Draw_SetColour(Colour_FromRGB(Physics_DebugColourByte(c.r), Physics_DebugColourByte(c.g),
                                      Physics_DebugColourByte(c.b)));
    }
    CPhysicsWorld* owner;
};
} // namespace

// The caller owns the new object; the world is only referred to.
b2Draw* Physics_NewDebugRender(CPhysicsWorld* world)
{
    return new DebugRender(world);
}

int32_t Physics_DebugColourByte(float component)
{
    return static_cast<int32_t>(component * 256.0f) & 0xFF;
}

uint32_t Physics_DebugFlags(int32_t scriptFlags)
{
    // Pairs of script bit and library bit. Script bits 16, 32 and 128 map to zero and so have no
    // effect. Script flags 5 select shapes and centres of mass.
    static const uint32_t kMap[8][2] = {{1, b2Draw::e_shapeBit},        {2, b2Draw::e_jointBit},
                                        {4, b2Draw::e_centerOfMassBit}, {8, b2Draw::e_aabbBit},
                                        {16, 0},                        {32, 0},
                                        {64, b2Draw::e_pairBit},        {128, 0}};
    uint32_t flags = 0;
    for (const auto& m : kMap)
        if (scriptFlags & m[0]) flags |= m[1];
    return flags;
}

void CPhysicsWorld::DrawDebug(int32_t scriptFlags)
{
    // Particles are drawn with the shapes, after the bodies' and before the joints, pairs, boxes
    // and centres, so the library draws the shapes in a pass of their own before them.
    const uint32_t flags = Physics_DebugFlags(scriptFlags & 0xFF);
    // For script flags 3 this pass draws the shapes, then come the particles, and the second pass
    // draws the joints.
    debugRender->SetFlags(flags & b2Draw::e_shapeBit);
    world->DebugDraw();
    if ((flags & b2Draw::e_shapeBit) && particles) DrawParticles(*particles, static_cast<float>(1.0 / scale));
    debugRender->SetFlags(flags & ~uint32_t(b2Draw::e_shapeBit));
    world->DebugDraw();
    // Cleared so that a later DebugDraw on this world draws nothing unless flags are set again.
    debugRender->SetFlags(0);
}

// --- One instance --------------------------------------------------------------------------------
void CPhysicsObject::DrawDebug(float k) const
{
    if (body == nullptr) return;
    const b2Vec2 bp = body->GetPosition();
    const float a = body->GetAngle(), c = std::cos(a), s = std::sin(a);
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
    {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle)
        {
            EllipseAround(bp, shape->m_radius, k, true);
        }
        else if (shape->GetType() == b2Shape::e_polygon)
        {
            const auto* p = static_cast<const b2PolygonShape*>(shape);
            for (int32 i = 0; i < p->m_count; ++i)
            {
                const b2Vec2 u = p->m_vertices[i], v = p->m_vertices[(i + 1) % p->m_count];
                // Vertices are stored relative to the body, so each is turned by the body's angle,
                // moved by its position and then scaled. With the body at (2, 3) turned 90
                // degrees, vertex (1, 0) lands at (2, 4) metres, or (64, 128) pixels for k 32.
                Draw_Line((u.x * c - u.y * s + bp.x) * k, (u.x * s + u.y * c + bp.y) * k,
                          (v.x * c - v.y * s + bp.x) * k, (v.x * s + v.y * c + bp.y) * k);
            }
        }
    }
    for (const b2JointEdge* e = body->GetJointList(); e; e = e->next)
    {
        b2Joint* j = e->joint;
        // The library returns anchors in world coordinates, so they need scaling but no rotation.
        // A joint is listed by both its bodies, so it is drawn again when the other body's
        // instance draws itself.
        const b2Vec2 a1 = j->GetAnchorA();
        switch (j->GetType())
        {
        case e_revoluteJoint:
            // The two lines form a cross whose size of 4 pixels does not depend on k, because the
            // offsets are added after scaling.
            Draw_Line(a1.x * k - 2.0f, a1.y * k - 2.0f, a1.x * k + 2.0f, a1.y * k + 2.0f);
            Draw_Line(a1.x * k - 2.0f, a1.y * k + 2.0f, a1.x * k + 2.0f, a1.y * k - 2.0f);
            break;
        case e_prismaticJoint:
            Draw_Line(a1.x * k, a1.y * k, bp.x * k, bp.y * k);
            break;
        case e_distanceJoint:
        {
            const b2Vec2 a2 = j->GetAnchorB();
            Draw_Line(a1.x * k, a1.y * k, a2.x * k, a2.y * k);
            break;
        }
        case e_pulleyJoint:
        {
            const auto* p = static_cast<const b2PulleyJoint*>(j);
            // A pulley has one rope on each side, so the side this body hangs on decides which
            // anchor and ground point are joined. The second line links the two ground points; the
            // other body's rope appears only when that body is drawn.
            const bool first = j->GetBodyA() == body;
            const b2Vec2 anchor = first ? a1 : j->GetAnchorB();
            const b2Vec2 ground = first ? p->GetGroundAnchorA() : p->GetGroundAnchorB();
            Draw_Line(anchor.x * k, anchor.y * k, ground.x * k, ground.y * k);
            Draw_Line(p->GetGroundAnchorA().x * k, p->GetGroundAnchorA().y * k, p->GetGroundAnchorB().x * k,
                      p->GetGroundAnchorB().y * k);
            break;
        }
        default:
            // Joints of other types leave no mark.
            break;
        }
    }
}
