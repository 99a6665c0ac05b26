// The physics built-ins on a running room: registration, the common reports, fixture records and
// binding, body operations and the phy_* variables.
#include "Physics/PhysicsTestKit.h"

#include <cmath>
#include <functional>

using namespace physics_test;

namespace
{
class PhysicsBuiltins : public PhysicsGame
{
  protected:
    // Two plain instances (object 0 has a collision event with object 1) in a room with a world.
    void StartPlain(bool physics = true)
    {
        // Object c has object 0 as its parent, so addressing object 0 also reaches instance
        // 100003. The instances stand 200 pixels apart, which is 20 metres at scale 0.1, so their
        // small bodies do not touch.
        FormWriter w = PhysicsGameWriter(physics);
        w.AddObject("a").events[EVENT_COLLISION].push_back({1, 0});
        w.AddObject("b");
        w.AddObject("c", 0);
        w.rooms[0]->instances = {At(0, 100001, 100, 100), At(1, 100002, 300, 100), At(2, 100003, 500, 100)};
        Start(w);
    }
    // A fixture record with a box of 10 x 10 pixels (half extents 5) and a density.
    double BoxFixture(double density)
    {
        // The record is a template that can be bound many times. At scale 0.1 the box is 1 x 1
        // metre, so the density equals the mass of one bound fixture.
        const double f = Real("physics_fixture_create");
        Call("physics_fixture_set_box_shape", {R(f), R(5), R(5)});
        Call("physics_fixture_set_density", {R(f), R(density)});
        return f;
    }
};
} // namespace

TEST_F(PhysicsBuiltins, RegistersTheWholeTableInOrder)
{
    // SetUp may have registered the functions already, so the table is emptied first; otherwise
    // the count and the indices would not start from zero.
    Code_Function_Free();
    PhysicsFunctions_Register();
    EXPECT_EQ(BuiltinFunctionCount, 98);
    EXPECT_STREQ(BuiltinFunctions[0].name, "physics_world_create");
    EXPECT_STREQ(BuiltinFunctions[41].name, "physics_joint_distance_create");
    EXPECT_EQ(BuiltinFunctions[44].argCount, 13);
    EXPECT_STREQ(BuiltinFunctions[97].name, "physics_particle_set_gravity_scale");
    // Leaves the table empty. The next SetUp does not find physics_world_create and registers the
    // functions again.
    Code_Function_Free();
}

TEST_F(PhysicsBuiltins, ReportsWithoutWorldFixtureOrBody)
{
    StartPlain(false);
    ErrorCapture capture;
    struct Case
    {
        const char* name;
        std::vector<double> args;
        // Looked for as a part of the report. The function named in it need not match the built-in
        // called: physics_particle_get_radius reports as physics_particle_radius().
        const char* message;
        double result; // -12345: none expected
    } cases[] = {
        {"physics_world_gravity", {0, 5}, "The current room does not have a physics world representation", -12345},
        {"physics_pause_enable", {1}, "physics_pause_enable() The current room does not have a physics world representation", -12345},
        {"physics_fixture_bind", {999, -1}, "The physics fixture does not exist", -1},
        {"physics_get_friction", {0}, "The instance does not have an associated physics representation", -1},
        {"physics_joint_get_value", {77, 0}, "A joint does not exist", -12345},
        {"physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},
         "physics_particle_group_begin() The current room does not have a physics world representation", -12345},
        {"physics_particle_get_radius", {}, "physics_particle_radius() The current room does not have a physics world representation", -1},
        {"physics_particle_draw", {0, 0, 0, 0}, "physics_particles_draw() The current room does not have a physics world representation", -12345},
    };
    for (const Case& c : cases)
    {
        // Clears the previous case's report, so that an old message cannot satisfy the search;
        // capturing is then switched on again for the new state.
        Error_ResetState();
        Error_SetTestCapture(true);
        std::vector<Value> args;
        for (double a : c.args)
            args.push_back(R(a));
        // Instance 100001 exists but has no body, which is what the friction case needs.
        const double r = As(100001, c.name, args);
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.name << ": " << LastError();
        if (c.result != -12345)
        {
            EXPECT_EQ(r, c.result) << c.name;
        }
    }
    // A fixture record can be made without a world. Binding it gets past the check for the record,
    // where id 999 failed above, and stops at the check for a world.
    const double f = BoxFixture(1);
    Error_ResetState();
    Error_SetTestCapture(true);
    EXPECT_EQ(As(100001, "physics_fixture_bind", {R(f), R(-1)}), -1);
    EXPECT_NE(LastError().find("Cannot bind a fixture if no physics world exists"), std::string::npos);
    // A world can be added to a running room that was loaded without one. It takes the gravity (0,
    // 10) stored with the room.
    Call("physics_world_create", {R(0.1)});
    ASSERT_NE(World(), nullptr);
    EXPECT_EQ(World()->world->GetGravity().y, 10.0f);
}

TEST_F(PhysicsBuiltins, WorldSettings)
{
    StartPlain();
    // Halves round to the even number: 59.5 and 60.5 both give 60, where rounding halves up would
    // give 61 for the second.
    Call("physics_world_update_speed", {R(59.5)});
    EXPECT_EQ(World()->updateSpeed, 60);
    Call("physics_world_update_speed", {R(60.5)});
    EXPECT_EQ(World()->updateSpeed, 60);
    Call("physics_world_update_iterations", {R(4)});
    EXPECT_EQ(World()->iterations, 4);
    Call("physics_world_create", {R(0.5)}); // adjusts: scale and speed only
    EXPECT_EQ(World()->scale, 0.5f);
    // The speed goes back from the 60 set above to 30, so a script that wants another speed must
    // set it after this call.
    EXPECT_EQ(World()->updateSpeed, 30);
    // A zero scale or non-finite gravity is refused and changes nothing.
    Call("physics_world_create", {R(0)});
    EXPECT_EQ(World()->scale, 0.5f);
    Call("physics_world_gravity", {R(NAN), R(1)});
    EXPECT_EQ(World()->world->GetGravity(), b2Vec2(0, 10));
}

TEST_F(PhysicsBuiltins, PolygonAndChainPoints)
{
    StartPlain();
    ErrorCapture capture;
    const double f = Real("physics_fixture_create");
    Call("physics_fixture_set_polygon_shape", {R(f)});
    // The pointer stays in use for the whole test: setting a shape changes the record in place and
    // drops its points, so each part below starts from an empty list.
    CPhysicsFixture* rec = PhysicsFixture_Find(static_cast<int32_t>(f));
    // With y downward this order turns clockwise on the screen, and the edges (10, 0) and (0, 10)
    // have the cross product +100. The second list swaps the last two points, which makes it -100,
    // and is reported.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}})
        Call("physics_fixture_add_point", {R(f), R(x), R(y)});
    EXPECT_EQ(LastError(), "") << "clockwise on the screen";
    Call("physics_fixture_set_polygon_shape", {R(f)});
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 10}, {10, 0}})
        Call("physics_fixture_add_point", {R(f), R(x), R(y)});
    EXPECT_NE(LastError().find("The fixture must be a polygon shape, convex, ordered clockwise"), std::string::npos);
    EXPECT_EQ(rec->PointCount(), 3) << "the refused point stays";
    Call("physics_fixture_set_polygon_shape", {R(f)});
    // Nine points in steps of 0.7 radians span 5.6 of the circle's 6.28, so none repeats. They go
    // straight to the record, since only the limit of eight matters here, which is also Box2D's
    // default for polygon vertices.
    for (int k = 0; k < 9; ++k)
        rec->AddPoint(std::cos(-k * 0.7f), std::sin(-k * 0.7f));
    EXPECT_EQ(rec->PointCount(), 8) << "a ninth point is refused";
    // A chain may grow past eight points. The capacity starts at 8 and grows by half when full:
    // the ninth point makes it 12 and the thirteenth makes it 18.
    Call("physics_fixture_set_chain_shape", {R(f), R(0)});
    std::vector<int32_t> capacities;
    for (int k = 0; k < 13; ++k)
    {
        Call("physics_fixture_add_point", {R(f), R(k), R(0)});
        capacities.push_back(rec->PointCapacity());
    }
    EXPECT_EQ(capacities.front(), 8);
    EXPECT_EQ(capacities[8], 12);
    EXPECT_EQ(capacities[12], 18);
    Call("physics_fixture_set_polygon_shape", {R(f)});
    EXPECT_EQ(rec->PointCount(), 0);
}

TEST_F(PhysicsBuiltins, BindingMakesOneBodyAndNumbersFixtures)
{
    StartPlain();
    const double dyn = BoxFixture(0.5);
    // Target -1 stands for the calling instance. The first bind creates its body and the second
    // adds to the same one; the answer is the fixture's number on that body.
    EXPECT_EQ(As(100001, "physics_fixture_bind", {R(dyn), R(-1)}), 0);
    EXPECT_EQ(As(100001, "physics_fixture_bind", {R(dyn), R(-1)}), 1);
    // Answers 1 when the numbered fixture was there and 0 when it is already gone. The next bind
    // gives 2, not the freed 0, so numbers held by scripts never come to mean another fixture.
    EXPECT_EQ(As(100001, "physics_remove_fixture", {R(-1), R(0)}), 1);
    EXPECT_EQ(As(100001, "physics_remove_fixture", {R(-1), R(0)}), 0);
    EXPECT_EQ(As(100001, "physics_fixture_bind", {R(dyn), R(-1)}), 2);
    // The density picks the type of body: above zero makes it dynamic, zero makes it static, or
    // kinematic when the record asks for that.
    EXPECT_EQ(BodyOf(100001)->GetType(), b2_dynamicBody);
    // 100 pixels x 0.1 = 10 metres.
    EXPECT_NEAR(BodyOf(100001)->GetPosition().x, 10.0f, 1e-6);

    const double kin = BoxFixture(0);
    Call("physics_fixture_set_kinematic", {R(kin)});
    // Numbers are counted per body: 100002 gets its own 0 although the caller already has three
    // behind it.
    EXPECT_EQ(As(100002, "physics_fixture_bind", {R(kin), R(100002)}), 0);
    EXPECT_EQ(BodyOf(100002)->GetType(), b2_kinematicBody);
    // Object 0 and its child: both instances, the last answer.
    const double st = BoxFixture(0);
    // A small target is an object index, not an instance id. Instance 100001 already used 0 to 2,
    // while 100003 gets its first fixture, so an answer of 0 shows whose number is returned.
    EXPECT_EQ(As(100001, "physics_fixture_bind", {R(st), R(0)}), 0) << "child 100003 is processed last";
    EXPECT_EQ(BodyOf(100003)->GetType(), b2_staticBody);
    // a (0) and c (3, a child of a) collide with b (1); the category words are 32 bits wide.
    const b2Fixture* fa = BodyOf(100001)->GetFixtureList();
    const b2Fixture* fb = BodyOf(100002)->GetFixtureList();
    // Box2D's own filter words hold 16 bits, so the wider mask and category are read through these
    // helpers. A nonzero result means that a's fixture accepts b's category.
    EXPECT_NE(Physics_FixtureMask(const_cast<b2Fixture*>(fa)) & Physics_FixtureCategory(const_cast<b2Fixture*>(fb)), 0u);
    // A target id that does not exist.
    ErrorCapture capture;
    EXPECT_EQ(As(100001, "physics_fixture_bind", {R(st), R(123456)}), -1);
    EXPECT_NE(LastError().find("  is not valid."), std::string::npos);
    Call("physics_fixture_delete", {R(st)});
    Call("physics_fixture_delete", {R(st)}); // unknown: silent
}

TEST_F(PhysicsBuiltins, BodyOperationsAndVariables)
{
    StartPlain();
    const double st = BoxFixture(0);
    As(100002, "physics_fixture_bind", {R(st), R(-1)});
    Value v = R(0);
    ASSERT_TRUE(Physics_SetVariable(Instance_FindById(100002), PHY_LINEAR_VELOCITY_X, 0, v));
    EXPECT_EQ(BodyOf(100002)->GetType(), b2_staticBody) << "a zero velocity keeps it static";
    v = R(2);
    // Box2D ignores a velocity set on a static body, so the body has to become kinematic before a
    // nonzero speed can take effect.
    Physics_SetVariable(Instance_FindById(100002), PHY_SPEED_X, 0, v);
    EXPECT_EQ(BodyOf(100002)->GetType(), b2_kinematicBody);
    EXPECT_FLOAT_EQ(BodyOf(100002)->GetLinearVelocity().x, 6.0f) << "2 px/step x 0.1 x 30";
    // Reading undoes the conversion in double from the stored floats. As 0.1f is not exactly 0.1,
    // the answer is very slightly off 2, and the expected value repeats the same steps.
    EXPECT_DOUBLE_EQ(Var(100002, PHY_SPEED_X), static_cast<double>(6.0f) / static_cast<double>(0.1f) / 30.0);

    const double dyn = BoxFixture(1);
    As(100001, "physics_fixture_bind", {R(dyn), R(-1)});
    EXPECT_NEAR(Var(100001, PHY_MASS), 1.0, 1e-6);
    EXPECT_EQ(As(100001, "physics_get_friction", {R(0)}), static_cast<double>(0.2f));
    // An unknown fixture number on an existing body answers 0, unlike the -1 of an instance
    // without a body.
    EXPECT_EQ(As(100001, "physics_get_friction", {R(9)}), 0);
    // The new density must reach the mass at once: 1 square metre x 2 = 2, and the impulse below
    // relies on it.
    EXPECT_EQ(As(100001, "physics_set_density", {R(0), R(2)}), 0);
    EXPECT_NEAR(Var(100001, PHY_MASS), 2.0, 1e-6);
    // The point of application is in pixels and lies on the body's position. The impulse itself is
    // not scaled: 2 / mass 2 = 1 metre a second.
    As(100001, "physics_apply_impulse", {R(100), R(100), R(2), R(0)});
    EXPECT_FLOAT_EQ(BodyOf(100001)->GetLinearVelocity().x, 1.0f);
    v = R(90);
    Physics_SetVariable(Instance_FindById(100001), PHY_ROTATION, 0, v);
    EXPECT_NEAR(Var(100001, PHY_ROTATION), 90.0, 1e-4);
    EXPECT_EQ(Var(100003, PHY_MASS), -12345) << "no body: a failed read";
    // Bad mass data and non-finite values are refused, not passed on.
    ErrorCapture capture;
    // Box2D takes the inertia about the body's origin and subtracts mass x distance squared to get
    // the one about the centre of mass. A centre 100 pixels, or 10 metres, away gives 0.5 - 1 x
    // 100, which is negative, so the old mass of 2 must stay.
    As(100001, "physics_mass_properties", {R(1), R(100), R(0), R(0.5)});
    EXPECT_NEAR(Var(100001, PHY_MASS), 2.0, 1e-6);
    As(100001, "physics_apply_force", {R(0), R(0), R(INFINITY), R(0)});
    v = R(NAN);
    Physics_SetVariable(Instance_FindById(100001), PHY_POSITION_X, 0, v);
    EXPECT_TRUE(std::isfinite(BodyOf(100001)->GetPosition().x));
    // Overlap tests: the caller against itself, against a body far away.
    EXPECT_EQ(As(100001, "physics_test_overlap", {R(100), R(100), R(0), R(-1)}), 1);
    EXPECT_EQ(As(100001, "physics_test_overlap", {R(100), R(100), R(0), R(100002)}), 0);
    EXPECT_EQ(As(100001, "physics_test_overlap", {R(300), R(100), R(0), R(1)}), 1);
}

TEST_F(PhysicsBuiltins, DegenerateShapesAreRefusedAtBind)
{
    StartPlain();
    ErrorCapture capture;
    // One record serves all the cases, since each shape call replaces the shape before it.
    const double f = Real("physics_fixture_create");
    struct Shape
    {
        const char* what;
        std::function<void(double)> make;
    } shapes[] = {
        {"collinear polygon",
         [this](double id)
         {
             // Three points on one line enclose no area, so no polygon can be built from them.
             Call("physics_fixture_set_polygon_shape", {R(id)});
             for (int k = 0; k < 3; ++k)
                 Call("physics_fixture_add_point", {R(id), R(k), R(0)});
         }},
        {"tiny polygon",
         [this](double id)
         {
             // 0.01 pixels is 0.001 metres at this scale, less than Box2D's linear slop of 0.005,
             // so the corners would count as the same point.
             Call("physics_fixture_set_polygon_shape", {R(id)});
             for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0.01, 0}, {0.01, 0.01}})
                 Call("physics_fixture_add_point", {R(id), R(x), R(y)});
         }},
        {"chain of one point",
         [this](double id)
         {
             // A chain needs at least two points to have an edge.
             Call("physics_fixture_set_chain_shape", {R(id), R(1)});
             Call("physics_fixture_add_point", {R(id), R(0), R(0)});
         }},
        {"zero edge", [this](double id) { Call("physics_fixture_set_edge_shape", {R(id), R(1), R(1), R(1), R(1)}); }},
        {"negative box", [this](double id) { Call("physics_fixture_set_box_shape", {R(id), R(-1), R(3)}); }},
        {"nan circle", [this](double id) { Call("physics_fixture_set_circle_shape", {R(id), R(NAN)}); }},
    };
    for (const Shape& s : shapes)
    {
        s.make(f);
        EXPECT_EQ(As(100001, "physics_fixture_bind", {R(f), R(-1)}), -1) << s.what;
    }
    // A valid box again, so that the negative density is the only reason left to refuse.
    Call("physics_fixture_set_box_shape", {R(f), R(5), R(5)});
    Call("physics_fixture_set_density", {R(f), R(-1)});
    EXPECT_EQ(As(100001, "physics_fixture_bind", {R(f), R(-1)}), -1) << "negative density";
    // Shape and density have to be checked before the body is made; otherwise a refused bind would
    // leave an instance with a body that has no fixture.
    EXPECT_EQ(BodyOf(100001), nullptr);
}
