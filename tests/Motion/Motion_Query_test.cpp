// Instance and collision queries against placed instances: which box edges count, instances
// without a sprite, precise masks, the caller placed elsewhere, counts, searches and distances.
#include "Motion/MotionFixture.h"

#include "Function/Function_Game.h"

namespace
{
class MotionQuery : public MotionTest
{
  protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        if (HasFatalFailure()) return;
        wall = Place(kWall, 20, 20, box10);    // box 20..29 x 20..29
        ghost = Place(kGhost, 50, 50);         // no sprite: the one pixel (50, 50)
        brick = Place(kBrick, 100, 20, box10); // a wall by parentage
        caller = Place(kBall, 0, 60, box10);   // box 0..9 x 60..69
    }
    CInstance *wall = nullptr, *ghost = nullptr, *brick = nullptr, *caller = nullptr;
};
} // namespace

TEST_F(MotionQuery, ShapeQueriesFollowTheBoxEdges)
{
    const double all = -3, none = -4;
    struct Case
    {
        const char* name;
        std::initializer_list<double> args;
        double expect; // 0 wall, 1 ghost, 2 brick, 3 caller, -4 none
    } cases[] = {
        {"collision_point", {29.5, 25, all, 0, 0}, 0},
        {"collision_point", {30, 25, all, 0, 0}, none}, // right + 1 is outside
        {"collision_point", {50, 50, all, 0, 0}, none}, // no sprite: never contains a point
        {"instance_position", {50, 50, all}, none},
        {"collision_rectangle", {50, 50, 50, 50, all, 0, 0}, 1},   // ...but rectangles find it
        {"collision_rectangle", {30, 0, 40, 40, all, 0, 0}, none}, // left edge on right + 1
        {"collision_rectangle", {20, 20, 0, 0, all, 0, 0}, 0},     // right edge on left, corners swapped
        {"collision_rectangle", {0, 0, 20, 20, kBall, 0, 0}, none},
        {"collision_point", {105, 25, kWall, 0, 0}, 2}, // descendants belong to the object
        {"collision_point", {25, 25, -1, 0, 0}, none},  // -1 is not mapped here
        // The square 28..42 meets the box at its corner, the inscribed circle does not.
        {"collision_rectangle", {28, 28, 42, 42, all, 0, 0}, 0},
        {"collision_circle", {35, 35, 7, all, 0, 0}, none},
        {"collision_circle", {35, 25, 7, all, 0, 0}, 0}, // centre row within the box
        {"collision_ellipse", {28, 18, 42, 32, all, 0, 0}, 0},
        // An ellipse over nearly the whole 32-bit range: its width does not fit 32 bits.
        {"collision_ellipse", {-2.1e9, -2.1e9, 2.1e9, 2.1e9, kWall, 0, 0}, 0},
        // Lines: clipped to the box's columns, then both ends above the top misses.
        {"collision_line", {0, 19, 40, 19.9, all, 0, 0}, none},
        {"collision_line", {0, 19, 40, 21, all, 0, 0}, 0},
        {"collision_line", {40, 21, 0, 19, all, 0, 0}, 0},
        {"collision_line", {25, 0, 25, 100, kWall, 0, 0}, 0},
        {"collision_line", {0, 30, 200, 30, all, 0, 0}, none}, // bottom + 1 on both ends
        {"instance_position", {25, 25, all}, 0},
        {"instance_position", {5, 65, -1}, none},
    };
    CInstance* ids[] = {wall, ghost, brick, caller};
    for (const Case& c : cases)
    {
        const double expect = c.expect < 0 ? c.expect : ids[int(c.expect)]->id;
        EXPECT_EQ(Call(c.name, caller, c.args), expect) << c.name << " " << *c.args.begin();
    }
}

TEST_F(MotionQuery, NotMeDestroyedAndDeactivatedAreSkipped)
{
    EXPECT_EQ(Call("collision_point", caller, {5, 65, -3, 0, 0}), caller->id);
    EXPECT_EQ(Call("collision_point", caller, {5, 65, -3, 0, 1}), -4);
    EXPECT_EQ(Call("collision_point", caller, {5, 65, double(caller->id), 0, 1}), -4);
    wall->marked = true;
    EXPECT_EQ(Call("collision_point", caller, {25, 25, -3, 0, 0}), -4);
    wall->marked = false;
    wall->deactivated = true;
    EXPECT_EQ(Call("collision_point", caller, {25, 25, -3, 0, 0}), -4);
    EXPECT_EQ(Call("instance_exists", caller, {double(wall->id)}), 0);
    wall->deactivated = false;
    EXPECT_EQ(Call("instance_exists", caller, {double(wall->id)}), 1);
}

TEST_F(MotionQuery, PlaceMeetingFloorsWhilePlaceFreeTestsTheExactPlace)
{
    caller->SetPosition(0, 20);
    // Floored to x = 10 the box is 10..19 and misses the wall at 20; at 10.7 it rounds to 11..20.
    EXPECT_EQ(Call("place_meeting", caller, {10.7, 20.2, kWall}), 0);
    EXPECT_EQ(Call("place_free", caller, {10.7, 20.2}), 0);
    EXPECT_EQ(Call("place_empty", caller, {10.7, 20.2}), 0);
    EXPECT_EQ(Call("place_meeting", caller, {11, 20, kWall}), 1);
    EXPECT_EQ(Call("instance_place", caller, {11, 20, -3}), wall->id);
    EXPECT_EQ(Call("place_meeting", caller, {0, 20, -1}), 0); // never meets itself
    EXPECT_FLOAT_EQ(caller->x, 0.0f);                         // always put back
    EXPECT_FLOAT_EQ(caller->y, 20.0f);

    // Only solid instances block place_free; place_empty counts every one.
    Place(kBall, 150, 50, box10);
    EXPECT_EQ(Call("place_free", caller, {145, 45}), 1);
    EXPECT_EQ(Call("place_empty", caller, {145, 45}), 0);
    EXPECT_EQ(Call("place_empty", caller, {45, 45}), 1); // the ghost has no sprite: it meets nothing
    // The free tests still see an instance deactivated during this stage.
    wall->deactivated = true;
    EXPECT_EQ(Call("place_free", caller, {11, 20}), 0);
    EXPECT_EQ(Call("place_meeting", caller, {11, 20, kWall}), 0);
    wall->deactivated = false;
}

TEST_F(MotionQuery, PreciseMasksDecideInsideTheBox)
{
    const int32_t diag = Art({"#....", ".#...", "..#..", "...#.", "....#"}, true);
    const int32_t dot = Art({"#"}, false);
    wall->SetPosition(20, 40); // out of the way
    CInstance* d = Place(kBrick, 0, 0, diag);
    CInstance* p = Place(kBall, 150, 90, dot);
    struct Case
    {
        const char* name;
        std::initializer_list<double> args;
        bool hit;
    } cases[] = {
        {"collision_point", {1.5, 1.5, kBrick, 1, 0}, true},
        {"collision_point", {1.5, 2.5, kBrick, 1, 0}, false},
        {"collision_point", {1.5, 2.5, kBrick, 0, 0}, true}, // not asked: the box decides
        {"instance_position", {1.5, 2.5, kBrick}, false},    // always precise
        {"collision_rectangle", {2, 0, 4, 1, kBrick, 1, 0}, false},
        {"collision_rectangle", {2, 0, 4, 2, kBrick, 1, 0}, true},
        {"collision_rectangle", {2, 0, 4, 1, kBrick, 0, 0}, true},
        {"collision_line", {0, 4, 4, 0, kBrick, 1, 0}, true}, // crosses at (2, 2)
        {"collision_line", {1, 4, 4, 4, kBrick, 1, 0}, true},
        {"collision_line", {0, 4, 3, 4, kBrick, 1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.name, p, c.args), c.hit ? d->id : -4) << c.name << " " << *(c.args.begin() + 1);

    // Instance against instance: the dot meets the diagonal only on its pixels.
    EXPECT_EQ(Call("place_meeting", p, {1, 2, kBrick}), 0);
    EXPECT_EQ(Call("place_meeting", p, {2, 2, kBrick}), 1);
    EXPECT_EQ(Call("place_free", p, {3, 2}), 1);
    EXPECT_EQ(Call("place_free", p, {3, 3}), 0);
}

TEST_F(MotionQuery, CountsSearchesAndDistances)
{
    EXPECT_EQ(Call("instance_number", caller, {-3}), 4);
    EXPECT_EQ(Call("instance_number", caller, {kWall}), 2);
    EXPECT_EQ(Call("instance_number", caller, {double(wall->id)}), 1);
    EXPECT_EQ(Call("instance_number", caller, {-1}), 1);
    EXPECT_EQ(Call("instance_number", caller, {-2}), 0);
    EXPECT_EQ(Call("instance_number", caller, {99}), 0);
    // An instance changed into the object this stage counts before the lists are updated.
    Call("instance_change", ghost, {kWall, 0});
    EXPECT_EQ(Call("instance_number", caller, {kWall}), 3);

    EXPECT_EQ(Call("instance_find", caller, {-3, 0}), wall->id);
    EXPECT_EQ(Call("instance_find", caller, {-3, 3}), caller->id);
    EXPECT_EQ(Call("instance_find", caller, {-3, 4}), -4);
    EXPECT_EQ(Call("instance_find", caller, {kWall, 1.9}), brick->id); // n truncates
    EXPECT_EQ(Call("instance_find", caller, {double(wall->id), 0}), wall->id);
    EXPECT_EQ(Call("instance_find", caller, {double(wall->id), 1}), -4);

    EXPECT_EQ(Call("instance_nearest", caller, {0, 0, -3}), wall->id);
    EXPECT_EQ(Call("instance_nearest", caller, {10, 40, -3}), wall->id); // tie with the caller: first wins
    EXPECT_EQ(Call("instance_nearest", caller, {0, 0, double(wall->id)}), -4);
    EXPECT_EQ(Call("instance_furthest", caller, {0, 0, -3}), brick->id);
    EXPECT_EQ(Call("instance_furthest", caller, {0, 0, kBall}), caller->id);

    EXPECT_NEAR(Call("distance_to_object", caller, {kWall}), std::sqrt(11.0 * 11 + 31 * 31), 1e-5);
    EXPECT_NEAR(Call("distance_to_object", caller, {-2}, ghost), std::sqrt(41.0 * 41 + 10 * 10), 1e-5);
    EXPECT_EQ(Call("distance_to_object", caller, {-1}), 1000000);
    EXPECT_EQ(Call("distance_to_object", caller, {kGhost + 1.0}), 1000000);
    EXPECT_EQ(Call("distance_to_point", caller, {5, 65}), 0);
    EXPECT_DOUBLE_EQ(Call("distance_to_point", caller, {20, 65}), 11);
    EXPECT_DOUBLE_EQ(Call("distance_to_point", caller, {12, 73}), 5);
}

TEST_F(MotionQuery, PositionDestroyAndChangeActOnWhatCoversThePoint)
{
    Call("position_change", caller, {25, 25, kBall, 0});
    EXPECT_EQ(wall->object_index, kBall);
    Call("position_destroy", caller, {105, 25});
    EXPECT_TRUE(brick->marked);
    EXPECT_FALSE(caller->marked);
    EXPECT_EQ(Call("position_empty", caller, {105, 25}), 1);
    EXPECT_EQ(Call("position_meeting", caller, {5, 65, -1}), 1);
    EXPECT_EQ(Call("position_meeting", caller, {5, 65, -2}), 0);
}

TEST_F(MotionQuery, CopiesAndCreationsGetIdsOfTheirOwn)
{
    caller->SetHspeed(3);
    const double id = Call("instance_copy", caller, {0});
    CInstance* copy = Instance_FindById(int32_t(id));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, caller);
    EXPECT_EQ(uint32_t(id), LastInstanceId);
    EXPECT_FLOAT_EQ(copy->x, 0.0f);
    EXPECT_FLOAT_EQ(copy->y, 60.0f);
    EXPECT_FLOAT_EQ(copy->hspeed, 3.0f);
    EXPECT_EQ(copy->sprite_index, box10);
    EXPECT_EQ(Call("instance_number", caller, {kBall}), 2);
    EXPECT_EQ(Call("instance_position", caller, {5, 65, double(copy->id)}), copy->id);

    const double made = Call("instance_create", caller, {7, 8, kGhost});
    ASSERT_NE(Instance_FindById(int32_t(made)), nullptr);
    EXPECT_FLOAT_EQ(Instance_FindById(int32_t(made))->x, 7.0f);
    const int32_t direct = Instance_CreateReturnId(1, 2, kGhost);
    EXPECT_EQ(direct, int32_t(LastInstanceId));
    {
        ErrorCapture capture;
        EXPECT_EQ(Instance_CreateReturnId(1, 2, 99), -1);
    }
    EXPECT_EQ(Call("instance_number", caller, {kGhost}), 3);

    EXPECT_EQ(Call("room_next", caller, {0}), -1);
    EXPECT_EQ(Call("room_previous", caller, {5}), -1);
    Call("game_end", caller, {});
    EXPECT_EQ(RoomChangeState, -100);
    Call("game_restart", caller, {});
    EXPECT_EQ(RoomChangeState, -200);
    RoomChangeState = -1;
}
