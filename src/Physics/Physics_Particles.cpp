// Physics_Particles: the particle buffers, groups, region deletion, data into buffers, drawing and
// the approximate dynamics of one sub-step.
#include "Physics/Physics_Particles.h"

#include "Base/Convert.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Value.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Physics/Physics_Guard.h"
#include "Physics/Physics_World.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace
{
constexpr double kPi = 3.1415927410125732;
// Particles sit on a lattice of this fraction of their diameter.
constexpr float kStride = 0.75f;
// Share of an overlap that the pressure removes per sub-step, and of the approach speed that the
// damping takes away.
constexpr float kPressure = 0.25f;

// The colour bytes keep their places and alpha goes into the top byte: alpha 0.5 gives 127.5,
// truncated to 127, so 0xFFFFFF becomes 0x7FFFFFFF.
uint32_t PackColour(uint32_t colour, float alpha)
{
    const uint32_t a = static_cast<uint32_t>(Real_TruncToInt32OrMin(alpha * 255.0)) & 0xFF;
    return (colour & 0xFFFFFF) | (a << 24);
}

// Swaps red and blue: stored 0x80FF0011 (alpha 80, blue FF, green 00, red 11) becomes 0x801100FF.
uint32_t ToARGB(uint32_t rgba)
{
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}
} // namespace

CPhysicsParticles::CPhysicsParticles(CPhysicsWorld* w) : world(w) {}

CPhysicsParticles::~CPhysicsParticles()
{
    // The slots own their groups; a free slot is null, which delete ignores.
    for (PhysicsParticleGroup* g : slots)
        delete g;
}

int32_t CPhysicsParticles::Append(uint32_t f, b2Vec2 p, b2Vec2 v, uint32_t c, int32_t cat, int32_t group)
{
    // The particle arrays run in parallel, so an append grows all seven by one. Dead particles
    // count towards the limit until Compact removes them; a maxCount of 0 or less means no limit.
    if (maxCount > 0 && Count() >= maxCount) return -1;
    flags.push_back(f);
    position.push_back(p);
    velocity.push_back(v);
    colour.push_back(c);
    category.push_back(cat);
    groupOf.push_back(group);
    dead.push_back(0);
    return Count() - 1;
}

int32_t CPhysicsParticles::CreateParticle(uint32_t f, float x, float y, float vx, float vy, uint32_t c, float alpha,
                                          int32_t cat)
{
    const float s = world->scale;
    if (!Physics_Finite(x * s, y * s, vx * s, vy * s))
    {
        Physics_Refuse("physics_particle_create: the position and speed must be finite numbers");
        return -1;
    }
    return Append(f, b2Vec2(x * s, y * s), b2Vec2(vx * s, vy * s), PackColour(c, alpha), cat, -1);
}

// --- Deletion --------------------------------------------------------------------------------------
void CPhysicsParticles::DeleteParticle(int32_t index)
{
    if (index < 0 || index >= Count()) return;
    // Only marks the particle: removing it now would shift the indices that a loop such as the one
    // in DestroyInShape is walking over. Compact does the removal at the start of the next Step.
    dead[index] = 1;
    anyDead = true;
}

void CPhysicsParticles::DestroyInShape(const b2Shape& shape, const b2Transform& xf)
{
    // The test takes the particle's centre only; its radius plays no part.
    for (int32_t i = 0; i < Count(); ++i)
        if (shape.TestPoint(xf, position[i])) DeleteParticle(i);
}

void CPhysicsParticles::DeleteInCircle(float x, float y, float r)
{
    const float s = world->scale;
    if (!Physics_Finite(x * s, y * s, r * s, 0.0f)) return;
    b2CircleShape c;
    c.m_radius = std::fabs(r * s);
    DestroyInShape(c, b2Transform(b2Vec2(x * s, y * s), b2Rot(0.0f)));
}

void CPhysicsParticles::DeleteInBox(float x, float y, float hw, float hh)
{
    const float s = world->scale;
    const b2Vec2 corners[4] = {{-hw * s, -hh * s}, {hw * s, -hh * s}, {hw * s, hh * s}, {-hw * s, hh * s}};
    if (!Physics_Finite(x * s, y * s) || !Physics_PolygonIsSafe(corners, 4)) return;
    b2PolygonShape box;
    box.SetAsBox(std::fabs(hw * s), std::fabs(hh * s));
    DestroyInShape(box, b2Transform(b2Vec2(x * s, y * s), b2Rot(0.0f)));
}

void CPhysicsParticles::DeleteInPolygon(const b2Vec2* pixels, int32_t count)
{
    // Eight is the library's default limit for polygon points; further ones are dropped.
    b2Vec2 pts[8];
    const int32_t n = std::min(count, 8);
    for (int32_t i = 0; i < n; ++i)
        pts[i] = world->scale * pixels[i];
    if (!Physics_PolygonIsSafe(pts, n)) return;
    b2PolygonShape polygon;
    polygon.Set(pts, n);
    // The points are already world coordinates, unlike the circle and the box, which their
    // transform puts in place.
    b2Transform identity;
    identity.SetIdentity();
    DestroyInShape(polygon, identity);
}

// Removes the marked particles, keeping the order and each group's range contiguous.
void CPhysicsParticles::Compact()
{
    // The zombie flag, which SetFlags and its relatives can set, is a second way to delete; here
    // it becomes an ordinary dead mark.
    for (int32_t i = 0; i < Count(); ++i)
        if (flags[i] & PARTICLE_ZOMBIE) dead[i] = 1, anyDead = true;
    if (!anyDead) return;
    anyDead = false;
    // removedBefore[i] counts the dead particles before index i, with one entry past the end so
    // that the end of a range can be looked up too. With particles 1 and 3 of five dead it holds
    // 0, 0, 1, 1, 2, 2.
    std::vector<int32_t> removedBefore(Count() + 1, 0);
    int32_t out = 0;
    for (int32_t i = 0; i < Count(); ++i)
    {
        removedBefore[i + 1] = removedBefore[i] + dead[i];
        if (dead[i]) continue;
        // Copying in place works because `out` never runs ahead of i.
        flags[out] = flags[i], position[out] = position[i], velocity[out] = velocity[i];
        colour[out] = colour[i], category[out] = category[i], groupOf[out] = groupOf[i];
        dead[out] = 0;
        ++out;
    }
    for (PhysicsParticleGroup* g : slots)
    {
        if (g == nullptr) continue;
        // The old end is read before `first` changes. In the example above, a group with first 2
        // and count 3 has end 5; it moves to first 1 and keeps 5 - 2 - 1 = 2 particles.
        const int32_t end = g->first + g->count;
        g->first -= removedBefore[g->first];
        g->count = end - removedBefore[end] - g->first;
    }
    for (auto* v : {&flags, &colour})
        v->resize(out);
    position.resize(out), velocity.resize(out), category.resize(out), groupOf.resize(out), dead.resize(out);
    // Groups emptied by deletions are destroyed with their last particle.
    for (PhysicsParticleGroup*& g : slots)
        if (g && g->count == 0)
        {
            // The slot stays in the table as null, so the ids of other groups keep their meaning
            // and EndGroup can reuse this one.
            delete g;
            g = nullptr;
        }
}

// --- Flags -----------------------------------------------------------------------------------------
void CPhysicsParticles::SetFlags(int32_t index, uint32_t f)
{
    if (index >= 0 && index < Count()) flags[index] = f;
}

void CPhysicsParticles::SetCategoryFlags(int32_t cat, uint32_t f)
{
    // Category 0 selects every particle. The flags are replaced, not combined with the old ones.
    for (int32_t i = 0; i < Count(); ++i)
        if (cat == 0 || category[i] == cat) flags[i] = f;
}

const PhysicsParticleGroup* CPhysicsParticles::Live(int32_t group) const
{
    // An id out of range and a freed slot both give null, so the group methods treat them alike.
    return group >= 0 && group < GroupSlots() ? slots[group] : nullptr;
}

void CPhysicsParticles::SetGroupFlags(int32_t group, uint32_t f)
{
    if (Live(group)) slots[group]->groupFlags = f;
}

uint32_t CPhysicsParticles::GetGroupFlags(int32_t group) const
{
    const PhysicsParticleGroup* g = Live(group);
    return g ? g->groupFlags : 0;
}

// --- Groups ----------------------------------------------------------------------------------------
void CPhysicsParticles::BeginGroup(uint32_t f, uint32_t gf, float x, float y, float angle, float vx, float vy,
                                   float angularSpeed, uint32_t c, float alpha, float strength, int32_t cat)
{
    // Fills in the pending definition only. A shape call follows, then GroupAddPoint for each
    // point of a polygon, and EndGroup creates the particles.
    const float s = world->scale;
    def.flags = f;
    def.groupFlags = gf;
    def.position.Set(x * s, y * s);
    // The angle is negated on its way into radians: 90 becomes about -1.5708.
    def.angle = static_cast<float>(-static_cast<double>(angle) * kPi / 180.0);
    def.linearVelocity.Set(vx * s, vy * s);
    def.angularVelocity = static_cast<float>(static_cast<double>(angularSpeed) * kPi / 180.0);
    def.colour = PackColour(c, alpha);
    def.strength = strength;
    def.category = cat;
}

void CPhysicsParticles::GroupCircle(float r)
{
    def.shape = 1;
    def.radius = std::fabs(r * world->scale);
}

void CPhysicsParticles::GroupBox(float hw, float hh)
{
    def.shape = 2;
    // A half extent of 0 counts as one pixel. A negative one is kept here and made positive in
    // EndGroup.
    def.halfWidth = (hw == 0.0f ? 1.0f : hw) * world->scale;
    def.halfHeight = (hh == 0.0f ? 1.0f : hh) * world->scale;
}

void CPhysicsParticles::GroupPolygon()
{
    def.shape = 3;
    // Drops the points of an earlier polygon, as `def` is reused from group to group.
    def.pointCount = 0;
}

void CPhysicsParticles::GroupAddPoint(float x, float y)
{
    // Points are ignored when the pending shape is not a polygon, and from the ninth on.
    if (def.shape == 3 && def.pointCount < 8) def.points[def.pointCount++].Set(x * world->scale, y * world->scale);
}

int32_t CPhysicsParticles::EndGroup()
{
    b2CircleShape circle;
    b2PolygonShape polygon;
    const b2Shape* shape = nullptr;
    const float diameter = 2.0f * radius;
    const float stride = kStride * diameter;
    // A shape that fails its test leaves `shape` null and ends in the single refusal after these
    // branches.
    if (def.shape == 1 && Physics_Finite(def.radius) && def.radius / stride < 1e4f)
    {
        circle.m_radius = def.radius;
        shape = &circle;
    }
    else if (def.shape == 2)
    {
        const float hw = std::fabs(def.halfWidth), hh = std::fabs(def.halfHeight);
        const b2Vec2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
        if (Physics_PolygonIsSafe(corners, 4) && hw / stride < 1e4f && hh / stride < 1e4f)
        {
            polygon.SetAsBox(hw, hh);
            shape = &polygon;
        }
    }
    else if (def.shape == 3 && Physics_PolygonIsSafe(def.points, def.pointCount))
    {
        polygon.Set(def.points, def.pointCount);
        shape = &polygon;
    }
    if (shape == nullptr || !Physics_Finite(def.position.x, def.position.y, def.angle, def.angularVelocity) ||
        !Physics_Finite(def.linearVelocity.x, def.linearVelocity.y))
    {
        Physics_Refuse("physics_particle_group_end: the group needs a valid shape, position and motion");
        return -1;
    }
    // Lattice points inside the shape, in the group's frame.
    b2AABB box;
    b2Transform identity;
    identity.SetIdentity();
    shape->ComputeAABB(&box, identity, 0);
    // A million lattice points at most: beyond that a shape only exhausts memory.
    const float columns = (box.upperBound.x - box.lowerBound.x) / stride + 1.0f;
    const float rows = (box.upperBound.y - box.lowerBound.y) / stride + 1.0f;
    // Negated so that a NaN count is refused too. With a particle radius of 0.5 the stride is
    // 0.75; a box 7.5 wide and high gives 11 columns and 11 rows, so 121 points.
    if (!(columns * rows <= 1e6f))
    {
        Physics_Refuse("physics_particle_group_end: the shape is too large for the particle radius");
        return -1;
    }
    const b2Transform xf(def.position, b2Rot(def.angle));
    int32_t slot = -1;
    // Takes the lowest free slot, so the id of a deleted group can come back for a new one.
    for (int32_t i = 0; i < GroupSlots() && slot < 0; ++i)
        if (slots[i] == nullptr) slot = i;
    if (slot < 0)
    {
        const int32_t n = GroupSlots();
        // Grows by about half: 0, 1, 3, 6, 10 slots. The result is at least n + 1, so slot n
        // exists.
        slots.resize((3 * n + 3) / 2, nullptr);
        slot = n;
    }
    // The group starts at the end of the arrays and only the loop below appends until it is done,
    // so its particles form one contiguous range.
    auto* g = new PhysicsParticleGroup{Count(), 0, def.groupFlags, def.strength, def.position, def.angle,
                                       def.linearVelocity, def.angularVelocity};
    // Starting at a multiple of the stride ties the lattice to the group's origin and not to the
    // shape's edge: a lower bound of -1 with stride 0.75 starts at -1.5.
    for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride)
        for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride)
        {
            const b2Vec2 local(x, y);
            if (!shape->TestPoint(identity, local)) continue;
            const b2Vec2 p = b2Mul(xf, local);
            // The velocity of a point on a turning body: the group's linear velocity plus its spin
            // crossed with the arm from the group's position.
            const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
            // A full buffer ends this row, and later rows stop at their first point inside the
            // shape; the group keeps the particles that fitted.
            if (Append(def.flags, p, v, def.colour, def.category, slot) < 0) break;
            ++g->count;
        }
    slots[slot] = g;
    return slot;
}

void CPhysicsParticles::JoinGroups(int32_t a, int32_t b)
{
    if (!Live(a) || !Live(b) || a == b) return;
    PhysicsParticleGroup* ga = slots[a];
    PhysicsParticleGroup* gb = slots[b];
    // The ranges become one: B's particles move right behind A's.
    std::vector<int32_t> order;
    order.reserve(Count());
    for (int32_t i = 0; i < Count(); ++i)
    {
        // Lists old indices in their new order. With A at 0-1, a loose particle at 2 and B at 3-4
        // the list is 0, 1, 3, 4, 2: B's own places are skipped because its particles are listed
        // right after A's last one.
        if (groupOf[i] == b) continue;
        order.push_back(i);
        if (i == ga->first + ga->count - 1)
            for (int32_t j = gb->first; j < gb->first + gb->count; ++j)
                order.push_back(j);
    }
    auto permute = [&order](auto& v)
    {
        // Reads from a copy, because writing in place would overwrite values still to be read.
        // Each parallel array has to go through this, or particles would swap parts of their data.
        auto copy = v;
        for (size_t k = 0; k < order.size(); ++k)
            v[k] = copy[order[k]];
    };
    permute(flags), permute(position), permute(velocity), permute(colour), permute(category), permute(groupOf);
    permute(dead);
    for (int32_t& o : groupOf)
        if (o == b) o = a;
    ga->count += gb->count;
    delete gb;
    slots[b] = nullptr;
    // Recompute every range from the owners.
    for (int32_t s = 0; s < GroupSlots(); ++s)
        if (slots[s])
        {
            // Other groups may have shifted as well, so their ranges are counted anew from
            // groupOf; an empty one gets first 0.
            int32_t first = -1, n = 0;
            for (int32_t i = 0; i < Count(); ++i)
                if (groupOf[i] == s)
                {
                    if (first < 0) first = i;
                    ++n;
                }
            slots[s]->first = first < 0 ? 0 : first;
            slots[s]->count = n;
        }
}

void CPhysicsParticles::DeleteGroup(int32_t group)
{
    const PhysicsParticleGroup* g = Live(group);
    if (g == nullptr) return;
    // The particles are cut loose from the slot at once, since EndGroup may give it to a new group
    // before Compact removes them.
    for (int32_t i = g->first; i < g->first + g->count; ++i)
        dead[i] = 1, groupOf[i] = -1;
    anyDead = true;
    delete slots[group];
    slots[group] = nullptr;
}

int32_t CPhysicsParticles::GroupParticleCount(int32_t group) const
{
    const PhysicsParticleGroup* g = Live(group);
    return g ? g->count : 0;
}

void CPhysicsParticles::GroupMass(const PhysicsParticleGroup& g, float* mass, b2Vec2* centre, b2Vec2* v,
                                  float* inertia, float* angularVelocity) const
{
    const float stride = kStride * 2.0f * radius;
    // Each particle stands for one lattice square: radius 0.5 and density 1 give 0.75 * 0.75 =
    // 0.5625. Collide works out the same figure for its impulses, so the two must change together.
    const float m = density * stride * stride;
    float total = 0.0f;
    b2Vec2 c(0.0f, 0.0f), lv(0.0f, 0.0f);
    for (int32_t i = g.first; i < g.first + g.count; ++i)
    {
        total += m;
        c += m * position[i];
        lv += m * velocity[i];
    }
    // An empty group skips the division and reports zeros.
    if (total > 0.0f)
    {
        c *= 1.0f / total;
        lv *= 1.0f / total;
    }
    float I = 0.0f, L = 0.0f;
    // A second pass is needed because inertia and angular momentum are taken about the centre and
    // relative to the mean velocity that the first pass finds. Particles of mass 1 at x = -1 and
    // 1, moving at (0, -1) and (0, 1), give I = 2, L = 2 and a spin of 1.
    for (int32_t i = g.first; i < g.first + g.count; ++i)
    {
        const b2Vec2 p = position[i] - c, w = velocity[i] - lv;
        I += m * b2Dot(p, p);
        L += m * b2Cross(p, w);
    }
    *mass = total, *centre = c, *v = lv, *inertia = I;
    *angularVelocity = I > 0.0f ? L / I : 0.0f;
}

double CPhysicsParticles::GroupValue(int32_t group, PhysicsGroupQuery q) const
{
    const PhysicsParticleGroup* g = Live(group);
    if (g == nullptr) return 0.0;
    float mass, inertia, w;
    b2Vec2 c, v;
    GroupMass(*g, &mass, &c, &v, &inertia, &w);
    // Lengths and speeds are divided by the scale to give room pixels; mass and inertia stay in
    // library units.
    const double s = world->scale;
    switch (q)
    {
    case GROUP_MASS: return mass;
    case GROUP_INERTIA: return inertia;
    case GROUP_CENTRE_X: return c.x / s;
    case GROUP_CENTRE_Y: return c.y / s;
    case GROUP_VEL_X: return v.x / s;
    case GROUP_VEL_Y: return v.y / s;
    case GROUP_ANG_VEL: return w * 180.0 / kPi;
    // Unlike the centre, which is worked out from the particles, position and angle come from the
    // group's record. MoveRigidGroups advances them and skips groups without the rigid flag.
    case GROUP_X: return g->position.x / s;
    case GROUP_Y: return g->position.y / s;
    case GROUP_ANGLE: return g->angle * 180.0 / kPi;
    }
    return 0.0;
}

// --- Data ------------------------------------------------------------------------------------------
void CPhysicsParticles::WriteData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) const
{
    // A bad range writes nothing. `end` is one past the last particle, and `first` must name an
    // existing one, so without particles no range passes.
    if (!(first >= 0 && first < Count() && first <= end && end <= Count())) return;
    const int32_t at = buffer->GetPosition();
    const float k = 1.0f / world->scale;
    auto put = [buffer](int32_t type, double v) { buffer->WriteValue(type, Value_MakeReal(v)); };
    for (int32_t i = first; i < end; ++i)
    {
        // The chosen fields of one particle are written together, in this order: dataFlags 2 | 8
        // gives x, y, colour, then x, y, colour of the next particle.
        if (dataFlags & 1) put(5, flags[i]);
        if (dataFlags & 2) put(8, position[i].x * k), put(8, position[i].y * k);
        if (dataFlags & 4) put(8, velocity[i].x * k), put(8, velocity[i].y * k);
        if (dataFlags & 8) put(5, ToARGB(colour[i]));
        if (dataFlags & 16) put(6, category[i]);
    }
    // Goes back to where writing began, so the caller can read the data straight away.
    buffer->Seek(0, at);
}

void CPhysicsParticles::WriteGroupData(IBuffer* buffer, uint32_t dataFlags, int32_t group) const
{
    if (const PhysicsParticleGroup* g = Live(group)) WriteData(buffer, dataFlags, g->first, g->first + g->count);
}

// --- Drawing ---------------------------------------------------------------------------------------
namespace
{
// What DrawExt needs of one sprite frame: the texture, the texture coordinates of its corners, and
// the quad's size and place relative to a particle.
struct FrameQuad
{
    const TexturePageEntry* entry;
    Texture* texture;
    float u0, v0, u1, v1;
    float w, h;
    float ox, oy; // target offset minus the sprite origin
};

// False means there is nothing to draw, and DrawExt then returns without a report. The frame index
// is not wrapped: it must lie from 0 to frameCount - 1.
bool Frame(int32_t sprite, int32_t frame, FrameQuad* q)
{
    if (!Sprite_Exists(sprite)) return false;
    CSprite* s = Sprite_Data(sprite);
    if (s == nullptr || frame < 0 || frame >= s->frameCount || s->entries == nullptr) return false;
    TexturePageEntry* e = s->entries[frame];
    if (e == nullptr || !TexturePage_Exists(e->page)) return false;
    const TexturePage* page = TexturePage_Get(e->page);
    // Writes to the sprite's own entry, not to a copy: a zero size is raised to 1 and stays so for
    // later users of the frame.
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
    q->entry = e;
    q->texture = page->texture;
    q->u0 = e->sourceX * page->texelWidth, q->v0 = e->sourceY * page->texelHeight;
    q->u1 = (e->sourceX + e->sourceWidth) * page->texelWidth;
    q->v1 = (e->sourceY + e->sourceHeight) * page->texelHeight;
    q->w = e->targetWidth, q->h = e->targetHeight;
    // With a target offset of 3 and an origin of 16 the quad starts 13 pixels to the left of the
    // particle.
    q->ox = static_cast<float>(e->targetX - s->xOrigin), q->oy = static_cast<float>(e->targetY - s->yOrigin);
    return true;
}
} // namespace

void CPhysicsParticles::Draw(uint32_t typeMask, int32_t cat, int32_t sprite, int32_t frame) const
{
    DrawExt(typeMask, cat, sprite, frame, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, -2.0f);
}

// An alpha of -2 draws each particle in its own colour (physics_particle_draw).
void CPhysicsParticles::DrawExt(uint32_t typeMask, int32_t cat, int32_t sprite, int32_t frame, float xscale,
                                float yscale, float angle, uint32_t c, float alpha) const
{
    FrameQuad q;
    if (!Frame(sprite, frame, &q)) return;
    // A particle without flags passes whatever the mask is; others need a bit in common with it.
    // Category 0 again means all.
    auto matches = [&](int32_t i) { return (flags[i] == 0 || (flags[i] & typeMask)) && (cat == 0 || category[i] == cat); };
    int32_t n = 0;
    // Counting first gives the exact batch size. The writing loop must use the same test, or the
    // vertices allocated and written would not agree.
    for (int32_t i = 0; i < Count(); ++i)
        n += matches(i);
    if (n == 0) return;
    const bool own = alpha == -2.0f;
    uint32_t given = 0;
    if (!own)
    {
        const int32_t a = std::clamp(Real_TruncToInt32OrMin(alpha * 255.0), 0, 255);
        // Red and blue change places: 0x112233 becomes 0x332211, with the alpha on top.
        given = static_cast<uint32_t>(a) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    auto* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, q.texture, sizeof(TexturedVertex), n * 6));
    const float k = 1.0f / world->scale;
    // In own-colour mode the scale is left out. Otherwise the offset scales with the size, so the
    // sprite grows about its origin: ox = -8, w = 16 and xscale 2 span -16 to 16.
    const float l = own ? q.ox : q.ox * xscale, r = own ? q.ox + q.w : l + q.w * xscale;
    const float m = own ? q.oy : q.oy * yscale, b = own ? q.oy + q.h : m + q.h * yscale;
    const bool turn = !own && std::fabs(angle) >= 0.001f;
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float cx[4] = {l, r, r, l}, cy[4] = {m, m, b, b};
    const float cu[4] = {q.u0, q.u1, q.u1, q.u0}, cv[4] = {q.v0, q.v0, q.v1, q.v1};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int32_t i = 0; i < Count(); ++i)
    {
        if (!matches(i)) continue;
        const float px = position[i].x * k, py = position[i].y * k;
        const uint32_t col = own ? ToARGB(colour[i]) : given;
        for (int corner : kOrder)
        {
            TexturedVertex& t = *v++;
            // The angle is in radians. A corner at (10, 0) given a quarter turn lands at (0, -10),
            // which is upwards where y grows down the screen.
            t.x = turn ? px + cx[corner] * ca + cy[corner] * sa : px + cx[corner];
            t.y = turn ? py - cx[corner] * sa + cy[corner] * ca : py + cy[corner];
            t.colour = col;
            t.u = cu[corner], t.v = cv[corner];
        }
    }
}

// --- Dynamics ----------------------------------------------------------------------------------------
void CPhysicsParticles::Step(float h)
{
    // Runs first so that the rest of the step meets no dead particles, and runs even when h is 0.
    Compact();
    // Interact and Collide divide by h, so zero, negative and NaN steps stop here.
    if (Count() == 0 || !(h > 0.0f)) return;
    const b2Vec2 g = world->world->GetGravity();
    for (int32_t i = 0; i < Count(); ++i)
        if (!(flags[i] & PARTICLE_WALL)) velocity[i] += (h * gravityScale) * g;
    // These three change particle velocities only; the loop at the end moves the particles.
    // Collide comes last so that nothing alters a velocity after it has been limited against the
    // fixtures.
    Interact(h);
    MoveRigidGroups(h);
    Collide(h);
    for (int32_t i = 0; i < Count(); ++i)
    {
        // A wall particle stays in place; this also clears any speed it was created with.
        if (flags[i] & PARTICLE_WALL)
            velocity[i].SetZero();
        else
            position[i] += h * velocity[i];
    }
}

// Neighbours closer than the lattice stride push apart; closer than one diameter they lose their
// approach speed; viscous particles also share their velocities.
void CPhysicsParticles::Interact(float h)
{
    const float diameter = 2.0f * radius;
    const float rest = kStride * diameter;
    const float inv = 1.0f / diameter;
    // Above 1 the damping could take away more than the whole approach speed and throw a pair
    // apart.
    const float damp = std::clamp(damping, 0.0f, 1.0f);
    // Particles sorted by cell (then index), and each cell's range of that list. A particle whose
    // cell cannot be told (a non-finite or far-off position) meets nobody: placing such particles in
    // one common cell would make every step quadratic in their number.
    struct Placed
    {
        int64_t key;
        int32_t index;
    };
    // x fills the upper half and y the lower. y passes through uint32_t so that a negative value
    // does not spread its sign into x's half.
    auto key = [](int32_t x, int32_t y) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(y); };
    auto cellOf = [inv](const b2Vec2& p, int32_t* cx, int32_t* cy)
    {
        const float x = p.x * inv, y = p.y * inv;
        // The bound keeps the casts, and a step of one cell to either side, within int32_t. NaN
        // fails the comparisons and is turned away too.
        if (!(x > -1e9f && x < 1e9f && y > -1e9f && y < 1e9f)) return false;
        *cx = static_cast<int32_t>(std::floor(x));
        *cy = static_cast<int32_t>(std::floor(y));
        return true;
    };
    std::vector<Placed> placed;
    placed.reserve(static_cast<size_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i)
        if (int32_t cx, cy; cellOf(position[i], &cx, &cy)) placed.push_back({key(cx, cy), i});
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
    std::unordered_map<int64_t, std::pair<int32_t, int32_t>> cells; // key -> [first, end) in placed
    cells.reserve(placed.size());
    for (size_t k = 0; k < placed.size(); ++k)
    {
        // The first particle of a cell sets the start and each one moves the end: keys A, A, B
        // give A [0, 2) and B [2, 3).
        auto [it, fresh] = cells.try_emplace(placed[k].key, static_cast<int32_t>(k), static_cast<int32_t>(k));
        (void)fresh;
        it->second.second = static_cast<int32_t>(k + 1);
    }
    // Changes are gathered here and applied after the loop, so each pair is judged on the
    // velocities from before it.
    std::vector<b2Vec2> dv(Count(), b2Vec2(0.0f, 0.0f));
    for (int32_t i = 0; i < Count(); ++i)
    {
        int32_t cx, cy;
        if (!cellOf(position[i], &cx, &cy)) continue;
        // A cell is one diameter wide, so partners within reach lie in the cell itself or in the
        // eight around it.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
            {
                auto it = cells.find(key(cx + dx, cy + dy));
                if (it == cells.end()) continue;
                for (int32_t k = it->second.first; k < it->second.second; ++k)
                {
                    const int32_t j = placed[static_cast<size_t>(k)].index;
                    // The search finds each pair from both sides; only the lower index handles it.
                    if (j <= i) continue;
                    // Particles of one rigid group do not push each other; MoveRigidGroups sets
                    // their motion as a whole.
                    const bool sameRigid = groupOf[i] >= 0 && groupOf[i] == groupOf[j] && slots[groupOf[i]] &&
                                           (slots[groupOf[i]]->groupFlags & PARTICLE_GROUP_RIGID);
                    if (sameRigid) continue;
                    const b2Vec2 d = position[j] - position[i];
                    const float dist2 = d.LengthSquared();
                    if (dist2 >= diameter * diameter) continue;
                    const float dist = std::sqrt(dist2);
                    // Particles at the same spot have no direction between them, so a fixed one is
                    // used to get them apart.
                    const b2Vec2 n = dist > b2_epsilon ? (1.0f / dist) * d : b2Vec2(0.0f, 1.0f);
                    // Falls from 1 at the same spot to 0 at one diameter, so the damping fades in
                    // with closeness and does not jump at the edge.
                    const float w = 1.0f - dist * inv;
                    const bool wallI = flags[i] & PARTICLE_WALL, wallJ = flags[j] & PARTICLE_WALL;
                    // Two free particles take half of the change each; next to a wall particle the
                    // free one takes all of it.
                    const float share = wallI || wallJ ? 1.0f : 0.5f;
                    b2Vec2 change(0.0f, 0.0f);
                    // With h = 0.01, rest 0.75 and distance 0.55, each free particle gets 0.25 *
                    // 0.2 / 0.01 * 0.5 = 2.5, which moves it 0.025 in the sub-step; together the
                    // pair wins back 0.05 of the 0.2 overlap.
                    if (dist < rest) change += (kPressure * (rest - dist) / h * share) * n;
                    const b2Vec2 rel = velocity[j] - velocity[i];
                    const float vn = b2Dot(rel, n);
                    // Only an approaching pair is damped. At vn = -4, damping 1 and w = 0.5 each
                    // free particle changes by 1, so the approach speed drops from 4 to 2.
                    if (vn < 0.0f) change += (-vn * damp * w * share) * n;
                    if ((flags[i] | flags[j]) & PARTICLE_VISCOUS) change += (0.25f * w * share) * (rel - vn * n);
                    if (!wallI) dv[i] -= change;
                    if (!wallJ) dv[j] += change;
                }
            }
    }
    // No particle travels more than the library's largest translation per step.
    const float limit = b2_maxTranslation / h;
    for (int32_t i = 0; i < Count(); ++i)
    {
        velocity[i] += dv[i];
        const float speed = velocity[i].Length();
        if (speed > limit) velocity[i] *= limit / speed;
    }
}

// A rigid group moves as one body: its particles take the group's mean linear and angular motion.
void CPhysicsParticles::MoveRigidGroups(float h)
{
    for (PhysicsParticleGroup* g : slots)
    {
        if (g == nullptr || !(g->groupFlags & PARTICLE_GROUP_RIGID) || g->count == 0) continue;
        float mass, inertia, w;
        b2Vec2 c, v;
        GroupMass(*g, &mass, &c, &v, &inertia, &w);
        // Mean velocity plus spin about the centre, so what single particles gained in Interact,
        // or lost in the previous Collide, is spread over the whole group.
        for (int32_t i = g->first; i < g->first + g->count; ++i)
            velocity[i] = v + b2Cross(w, position[i] - c);
        g->linearVelocity = v;
        g->angularVelocity = w;
        g->position += h * v;
        g->angle += h * w;
    }
}

namespace
{
struct FixtureCollector : b2QueryCallback
{
    std::vector<b2Fixture*> found;
    bool ReportFixture(b2Fixture* f) override
    {
        // Sensors detect but do not block, so particles pass through them.
        if (!f->IsSensor()) found.push_back(f);
        return true;
    }
};

// Normal (from the fixture towards the particle) and separation of a particle circle against one
// child of a fixture's shape; false when they are further apart than the radii. Edges and chain
// edges count from both sides: a particle is held on the side it is on.
bool Touch(const b2Shape* shape, int32_t child, const b2Transform& xf, const b2CircleShape& particle,
           const b2Transform& px, b2Vec2* normal, float* separation)
{
    b2Manifold m;
    m.pointCount = 0;
    b2EdgeShape edge;
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        b2CollideCircles(&m, static_cast<const b2CircleShape*>(shape), xf, &particle, px);
        break;
    case b2Shape::e_polygon:
        b2CollidePolygonAndCircle(&m, static_cast<const b2PolygonShape*>(shape), xf, &particle, px);
        break;
    case b2Shape::e_edge:
    case b2Shape::e_chain:
    {
        if (shape->GetType() == b2Shape::e_chain)
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        else
            edge = *static_cast<const b2EdgeShape*>(shape);
        // Clears the one-sided flag that a chain's child edge carries, with which the library
        // would ignore a particle behind it.
        edge.SetTwoSided(edge.m_vertex1, edge.m_vertex2);
        b2CollideEdgeAndCircle(&m, &edge, xf, &particle, px);
        // The radius used below must come from the edge that was tested, and `edge` lives until
        // the function returns.
        shape = &edge;
        break;
    }
    default:
        return false;
    }
    if (m.pointCount == 0) return false;
    b2WorldManifold wm;
    // Both radii go in so that the separation is measured between the surfaces; it is negative for
    // an overlap.
    wm.Initialize(&m, xf, shape->m_radius, px, particle.m_radius);
    *normal = wm.normal;
    *separation = wm.separations[0];
    return std::isfinite(wm.normal.x) && std::isfinite(wm.normal.y) && std::isfinite(*separation);
}
} // namespace

// Particles stop at the world's solid fixtures (none may end a sub-step inside one) and push
// dynamic bodies with the speed they lose.
void CPhysicsParticles::Collide(float h)
{
    const float stride = kStride * 2.0f * radius;
    const float particleMass = density * stride * stride;
    FixtureCollector collector;
    for (int32_t i = 0; i < Count(); ++i)
    {
        if (flags[i] & PARTICLE_WALL) continue;
        // The probe reaches as far as the particle can travel in this sub-step.
        const float reach = h * velocity[i].Length() + b2_linearSlop;
        b2CircleShape probe;
        probe.m_radius = radius + reach;
        b2AABB box;
        box.lowerBound = position[i] - b2Vec2(probe.m_radius, probe.m_radius);
        box.upperBound = position[i] + b2Vec2(probe.m_radius, probe.m_radius);
        // Non-finite bounds are not valid, so a particle whose position or speed is not finite is
        // passed over.
        if (!box.IsValid()) continue;
        collector.found.clear();
        // The library matches against enlarged boxes, so this can list fixtures that are out of
        // reach; Touch decides.
        world->world->QueryAABB(&collector, box);
        const b2Transform px(position[i], b2Rot(0.0f));
        for (b2Fixture* f : collector.found)
        {
            b2Body* body = f->GetBody();
            const b2Transform& xf = body->GetTransform();
            for (int32_t child = 0; child < f->GetShape()->GetChildCount(); ++child)
            {
                b2Vec2 n;
                float sep;
                if (!Touch(f->GetShape(), child, xf, probe, px, &n, &sep)) continue;
                sep += reach; // as the particle's own radius sees it
                // Includes the body's spin at this point, so a moving or turning body pushes
                // particles out of its way.
                const b2Vec2 bodyVelocity = body->GetLinearVelocityFromWorldPoint(position[i]);
                const float vn = b2Dot(velocity[i] - bodyVelocity, n);
                // The normal speed that ends the sub-step touching, or pushes an overlap out.
                const float target = -sep / h;
                // With h = 0.01 and sep = 0.02 the target is -2: vn = -1 stops short of the
                // surface and is left alone, vn = -5 is raised by 3. An overlap of 0.01 makes the
                // target +1, which is outwards.
                if (vn >= target) continue;
                const float gain = target - vn;
                // Written at once, so the next child or fixture is judged on the corrected
                // velocity.
                velocity[i] += gain * n;
                // The body receives only the approach speed that was lost: for vn = -5 and target
                // 1 the gain is 6, but the impulse is 5 times the particle mass. The part that
                // pushes an overlap out is not passed on, so a resting overlap alone does not
                // drive the body.
                if (body->GetType() == b2_dynamicBody)
                    body->ApplyLinearImpulse((-particleMass * std::min(gain, -vn > 0.0f ? -vn : 0.0f)) * n, position[i], true);
            }
        }
    }
}
