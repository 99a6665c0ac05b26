// Physics_Object: bodies and fixtures of instances: binding a fixture record, the instance's body
// made from its object, and the operations scripts apply to a body.
#include "Physics/Physics_Object.h"

#include "Code/Code_Error.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Fixture.h"
#include "Physics/Physics_Guard.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Sprite/Sprite_Main.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr double kPi = 3.1415927410125732;

const char* ObjectName(const CInstance* instance)
{
    const char* name = instance->object ? instance->object->name : nullptr;
    return name ? name : "<undefined>";
}

// The library shape of a record, or false (reported) when the record cannot make one the library
// accepts. A chain also gives its reversed twin.
bool BuildShapes(const CPhysicsFixture* f, const CInstance* instance, b2CircleShape& circle, b2PolygonShape& polygon,
                 b2EdgeShape& edge, b2ChainShape& chain, b2ChainShape& twin, b2Shape** shape, b2Shape** twinShape)
{
    *shape = *twinShape = nullptr;
    // The shapes belong to the caller and `*shape` points at one of them, so the result lives only
    // as long as the caller's locals.
    const b2Vec2* pts = f->Points();
    const int32_t n = f->PointCount();
    switch (f->Kind())
    {
    // No shape is not a failure here: the null `*shape` is left for AddFixture, which reports it
    // with its own message.
    case PHYSICS_SHAPE_NONE:
        return true;
    case PHYSICS_SHAPE_CIRCLE:
        if (!Physics_Finite(f->radius) || f->radius < 0.0f)
        {
            Physics_Refuse("physics_fixture_bind: a circle needs a finite radius that is not negative");
            return false;
        }
        // The circle's own centre stays at its default of (0, 0), the body origin; an off-centre
        // circle is made by moving the body through the bind offset.
        circle.m_radius = f->radius;
        *shape = &circle;
        return true;
    case PHYSICS_SHAPE_BOX:
    {
        const float hx = f->halfWidth, hy = f->halfHeight;
        const b2Vec2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        if (!(hx > 0.0f && hy > 0.0f) || !Physics_PolygonIsSafe(corners, 4))
        {
            Physics_Refuse("physics_fixture_bind: a box needs finite half extents above 0");
            return false;
        }
        polygon.SetAsBox(hx, hy);
        *shape = &polygon;
        return true;
    }
    case PHYSICS_SHAPE_EDGE:
        if (!Physics_ChainIsSafe(pts, 2, false))
        {
            Physics_Refuse("physics_fixture_bind: an edge needs two distinct finite points");
            return false;
        }
        edge.SetTwoSided(pts[0], pts[1]);
        *shape = &edge;
        return true;
    case PHYSICS_SHAPE_POLYGON:
        if (n < 3)
        {
            char text[512];
            snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", ObjectName(instance));
            Error_ReportRuntime(text, true);
            return false;
        }
        if (!Physics_PolygonIsSafe(pts, n))
        {
            Physics_Refuse("physics_fixture_bind: the polygon is degenerate (points too close or on one line)");
            return false;
        }
        polygon.Set(pts, n);
        *shape = &polygon;
        return true;
    case PHYSICS_SHAPE_CHAIN:
    {
        if (!Physics_ChainIsSafe(pts, n, f->chainLoop))
        {
            Physics_Refuse("physics_fixture_bind: the chain has too few points or two points too close together");
            return false;
        }
        // A library chain collides from one side only; the twin over the reversed points gives the
        // other side.
        b2Vec2* reversed = new b2Vec2[n];
        // Point i of the twin is point n - 1 - i of the record: 0, 1, 2 becomes 2, 1, 0, which
        // flips the side each segment faces.
        for (int32_t i = 0; i < n; ++i)
            reversed[i] = pts[n - 1 - i];
        if (f->chainLoop)
        {
            chain.CreateLoop(pts, n);
            twin.CreateLoop(reversed, n);
        }
        else
        {
            // An open chain needs a ghost point beyond each end. Each one continues its end
            // segment by that segment's length: for (0, 0), (1, 0), (3, 0) they are (-1, 0) and
            // (5, 0).
            chain.CreateChain(pts, n, pts[0] + (pts[0] - pts[1]), pts[n - 1] + (pts[n - 1] - pts[n - 2]));
            twin.CreateChain(reversed, n, reversed[0] + (reversed[0] - reversed[1]),
                             reversed[n - 1] + (reversed[n - 1] - reversed[n - 2]));
        }
        // CreateLoop and CreateChain copy the points, so the array can go before the shapes are
        // used.
        delete[] reversed;
        *shape = &chain;
        *twinShape = &twin;
        return true;
    }
    }
    return true;
}

// Restitution only has to be finite, so a negative one passes. The damping values are checked on
// every bind, though AddFixture uses them only when it creates the body.
bool RecordValuesSafe(const CPhysicsFixture* f)
{
    if (!Physics_NonNegative(f->density) || !Physics_NonNegative(f->friction) || !Physics_Finite(f->restitution) ||
        !Physics_NonNegative(f->linearDamping) || !Physics_NonNegative(f->angularDamping))
    {
        Physics_Refuse("physics_fixture_bind: density, friction and damping must be finite and not negative");
        return false;
    }
    return true;
}
} // namespace

// --- Binding ---------------------------------------------------------------------------------------
int32_t CPhysicsWorld::AddFixture(CPhysicsFixture* record, CInstance* instance, float ox, float oy)
{
    // An instance that already has a physics object gets one more fixture on its body; any other
    // gets a new body first. The checks come before CreateBody, so a refused record leaves no
    // half-made body behind. The result is the fixture's index in the instance's own numbering, or
    // -1.
    b2CircleShape circle;
    b2PolygonShape polygon;
    b2EdgeShape edge;
    b2ChainShape chain, twin;
    b2Shape* shape;
    b2Shape* twinShape;
    if (!BuildShapes(record, instance, circle, polygon, edge, chain, twin, &shape, &twinShape)) return -1;
    if (shape == nullptr)
    {
        char text[512];
        snprintf(text, sizeof text, "No fixture shape data present for %s\n", ObjectName(instance));
        Error_Show(text, true);
        return -1;
    }
    if (!RecordValuesSafe(record)) return -1;
    const int32_t k = AssignCollisionCategory(instance->object_index);
    b2FixtureDef def;
    def.shape = shape;
    def.friction = record->friction;
    def.restitution = record->restitution;
    def.density = record->density;
    def.isSensor = record->sensor;
    def.filter.groupIndex = record->groupIndex;
    def.userData.pointer = k < 0 ? 0 : Physics_PackFilter(categories[k].categoryBits, categories[k].maskBits);
    // Creates the fixture, and for a chain its twin from the same definition, so both share
    // material and filter. It leaves def.shape on the twin, so it fits one call per definition.
    auto bind = [&](CPhysicsObject* p)
    {
        b2Fixture* f = p->body->CreateFixture(&def);
        b2Fixture* t = nullptr;
        if (twinShape)
        {
            def.shape = twinShape;
            t = p->body->CreateFixture(&def);
        }
        return p->AddFixture(f, t);
    };
    // The body's mass is recomputed with the new fixture; the library refuses some results.
    const b2Body* existing = instance->physics_object ? instance->physics_object->body : nullptr;
    // Runs before either path creates a fixture, because the library asserts on a mass it cannot
    // use instead of returning an error.
    if (!Physics_MassIsSafe(existing, nullptr, 0.0f, shape, record->density,
                            existing ? existing->IsFixedRotation() : false))
    {
        Physics_Refuse("physics_fixture_bind: the density gives the body a mass the library cannot use");
        return -1;
    }
    if (CPhysicsObject* p = instance->physics_object)
    {
        if (p->body == nullptr) return -1;
        return bind(p);
    }
    // The body angle turns the opposite way to image_angle, so the sign flips: 90 degrees gives
    // about -1.5708.
    const float a = static_cast<float>(-static_cast<double>(instance->image_angle) * kPi / 180.0);
    const float c = std::cos(a), s = std::sin(a);
    // Rotates the bind offset with the body. For offset (10, 0) and image_angle 90, c is about 0
    // and s is -1, so the result is (0, -10); an instance at (100, 100) with scale 0.1 then has
    // its body at (10, 11).
    const float rx = ox * c - oy * s, ry = ox * s + oy * c;
    b2BodyDef bd;
    bd.angle = a;
    bd.position.Set((instance->x - rx) * scale, (instance->y - ry) * scale);
    if (!Physics_Finite(bd.angle) || !Physics_Finite(bd.position.x, bd.position.y))
    {
        Physics_Refuse("physics_fixture_bind: the instance's position or angle is not a finite number");
        return -1;
    }
    // Density decides first: above 0 the body is dynamic even if the record is kinematic. At
    // density 0 the kinematic flag chooses between kinematic and static.
    bd.type = record->density > 0.0f ? b2_dynamicBody : record->kinematic ? b2_kinematicBody : b2_staticBody;
    bd.awake = record->awake;
    bd.linearDamping = record->linearDamping;
    bd.angularDamping = record->angularDamping;
    bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* body = world->CreateBody(&bd);
    // The object has to exist before bind, which stores the fixture pair in it.
    CPhysicsObject* p = new CPhysicsObject(this, body, ox, oy, k);
    instance->physics_object = p;
    const int32_t index = bind(p);
    if (m_filtersStale) RefreshFilters();
    return index;
}

// --- CPhysicsObject ------------------------------------------------------------------------------
CPhysicsObject::CPhysicsObject(CPhysicsWorld* w, b2Body* b, float ox, float oy, int32_t k)
    : body(b), world(w), offsetX(ox), offsetY(oy), previousX(b->GetPosition().x), previousY(b->GetPosition().y),
      category(k)
{
}

// The index is used up even when the fixture is not stored, and removal leaves fixtureCount alone,
// so an index once handed out does not come back.
int32_t CPhysicsObject::AddFixture(b2Fixture* fixture, b2Fixture* twin)
{
    const int32_t index = fixtureCount++;
    if (fixture && fixture->GetBody() == body) fixtures[index] = {fixture, twin};
    return index;
}

// Gives only the first fixture of a pair; code that changes a chain goes through the table to
// reach the twin as well.
b2Fixture* CPhysicsObject::FindFixture(int32_t index) const
{
    auto it = fixtures.find(index);
    return it == fixtures.end() ? nullptr : it->second.fixture;
}

bool CPhysicsObject::RemoveFixture(int32_t index)
{
    auto it = fixtures.find(index);
    if (it == fixtures.end() || body == nullptr) return false;
    // Both halves of a chain go together. The world forgets a fixture's contacts while the pointer
    // is still valid, then the library frees it.
    for (b2Fixture* f : {it->second.fixture, it->second.twin})
        if (f)
        {
            world->ForgetFixtureContacts(f);
            body->DestroyFixture(f);
        }
    fixtures.erase(it);
    return true;
}

void CPhysicsObject::Destroy()
{
    if (body)
    {
        // The joints go first, through the joint table, because the library would otherwise delete
        // them along with the body.
        PhysicsJoint_DeleteOnBody(body);
        world->DestroyBody(this);
    }
    fixtures.clear();
}

void Physics_DestroyInstanceBody(CInstance* instance)
{
    if (instance->physics_object == nullptr) return;
    instance->physics_object->Destroy();
    delete instance->physics_object;
    // Clearing the pointer makes a second call return at once and lets AddFixture build a fresh
    // body for the instance.
    instance->physics_object = nullptr;
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (!Physics_Finite(x, y))
    {
        Physics_Refuse("phy_position: the position must be a finite number");
        return;
    }
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    // SetTransform does not wake a sleeping body, so it is woken here to take part in the next
    // step from its new place.
    body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees)
{
    // Unlike image_angle in AddFixture, the sign is kept: 90 degrees becomes about +1.5708
    // radians.
    const float a = static_cast<float>(static_cast<double>(degrees) * kPi / 180.0);
    if (!Physics_Finite(a))
    {
        Physics_Refuse("phy_rotation: the angle must be a finite number");
        return;
    }
    body->SetTransform(body->GetPosition(), a);
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (!Physics_Finite(vx, vy))
    {
        Physics_Refuse("phy_linear_velocity: the velocity must be a finite number");
        return;
    }
    // The library ignores a velocity on a static body, so a non-zero one turns the body kinematic
    // first. A zero velocity leaves a static body static.
    if (vx * vx + vy * vy > 0.0f && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    const float w = static_cast<float>(static_cast<double>(degreesPerSecond) * kPi / 180.0);
    if (!Physics_Finite(w))
    {
        Physics_Refuse("phy_angular_velocity: the angular velocity must be a finite number");
        return;
    }
    // Unlike a linear velocity, a spin does not turn a static body kinematic.
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(w);
    body->SetAwake(true);
}

void CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia)
{
    // The library insists on a positive inertia about the centre of mass once the mass is
    // clamped to its minimum of 1 for a non-positive mass.
    const float m = mass > 0.0f ? mass : 1.0f;
    // SetMassData takes the inertia about the body origin and subtracts m * |c|^2 to get it about
    // the centre. With mass 2, centre (1, 0) and inertia 3 that leaves 1, which passes; inertia 2
    // leaves 0 and is refused.
    const float centreInertia = inertia - m * (cx * cx + cy * cy);
    if (!Physics_Finite(mass, cx, cy, inertia) ||
        (inertia > 0.0f && !body->IsFixedRotation() && !(centreInertia > 0.0f)))
    {
        Physics_Refuse("physics_mass_properties: the inertia about the centre of mass must be above 0");
        return;
    }
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    // These values last until the library recomputes the mass, as it does in SetDensity through
    // ResetMassData.
    body->SetMassData(&data);
}

namespace
{
bool ForceArgs(float a, float b, float c, float d, const char* what)
{
    if (Physics_Finite(a, b, c, d)) return true;
    Physics_Refuse(what);
    return false;
}
} // namespace

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    if (ForceArgs(px, py, fx, fy, "physics_apply_force: the arguments must be finite numbers"))
        body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy)
{
    if (ForceArgs(px, py, ix, iy, "physics_apply_impulse: the arguments must be finite numbers"))
        body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy)
{
    if (!ForceArgs(px, py, fx, fy, "physics_apply_local_force: the arguments must be finite numbers")) return;
    const b2Transform& t = body->GetTransform();
    // The point takes the full transform, the force only the rotation, since a direction must not
    // be shifted. For a body at (5, 0) turned by +90 degrees, local point (1, 0) becomes (5, 1)
    // and force (1, 0) becomes (0, 1).
    body->ApplyForce(b2Mul(t.q, b2Vec2(fx, fy)), b2Mul(t, b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy)
{
    if (!ForceArgs(px, py, ix, iy, "physics_apply_local_impulse: the arguments must be finite numbers")) return;
    const b2Transform& t = body->GetTransform();
    body->ApplyLinearImpulse(b2Mul(t.q, b2Vec2(ix, iy)), b2Mul(t, b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (ForceArgs(torque, 0, 0, 0, "physics_apply_torque: the torque must be a finite number"))
        body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (ForceArgs(impulse, 0, 0, 0, "physics_apply_angular_impulse: the impulse must be a finite number"))
        body->ApplyAngularImpulse(impulse, true);
}

float CPhysicsObject::GetFriction(int32_t index) const
{
    // An unknown index reads as 0, the same as a fixture whose friction is 0. The first fixture
    // speaks for a chain, as the setters write both halves.
    const b2Fixture* f = FindFixture(index);
    return f ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int32_t index) const
{
    const b2Fixture* f = FindFixture(index);
    return f ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t index) const
{
    const b2Fixture* f = FindFixture(index);
    return f ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int32_t index, float value)
{
    auto it = fixtures.find(index);
    if (it == fixtures.end()) return;
    if (!Physics_NonNegative(value))
    {
        Physics_Refuse("physics_set_friction: the friction must be finite and not negative");
        return;
    }
    // Contacts that already exist keep their friction; the library mixes the new value in when a
    // contact begins.
    for (b2Fixture* f : {it->second.fixture, it->second.twin})
        if (f) f->SetFriction(value);
}

void CPhysicsObject::SetDensity(int32_t index, float value)
{
    auto it = fixtures.find(index);
    if (it == fixtures.end()) return;
    // The new density is tried on the first fixture of the pair alone: a chain has no mass in the
    // library, so its twin adds nothing.
    if (!Physics_NonNegative(value) ||
        !Physics_MassIsSafe(body, it->second.fixture, value, nullptr, 0.0f, body->IsFixedRotation()))
    {
        Physics_Refuse("physics_set_density: the density must be finite, not negative, and give the body a mass "
                       "the library can use");
        return;
    }
    for (b2Fixture* f : {it->second.fixture, it->second.twin})
        if (f) f->SetDensity(value);
    // The library's SetDensity only stores the number; the mass changes when it is recomputed
    // here, which also replaces values set by SetMassProperties.
    body->ResetMassData();
}

void CPhysicsObject::SetRestitution(int32_t index, float value)
{
    auto it = fixtures.find(index);
    if (it == fixtures.end()) return;
    if (!Physics_Finite(value))
    {
        Physics_Refuse("physics_set_restitution: the restitution must be a finite number");
        return;
    }
    for (b2Fixture* f : {it->second.fixture, it->second.twin})
        if (f) f->SetRestitution(value);
}

// --- The instance's own body -----------------------------------------------------------------------
void CInstance::CreatePhysicsBody(CRoom* room)
{
    if (object == nullptr || !object->usesPhysics || !Sprite_Exists(sprite_index) || room == nullptr ||
        room->physics_world == nullptr)
        return;
    CPhysicsWorld* w = room->physics_world;
    const float k = w->scale;
    // The record is temporary: it carries the object's settings to AddFixture and is deleted on
    // both ways out below.
    CPhysicsFixture* f = PhysicsFixture_Create();
    float ox = 0.0f, oy = 0.0f;
    char text[512];
    if (object->physicsShape == 0)
    {
        // A circle is stored as two points: its centre, then a point whose x is the radius.
        if (object->shapePointCount < 2)
        {
            snprintf(text, sizeof text, "Corrupt shape data for %s\n", ObjectName(this));
            Error_Show(text, false);
            PhysicsFixture_Delete(f->id);
            return;
        }
        float s = image_xscale;
        if (std::fabs(image_xscale - image_yscale) >= 0.0001f)
        {
            snprintf(text, sizeof text,
                     "Image scale for physics object using circle collision should not vary across axes: %s\n",
                     ObjectName(this));
            Error_Show(text, false);
            s = 1.0f;
        }
        f->SetCircleShape(object->shapePoints[1].x * k * s);
        // The circle sits on the body origin, so the offset moves the body onto it. A centre of
        // (16, 0) at scale 1 gives ox = -16, and AddFixture, which subtracts the offset, puts the
        // body 16 pixels to the right of an unrotated instance.
        ox = -object->shapePoints[0].x * s;
        oy = -object->shapePoints[0].y * s;
    }
    else
    {
        f->SetPolygonShape();
        const int32_t n = object->shapePointCount;
        // One negative scale mirrors the outline and reverses its winding; reading the points
        // backwards (2, 1, 0 for three) restores it. Two negative scales amount to a half turn and
        // keep the order.
        const bool mirrored = image_xscale * image_yscale < 0.0f;
        for (int32_t i = 0; i < n; ++i)
        {
            const ObjectPoint& p = object->shapePoints[mirrored ? n - 1 - i : i];
            f->AddPoint(p.x * k * image_xscale, p.y * k * image_yscale);
        }
    }
    f->sensor = object->physicsSensor;
    f->groupIndex = static_cast<int16_t>(object->physicsGroup);
    f->density = object->density;
    f->restitution = object->restitution;
    f->friction = object->friction;
    f->linearDamping = object->linearDamping;
    f->angularDamping = object->angularDamping;
    f->awake = object->awake;
    if (object->kinematic) f->kinematic = true;
    // The result is not used: when the record is refused, no fixture is added and the instance
    // carries on without it.
    w->AddFixture(f, this, ox, oy);
    PhysicsFixture_Delete(f->id);
}

void CInstance::RecreatePhysicsBody(CRoom* room)
{
    // The old body must go first: with physics_object still set, AddFixture would add another
    // fixture to it instead of building a new body. Joints on the old body are deleted and not
    // restored.
    Physics_DestroyInstanceBody(this);
    CreatePhysicsBody(room);
}
