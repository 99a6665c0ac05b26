// Physics scenes, time per room step:
// - Pyramid: 1,000 dynamic 1 m boxes stacked in rows of 45, 44, ... on a static ground, 600 room
//   steps of 1/60 s (10 velocity and 10 position iterations) from the same start. "Runner" is the
//   whole frame through a loaded game (instances made physical from their object, write-back,
//   contact records); "Box2D" the same bodies on b2World directly; bench/love/physics is the LÖVE
//   11.4 anchor of the same scene.
// - Water: 10,000 physics particles (radius 0.1 m) settling in a closed 20 m box, against 10,000
//   small circles (radius 0.075 m) on b2World in the same box.
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_Particles.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Runner/Runner_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Readers.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <vector>

namespace
{
constexpr int kBoxes = 1000;
constexpr int kSteps = 600;
constexpr float kGroundY = 50.0f; // metres

// Top-left corners (metres) of the pyramid's boxes, bottom row first.
std::vector<b2Vec2> PyramidCorners()
{
    // Both loops test the size, so the top row is cut short: rows of 45 down to 9 give 999 boxes,
    // and the next one, with room for 8, gets a single box.
    std::vector<b2Vec2> corners;
    // Each row starts 0.525 m further right, half the 1.05 m spacing, so a box straddles the 0.05
    // m gap between the two beneath it.
    for (int row = 0; static_cast<int>(corners.size()) < kBoxes; ++row)
        for (int c = 0; c < 45 - row && static_cast<int>(corners.size()) < kBoxes; ++c)
            corners.emplace_back(10.0f + row * 0.525f + c * 1.05f, kGroundY - 1.0f - row * 1.0f);
    return corners;
}

// The collision events need a table entry to name; an empty function adds no script work to the
// timed frames.
void NoEvent(CInstance*, CInstance*) {}
ScriptTableEntry g_table[] = {{"e0", NoEvent, nullptr}};

void BM_PhysicsPyramidRunner(benchmark::State& state)
{
    FormWriter w;
    w.AddRoom("room0");
    w.header.roomOrder = {0};
    // The ground takes id 100001 and the boxes 100002 to 101001, so the last id is 100000 + 1000 +
    // 1.
    w.header.lastInstanceId = 100000 + kBoxes + 1;
    FormRoom& room = *w.rooms[0];
    room.speed = 60;
    room.physics = true;
    room.gravityX = 0, room.gravityY = 10, room.pixelToMetre = 0.1f;
    FormObject& box = w.AddObject("box");
    // Shape points are in pixels: at 0.1 m per pixel, 10 x 10 is the 1 m box of the Box2D scene.
    box.sprite = 0, box.usesPhysics = true, box.shape = 1, box.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    box.density = 1, box.restitution = 0, box.friction = 0.6f, box.linearDamping = box.angularDamping = 0;
    // Boxes collide with each other and with the ground (categories follow collision events).
    box.events[EVENT_COLLISION].push_back({0, 0});
    box.events[EVENT_COLLISION].push_back({1, 0});
    FormObject& ground = w.AddObject("ground");
    ground.sprite = 0, ground.usesPhysics = true, ground.shape = 1;
    // 1000 x 10 pixels is 100 m x 1 m, the same slab as the polygon in BM_PhysicsPyramidBox2D.
    ground.points = {{0, 0}, {1000, 0}, {1000, 10}, {0, 10}};
    ground.density = 0, ground.restitution = 0, ground.friction = 0.6f;
    FormRoomInstance g;
    g.id = 100001, g.object = 1, g.x = 0, g.y = static_cast<int32_t>(kGroundY * 10);
    room.instances.push_back(g);
    int32_t id = 100002;
    for (const b2Vec2& c : PyramidCorners())
    {
        FormRoomInstance n;
        n.id = id++, n.object = 0;
        // Room positions are whole pixels; adding 0.5 before the cast rounds these positive values
        // to the nearest. The first box of row 1, at x = 10.525 m, gives 105.75 and lands on pixel
        // 105, or 10.5 m.
        n.x = static_cast<int32_t>(c.x * 10 + 0.5f), n.y = static_cast<int32_t>(c.y * 10 + 0.5f);
        room.instances.push_back(n);
    }
    std::vector<uint8_t> data = w.Build();
    Game_Unload();
    CompiledGameDescriptor d{nullptr, 0, 0, 1, 1, nullptr, nullptr, g_table};
    Game_SetDescriptor(d);
    Game_SetData(data.data(), static_cast<uint32_t>(data.size()));
    // The three stages depend on each other in this order, and && stops at the first that fails.
    if (!(Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame()))
    {
        state.SkipWithError("the game did not load");
        return;
    }
    // Both objects name sprite 0 while the form adds no sprites, so a blank one is appended before
    // the game starts.
    Sprite_Append(new CSprite());
    RunGlobal_Init();
    // With pacing on, a room speed of 60 would put waiting time into the measured frames.
    RunGlobal.framePacing = false;
    Run_Start();
    int bodies = 0;
    // Shows that the objects really became physical: 1,001 when the ground and all the boxes have
    // a body.
    for (CInstance* i = Run_Room ? Run_Room->instances.first : nullptr; i; i = i->activeNext)
        bodies += i->physics_object != nullptr;
    state.counters["bodies"] = bodies;
    for (auto _ : state)
        Run_Frame();
    state.SetItemsProcessed(state.iterations());
    // Must be read before the teardown frees the room; -1 means there was no room or physics
    // world, which 0 contacts would not tell.
    state.counters["contacts"] = Run_Room && Run_Room->physics_world ? Run_Room->physics_world->world->GetContactCount() : -1;
    Run_FinishGame();
    CarryList_Free();
    Runner_SetRunning(false);
    Room_Free();
    Sprite_Clear();
    Object_Clear();
    ObjectLists_Free();
    Game_Unload();
}

// Rebuilds the Runner scene without the game around it, so the difference in time is the runner's
// own share. Sizes, friction, density, gravity and start positions must stay equal in both
// functions for that to hold.
void BM_PhysicsPyramidBox2D(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, 10.0f));
    b2BodyDef gd;
    gd.position.Set(0.0f, kGroundY);
    b2Body* ground = world.CreateBody(&gd);
    b2PolygonShape groundShape;
    const b2Vec2 gp[4] = {{0, 0}, {100, 0}, {100, 1}, {0, 1}};
    groundShape.Set(gp, 4);
    b2FixtureDef fd;
    fd.shape = &groundShape;
    fd.friction = 0.6f;
    ground->CreateFixture(&fd);
    b2PolygonShape boxShape;
    const b2Vec2 bp[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The corner sits at the body's origin, unlike SetAsBox, which centres it, so body positions
    // are top-left corners as in PyramidCorners.
    boxShape.Set(bp, 4);
    // CreateFixture clones the shape, so the definition can be reused; the 0.6 friction set for
    // the ground carries over to the boxes.
    fd.shape = &boxShape;
    fd.density = 1.0f;
    for (const b2Vec2& c : PyramidCorners())
    {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        // Repeats the runner's rounding to whole pixels and scales back to metres, so both piles
        // start from the same places.
        bd.position.Set(static_cast<float>(static_cast<int32_t>(c.x * 10 + 0.5f)) * 0.1f,
                        static_cast<float>(static_cast<int32_t>(c.y * 10 + 0.5f)) * 0.1f);
        world.CreateBody(&bd)->CreateFixture(&fd);
    }
    for (auto _ : state)
    {
        world.Step(1.0f / 60.0f, 10, 10);
        world.ClearForces();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["contacts"] = world.GetContactCount();
}

// The closed 20 m box both water scenes fill.
b2Body* WaterBox(b2World& world)
{
    b2BodyDef bd;
    b2Body* body = world.CreateBody(&bd);
    b2ChainShape chain;
    const b2Vec2 pts[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    // A loop joins the last point to the first, so four points make four walls.
    chain.CreateLoop(pts, 4);
    body->CreateFixture(&chain, 0.0f);
    return body;
}

void BM_PhysicsWaterParticles(benchmark::State& state)
{
    CPhysicsWorld world(0.1f, 60);
    WaterBox(*world.world);
    CPhysicsParticles& p = world.Particles();
    p.radius = 0.1f; // stride 0.15 m: 100 x 100 in a 15 m square
    p.BeginGroup(0, 0, 100, 110, 0, 0, 0, 0, 0xFF0000, 1, 1, 0);
    // Half sizes in pixels: 7.49 m each way around (10, 11) m, just under the 15 m square. The
    // radius has to be set earlier because the particle spacing follows from it.
    p.GroupBox(74.9f, 74.9f);
    p.EndGroup();
    state.counters["particles"] = p.Count();
    for (auto _ : state)
    {
        // Bodies and particles advance in separate calls, both by the same 1/60 s.
        world.world->Step(1.0f / 60.0f, 10, 10);
        p.Step(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PhysicsWaterCircles(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, 10.0f));
    WaterBox(world);
    b2CircleShape circle;
    // The 0.15 m diameter equals the particles' stride, so neighbouring circles start out just
    // touching.
    circle.m_radius = 0.075f;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = 1.0f;
    for (int i = 0; i < 10000; ++i)
    {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        // The remainder picks the column and the integer quotient the row: i = 250 is column 50,
        // row 2, at (10.0, 3.8). The last circle sits at (17.35, 18.35), inside the 20 m box.
        bd.position.Set(2.5f + (i % 100) * 0.15f, 3.5f + (i / 100) * 0.15f);
        world.CreateBody(&bd)->CreateFixture(&fd);
    }
    for (auto _ : state)
        world.Step(1.0f / 60.0f, 10, 10);
    state.SetItemsProcessed(state.iterations());
}
} // namespace

// The cost of a step changes as the pile settles, so a fixed count makes both versions average
// over the same 10 simulated seconds.
BENCHMARK(BM_PhysicsPyramidRunner)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsPyramidBox2D)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
// Thirty steps cover the first half second of the fall, the same span for particles and circles.
BENCHMARK(BM_PhysicsWaterParticles)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsWaterCircles)->Iterations(30)->Unit(benchmark::kMicrosecond);
