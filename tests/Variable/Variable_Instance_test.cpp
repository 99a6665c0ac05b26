// Built-in instance variables read and written through Variable_Get / Variable_Set by id on one
// instance: the fixed order of their ids, the conversions, the coupled motion fields, the sprite
// and image state, refusals and the values of the group that ignore the instance.
#include "Code/Code_Value.h"
#include "Graphics/Graphics_Device.h"
#include "Networking/Networking_Async.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Sprite/Sprite_Main.h"
#include "Variable/Variable_Global.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Each test builds one of these for a fresh instance and a filled built-in table. The helpers take
// names and resolve them through Id, so a test never hard-codes an id. self is a member, so it
// exists before the constructor body runs and is still alive while the destructor body cleans up.
struct InstanceScope
{
    CInstance self{0.0f, 0.0f, 100001, 0, false};
    InstanceScope() { BuiltinVariables_Init(); }
    ~InstanceScope()
    {
        Variable_Free();
        // Writing depth queues the instance in this global list. Emptying it here, before self is
        // destroyed, keeps a later test from finding a dead instance in it.
        InstancePendingList_Clear(PendingDepthChanges);
    }

    int32_t Id(const char* name)
    {
        int32_t id = Variable_FindBuiltin(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    bool Set(const char* name, double value, int32_t index = ARRAY_INDEX_NONE)
    {
        Value in = Value_MakeReal(value);
        return Variable_Set(&self, Id(name), index, in);
    }
    // A failed read or a value of another kind is recorded but does not stop the test. The
    // -12345.0 returned for a non-real value matches no expectation below, so the caller's own
    // comparison fails as well.
    double Get(const char* name, int32_t index = ARRAY_INDEX_NONE)
    {
        Value out = Value_MakeUndefined();
        EXPECT_TRUE(Variable_Get(&self, Id(name), index, out)) << name;
        EXPECT_EQ(out.Kind(), VALUE_REAL) << name;
        return out.Kind() == VALUE_REAL ? out.real : -12345.0;
    }
};

// The compiled game refers to these by id, so the order is part of the data format.
const char* const kInstanceOrder[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
    "friction", "gravity", "gravity_direction", "object_index", "id", "alarm", "solid", "visible", "persistent",
    "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index", "image_index", "image_single",
    "image_number", "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_xscale",
    "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed", "mask_index", "path_index",
    "path_position", "path_positionprevious", "path_speed", "path_scale", "path_orientation", "path_endaction",
    "timeline_index", "timeline_position", "timeline_speed", "timeline_running", "timeline_loop", "async_load",
    "iap_data", "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping",
    "phy_linear_damping", "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x",
    "phy_com_y", "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious",
    "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x",
    "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled",
};
} // namespace

TEST(InstanceVariables, IdsFollowTheFixedOrderBeforeTheGlobals)
{
    InstanceScope s;
    // Ties the literal 84 in the loop below to the list: adding or removing a name without
    // changing the number stops the build.
    static_assert(sizeof kInstanceOrder / sizeof kInstanceOrder[0] == 84);
    for (int32_t i = 0; i < 84; ++i) EXPECT_STREQ(Variable_BuiltinName(i), kInstanceOrder[i]) << i;
    // The first id past the group. An extra or missing entry in the table would shift this name
    // even if the earlier ones still matched.
    EXPECT_STREQ(Variable_BuiltinName(84), "argument_relative");
    // Which of them take writes.
    for (const char* name : {"object_index", "id", "bbox_left", "bbox_bottom", "image_number", "sprite_width",
                             "sprite_yoffset", "path_index", "async_load", "iap_data", "phy_mass", "phy_speed",
                             "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled"})
        EXPECT_FALSE(BuiltinVariables[s.Id(name)].canSet) << name;
    for (const char* name : {"x", "alarm", "depth", "image_single", "path_position", "timeline_loop",
                             "phy_rotation", "phy_active"})
        EXPECT_TRUE(BuiltinVariables[s.Id(name)].canSet) << name;
}

TEST(InstanceVariables, ConversionsOfStoredValues)
{
    InstanceScope s;
    const int32_t none = ARRAY_INDEX_NONE;
    // The rows run in order on one instance, so later alarm rows build on earlier ones. Values on
    // a half show rounding to even: 7.5 gives 8 while 2.5 gives 2. Expected values written as
    // double(1.1f) are the nearest float widened again, because the comparison is exact and plain
    // 1.1 would not match. The flags follow two rules: -1 makes visible 1 but timeline_loop 0.
    struct Case
    {
        const char* name;
        int32_t index;
        double in, out;
    } cases[] = {
        {"x", none, 1.1, double(1.1f)},          // single precision
        {"xstart", none, 2.7, double(2.7f)},
        {"image_index", none, 7.25, 7.25},        // no wrap here
        {"image_alpha", none, 0.1, double(0.1f)},
        {"visible", none, -1, 1},                 // any non-zero rounded value
        {"visible", none, 0.4, 0},
        {"solid", none, 0.6, 1},
        {"persistent", none, 0.5, 0},             // halves to even
        {"timeline_running", none, 0.6, 1},       // the flag rule: at least 1
        {"timeline_running", none, 0.5, 0},
        {"timeline_loop", none, -1, 0},
        {"alarm", 3, 7.5, 8},
        {"alarm", 12, 5, 5},                      // out of range: alarm 0
        {"alarm", none, 6, 6},
        {"image_blend", none, 255.5, 256},
        {"image_blend", none, -1, 4294967295.0},  // read back unsigned
        {"path_position", none, 1.5, 1},          // clamped
        {"path_positionprevious", none, -0.25, 0},
        {"path_endaction", none, 2.5, 2},
        {"timeline_index", none, 99.5, 100},      // unchecked
        {"mask_index", none, 2.5, 2},
        {"depth", none, -5.5, -5.5},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(s.Set(c.name, c.in, c.index)) << c.name;
        EXPECT_EQ(s.Get(c.name, c.index), c.out) << c.name << " = " << c.in;
    }
    // The write to index 12 put 5 into alarm 0, then the write without an index replaced it with
    // 6. Alarm 3 kept its own 8, so neither write reached it.
    EXPECT_EQ(s.self.alarm[0], 6);
    EXPECT_EQ(s.self.alarm[3], 8);
    // A negative index reads alarm 0 too.
    EXPECT_EQ(s.Get("alarm", -1), 6.0);
}

TEST(InstanceVariables, MotionFieldsStayCoupled)
{
    struct Step
    {
        const char* name;
        double value;
    };
    // Two writes applied in order, then the four values that must agree. Positive vspeed points
    // down while angles run counterclockwise, so direction 450 wraps to 90 and speed 2 becomes
    // vspeed -2. In the last row hspeed -4 and vspeed 4 point left and down: speed is the root of
    // 16 + 16 and direction is 225. Writing friction 0 only fills the second step and leaves the
    // motion alone.
    struct Case
    {
        Step steps[2];
        double hspeed, vspeed, speed, direction;
    } cases[] = {
        {{{"speed", 2}, {"direction", 450}}, 0, -2, 2, 90},
        {{{"hspeed", 3}, {"friction", 0}}, 3, 0, 3, 0},
        {{{"hspeed", 3}, {"speed", 0}}, 0, 0, 0, 0},
        {{{"vspeed", 4}, {"hspeed", -4}}, -4, 4, std::sqrt(32.0f), 225},
    };
    for (const Case& c : cases)
    {
        // A new instance for each case, so no motion carries over from the one before.
        InstanceScope s;
        for (const Step& step : c.steps) EXPECT_TRUE(s.Set(step.name, step.value));
        // Compared with a tolerance because the values pass through single-precision roots and
        // trigonometry; the allowance is wider for speed and widest for direction, which is in
        // degrees.
        EXPECT_NEAR(s.Get("hspeed"), c.hspeed, 1e-6) << c.steps[0].name;
        EXPECT_NEAR(s.Get("vspeed"), c.vspeed, 1e-6) << c.steps[0].name;
        EXPECT_NEAR(s.Get("speed"), c.speed, 1e-5) << c.steps[0].name;
        EXPECT_NEAR(s.Get("direction"), c.direction, 1e-4) << c.steps[0].name;
    }
}

TEST(InstanceVariables, PositionMarksTheBoundingBoxAndDepthQueuesOnce)
{
    InstanceScope s;
    EXPECT_TRUE(s.Set("x", 10.7));
    EXPECT_TRUE(s.Set("y", -3.2));
    // Without a sprite the box is the truncated position, recomputed on the read after a move.
    EXPECT_EQ(s.Get("bbox_left"), 10.0);
    EXPECT_EQ(s.Get("bbox_right"), 10.0);
    // Truncation goes toward zero: -3.2 gives -3, where rounding down would give -4.
    EXPECT_EQ(s.Get("bbox_top"), -3.0);
    EXPECT_TRUE(s.Set("x", 40));
    // The reads above have already computed the box once, so 40 appears only if the second write
    // to x marks it as out of date again.
    EXPECT_EQ(s.Get("bbox_left"), 40.0);

    // Starts the count from zero, so that it reflects just the two depth writes that follow.
    InstancePendingList_Clear(PendingDepthChanges);
    EXPECT_TRUE(s.Set("depth", 10));
    EXPECT_TRUE(s.Set("depth", 10)); // an equal value changes nothing
    EXPECT_EQ(PendingDepthChanges.count, 1);
}

TEST(InstanceVariables, SpriteAndImageState)
{
    CSprite* sprite = new CSprite();
    sprite->width = 16;
    sprite->height = 8;
    sprite->xOrigin = 4;
    sprite->yOrigin = 2;
    sprite->frameCount = 2;
    // From here the sprite belongs to the sprite table; the test frees it through Sprite_DeleteAll
    // and not with delete.
    int32_t index = Sprite_Append(sprite);
    {
        // The inner block destroys the instance before Sprite_DeleteAll removes the sprite it
        // refers to.
        InstanceScope s;
        // Without a sprite the sizes are 0 whatever the scale.
        EXPECT_TRUE(s.Set("image_xscale", 3));
        EXPECT_EQ(s.Get("sprite_width"), 0.0);
        EXPECT_EQ(s.Get("sprite_xoffset"), 0.0);
        EXPECT_EQ(s.Get("image_number"), 0.0);

        // Accepted as it stands while no sprite is set; it is the later change of sprite that
        // resets the 5.5 to 0.
        EXPECT_TRUE(s.Set("image_index", 5.5));
        EXPECT_TRUE(s.Set("sprite_index", index));
        EXPECT_EQ(s.Get("image_index"), 0.0); // past the two frames
        EXPECT_EQ(s.Get("image_number"), 2.0);
        EXPECT_TRUE(s.Set("image_yscale", -0.5));
        // Size and origin are multiplied by the scale with its sign: 16 * 3 = 48, 8 * -0.5 = -4, 4
        // * 3 = 12 and 2 * -0.5 = -1.
        EXPECT_EQ(s.Get("sprite_width"), 48.0);
        EXPECT_EQ(s.Get("sprite_height"), -4.0);
        EXPECT_EQ(s.Get("sprite_xoffset"), 12.0);
        EXPECT_EQ(s.Get("sprite_yoffset"), -1.0);

        // image_single: below 0 restarts the animation and keeps the frame; else it holds a frame.
        EXPECT_TRUE(s.Set("image_index", 1.5));
        EXPECT_TRUE(s.Set("image_speed", 0.25));
        // The value read depends on the image speed: -1 at 0.25 here and at 1 further down, but
        // the frame once the speed is 0.
        EXPECT_EQ(s.Get("image_single"), -1.0);
        EXPECT_TRUE(s.Set("image_single", 1));
        EXPECT_EQ(s.Get("image_speed"), 0.0);
        EXPECT_EQ(s.Get("image_single"), 1.0);
        EXPECT_TRUE(s.Set("image_single", -1));
        // The restart sets the speed to 1; the earlier 0.25 is not remembered.
        EXPECT_EQ(s.Get("image_speed"), 1.0);
        EXPECT_EQ(s.Get("image_index"), 1.0);
        EXPECT_EQ(s.Get("image_single"), -1.0);
    }
    Sprite_DeleteAll();
}

TEST(InstanceVariables, RefusedAndFailedAccess)
{
    InstanceScope s;
    // Read-only ones refuse writes and keep their value.
    EXPECT_FALSE(s.Set("id", 5));
    EXPECT_FALSE(s.Set("object_index", 5));
    EXPECT_FALSE(s.Set("bbox_left", 5));
    // Both still hold what the constructor of self was given: id 100001 and object 0.
    EXPECT_EQ(s.Get("id"), 100001.0);
    EXPECT_EQ(s.Get("object_index"), 0.0);

    // Without a physics body every physics member fails and leaves out empty.
    for (const char* name : {"phy_position_x", "phy_rotation", "phy_speed", "phy_collision_x"})
    {
        // Made anew for each name, so a value left by one read cannot hide what the next one does
        // to out.
        Value out = Value_MakeUndefined();
        EXPECT_FALSE(Variable_Get(&s.self, s.Id(name), ARRAY_INDEX_NONE, out)) << name;
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED) << name;
    }
    EXPECT_FALSE(s.Set("phy_position_x", 3));
    EXPECT_FALSE(s.Set("phy_speed", 3)); // read-only as well

    // A caller without a self instance gets a failed access, not a crash.
    Value out = Value_MakeUndefined();
    Value in = Value_MakeReal(1);
    EXPECT_FALSE(Variable_Get(nullptr, s.Id("x"), ARRAY_INDEX_NONE, out));
    EXPECT_FALSE(Variable_Set(nullptr, s.Id("alarm"), 0, in));
}

TEST(InstanceVariables, RunWideValuesOfTheGroup)
{
    InstanceScope s;
    // These values are shared by the whole run. The test starts from initialised ones, then saves
    // the mask and puts it back, and initialises again at the end so that later tests do not see
    // the 16667.
    RunGlobal_Init();
    const uint32_t savedMask = g_Graphics.antialiasMask;
    AsyncLoadMapId = 17;
    RunGlobal.delta_time = 16667;
    // The bits are read back as one number: 2 + 4 + 8 = 14.
    g_Graphics.antialiasMask = 2 | 4 | 8;
    EXPECT_EQ(s.Get("async_load"), 17.0);
    AsyncLoadMapId = -1;
    EXPECT_EQ(s.Get("async_load"), -1.0);
    EXPECT_EQ(s.Get("delta_time"), 16667.0);
    EXPECT_EQ(s.Get("display_aa"), 14.0);
    EXPECT_EQ(s.Get("iap_data"), -1.0);
    EXPECT_EQ(s.Get("webgl_enabled"), 1.0);
    // They ignore the instance: no self is needed.
    Value out = Value_MakeUndefined();
    EXPECT_TRUE(Variable_Get(nullptr, s.Id("delta_time"), ARRAY_INDEX_NONE, out));
    g_Graphics.antialiasMask = savedMask;
    RunGlobal_Init();
}
