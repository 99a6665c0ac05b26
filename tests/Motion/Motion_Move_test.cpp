// Moves of the caller: up to contact and out of contact, simple and advanced bounces, random free
// places, wrapping; and activation by object and by region as the game uses it.
#include "Motion/MotionFixture.h"

#include "Base/Base_Random.h"

TEST_F(MotionTest, MoveContactStopsBesideWhatBlocks)
{
    Place(kWall, 20, 20, box10);
    Place(kBall, 15, 20, box10); // not solid: only the all rule sees it
    CInstance* c = Place(kBall, 0, 20, box10);
    struct Case
    {
        const char* name;
        float startX;
        std::initializer_list<double> args;
        float endX;
    } cases[] = {
        {"move_contact_solid", 0, {0, 0}, 10},      // box 10..19 touches nothing; 11..20 would
        {"move_contact_all", 0, {0, 0}, 5},         // stops before the ball at 15
        {"move_contact_solid", 0, {0, 3}, 3},       // at most maxdist unit steps
        {"move_contact_solid", 0, {180, 0}, -1000}, // nothing in the way: 1000 steps
        {"move_contact_solid", 15, {0, 0}, 15},     // starts inside the wall: no move at all
        {"move_outside_solid", 25, {180, 3.5}, 21}, // 3.5 rounds to 4 steps, still inside
        {"move_outside_solid", 25, {180, 0}, 10},
        {"move_contact", 0, {0}, 10},    // free: contact
        {"move_contact", 25, {180}, 10}, // blocked: out of contact
    };
    for (const Case& k : cases)
    {
        c->SetPosition(k.startX, 20);
        Call(k.name, c, k.args);
        EXPECT_FLOAT_EQ(c->x, k.endX) << k.name << " from " << k.startX;
        EXPECT_FLOAT_EQ(c->y, 20.0f) << k.name;
    }
}

TEST_F(MotionTest, SimpleBounceNegatesTheBlockedComponents)
{
    Place(kWall, 20, 20, box10);
    CInstance* c = Place(kBall, 8, 20, box10);
    struct Case
    {
        float x, y, h, v;
        float endH, endV;
    } cases[] = {
        {8, 20, 4, 2, -4, 2}, // wall only to the right
        {8, 8, 4, 4, -4, -4}, // only the diagonal corner blocked
        {8, 8, 4, 0, 4, 0},   // nothing in the way
        {20, 8, 2, 4, 2, -4}, // wall only below
    };
    for (const Case& k : cases)
    {
        c->SetPosition(k.x, k.y);
        c->xprevious = k.x, c->yprevious = k.y;
        c->SetHspeed(k.h);
        c->SetVspeed(k.v);
        Call("move_bounce_solid", c, {0});
        EXPECT_FLOAT_EQ(c->hspeed, k.endH) << k.x << "," << k.y;
        EXPECT_FLOAT_EQ(c->vspeed, k.endV) << k.x << "," << k.y;
    }
    // A caller that starts inside goes back to its previous place first.
    c->SetPosition(15, 20);
    c->xprevious = 0, c->yprevious = 20;
    Call("move_bounce", c, {0});
    EXPECT_FLOAT_EQ(c->x, 0.0f);
    // move_bounce_solid ignores what is not solid; move_bounce_all does not.
    CInstance* g = Place(kBall, 60, 60, box10);
    c->SetPosition(48, 60);
    c->SetHspeed(4);
    c->SetVspeed(0);
    Call("move_bounce_solid", c, {0});
    EXPECT_FLOAT_EQ(c->hspeed, 4.0f);
    Call("move_bounce_all", c, {0});
    EXPECT_FLOAT_EQ(c->hspeed, -4.0f);
    (void)g;
}

TEST_F(MotionTest, AdvancedBounceFansOutOnTheTenDegreeGrid)
{
    // A floor right under the ball: every probe that goes down by half a pixel or more is blocked,
    // so the probes from 190 to 350 degrees are blocked and 180 and 360 are free.
    for (float x : {-10.0f, 0.0f, 10.0f, 20.0f})
        Place(kWall, x, 10, box10);
    CInstance* c = Place(kBall, 5, 0, box10);
    Call("motion_set", c, {315, 4});
    Call("move_bounce_solid", c, {1});
    EXPECT_FLOAT_EQ(c->direction, 40.0f); // 315 -> t = 320; a = 180, b = 360; 400 wraps to 40
    EXPECT_FLOAT_EQ(c->speed, 4.0f);

    // Against a wall on the right: the first free probes lie symmetric about 0, so it turns back.
    CInstance* d = Place(kBall, 165, 50, box10);
    Place(kWall, 178, 30, box10);
    Place(kWall, 178, 40, box10);
    Place(kWall, 178, 50, box10);
    Place(kWall, 178, 60, box10);
    Place(kWall, 178, 70, box10);
    Call("motion_set", d, {0, 4});
    Call("move_bounce_solid", d, {1});
    EXPECT_FLOAT_EQ(d->direction, 180.0f);

    // Nothing blocked: nothing changes.
    CInstance* e = Place(kBall, 100, 50, box10);
    Call("motion_set", e, {33, 4});
    Call("move_bounce_solid", e, {1});
    EXPECT_FLOAT_EQ(e->direction, 33.0f);
}

TEST_F(MotionTest, RandomPlacesWrapAndSnapping)
{
    Random_SetSeed(7);
    CInstance* c = Place(kBall, 0, 0, box10);
    for (int k = 0; k < 20; ++k)
    {
        Call("move_random", c, {16, 8});
        c->RefreshBoundingBox();
        EXPECT_EQ(std::fmod(c->x, 16.0f), 0.0f);
        EXPECT_EQ(std::fmod(c->y, 8.0f), 0.0f);
        EXPECT_GE(c->bbox_left, 0);
        EXPECT_LT(c->bbox_right, 200);
        EXPECT_LT(c->bbox_bottom, 100);
        EXPECT_EQ(Call("place_snapped", c, {16, 8}), 1);
    }
    // A box as wide as the room plus one: the empty range gives its low bound.
    c->SetPosition(0, 0);
    c->SetImageXScale(20.1f);
    Call("move_random", c, {0, 0});
    EXPECT_FLOAT_EQ(c->x, 0.0f);
    c->SetImageXScale(1.0f);

    c->SetPosition(16.0005f, 3);
    EXPECT_EQ(Call("place_snapped", c, {16, 0}), 1);
    EXPECT_EQ(Call("place_snapped", c, {16, 2}), 0);

    struct Case
    {
        float x, y;
        std::initializer_list<double> args;
        float endX, endY;
    } wraps[] = {
        {-5, 50, {1, 1, 0}, 195, 50}, {205, 50, {1, 0, 0}, 5, 50},    {-5, -3, {0, 1, 0}, -5, 97},
        {-5, 50, {1, 1, 10}, -5, 50}, {-11, 50, {1, 1, 10}, 209, 50},
    };
    for (const Case& k : wraps)
    {
        c->SetPosition(k.x, k.y);
        Call("move_wrap", c, k.args);
        EXPECT_FLOAT_EQ(c->x, k.endX) << k.x;
        EXPECT_FLOAT_EQ(c->y, k.endY) << k.y;
    }
}

TEST_F(MotionTest, ActivationByRegionAndByObject)
{
    CInstance* caller = Place(kBall, 50, 50, box10);
    CInstance* touching = Place(kWall, 100, 10, box10); // box touches x = 100
    CInstance* outside = Place(kBrick, 101, 10, box10);
    CInstance* onEdge = Place(kGhost, 100, 100); // no sprite: its position decides
    InstanceList& active = Run_Room->instances;

    Call("instance_deactivate_region", caller, {0, 0, 100, 100, 1, 1});
    EXPECT_FALSE(caller->deactivated);
    EXPECT_TRUE(touching->deactivated);
    EXPECT_FALSE(outside->deactivated);
    EXPECT_TRUE(onEdge->deactivated);
    EXPECT_EQ(active.count, 4); // the lists follow at the update
    Run_UpdateActiveLists();
    EXPECT_EQ(active.count, 2);
    EXPECT_EQ(Run_Room->deactivated.count, 2);
    EXPECT_EQ(Call("instance_number", caller, {-3}), 2);

    // The game's pattern every 0.1 s: everything back, then what lies outside the view away.
    Call("instance_activate_all", caller, {});
    Call("instance_deactivate_region", caller, {0, 0, 100, 100, 0, 1});
    Run_UpdateActiveLists();
    EXPECT_FALSE(touching->deactivated);
    EXPECT_TRUE(outside->deactivated);
    EXPECT_FALSE(onEdge->deactivated);
    EXPECT_EQ(active.count, 3);

    // Activated during this stage: instance_exists sees it before the update.
    Call("instance_deactivate_object", caller, {kWall}); // the wall and, by parentage, nothing more
    Run_UpdateActiveLists();
    EXPECT_EQ(Call("instance_exists", caller, {kWall}), 0);
    Call("instance_activate_object", caller, {double(touching->id)});
    EXPECT_EQ(Call("instance_exists", caller, {kWall}), 1);
    Run_UpdateActiveLists();

    // By object includes descendants; region activation brings back what touches it.
    Call("instance_activate_region", caller, {90, 0, 20, 20, 1});
    Run_UpdateActiveLists();
    EXPECT_FALSE(outside->deactivated);
    Call("instance_deactivate_object", caller, {kWall});
    EXPECT_TRUE(outside->deactivated);
    EXPECT_TRUE(touching->deactivated);
    Call("instance_activate_object", caller, {kWall});
    EXPECT_FALSE(outside->deactivated);

    // -1 on an active caller leaves it active; deactivate_all with notme keeps the caller.
    Call("instance_activate_object", caller, {-1});
    EXPECT_FALSE(caller->deactivated);
    Call("instance_deactivate_all", caller, {1});
    EXPECT_FALSE(caller->deactivated);
    EXPECT_TRUE(onEdge->deactivated);
    Run_UpdateActiveLists();
    EXPECT_EQ(active.count, 1);
    EXPECT_EQ(Call("instance_exists", caller, {-1}), 1);
    Call("instance_activate_all", caller, {});
    Run_UpdateActiveLists();
    EXPECT_EQ(active.count, 4);
}
