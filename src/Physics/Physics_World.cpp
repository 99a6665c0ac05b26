// Physics_World: construction and destruction, the update (path pushes, sub-steps, write-back,
// contact dispatch), collision categories, the contact filter, listener and stack.
#include "Physics/Physics_World.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Debug/Debug_Profiler.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Debug.h"
#include "Physics/Physics_Guard.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_Particles.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr double kPi = 3.1415927410125732;

// Null for a body that was given no instance, so callers that use the result test it first.
CInstance* BodyInstance(b2Body* body)
{
    return reinterpret_cast<CInstance*>(body->GetUserData().pointer);
}

// The same key for a pair in either order, mixed so that its high half spreads.
uint64_t PairKey(const b2Fixture* fa, const b2Fixture* fb)
{
    // Ordering the two addresses makes (fa, fb) and (fb, fa) give one key. The products wrap,
    // which is defined for unsigned values; the index uses just the high half, since the low bits
    // of a product depend on the low bits of the addresses alone.
    const uintptr_t pa = reinterpret_cast<uintptr_t>(fa), pb = reinterpret_cast<uintptr_t>(fb);
    return (static_cast<uint64_t>(std::min(pa, pb)) * 0x9E3779B97F4A7C15ull ^ std::max(pa, pb)) *
           0xBF58476D1CE4E5B9ull;
}

bool SamePair(const CPhysicsContactRecord& c, const b2Fixture* fa, const b2Fixture* fb)
{
    return (c.fixtureA == fa && c.fixtureB == fb) || (c.fixtureA == fb && c.fixtureB == fa);
}
} // namespace

// --- Library callbacks ---------------------------------------------------------------------------
// Sensors are recorded when the overlap begins; solid contacts each time the solver resolves them.
class CPhysicsWorld::Listener : public b2ContactListener
{
  public:
    explicit Listener(CPhysicsWorld* w) : owner(w) {}
    void BeginContact(b2Contact* contact) override
    {
        // The library does not solve sensor contacts, so PostSolve would miss them. A sensor pair
        // is therefore recorded once per overlap, while a solid pair is recorded again in each
        // step that solves it, and not while its bodies sleep.
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) owner->RecordContact(contact);
    }
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { owner->RecordContact(contact); }

  private:
    CPhysicsWorld* owner;
};

// The library's default rule, over the 32-bit words of the fixtures' user data.
class CPhysicsWorld::Filter : public b2ContactFilter
{
  public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
    {
        const int16_t ga = a->GetFilterData().groupIndex, gb = b->GetFilterData().groupIndex;
        // Two fixtures in the same non-zero group skip the masks: a positive group collides, a
        // negative one does not. Otherwise both sides must accept: categories 1 and 4 meet only if
        // the first has 4 in its mask and the second has 1.
        if (ga == gb && ga != 0) return ga > 0;
        return (Physics_FixtureMask(a) & Physics_FixtureCategory(b)) != 0 &&
               (Physics_FixtureMask(b) & Physics_FixtureCategory(a)) != 0;
    }
};

// Joints and fixtures that the library destroys along with a body leave our tables too.
class CPhysicsWorld::Destruction : public b2DestructionListener
{
  public:
    explicit Destruction(CPhysicsWorld* w) : owner(w) {}
    // The library calls these before it frees the joint or fixture, so both can still be read
    // here. It does so when a body is destroyed, not when the whole world is deleted.
    void SayGoodbye(b2Joint* joint) override { PhysicsJoint_Forget(joint); }
    void SayGoodbye(b2Fixture* fixture) override { owner->ForgetFixtureContacts(fixture); }

  private:
    CPhysicsWorld* owner;
};

// --- Life cycle ------------------------------------------------------------------------------------
CPhysicsWorld::CPhysicsWorld(float worldScale, int32_t speed) : updateSpeed(speed), scale(worldScale)
{
    world = new b2World(b2Vec2(0.0f, 10.0f));
    listener = new Listener(this);
    filter = new Filter();
    destruction = new Destruction(this);
    debugRender = Physics_NewDebugRender(this);
    world->SetContactListener(listener);
    world->SetContactFilter(filter);
    world->SetDestructionListener(destruction);
    world->SetDebugDraw(debugRender);
    // The contact stack starts with 16 records because RecordContact grows it by doubling, which
    // needs a capacity above zero. The spare slots and the index are allocated at first use
    // instead.
    contacts = static_cast<CPhysicsContactRecord*>(MM_Alloc(sizeof(CPhysicsContactRecord) * 16, false));
    contactCapacity = 16;
}

CPhysicsWorld* CPhysicsWorld::CopyFrom(const CPhysicsWorld& other)
{
    // The caller owns the new world. It starts unpaused, with an empty category table and no
    // bodies, whatever the state of the other one.
    CPhysicsWorld* w = new CPhysicsWorld(other.scale, other.updateSpeed);
    w->iterations = other.iterations;
    w->world->SetGravity(other.world->GetGravity());
    return w;
}

CPhysicsWorld::~CPhysicsWorld()
{
    delete particles;
    // Detached before it is deleted, so that the library holds no pointer to a dead listener
    // during the rest of the teardown.
    world->SetContactListener(nullptr);
    delete listener;
    // Every instance with a body here loses it, whichever room is current, and no joint id
    // outlives the world.
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        if (CInstance* instance = BodyInstance(b))
            if (instance->physics_object && instance->physics_object->world == this)
            {
                // The body pointer is cleared before the object is deleted, so that the deletion
                // finds no body to destroy and b stays valid for GetNext in this walk.
                instance->physics_object->body = nullptr;
                instance->physics_object->fixtures.clear();
                delete instance->physics_object;
                instance->physics_object = nullptr;
            }
    PhysicsJoint_ForgetWorld(this);
    world->SetDestructionListener(nullptr);
    // The world still points to its filter and debug drawer, so it goes before them.
    delete world;
    delete filter;
    delete destruction;
    delete debugRender;
    MemoryManager_Free(contacts);
    if (spares) MemoryManager_Free(spares);
    if (m_index) MemoryManager_Free(m_index);
}

CPhysicsParticles& CPhysicsWorld::Particles()
{
    // Made at first use; until then Update has no particle system to step.
    if (particles == nullptr) particles = new CPhysicsParticles(this);
    return *particles;
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    if (!Physics_Finite(x, y))
    {
        Physics_Refuse("physics_world_gravity: the gravity must be a finite number");
        return;
    }
    world->SetGravity(b2Vec2(x, y));
    // Zero gravity pulls on nothing, so sleeping bodies may stay asleep. With any other gravity
    // they must be woken, since the library does not do it on a gravity change and a sleeping body
    // would hang where it is.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object && object->body)
    {
        // This call also reaches the destruction listener, which clears the body's joints and
        // fixtures from our tables. The object itself lives on, and with its body pointer null a
        // second call does nothing. Not allowed during a library step, which locks the world.
        world->DestroyBody(object->body);
        object->body = nullptr;
        object->fixtures.clear();
    }
}

// --- Update ----------------------------------------------------------------------------------------
void PhysicsWorldUpdate(int32_t roomSpeed, bool somePath)
{
    ProfileMark mark(PROFILE_PHASE, PHASE_PHYSICS_WORLD_UPDATE);
    if (Run_Room && Run_Room->physics_world) Run_Room->physics_world->Update(Run_Room, roomSpeed, somePath);
}

CPhysicsWorld* Physics_CurrentWorld()
{
    return Run_Room ? Run_Room->physics_world : nullptr;
}

// Examples: n = 2.5 gives 2 whole steps and a last of 0.5; n = 2 gives 1 whole step and a last of
// 1, so a whole number ends with a full step; n = 0.5 gives none and 0.5. Zero, negative and NaN
// values give no steps.
void PhysicsWorld_SubSteps(float n, int64_t* whole, float* last)
{
    // The same steps as taking one off n while it is above 0 (a whole step while n > 1, then n's
    // rest), counted in an integer: past 2^24 a float less one is the float itself, and a huge
    // update speed never ended its update.
    if (!(n > 0.0f))
    {
        *whole = 0, *last = 0.0f;
        return;
    }
    *whole = static_cast<int64_t>(std::ceil(static_cast<double>(n))) - 1;
    *last = std::clamp(static_cast<float>(static_cast<double>(n) - static_cast<double>(*whole)), 0.0f, 1.0f);
}

void CPhysicsWorld::Update(CRoom* room, int32_t roomSpeed, bool somePath)
{
    // Also keeps the division by the room speed below away from zero.
    if (roomSpeed <= 0) return;
    // Comes before the pause test, so instances keep following their paths while physics is
    // paused.
    if (somePath) PushPathPositions(room);
    if (paused) return;
    // Must run before the sub-steps overwrite the positions. It follows the path push, so a body
    // moved by a path has its pushed position as its previous one.
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        if (CInstance* instance = BodyInstance(b))
            if (CPhysicsObject* p = instance->physics_object)
                p->previousX = b->GetPosition().x, p->previousY = b->GetPosition().y;
    PhysicsJoint_UpdateSprings(this);
    const float u = static_cast<float>(updateSpeed);
    const float dt = static_cast<float>(1.0 / u);
    // Example: update speed 60 and room speed 40 give n = 1.5, hence one step of 1/60 and one of
    // 1/120, together the 1/40 second of a room step.
    const float n = static_cast<float>(static_cast<double>(u) / static_cast<double>(static_cast<float>(roomSpeed)));
    int64_t whole;
    float last;
    PhysicsWorld_SubSteps(n, &whole, &last);
    for (int64_t k = 0; k <= whole; ++k)
    {
        const float h = k < whole ? dt : last * dt;
        if (h <= 0.0f) break;
        world->Step(h, iterations, iterations);
        if (particles) particles->Step(h);
    }
    world->ClearForces();
    // Instances get their new positions first, so collision events see where the bodies ended. The
    // events wait until the stepping is over because the library is locked during a step, and a
    // script could not create or destroy bodies then.
    WriteBackInstances();
    DispatchContacts();
}

void CPhysicsWorld::PushPathPositions(CRoom* room)
{
    // An instance created by an event during this walk has a later stamp and does not get the
    // event in the same pass.
    const int64_t stage = Stage_Next();
    for (CInstance* i = room->instances.first; i; i = i->activeNext)
    {
        if (i->path_index < 0 || i->marked || i->deactivated) continue;
        if (i->AdvancePath() && i->creationStamp <= stage) PerformInstanceEvent(i, i, EVENT_OTHER, 8);
        // Read after the event, which may have given the instance another physics object or
        // removed it.
        CPhysicsObject* p = i->physics_object;
        // Dynamic bodies are left to the solver; static and kinematic ones are placed where the
        // path put the instance, converted from pixels to metres.
        if (p && p->body && p->body->GetType() != b2_dynamicBody) p->SetPosition(i->x * scale, i->y * scale);
    }
}

void CPhysicsWorld::WriteBackInstances()
{
    // Pixels per metre: a scale of 0.5 gives 2.
    const float k = static_cast<float>(1.0 / scale);
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    {
        CInstance* instance = BodyInstance(b);
        if (instance == nullptr || instance->physics_object == nullptr) continue;
        const float a = b->GetAngle();
        CPhysicsObject* po = instance->physics_object;
        const float ox = po->offsetX, oy = po->offsetY;
        const b2Vec2& p = b->GetTransform().p;
        // A sleeping body that nothing moved, whose instance still holds what the last write-back
        // put there, would get the same values again: it is left alone, its box not made stale.
        PhysicsWrittenState& w = po->written;
        // Comparing x, y and image_angle with the last write catches a script that moved the
        // instance directly: the test then fails, and the body's position is put back over the
        // script's.
        if (w.valid && !b->IsAwake() && w.bodyX == p.x && w.bodyY == p.y && w.bodyAngle == a && w.offsetX == ox &&
            w.offsetY == oy && w.pixelsPerMetre == k && instance->x == w.x && instance->y == w.y &&
            instance->image_angle == w.imageAngle)
            continue;
        float rx = 0.0f, ry = 0.0f;
        if (ox != 0.0f || oy != 0.0f)
        {
            // The offset is in pixels and turns with the body: (10, 0) at an angle of pi/2 becomes
            // (0, 10).
            const float c = std::cos(a), s = std::sin(a);
            rx = ox * c - oy * s;
            ry = ox * s + oy * c;
        }
        instance->x = p.x * k + rx;
        instance->y = p.y * k + ry;
        // The image angle runs opposite to the body angle, hence the minus: pi/2 becomes -90.
        instance->SetImageAngle(static_cast<float>(-static_cast<double>(a) * 180.0 / kPi));
        instance->MarkBoxDirty();
        // The instance's fields are read back after the setters, so the next comparison is against
        // what they really hold, after any rounding.
        w = {true, p.x, p.y, a, ox, oy, k, instance->x, instance->y, instance->image_angle};
    }
}

void CPhysicsWorld::DispatchContacts()
{
    // Must come before the loop: ClearIndex looks at contactCount, which the loop brings down to
    // zero, and skipped entries would point to old records in the next update.
    ClearIndex();
    while (contactCount > 0)
    {
        // Pops the latest pair first. The record stays in place just above the top of the stack
        // while its events run, so nothing may be pushed until they return.
        const CPhysicsContactRecord* r = &contacts[--contactCount];
        // An event of an earlier pair may have destroyed a fixture. The pair is then dropped, as
        // its instance pointers can no longer be relied on.
        if (r->fixtureA == nullptr || r->fixtureB == nullptr) continue;
        CInstance* a = r->instanceA;
        CInstance* b = r->instanceB;
        dispatching = r;
        if (a && b)
        {
            // Both indices are read before the first event, which may change them, so that each
            // side gets the event for the object the other was at contact time.
            const int32_t objectA = a->object_index, objectB = b->object_index;
            PerformInstanceEvent(a, b, EVENT_COLLISION, objectB);
            PerformInstanceEvent(b, a, EVENT_COLLISION, objectA);
        }
        dispatching = nullptr;
    }
    // Reset after the loop, because events still read the chained recordings of the record being
    // dispatched.
    spareCount = 0;
}

// --- Categories --------------------------------------------------------------------------------------
namespace
{
// Returns the full number of partners even beyond capacity, so a call with a null out sizes the
// buffer for a second call. Pairs (3, 5) and (7, 3) give object 3 the partners 5 and 7. Repeated
// partners are not merged, and an object paired with itself counts as its own partner.
int32_t CountPartners(int32_t objectIndex, int32_t* out, int32_t capacity)
{
    int32_t n = 0;
    for (int32_t i = 0; i < CollisionPairCount; ++i)
    {
        const CollisionPair& p = CollisionPairs[i];
        int32_t partner = -1;
        if (p.first == objectIndex)
            partner = p.second;
        else if (p.second == objectIndex)
            partner = p.first;
        else
            continue;
        if (partner == -1) continue;
        if (out && n < capacity) out[n] = partner;
        ++n;
    }
    return n;
}
} // namespace

int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex)
{
    for (int32_t i = 0; i < 32; ++i)
        if (categories[i].object == objectIndex) return i;
    // A free slot is claimed for good: slot 3 gets the bit 8. Its mask stays 0, which collides
    // with nothing, until AssignCategory links it to its partners.
    for (int32_t i = 0; i < 32; ++i)
        if (categories[i].object == -1)
        {
            categories[i] = {objectIndex, 1u << i, 0};
            return i;
        }
    char text[512];
    snprintf(text, sizeof text,
             "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
             "overheads where possible.",
             Object_GetName(objectIndex) ? Object_GetName(objectIndex) : "<undefined>");
    Error_ReportRuntime(text, false);
    return -1;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    // The whole table is compared because an assignment also changes the partners' masks, not just
    // the object's own entry. Comparing bytes is exact here: the entry's three 32-bit fields leave
    // no padding.
    PhysicsCollisionCategory before[32];
    std::memcpy(before, categories, sizeof categories);
    const int32_t k = AssignCategory(objectIndex);
    if (std::memcmp(before, categories, sizeof categories) != 0) m_filtersStale = true;
    return k;
}

int32_t CPhysicsWorld::AssignCategory(int32_t objectIndex)
{
    const int32_t count = CountPartners(objectIndex, nullptr, 0);
    // An object without collision partners does not use up one of the 32 slots.
    if (count == 0) return -1;
    int32_t owner = objectIndex;
    // Climbs while the parent has the same number of partners, so that a family shares one
    // category. With 2 partners for the object, 2 for its parent and 1 for its grandparent, the
    // parent owns the slot. Just the numbers are compared, not who the partners are.
    for (CObject* o = Object_GetByIndex(objectIndex); o && o->parent;)
    {
        CObject* parent = o->parent;
        if (CountPartners(parent->index, nullptr, 0) != count) break;
        owner = parent->index;
        o = parent;
    }
    const int32_t k = GetCollisionCategory(owner);
    if (k < 0) return -1;
    int32_t* partners = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * count, false));
    CountPartners(objectIndex, partners, count);
    for (int32_t p = 0; p < count; ++p)
        for (PhysicsCollisionCategory& e : categories)
            if (e.object == partners[p] && e.object != -1)
            {
                // Both masks are widened, since the filter needs consent from both sides: with
                // bits 1 and 4, the first gains 4 and the second gains 1. A partner that has no
                // slot yet is passed over.
                categories[k].maskBits |= e.categoryBits;
                e.maskBits |= categories[k].categoryBits;
            }
    MemoryManager_Free(partners);
    return k;
}

void CPhysicsWorld::RefreshFilters()
{
    m_filtersStale = false;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    {
        CInstance* instance = BodyInstance(b);
        if (instance == nullptr || instance->physics_object == nullptr) continue;
        const int32_t k = instance->physics_object->category;
        if (k < 0) continue;
        const uintptr_t words = Physics_PackFilter(categories[k].categoryBits, categories[k].maskBits);
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        {
            f->GetUserData().pointer = words;
            // New words alone do not touch contacts the library already has; this makes it ask the
            // filter again for the fixture's pairs.
            f->Refilter();
        }
    }
}

// --- Contacts ------------------------------------------------------------------------------------------
CPhysicsContactRecord* CPhysicsWorld::FindRecord(b2Fixture* fa, b2Fixture* fb, uint64_t key) const
{
    if (m_index == nullptr) return nullptr;
    // Every entry with the hash is looked at: two pairs may share one.
    const uint32_t hash = static_cast<uint32_t>(key >> 32);
    // An empty entry ends the probe, and the table is at most half full, so there is always one to
    // stop at. Records are stored plus one, hence the - 1.
    for (uint32_t i = hash & m_indexMask; m_index[i].record != 0; i = (i + 1) & m_indexMask)
        if (m_index[i].hash == hash && SamePair(contacts[m_index[i].record - 1], fa, fb))
            return &contacts[m_index[i].record - 1];
    return nullptr;
}

void CPhysicsWorld::IndexRecord(uint64_t key, int32_t record)
{
    // Twice the records including the new one: a table of 64 takes records 0 to 31, and record 32
    // needs 66, which doubles it to 128.
    const uint32_t needed = 2 * static_cast<uint32_t>(record + 1);
    if (m_index == nullptr || needed > m_indexMask + 1)
    {
        uint32_t capacity = m_index ? 2 * (m_indexMask + 1) : 64;
        while (capacity < needed) capacity *= 2;
        // The old table can be freed before the new one is filled, because the entries are rebuilt
        // from the contact records. The nested calls find enough room and do not grow it again.
        if (m_index) MemoryManager_Free(m_index);
        m_index = static_cast<IndexEntry*>(MM_Alloc(sizeof(IndexEntry) * capacity, true));
        m_indexMask = capacity - 1;
        // The records before this one are this update's (the stack empties when the index does);
        // a record whose fixture is gone can never be found again and stays out.
        for (int32_t i = 0; i < record; ++i)
            if (contacts[i].fixtureA && contacts[i].fixtureB)
                IndexRecord(PairKey(contacts[i].fixtureA, contacts[i].fixtureB), i);
    }
    const uint32_t hash = static_cast<uint32_t>(key >> 32);
    uint32_t i = hash & m_indexMask;
    while (m_index[i].record != 0) i = (i + 1) & m_indexMask;
    m_index[i] = {hash, static_cast<uint32_t>(record) + 1};
}

void CPhysicsWorld::ClearIndex()
{
    // Costs a clear of the whole table, so it is skipped when nothing was recorded. Has to be
    // called while contactCount still tells that.
    if (m_index && contactCount > 0) std::memset(m_index, 0, sizeof(IndexEntry) * (m_indexMask + 1));
}

void CPhysicsWorld::RecordContact(b2Contact* contact)
{
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    const uint64_t key = PairKey(fa, fb);
    CPhysicsContactRecord* r = FindRecord(fa, fb, key);
    if (r == nullptr)
    {
        if (contactCount == contactCapacity)
        {
            contactCapacity *= 2;
            // The stack may move, so a record pointer taken before this is no longer valid; r is
            // set after it.
            contacts = static_cast<CPhysicsContactRecord*>(
                MM_Realloc(contacts, sizeof(CPhysicsContactRecord) * static_cast<size_t>(contactCapacity)));
        }
        // Indexed before the count goes up: a rebuild walks the records below this one, whose
        // fixtures are not filled in yet.
        IndexRecord(key, contactCount);
        r = &contacts[contactCount++];
        r->count = 0;
        r->fixtureA = fa;
        r->fixtureB = fb;
        r->instanceA = BodyInstance(fa->GetBody());
        r->instanceB = BodyInstance(fb->GetBody());
    }
    else if (r->count == 8)
    {
        // The ninth and later recordings of a pair are dropped; the first eight stay.
        DebugConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    CPhysicsContactSlot& slot = *NewSlot(*r);
    // Copied, because later sub-steps change the contact's manifold and the bodies' transforms.
    slot.manifold = *contact->GetManifold();
    slot.transformA = fa->GetBody()->GetTransform();
    slot.transformB = fb->GetBody()->GetTransform();
}

CPhysicsContactSlot* CPhysicsWorld::NewSlot(CPhysicsContactRecord& r)
{
    if (r.count++ == 0)
    {
        r.more = r.lastMore = -1;
        return &r.first;
    }
    if (spareCount == spareCapacity)
    {
        spareCapacity = spareCapacity ? 2 * spareCapacity : 16;
        spares = static_cast<CPhysicsContactSpare*>(
            MM_Realloc(spares, sizeof(CPhysicsContactSpare) * static_cast<size_t>(spareCapacity)));
    }
    const int32_t k = spareCount++;
    // Chained by index, not by pointer, since growing may move the array. The second recording
    // sets r.more and the third sets the next of the second; slots of other pairs may lie between
    // them.
    spares[k].next = -1;
    (r.more < 0 ? r.more : spares[r.lastMore].next) = k;
    r.lastMore = k;
    return &spares[k].slot;
}

CPhysicsContactSlot& CPhysicsWorld::Slot(const CPhysicsContactRecord& r, int32_t k) const
{
    // k must be below the record's count. Slot 0 is in the record, slot 1 is the chain's head, and
    // slot 2 is one hop further. The const is cast away so that ForgetFixtureContacts can store
    // radii.
    if (k == 0) return const_cast<CPhysicsContactSlot&>(r.first);
    int32_t at = r.more;
    while (--k > 0)
        at = spares[at].next;
    return spares[at].slot;
}

void CPhysicsWorld::SlotWorld(const CPhysicsContactRecord& r, int32_t slot, b2WorldManifold* out) const
{
    const CPhysicsContactSlot& s = Slot(r, slot);
    const float radiusA = r.fixtureA ? r.fixtureA->GetShape()->m_radius : s.radiusA;
    const float radiusB = r.fixtureB ? r.fixtureB->GetShape()->m_radius : s.radiusB;
    out->Initialize(&s.manifold, s.transformA, radiusA, s.transformB, radiusB);
}

void CPhysicsWorld::ForgetFixtureContacts(const b2Fixture* fixture)
{
    // The records keep the shape's radius for the world points scripts may still ask for. The
    // record being dispatched (just above the stack) counts too: an event may destroy a fixture
    // of its own pair and then ask for the points.
    const float radius = fixture->GetShape()->m_radius;
    const int32_t live = dispatching ? contactCount + 1 : contactCount;
    for (int32_t i = 0; i < live; ++i)
    {
        CPhysicsContactRecord& r = contacts[i];
        // The radii are saved before the pointers are cleared below, since the pointers tell which
        // side the fixture is on.
        for (int32_t k = 0; k < r.count && (r.fixtureA == fixture || r.fixtureB == fixture); ++k)
        {
            CPhysicsContactSlot& s = Slot(r, k);
            (r.fixtureA == fixture ? s.radiusA : s.radiusB) = radius;
        }
        if (r.fixtureA == fixture) r.fixtureA = nullptr;
        if (r.fixtureB == fixture) r.fixtureB = nullptr;
    }
}

const CPhysicsContactRecord* CPhysicsWorld::RecordFor(const CInstance* instance) const
{
    const CPhysicsContactRecord* r = dispatching;
    if (r == nullptr || instance == nullptr) return nullptr;
    // Goes through the live fixtures, so a side whose fixture is gone no longer matches, while the
    // other side's instance still gets the record.
    auto owns = [instance](b2Fixture* f)
    { return f && f->GetBody() && BodyInstance(f->GetBody()) == instance; };
    return owns(r->fixtureA) || owns(r->fixtureB) ? r : nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    const CPhysicsContactRecord* r = RecordFor(instance);
    if (r == nullptr) return 0;
    int32_t total = 0;
    // The sum runs over the pair's recordings in this update, so one touching point may count once
    // per sub-step. Sensor pairs add 0, as the library makes no points for them.
    for (int32_t i = 0; i < r->count; ++i)
        total += Slot(*r, i).manifold.pointCount;
    return total;
}

bool CPhysicsWorld::FindPoint(const CInstance* instance, int32_t index, int32_t* manifold, int32_t* point) const
{
    const CPhysicsContactRecord* r = RecordFor(instance);
    if (r == nullptr || index < 0) return false;
    int32_t c = 0;
    for (int32_t i = 0; i < r->count; ++i)
    {
        const int32_t n = Slot(*r, i).manifold.pointCount;
        // The index runs on across recordings: with 2, 1 and 2 points, index 3 passes the first
        // two and lands on recording 2, point 0.
        if (c + n > index)
        {
            *manifold = i;
            *point = index - c;
            return true;
        }
        c += n;
    }
    return false;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t m, p;
    if (!FindPoint(instance, index, &m, &p)) return false;
    const float k = static_cast<float>(1.0 / scale);
    b2WorldManifold wm;
    // dispatching cannot be null here, as FindPoint has just found its point in that record.
    SlotWorld(*dispatching, m, &wm);
    *x = wm.points[p].x * k;
    *y = wm.points[p].y * k;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t m, p;
    if (!FindPoint(instance, index, &m, &p)) return false;
    b2WorldManifold wm;
    // The normal is a direction and is not scaled. It is not turned for the asking instance
    // either: both sides of the pair read the same one.
    SlotWorld(*dispatching, m, &wm);
    *x = wm.normal.x;
    *y = wm.normal.y;
    return true;
}
