// Joints through the built-ins: ids, value codes, gear joints, springs, and joints that go with
// their bodies (destruction, object change, world destruction) without leaving stale wrappers.
#include "Physics/PhysicsTestKit.h"

#include <cmath>

using namespace physics_test;

namespace
{
class PhysicsJoints : public PhysicsGame
{
  protected:
    // Three instances of object 0 with dynamic 10 x 10 boxes, the first one static.
    void StartBodies()
    {
        FormWriter w = PhysicsGameWriter();
        w.AddObject("a").events[EVENT_COLLISION].push_back({1, 0});
        w.AddObject("b");
        w.rooms[0]->instances = {At(0, 100001, 100, 100), At(0, 100002, 200, 100), At(1, 100003, 300, 100)};
        Start(w);
        for (int32_t id : {100001, 100002, 100003})
        {
            const double f = Real("physics_fixture_create");
            Call("physics_fixture_set_box_shape", {R(f), R(5), R(5)});
            Call("physics_fixture_set_density", {R(f), R(id == 100001 ? 0 : 1)});
            As(id, "physics_fixture_bind", {R(f), R(-1)});
        }
    }
    double Revolute(int32_t a, int32_t b, double lower, double upper, double limit)
    {
        return Real("physics_joint_revolute_create",
                    {R(a), R(b), R(150), R(100), R(lower), R(upper), R(limit), R(10), R(1), R(0), R(0)});
    }
    double Value(double joint, int code)
    {
        ::Value& v = Call("physics_joint_get_value", {R(joint), R(code)});
        return v.Kind() == VALUE_REAL ? v.real : -12345;
    }
};
} // namespace

TEST_F(PhysicsJoints, IdsValuesAndGears)
{
    StartBodies();
    const double rev = Revolute(100001, 100002, -45, 45, 1);
    const double dist = Real("physics_joint_distance_create", {R(100002), R(100003), R(200), R(100), R(300), R(100), R(0)});
    EXPECT_EQ(rev, 1);
    EXPECT_EQ(dist, 2);
    EXPECT_NEAR(Value(rev, 19), -45, 1e-4);
    EXPECT_NEAR(Value(rev, 20), 45, 1e-4);
    EXPECT_EQ(Value(rev, 21), 1);
    EXPECT_EQ(Value(dist, 8), 0);
    EXPECT_NEAR(Value(dist, 15), 10.0, 1e-5) << "100 px at 0.1";
    Call("physics_joint_set_value", {R(rev), R(15), R(3)});
    EXPECT_EQ(Value(rev, 15), 0) << "a revolute joint has no length";
    Call("physics_joint_set_value", {R(rev), R(19), R(60)});
    EXPECT_NEAR(Value(rev, 19), -45, 1e-4) << "a lower limit above the upper is refused";
    Call("physics_joint_set_value", {R(dist), R(18), R(4)});
    EXPECT_EQ(Value(dist, 18), 4);
    EXPECT_GT(static_cast<b2DistanceJoint*>(PhysicsJoint_Find(2)->joint)->GetStiffness(), 0.0f);

    ErrorCapture capture;
    EXPECT_EQ(Real("physics_joint_gear_create", {R(100002), R(100003), R(rev), R(dist), R(1)}), -1);
    EXPECT_EQ(Real("physics_joint_gear_create", {R(100002), R(100003), R(rev), R(99), R(1)}), -1);
    EXPECT_NE(LastError().find("A joint does not exist"), std::string::npos);
    const double prism = Real("physics_joint_prismatic_create", {R(100001), R(100003), R(300), R(100), R(1), R(0), R(-10),
                                                                 R(10), R(1), R(5), R(0), R(0), R(0)});
    const double gear = Real("physics_joint_gear_create", {R(100002), R(100003), R(rev), R(prism), R(2)});
    EXPECT_EQ(gear, 4);
    // Deleting a joint a gear drives takes the gear first; its id then reads as missing.
    Call("physics_joint_delete", {R(rev)});
    Error_ResetState();
    Error_SetTestCapture(true);
    Value(gear, 0);
    EXPECT_NE(LastError().find("A joint does not exist"), std::string::npos);
    EXPECT_EQ(Real("physics_joint_rope_create", {R(100002), R(100002), R(0), R(0), R(0), R(0), R(5), R(0)}), -1)
        << "one body twice";
    for (int k = 0; k < 30; ++k)
        Run_Frame();
    EXPECT_TRUE(std::isfinite(BodyOf(100003)->GetPosition().y));
    // Joints still standing when their world goes leave no wrapper behind.
    ASSERT_NE(PhysicsJoint_Find(static_cast<int32_t>(dist)), nullptr);
    Run_FinishGame();
    EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(dist)), nullptr);
}

TEST_F(PhysicsJoints, JointsGoWithTheirBodies)
{
    StartBodies();
    const double a = Revolute(100001, 100002, 0, 0, 0);
    const double b = Real("physics_joint_weld_create", {R(100002), R(100003), R(250), R(100), R(0), R(2), R(0.5), R(0)});
    const double c = Real("physics_joint_rope_create", {R(100001), R(100003), R(100), R(100), R(300), R(100), R(250), R(0)});
    EXPECT_EQ(Value(c, 22), static_cast<double>(25.0f));
    ErrorCapture capture;
    // An object change rebuilds the body: the joints on the old one go (object 0 has no physics
    // shape, so no new body).
    Run_ChangeInstance(Instance_FindById(100002), 1, false);
    EXPECT_EQ(BodyOf(100002), nullptr);
    for (double j : {a, b})
    {
        Error_ResetState();
        Error_SetTestCapture(true);
        Value(j, 0);
        EXPECT_NE(LastError().find("A joint does not exist"), std::string::npos) << j;
    }
    RoomChangeState = -1; // the unattended error box ended the game
    // Destroying an instance in a collision event, then the frame that frees it.
    g_onCollision = [](CInstance* self, CInstance*) { Run_DestroyInstance(self); };
    Run_DestroyInstance(Instance_FindById(100003));
    Run_Frame();
    EXPECT_EQ(Instance_FindById(100003), nullptr);
    Error_ResetState();
    Error_SetTestCapture(true);
    Value(c, 0);
    EXPECT_NE(LastError().find("A joint does not exist"), std::string::npos);
}

TEST_F(PhysicsJoints, RestartFromAPersistentRoomDropsItsWorldAndJoints)
{
    // Restart from inside the persistent room, and from another room while it is kept aside.
    for (bool leaveFirst : {false, true})
    {
        FormWriter w = PhysicsGameWriter();
        w.rooms[0]->persistent = true;
        w.AddRoom("other");
        w.AddObject("a");
        w.rooms[0]->instances = {At(0, 100001, 100, 100), At(0, 100002, 200, 100)};
        Start(w);
        for (int32_t id : {100001, 100002})
        {
            const double f = Real("physics_fixture_create");
            Call("physics_fixture_set_box_shape", {R(f), R(5), R(5)});
            Call("physics_fixture_set_density", {R(f), R(1)});
            As(id, "physics_fixture_bind", {R(f), R(-1)});
        }
        const double joint = Revolute(100001, 100002, 0, 0, 0);
        ASSERT_NE(PhysicsJoint_Find(static_cast<int32_t>(joint)), nullptr);
        if (leaveFirst)
        {
            Run_RoomGoto(1);
            Run_Frame();
            ASSERT_EQ(Run_RoomIndex, 1);
        }
        Run_RequestGameRestart();
        Run_Frame();
        ASSERT_EQ(Run_RoomIndex, 0) << leaveFirst;
        EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(joint)), nullptr) << leaveFirst;
        ASSERT_NE(World(), nullptr);
        EXPECT_EQ(World()->world->GetJointCount(), 0) << leaveFirst;
        EXPECT_EQ(BodyOf(100001), nullptr) << "the fresh room's instances have no fixtures yet";
        for (int k = 0; k < 5; ++k)
            Run_Frame();
        Run_FinishGame();
    }
}
