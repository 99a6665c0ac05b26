// The game built-ins as scripts call them: their order and argument counts, their argument
// errors, the straight-line and potential-field planners, and motion-planning grids.
#include "Motion/MotionFixture.h"

#include "Motion/Motion_Grid.h"
#include "Motion/Motion_Main.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Support/DS_Common.h"

#include <cstdlib>
#include <string>
#include <utility>

TEST_F(MotionTest, RegistrationKeepsTheOrderAndArgumentCounts)
{
    int32_t base = -1;
    ASSERT_TRUE(Code_Function_Find("move_random", &base));
    struct Case
    {
        const char* name;
        int32_t offset, args;
    } cases[] = {
        {"move_random", 0, 2},
        {"move_bounce", 12, 1},
        {"path_end", 21, 0},
        {"mp_linear_step", 22, 4},
        {"mp_potential_path", 29, 6},
        {"mp_grid_create", 31, 6},
        {"mp_grid_to_ds_grid", 42, 2},
        {"collision_point", 43, 5},
        {"collision_line", 47, 7},
        {"instance_create", 55, 3},
        {"position_change", 63, 4},
        {"instance_deactivate_all", 64, 1},
        {"instance_activate_region", 69, 5},
        {"room_goto", 70, 1},
        {"game_load_buffer", 81, 1},
        {"sleep", 84, 1},
        {"point_in_rectangle", 85, 6},
        {"rectangle_in_circle", 90, 7},
    };
    for (const Case& c : cases)
    {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
        EXPECT_EQ(id - base, c.offset) << c.name;
        EXPECT_EQ(Code_Function_GetArgCount(id), c.args) << c.name;
    }
}

TEST_F(MotionTest, ArgumentErrorsReportAndAnswerTheirDefaults)
{
    ErrorCapture capture;
    const int32_t path = Path_Add();
    const int32_t grid = int32_t(Call("mp_grid_create", nullptr, {0, 0, 3, 3, 32, 32}));
    CInstance* c = Place(kBall, 0, 0, box10);
    auto real = [](double d)
    {
        Value v{};
        Value_SetReal(v, d);
        return v;
    };
    auto text = [](const char* s)
    {
        Value v{};
        Value_SetString(v, s);
        return v;
    };
    struct Case
    {
        const char* name;
        std::vector<Value> args;
        const char* message; // "" none
        double result;       // NAN: nothing set
    } cases[] = {
        {"instance_create", {text("a"), real(0), real(0)}, "instance_create( ) error: Illegal type", -1},
        {"instance_create",
         {real(0), real(0), real(99)},
         "Creating instance for non-existing object: 99",
         -1},
        {"mp_linear_path",
         {real(path + 1), real(9), real(9), real(1), real(0)},
         "Trying to assign to a non-existing path.",
         NAN},
        {"mp_potential_path_object",
         {real(-1), real(9), real(9), real(1), real(2), real(0)},
         "Trying to assign to a non-existing path.",
         NAN},
        {"mp_grid_path",
         {real(grid), real(path + 1), real(0), real(0), real(9), real(9), real(0)},
         "Trying to assign to a non-existing path.",
         NAN},
        {"position_change",
         {real(0), real(0), real(99), real(0)},
         "Asking to change into non-existing object: 99",
         NAN},
        {"mp_grid_to_ds_grid", {real(grid + 5), real(0)}, "Invalid source or destination grid", NAN},
        {"mp_grid_get_cell", {real(grid + 5), real(0), real(0)}, "", -1},
        {"mp_grid_get_cell", {real(grid), real(3), real(0)}, "", -1},
        {"game_save", {real(0)}, "", -1},
        {"game_load", {text("save.dat")}, "", -1},
        {"game_load_buffer", {text("x")}, "", -1},
        {"transition_exists", {real(0)}, "", -1},
        {"sleep", {real(-1)}, "", NAN},
        {"instance_find", {}, "", -4}, // too few arguments read as 0
        {"room_goto", {real(99)}, "Unexisting room number: 99", NAN},
    };
    for (Case& k : cases)
    {
        Error_ResetState();
        RoomChangeState = -1;
        Value r = CallValues(k.name, c, std::move(k.args));
        EXPECT_NE(std::strstr(Error_LastReportForTest(), k.message), nullptr) << k.name;
        if (!*k.message)
        {
            EXPECT_STREQ(Error_LastReportForTest(), "") << k.name;
        }
        if (std::isnan(k.result))
            EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << k.name;
        else
            EXPECT_EQ(Value_AsReal(r), k.result) << k.name;
        Value_Release(r);
    }
    EXPECT_EQ(RoomChangeState, -400); // the unknown room stops the game
}

TEST_F(MotionTest, LinearPlannerStepsAndPaths)
{
    Place(kWall, 20, 0, box10);
    CInstance* c = Place(kBall, 0, 0, box10);
    // Within one step of a blocked goal: true, without a move.
    EXPECT_EQ(Call("mp_linear_step", c, {12, 0, 15, 0}), 1);
    EXPECT_FLOAT_EQ(c->x, 0.0f);
    // One step toward a far goal, heading set toward it.
    EXPECT_EQ(Call("mp_linear_step", c, {0, 50, 5, 0}), 0);
    EXPECT_FLOAT_EQ(c->y, 5.0f);
    EXPECT_FLOAT_EQ(c->direction, 270.0f);
    EXPECT_EQ(Call("mp_linear_step_object", c, {0, 0, 5, kGhost}), 1);
    EXPECT_FLOAT_EQ(c->y, 0.0f);

    const int32_t p = Path_Add();
    CPath* path = Path_Get(p);
    // Blocked after 10 steps of 1: false, the caller back, the points found so far kept.
    EXPECT_EQ(Call("mp_linear_path", c, {double(p), 50, 0, 1, 0}), 0);
    EXPECT_FLOAT_EQ(c->x, 0.0f);
    EXPECT_FLOAT_EQ(c->direction, 90.0f); // as the last step left it
    EXPECT_EQ(path->GetNumber(), 11);
    EXPECT_FLOAT_EQ(path->GetPoint(10).x, 10.0f);
    EXPECT_EQ(Call("mp_linear_path", c, {double(p), 0, 40, 8, 0}), 1);
    ASSERT_EQ(path->GetNumber(), 6); // 0, 8, .., 32, then the goal
    EXPECT_FLOAT_EQ(path->GetPoint(5).y, 40.0f);
    EXPECT_FLOAT_EQ(path->GetPoint(0).speed, 100.0f);
    EXPECT_FLOAT_EQ(c->y, 0.0f);
}

TEST_F(MotionTest, PotentialPlannerTurnsAroundObstacles)
{
    Call("mp_potential_settings", nullptr, {0, 0, 0, 0});
    EXPECT_EQ(MP_Settings.maxRotation, 1.0f);
    EXPECT_EQ(MP_Settings.rotationStep, 1.0f);
    EXPECT_EQ(MP_Settings.ahead, 1.0f);
    EXPECT_FALSE(MP_Settings.onSpot);
    Call("mp_potential_settings", nullptr, {30, 10, 3, 1});

    Place(kWall, 40, 40, box10);
    Place(kWall, 40, 50, box10);
    CInstance* c = Place(kBall, 0, 45, box10);
    c->SetDirection(0);
    // Straight on while the way is clear.
    EXPECT_EQ(Call("mp_potential_step", c, {100, 45, 4, 0}), 0);
    EXPECT_FLOAT_EQ(c->x, 4.0f);
    EXPECT_FLOAT_EQ(c->direction, 0.0f);

    // A whole path around the wall to the goal; the caller is put back afterwards.
    const int32_t p = Path_Add();
    EXPECT_EQ(Call("mp_potential_path", c, {double(p), 100, 45, 4, 4, 0}), 1);
    CPath* path = Path_Get(p);
    const int32_t n = path->GetNumber();
    ASSERT_GT(n, 20);
    EXPECT_FLOAT_EQ(path->GetPoint(n - 1).x, 100.0f);
    EXPECT_FLOAT_EQ(c->x, 4.0f);
    EXPECT_FLOAT_EQ(c->y, 45.0f);
    for (int32_t k = 0; k < n; ++k) // never through the wall
    {
        const float x = path->GetPoint(k).x, y = path->GetPoint(k).y;
        EXPECT_EQ(Collision_Rectangle(nullptr, x + 1, y + 1, x + 8, y + 8, kWall, false, false), nullptr)
            << k;
    }

    // Factor 1 allows only the straight length: the detour is too long.
    EXPECT_EQ(Call("mp_potential_path", c, {double(p), 100, 45, 4, 1, 0}), 0);
    EXPECT_GT(path->GetNumber(), 1);
    EXPECT_FLOAT_EQ(c->x, 4.0f);
    EXPECT_EQ(Call("mp_potential_path", c, {double(p), 100, 45, 4, 0.5, 0}), 0); // factor below 1

    // A NaN goal turns nowhere and moves nowhere; the path gives up after its stalls.
    EXPECT_EQ(Call("mp_potential_step", c, {NAN, 45, 4, 0}), 0);
    EXPECT_FLOAT_EQ(c->x, 4.0f);
    EXPECT_EQ(Call("mp_potential_path", c, {double(p), NAN, 45, 4, 2, 0}), 0);
}

TEST_F(MotionTest, GridCellsRectanglesAndSearch)
{
    const double g = Call("mp_grid_create", nullptr, {0, 0, 3, 3, 32, 32});
    auto cell = [&](int h, int v) { return Call("mp_grid_get_cell", nullptr, {g, double(h), double(v)}); };
    // Coordinates truncate toward zero: -10..-5 lies in column 0, x = 32 in column 1.
    Call("mp_grid_add_rectangle", nullptr, {g, -10, 0, -5, 0});
    EXPECT_EQ(cell(0, 0), -1);
    Call("mp_grid_add_rectangle", nullptr, {g, 32, 40, 32, 40});
    EXPECT_EQ(cell(1, 1), -1);
    EXPECT_EQ(cell(2, 1), 0);
    Call("mp_grid_clear_all", nullptr, {g});
    EXPECT_EQ(cell(0, 0), 0);

    const int32_t p = Path_Add();
    CPath* path = Path_Get(p);
    auto route = [&](std::initializer_list<double> args)
    {
        std::vector<std::pair<float, float>> points;
        if (Call("mp_grid_path", nullptr, args) != 1) return points;
        for (int32_t k = 0; k < path->GetNumber(); ++k)
            points.push_back({path->GetPoint(k).x, path->GetPoint(k).y});
        return points;
    };
    using Route = std::vector<std::pair<float, float>>;
    EXPECT_EQ(route({g, double(p), 5, 6, 80, 90, 0}),
              (Route{{5, 6}, {16, 48}, {16, 80}, {48, 80}, {80, 90}})); // down first, then right
    EXPECT_EQ(route({g, double(p), 5, 6, 80, 90, 1}), (Route{{5, 6}, {48, 48}, {80, 90}}));
    EXPECT_EQ(route({g, double(p), 5, 6, 20, 30, 1}), (Route{{5, 6}, {20, 30}})); // one cell
    for (int h = 0; h < 3; ++h)
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(cell(h, v), 0); // the search marks are cleared

    // Two blocked cells touching at a corner close the diagonal between them.
    Call("mp_grid_add_cell", nullptr, {g, 1, 0});
    Call("mp_grid_add_cell", nullptr, {g, 0, 1});
    EXPECT_TRUE(route({g, double(p), 5, 6, 40, 40, 1}).empty());
    EXPECT_EQ(path->GetNumber(), 2); // an unreachable goal leaves the path as it was
    EXPECT_TRUE(route({g, double(p), 5, 6, 96, 40, 1}).empty()); // goal outside the area
    EXPECT_TRUE(route({g, double(p), 40, 5, 5, 6, 1}).empty());  // start on a blocked cell

    // Instances block the cells their boxes cover.
    Call("mp_grid_clear_all", nullptr, {g});
    Place(kWall, 60, 60, box10); // box 60..69: cells (1..2, 1..2)
    Call("mp_grid_add_instances", nullptr, {g, kWall, 0});
    EXPECT_EQ(cell(1, 1), -1);
    EXPECT_EQ(cell(2, 2), -1);
    EXPECT_EQ(cell(0, 2), 0);

    // Copy into a ds_grid of the same size only.
    int32_t id;
    if (!Code_Function_Find("ds_grid_create", &id)) DSFunctions_Register();
    ErrorCapture capture;
    const double small = Call("ds_grid_create", nullptr, {2, 3});
    const double same = Call("ds_grid_create", nullptr, {3, 3});
    Call("mp_grid_to_ds_grid", nullptr, {g, small});
    EXPECT_NE(std::strstr(Error_LastReportForTest(), "Error, grid sizes do not match (mp_grid_to_ds_grid) "),
              nullptr);
    Call("mp_grid_to_ds_grid", nullptr, {g, same});
    EXPECT_EQ(Call("ds_grid_get", nullptr, {same, 2, 2}), -1);
    EXPECT_EQ(Call("ds_grid_get", nullptr, {same, 0, 2}), 0);
    DsTables_Reset();

    // Destroyed slots are reused.
    Call("mp_grid_destroy", nullptr, {g});
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {g, 0, 0}), -1);
    EXPECT_EQ(Call("mp_grid_create", nullptr, {0, 0, 1, 1, 0, 0}), g); // size 0 cells are taken as 1
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {g, 0, 0}), 0);
    EXPECT_EQ(Call("mp_grid_create", nullptr, {0, 0, 100000, 100000, 1, 1}), -1); // refused, not allocated
}

TEST(MotionGridRoute, StepsBackNeverCutABlockedCorner)
{
    // 4 x 4 cells of 10: the search reaches the goal by a legal diagonal, but another neighbour one
    // nearer the start lies across the blocked corner (1, 2); the route must not take it.
    const int32_t grid = MPGrid_Create(0, 0, 4, 4, 10, 10);
    for (auto [h, v] : {std::pair{1, 0}, {1, 2}, {3, 3}})
        MPGrid_AddCell(grid, h, v);
    CPath path;
    ASSERT_TRUE(MPGrid_Path(grid, &path, 5, 25, 35, 25, true));
    ASSERT_GE(path.GetNumber(), 2);
    for (int32_t i = 1; i < path.GetNumber(); ++i)
    {
        const int32_t h0 = int32_t(path.GetPoint(i - 1).x) / 10, v0 = int32_t(path.GetPoint(i - 1).y) / 10;
        const int32_t h1 = int32_t(path.GetPoint(i).x) / 10, v1 = int32_t(path.GetPoint(i).y) / 10;
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_LE(std::abs(h1 - h0) + std::abs(v1 - v0), 2);
        if (h1 != h0 && v1 != v0)
        {
            EXPECT_EQ(MPGrid_GetCell(grid, h1, v0), 0);
            EXPECT_EQ(MPGrid_GetCell(grid, h0, v1), 0);
        }
    }
    MPGrid_Destroy(grid);
}
