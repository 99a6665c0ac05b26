// The physics world through whole room steps: a dropped ball falls, lands and raises collision
// events; the stepping matches Box2D stepped by hand; sub-steps, pause, write-back and the
// collision categories built from the game's collision events.
#include "Function/BuiltinTestSupport.h"
#include "Physics/PhysicsTestKit.h"

#include <algorithm>
#include <cmath>

using namespace physics_test;

namespace
{
class PhysicsWorldTest : public PhysicsGame
{
  protected:
    // Object 0: a ball (circle of radius 8 around (8, 8)) with a collision event with object 1;
    // object 1: static ground, a 64 x 16 box.
    FormWriter BallAndGround()
    {
        FormWriter w = PhysicsGameWriter();
        FormObject& ball = w.AddObject("ball");
        ball.sprite = 0;
        ball.usesPhysics = true;
        ball.shape = 0;
        ball.points = {{8, 8}, {8, 0}};
        ball.density = 1.0f;
        ball.restitution = 0.0f;
        ball.events[EVENT_COLLISION].push_back({1, 1});
        FormObject& ground = w.AddObject("ground");
        ground.sprite = 0;
        ground.usesPhysics = true;
        ground.shape = 2;
        ground.points = Box(64, 16);
        ground.density = 0.0f;
        ground.restitution = 0.0f;
        w.rooms[0]->instances = {At(0, 100001, 24, 0), At(1, 100002, 0, 100)};
        return w;
    }
};

// The same scene built on Box2D directly.
struct Oracle
{
    b2World world{b2Vec2(0.0f, 10.0f)};
    b2Body* ball;
    Oracle()
    {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(32 * 0.1f, 8 * 0.1f);
        bd.linearDamping = bd.angularDamping = 0.1f;
        ball = world.CreateBody(&bd);
        b2CircleShape c;
        c.m_radius = 8 * 0.1f;
        b2FixtureDef fd;
        fd.shape = &c;
        fd.density = 1.0f;
        fd.friction = 0.2f;
        ball->CreateFixture(&fd);
        b2BodyDef gd;
        gd.position.Set(0.0f, 100 * 0.1f);
        gd.linearDamping = gd.angularDamping = 0.1f;
        b2Body* ground = world.CreateBody(&gd);
        b2PolygonShape box;
        const b2Vec2 pts[4] = {{0, 0}, {6.4f, 0}, {6.4f, 1.6f}, {0, 1.6f}};
        box.Set(pts, 4);
        fd.shape = &box;
        fd.density = 0.0f;
        ground->CreateFixture(&fd);
    }
};
} // namespace

TEST_F(PhysicsWorldTest, DroppedBallFallsLandsAndCollidesLikeBox2D)
{
    FormWriter w = BallAndGround();
    Start(w);
    ASSERT_NE(World(), nullptr);
    ASSERT_NE(BodyOf(100001), nullptr);
    EXPECT_EQ(BodyOf(100001)->GetType(), b2_dynamicBody);
    EXPECT_EQ(BodyOf(100002)->GetType(), b2_staticBody);
    Oracle oracle;
    EXPECT_EQ(BodyOf(100001)->GetPosition(), oracle.ball->GetPosition());

    CInstance* ball = Instance_FindById(100001);
    float lastY = ball->y;
    int firstHit = -1;
    for (int step = 0; step < 90; ++step)
    {
        Run_Frame();
        oracle.world.Step(1.0f / 30.0f, 10, 10);
        oracle.world.ClearForces();
        // Bit for bit the library's own result.
        ASSERT_EQ(BodyOf(100001)->GetPosition().x, oracle.ball->GetPosition().x) << step;
        ASSERT_EQ(BodyOf(100001)->GetPosition().y, oracle.ball->GetPosition().y) << step;
        ASSERT_EQ(BodyOf(100001)->GetAngle(), oracle.ball->GetAngle()) << step;
        if (firstHit < 0 && !g_log.empty()) firstHit = step;
        if (firstHit < 0)
        {
            EXPECT_GT(ball->y, lastY) << "falls until it lands";
        }
        lastY = ball->y;
    }
    ASSERT_GE(firstHit, 0);
    // Both instances get the event, once per step, with the contact's points.
    EXPECT_EQ(g_log.front(), "hit:100001>100002#1");
    // Rests on the ground: the circle's centre a radius (plus the polygon skin) above y 100.
    EXPECT_NEAR(ball->y, 100 - 16 - 0.1, 0.2);
    EXPECT_FLOAT_EQ(ball->x, 24.0f);
    EXPECT_NEAR(Var(100001, PHY_POSITION_Y), 92.0, 0.2);
    EXPECT_EQ(Var(100001, PHY_COLLISION_POINTS), 0) << "outside a collision event";
    EXPECT_EQ(Var(100002, PHY_DYNAMIC), 0);
}

TEST_F(PhysicsWorldTest, SubStepsFollowUpdateAndRoomSpeed)
{
    struct Case
    {
        int32_t updateSpeed, roomSpeed;
        std::vector<float> steps;
    } cases[] = {
        {30, 30, {1.0f / 30.0f}},
        {60, 30, {1.0f / 60.0f, 1.0f / 60.0f}},
        {90, 60, {1.0f / 90.0f, 0.5f * (1.0f / 90.0f)}},
        {30, 60, {0.5f * (1.0f / 30.0f)}},
        {0, 30, {}},
    };
    for (const Case& c : cases)
    {
        FormWriter w = BallAndGround();
        w.rooms[0]->speed = c.roomSpeed;
        Start(w);
        World()->updateSpeed = c.updateSpeed;
        Oracle oracle;
        Run_Frame();
        for (float h : c.steps)
            oracle.world.Step(h, 10, 10);
        EXPECT_EQ(BodyOf(100001)->GetPosition().y, oracle.ball->GetPosition().y) << c.updateSpeed << "/" << c.roomSpeed;
        Run_FinishGame();
    }
}

TEST_F(PhysicsWorldTest, PausedOrStoppedWorldNeitherStepsNorWritesBack)
{
    FormWriter w = BallAndGround();
    Start(w);
    CInstance* ball = Instance_FindById(100001);
    const b2Vec2 before = BodyOf(100001)->GetPosition();
    ball->x = 500.0f; // a script move does not move the body...
    Call("physics_pause_enable", {R(1)});
    Run_Frame();
    EXPECT_EQ(BodyOf(100001)->GetPosition(), before);
    EXPECT_EQ(ball->x, 500.0f);
    World()->Update(Run_Room, 0, false); // room speed 0: nothing at all
    EXPECT_EQ(ball->x, 500.0f);
    Call("physics_pause_enable", {R(0)});
    Run_Frame();
    EXPECT_FLOAT_EQ(ball->x, 24.0f) << "...the next write-back puts it back on its body";
}

TEST_F(PhysicsWorldTest, WriteBackTurnsTheBindOffsetWithTheBody)
{
    FormWriter w = BallAndGround();
    Start(w);
    CInstance* ball = Instance_FindById(100001);
    World()->paused = false;
    World()->SetGravity(0, 0);
    b2Body* b = BodyOf(100001);
    b->SetLinearVelocity(b2Vec2(0, 0));
    ball->physics_object->offsetX = 10.0f, ball->physics_object->offsetY = 0.0f;
    b->SetTransform(b2Vec2(10.0f, 10.0f), b2_pi / 2);
    World()->updateSpeed = 0; // no step: write-back only
    Run_Frame();
    EXPECT_NEAR(ball->x, 100.0f, 1e-4);
    EXPECT_NEAR(ball->y, 110.0f, 1e-4);
    EXPECT_FLOAT_EQ(ball->image_angle, -90.0f); // body angles run the other way
}

TEST_F(PhysicsWorldTest, CategoriesComeFromCollisionEventsAndParents)
{
    FormWriter w = PhysicsGameWriter();
    w.AddObject("a").events[EVENT_COLLISION].push_back({1, 0}); // 0 collides with 1
    w.AddObject("b");                                           // 1
    w.AddObject("loner");                                       // 2: in no pair
    w.AddObject("child", 0);                                    // 3: as many partners as its parent
    w.AddObject("target");                                      // 4
    for (int k = 0; k < 34; ++k)                                // 5..38 all collide with 4
        w.AddObject("many" + std::to_string(k)).events[EVENT_COLLISION].push_back({4, 0});
    Start(w);
    CPhysicsWorld* world = World();
    ASSERT_NE(world, nullptr);
    const int32_t kb = world->AssignCollisionCategory(1);
    const int32_t ka = world->AssignCollisionCategory(0);
    EXPECT_EQ(world->categories[ka].maskBits, world->categories[kb].categoryBits);
    EXPECT_EQ(world->categories[kb].maskBits, world->categories[ka].categoryBits);
    EXPECT_EQ(world->AssignCollisionCategory(3), ka) << "the child shares its parent's entry";
    EXPECT_EQ(world->AssignCollisionCategory(2), -1) << "no partners, no entry";
    ErrorCapture capture;
    int32_t refused = 0;
    for (int k = 5; k < 39; ++k)
        refused += world->AssignCollisionCategory(k) < 0;
    EXPECT_EQ(refused, 34 - 30) << "two entries taken, 30 left";
    EXPECT_NE(LastError().find("Unable to assign a collision category for object"), std::string::npos);
}

TEST_F(PhysicsWorldTest, ObjectPhysicsFieldsRoundTripThroughTheWriter)
{
    FormWriter w = PhysicsGameWriter();
    FormObject& o = w.AddObject("o");
    o.usesPhysics = true, o.sensor = true, o.shape = 2, o.density = 0.25f, o.restitution = 0.75f, o.group = -3;
    o.linearDamping = 0.5f, o.angularDamping = 0.125f, o.friction = 0.0625f, o.awake = false, o.kinematic = true;
    o.points = {{1, 2}, {3, 4}, {5, 6}};
    Start(w);
    const CObject* r = Object_GetByIndex(0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->usesPhysics && r->physicsSensor && r->kinematic && !r->awake);
    EXPECT_EQ(r->physicsShape, 2);
    EXPECT_EQ(r->physicsGroup, -3);
    EXPECT_EQ(r->density, 0.25f);
    EXPECT_EQ(r->restitution, 0.75f);
    EXPECT_EQ(r->linearDamping, 0.5f);
    EXPECT_EQ(r->angularDamping, 0.125f);
    EXPECT_EQ(r->friction, 0.0625f);
    ASSERT_EQ(r->shapePointCount, 3);
    EXPECT_EQ(r->shapePoints[2].x, 5.0f);
    EXPECT_EQ(r->shapePoints[2].y, 6.0f);
}

TEST_F(PhysicsWorldTest, RoomWithAZeroScaleFailsToLoad)
{
    FormWriter w = PhysicsGameWriter();
    w.rooms[0]->pixelToMetre = 0.0f;
    CompiledGameDescriptor d{nullptr, 0, 0, 1, 2, nullptr, nullptr, g_table};
    EXPECT_FALSE(LoadContainer(w.Build(), &d));
}

// A chain collides from both sides (the library's chains are one-sided), and categories past the
// 16 bits of the library's own filter still collide.
TEST_F(PhysicsWorldTest, BallsLandOnAChainFromEitherSideWithHighCategories)
{
    FormWriter w = PhysicsGameWriter();
    for (int k = 0; k < 18; ++k) // objects 0..17 take categories first, each colliding with itself
        w.AddObject("filler" + std::to_string(k)).events[EVENT_COLLISION].push_back({k, 0});
    w.AddObject("ball").events[EVENT_COLLISION].push_back({19, 1}); // 18
    w.AddObject("chain");                                           // 19
    w.rooms[0]->instances = {At(18, 100001, 100, 0), At(18, 100002, 300, 200), At(19, 100003, 0, 0)};
    Start(w);
    CPhysicsWorld* world = World();
    for (int k = 0; k < 18; ++k)
        world->AssignCollisionCategory(k);
    const double chain = Real("physics_fixture_create");
    Call("physics_fixture_set_chain_shape", {R(chain), R(0)});
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 100}, {200, 100}, {400, 100}})
        Call("physics_fixture_add_point", {R(chain), R(x), R(y)});
    EXPECT_EQ(As(100003, "physics_fixture_bind", {R(chain), R(-1)}), 0);
    const double ball = Real("physics_fixture_create");
    Call("physics_fixture_set_circle_shape", {R(ball), R(5)});
    Call("physics_fixture_set_density", {R(ball), R(1)});
    As(100001, "physics_fixture_bind", {R(ball), R(-1)});
    As(100002, "physics_fixture_bind", {R(ball), R(-1)});
    EXPECT_GE(Physics_FixtureCategory(BodyOf(100001)->GetFixtureList()), 1u << 18);
    // The second ball starts below the chain and is thrown up against it.
    BodyOf(100002)->SetLinearVelocity(b2Vec2(0, -20));
    BodyOf(100002)->SetGravityScale(-1);
    for (int k = 0; k < 60; ++k)
        Run_Frame();
    EXPECT_NEAR(Instance_FindById(100001)->y, 100 - 5, 0.5) << "rests on top";
    EXPECT_NEAR(Instance_FindById(100002)->y, 100 + 5, 0.5) << "held from below";
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "hit:100001>100003#1"), g_log.end());
}

TEST_F(PhysicsWorldTest, SensorRaisesEventsOnlyWhenTheOverlapBegins)
{
    FormWriter w = PhysicsGameWriter();
    w.AddObject("sensor").events[EVENT_COLLISION].push_back({1, 1}); // 0
    w.AddObject("ball");                                             // 1
    w.rooms[0]->instances = {At(0, 100001, 100, 100), At(1, 100002, 100, 0)};
    Start(w);
    const double s = Real("physics_fixture_create");
    Call("physics_fixture_set_circle_shape", {R(s), R(40)});
    Call("physics_fixture_set_sensor", {R(s), R(1)});
    As(100001, "physics_fixture_bind", {R(s), R(-1)});
    const double b = Real("physics_fixture_create");
    Call("physics_fixture_set_circle_shape", {R(b), R(5)});
    Call("physics_fixture_set_density", {R(b), R(1)});
    As(100002, "physics_fixture_bind", {R(b), R(-1)});
    for (int k = 0; k < 60; ++k)
        Run_Frame();
    EXPECT_GT(Instance_FindById(100002)->y, 150.0f) << "fell through the sensor";
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "hit:100001>100002#0"), 1);
}

TEST_F(PhysicsWorldTest, NinthManifoldOfAPairInOneUpdateIsDroppedWithAWarning)
{
    // Ten sub-steps per room step: a resting ball records its contact ten times in one update.
    FormWriter w = BallAndGround();
    Start(w);
    World()->updateSpeed = 300;
    ConsoleCapture console;
    bool sawFullRecord = false;
    for (int step = 0; step < 60 && !sawFullRecord; ++step)
    {
        g_log.clear();
        console.Take();
        Run_Frame();
        sawFullRecord = !g_log.empty() && g_log.front() == "hit:100001>100002#8";
    }
    ASSERT_TRUE(sawFullRecord) << "eight manifolds of one point each are kept";
    EXPECT_EQ(g_log.size(), 1u) << "the pair's events still happen once";
    const std::string text = console.Take();
    const std::string warning = "WARNING: Too many manifolds in collision\n";
    size_t warnings = 0;
    for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << text;
}

// A pyramid of 36 boxes on static ground with collision events between the boxes and with the
// ground, two sub-steps per room step, 240 room steps until most of it sleeps, and a script move of
// a resting box near the end. Every instance's position and angle after each step and every
// collision event with its points and normal fold into one hash: any change in what the step
// writes back, or in the contacts and events it raises, shows here.
TEST_F(PhysicsWorldTest, PyramidStepsAndEventsStayTheSame)
{
    FormWriter w = PhysicsGameWriter();
    FormObject& box = w.AddObject("box");
    box.sprite = 0, box.usesPhysics = true, box.shape = 1, box.points = Box(10, 10);
    box.density = 1, box.restitution = 0, box.friction = 0.6f;
    box.events[EVENT_COLLISION] = {{0, 1}, {1, 1}};
    FormObject& ground = w.AddObject("ground");
    ground.sprite = 0, ground.usesPhysics = true, ground.shape = 1, ground.points = Box(400, 10);
    ground.density = 0, ground.friction = 0.6f;
    w.rooms[0]->instances = {At(1, 100001, 0, 300)};
    int32_t id = 100002;
    for (int row = 0; row < 8; ++row)
        for (int c = 0; c < 8 - row; ++c)
            w.rooms[0]->instances.push_back(At(0, id++, 100 + row * 5 + c * 11, 290 - row * 10));
    Start(w);
    World()->updateSpeed = 60; // two sub-steps per room step: a pair records up to two manifolds

    uint64_t hash = 14695981039346656037ull;
    auto fold = [&hash](const void* data, size_t n)
    {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    int events = 0;
    static std::vector<float> points; // the collision event's points and normals
    points.clear();
    g_onCollision = [](CInstance* self, CInstance*)
    {
        Value v{};
        Physics_GetVariable(self, PHY_COLLISION_POINTS, 0, v);
        for (int i = 0; i < int(v.real); ++i)
            for (int32_t member : {PHY_COLLISION_X, PHY_COLLISION_Y, PHY_COL_NORMAL_X, PHY_COL_NORMAL_Y})
            {
                Value p{};
                Physics_GetVariable(self, member, i, p);
                points.push_back(float(p.real));
            }
    };
    for (int step = 0; step < 240; ++step)
    {
        if (step == 200)
        {
            ASSERT_FALSE(BodyOf(100005)->IsAwake());
            Instance_FindById(100005)->x += 50.0f; // put back by the next write-back
        }
        g_log.clear();
        points.clear();
        Run_Frame();
        for (int32_t i = 100001; i < id; ++i)
        {
            const CInstance* inst = Instance_FindById(i);
            const float state[3] = {inst->x, inst->y, inst->image_angle};
            fold(state, sizeof state);
        }
        for (const std::string& line : g_log) fold(line.data(), line.size());
        fold(points.data(), points.size() * sizeof(float));
        events += int(g_log.size());
    }
    int sleeping = 0;
    for (int32_t i = 100002; i < id; ++i) sleeping += !BodyOf(i)->IsAwake();
    g_onCollision = nullptr;
    EXPECT_EQ(events, 2400);
    EXPECT_EQ(sleeping, 36);
    EXPECT_EQ(hash, 5286114345933083423u);
}

// An event that removes a fixture of its own pair: the instance that lost it sees no points any
// more, the other still sees the same point, and nothing reads the destroyed fixture.
TEST_F(PhysicsWorldTest, FixtureRemovedInItsOwnCollisionEventLeavesThePairsPoints)
{
    FormWriter w = BallAndGround();
    Start(w);
    static float before[2], after[2];
    static double selfPoints;
    static bool done;
    done = false;
    g_onCollision = [](CInstance* self, CInstance* other)
    {
        if (done || self->id != 100001) return;
        done = true;
        Value v{};
        Physics_GetVariable(other, PHY_COLLISION_X, 0, v);
        before[0] = float(v.real);
        Physics_GetVariable(other, PHY_COL_NORMAL_Y, 0, v);
        before[1] = float(v.real);
        ASSERT_TRUE(self->physics_object->RemoveFixture(0));
        Physics_GetVariable(self, PHY_COLLISION_POINTS, 0, v);
        selfPoints = v.real;
        Physics_GetVariable(other, PHY_COLLISION_X, 0, v);
        after[0] = float(v.real);
        Physics_GetVariable(other, PHY_COL_NORMAL_Y, 0, v);
        after[1] = float(v.real);
    };
    for (int step = 0; step < 90 && !done; ++step) Run_Frame();
    g_onCollision = nullptr;
    ASSERT_TRUE(done);
    EXPECT_EQ(selfPoints, 0.0);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
}

TEST(PhysicsSubSteps, WholeStepsThenTheRestAndAlwaysAnEnd)
{
    struct Case
    {
        float n;
        int64_t whole;
        float last;
    } cases[] = {
        {1.0f, 0, 1.0f}, {2.0f, 1, 1.0f}, {2.5f, 2, 0.5f},   {0.5f, 0, 0.5f},
        {0.0f, 0, 0.0f}, {-3.0f, 0, 0.0f}, {33554432.0f, 33554431, 1.0f}, // 2^25: a float less one is itself
    };
    for (const Case& c : cases)
    {
        int64_t whole = -1;
        float last = -1.0f;
        PhysicsWorld_SubSteps(c.n, &whole, &last);
        EXPECT_EQ(whole, c.whole) << c.n;
        EXPECT_EQ(last, c.last) << c.n;
    }
}
