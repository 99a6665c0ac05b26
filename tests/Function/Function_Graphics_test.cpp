// The graphics built-ins through their handlers: the registration table, the colour arithmetic,
// the drawing-state switches, the window and display members, the argument checks and their
// messages per group, and the monitor-area arithmetic. Pixel tests on the OpenGL device are in
// Function_GraphicsPixels_test.cpp.
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Support/BuiltinCaller.h"
#include "Function/Function_Graphics.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Builtins.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Window.h"
#include "Linux/Platform_Display.h"
#include "Font/Font_Text.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Main.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Runs the handlers without starting an OpenGL device, so tests look at return values, stored
// state and reported messages. The handler table, draw state and render-state cache start afresh
// for every test; other globals a test changes must be put back by that test.
class GraphicsBuiltins : public ::testing::Test, protected BuiltinCaller
{
  protected:
    void SetUp() override
    {
        // Registration has to start from an empty table, because the order test expects the first
        // member at index 0.
        Code_Function_Free();
        GraphicsFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        DrawState_Reset();
        g_RenderStateCache.Init();
    }
    void TearDown() override
    {
        // The last result may own a string or an array, so it is released before the fixture goes.
        Value_Release(last);
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        DrawState_Reset();
    }

    // The last report's text, then a clean slate.
    static std::string TakeReport()
    {
        // The text is copied before the reset wipes it. Capture is then switched on after the
        // reset, in the same order as in SetUp, so the next report is caught too.
        std::string report = Error_LastReportForTest();
        Error_ResetState();
        Error_SetTestCapture(true);
        return report;
    }
};

// Returns the first exact match, case included, or -1 when the name is not registered.
int IndexOf(const char* name)
{
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        if (std::strcmp(BuiltinFunctions[i].name, name) == 0) return i;
    return -1;
}
} // namespace

TEST_F(GraphicsBuiltins, RegistersAllMembersInFamilyOrder)
{
    // The highest index below is 281, so the count must be 282. This is an assertion because the
    // checks after it index the table directly.
    ASSERT_EQ(BuiltinFunctionCount, 282);
    // One expected table position. Each family's last index is followed directly by the next
    // family's first, such as 59 and 60, so a member added or dropped in one family shifts every
    // family after it and fails here.
    struct Place
    {
        const char* name;
        int index;
        int args;
    };
    // The first and last member of each family, and the corner-id switch between the sprite and
    // tile families.
    const Place places[] = {
        {"display_get_width", 0, 0},
        {"screen_save_part", 59, 5},
        {"draw_getpixel", 60, 2},
        {"draw_set_circle_precision", 129, 1},
        {"draw_primitive_begin", 130, 1},
        {"texture_set_priority", 154, 2},
        {"draw_set_font", 155, 1},
        {"draw_text_ext_transformed_colour", 173, 13},
        {"draw_self", 174, 0},
        {"draw_background_tiled_ext", 193, 7},
        {"shader_enable_corner_id", 194, 1},
        {"tile_get_x", 195, 1},
        {"tile_layer_depth", 229, 2},
        {"surface_create", 230, 2},
        {"surface_copy_part", 255, 8},
        {"skeleton_animation_set", 256, 1},
        {"skeleton_slot_data", 278, 2},
        {"draw_enable_swf_aa", 279, 1},
        {"draw_get_swf_aa_level", 281, 0},
    };
    for (const Place& p : places)
    {
        SCOPED_TRACE(p.name);
        // Asserted before the entry is read, so a missing name stops the test instead of comparing
        // another member's argument count.
        ASSERT_EQ(IndexOf(p.name), p.index);
        EXPECT_EQ(BuiltinFunctions[p.index].argCount, p.args);
    }
    // Two spellings, one handler, the "color" form first.
    EXPECT_EQ(IndexOf("draw_set_color") + 1, IndexOf("draw_set_colour"));
    // Comparing the handler pointers proves that both spellings run the same code, not merely code
    // with equal results.
    EXPECT_EQ(BuiltinFunctions[IndexOf("draw_set_color")].handler,
              BuiltinFunctions[IndexOf("draw_set_colour")].handler);
    EXPECT_EQ(BuiltinFunctions[IndexOf("make_color")].handler,
              BuiltinFunctions[IndexOf("make_colour_rgb")].handler);
}

TEST_F(GraphicsBuiltins, ColourArithmetic)
{
    // A call by name, its real arguments and the exact number expected. Colours are red + green *
    // 256 + blue * 65536.
    struct Case
    {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // Hue, saturation and value all run to 255, so hue 85 is a third of the circle, pure green or
    // 65280. Merging by 0 gives the first colour and by 1 the second; halfway from black to white
    // makes every channel 128, which is 0x808080 or 8421504.
    const Case cases[] = {
        {"make_colour_rgb", {255, 0, 0}, 255},
        {"make_colour_rgb", {0, 0, 255}, 16711680},
        {"make_colour_rgb", {256, 0, 0}, 256},                    // no clamping: red carries into green
        {"make_color", {1.9, 2.9, 3.9}, 3 * 65536 + 2 * 256 + 1}, // truncated
        {"colour_get_red", {-1}, -1},                             // C remainder keeps the sign
        {"colour_get_red", {0x123456}, 0x56},
        {"colour_get_green", {0x123456}, 0x34},
        {"colour_get_blue", {16711680}, 255},
        {"colour_get_red", {254.5}, 254}, // rounded halves to even first
        {"make_colour_hsv", {0, 0, 255}, 16777215},
        {"make_colour_hsv", {0, 255, 255}, 255},
        {"make_colour_hsv", {85, 255, 255}, 65280},
        {"colour_get_hue", {65280}, 85},
        {"colour_get_saturation", {65280}, 255},
        {"colour_get_value", {0x404040}, 0x40},
        {"colour_get_saturation", {0}, 0},
        {"merge_colour", {0, 16777215, 0.5}, 8421504}, // 127.5 rounds to even: 128
        {"merge_colour", {255, 16711680, 0}, 255},
        {"merge_colour", {255, 16711680, 1}, 16711680},
    };
    for (const Case& c : cases)
    {
        std::vector<Value> args;
        for (double d : c.args)
            args.push_back(R(d));
        EXPECT_EQ(Real(c.name, args), c.expected) << c.name << " " << c.args[0];
    }
}

TEST_F(GraphicsBuiltins, DrawStateSwitches)
{
    // The number is 2 to the power 32 plus green; the part above 32 bits is dropped and plain
    // green comes back.
    Call("draw_set_colour", {R(4294967296.0 + 0x00FF00)}); // only the low 32 bits count
    EXPECT_EQ(Real("draw_get_colour"), 0x00FF00);
    // Alpha above 1 is clamped to 1.
    Call("draw_set_alpha", {R(2)});
    EXPECT_EQ(Real("draw_get_alpha"), 1);
    // The tolerance leaves room for alpha kept in 255 steps: 127/255 is about 0.498 and 128/255
    // about 0.502.
    Call("draw_set_alpha", {R(0.5)});
    EXPECT_NEAR(Real("draw_get_alpha"), 0.5, 0.003);

    // The colour-write flags count from above 0.5: 0.5 itself switches the channel off.
    Call("draw_set_colour_write_enable", {R(1), R(1), R(1), R(0.5)});
    // The mask has 1 for red, 2 for green, 4 for blue and 8 for alpha. With alpha off, 1 + 2 + 4 =
    // 7 remains; the next call drops only green.
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_COLORWRITEENABLE), 7);
    Call("draw_set_colour_write_enable", {R(0.51), R(0), R(1), R(1)});
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_COLORWRITEENABLE), 1 | 4 | 8);

    Call("draw_set_alpha_test_ref_value", {R(40.5)});
    EXPECT_EQ(Real("draw_get_alpha_test_ref_value"), 40);

    // This clears all the stages at once, and the loop below then also proves that the call for
    // stage 8 touched none of the valid stages 0 to 7.
    Call("texture_set_interpolation", {R(0.49)});
    Call("texture_set_interpolation_ext", {R(8), R(1)}); // no stage 8: nothing changes
    for (int stage = 0; stage < 8; ++stage)
        EXPECT_EQ(g_DrawState.interpolation[stage], 0);
    // For this switch 0.5 already counts as on, unlike the colour-write flags above. Stage 2.9
    // becomes 2, so stage 3 must stay off.
    Call("texture_set_interpolation_ext", {R(2.9), R(0.5)}); // stage floored
    EXPECT_EQ(g_DrawState.interpolation[2], 1);
    EXPECT_EQ(g_DrawState.interpolation[3], 0);

    // The result is -1 even when the call is accepted, so only the stored flag shows whether it
    // took effect. Here 0.5 counts as off.
    EXPECT_EQ(Real("shader_enable_corner_id", {R(1)}), -1);
    EXPECT_TRUE(g_DrawState.cornerIds);
    EXPECT_EQ(Real("shader_enable_corner_id", {R(0.5)}), -1);
    EXPECT_FALSE(g_DrawState.cornerIds);
}

TEST_F(GraphicsBuiltins, WindowAndDisplayMembers)
{
    // An empty caption is accepted and reads back as an empty string, not as an undefined value.
    Call("window_set_caption", {S("")});
    EXPECT_EQ(Call("window_get_caption").Kind(), VALUE_STRING);
    EXPECT_STREQ(last.str, "");
    Call("window_set_caption", {S("Golf")});
    Call("window_set_caption", {R(5)});
    EXPECT_NE(TakeReport().find("Illegal argument type, expected a string"), std::string::npos);
    Call("window_get_caption");
    EXPECT_STREQ(last.str, "Golf") << "a refused caption keeps the old one";

    // The sum is 0x10000FF. Only the low 24 bits are kept, which leaves 0xFF.
    Call("window_set_colour", {R(16777215 + 256)});
    EXPECT_EQ(Real("window_get_colour"), 255);

    // Arguments of display_reset with the settings they lead to. A count of 3 is not taken and
    // gives 0, 258 keeps only its low byte, 2, and 16.9 is truncated to 16. Vsync is truncated as
    // well, so 0.9 means off.
    struct ResetCase
    {
        double antialias, vsync;
        int samples;
        bool vsyncOn;
    };
    for (const ResetCase c :
         {ResetCase{3, 1, 0, true}, ResetCase{258, 0, 2, false}, ResetCase{16.9, 0.9, 16, false}})
    {
        // Cleared on each pass, so the 1 checked below must come from this call and not from the
        // one before.
        g_DisplayChangeCountdown = 0;
        Call("display_reset", {R(c.antialias), R(c.vsync)});
        EXPECT_EQ(g_Graphics.wantedSamples, c.samples) << c.antialias;
        EXPECT_EQ(g_Graphics.vsync, c.vsyncOn) << c.vsync;
        EXPECT_EQ(g_DisplayChangeCountdown, 1) << "the frame loop resets before its next frame";
    }
    // The sample count is a global that the fixture does not reset, so it is put back by hand.
    Graphics_SetAntialiasing(0);

    // Starting from on makes the first call visible: 0.49 must switch it off, and 0.5 on again.
    RunGlobal.drawEnabled = true;
    Call("draw_enable_drawevent", {R(0.49)});
    EXPECT_FALSE(RunGlobal.drawEnabled);
    Call("draw_enable_drawevent", {R(0.5)});
    EXPECT_TRUE(RunGlobal.drawEnabled);

    // One row of 8 reals per monitor the platform lists.
    Value& rects = Call("window_get_visible_rects", {R(0), R(0), R(10), R(10)});
    // The kind is asserted first because the lines after it follow the array pointer. The length
    // is only checked as a multiple of 8, since the number of monitors depends on the machine.
    ASSERT_EQ(rects.Kind(), VALUE_ARRAY);
    ASSERT_EQ(rects.arr->rowCount, 1);
    EXPECT_EQ(rects.arr->rows[0].length % 8, 0);

    EXPECT_EQ(Real("window_get_visible"), 1);
    EXPECT_EQ(Real("window_get_stayontop"), 0);
    EXPECT_EQ(Real("display_get_orientation"), 0);
}

// Calls each handler with arguments it must refuse, then checks both the result and the reported
// text. Some handlers leave the result Undefined and others return -1, so each row says which it
// expects.
TEST_F(GraphicsBuiltins, ArgumentChecksReportTheirMessages)
{
    struct Case
    {
        const char* name;
        std::vector<Value> args;
        const char* message;
        double result; // NAN: the result stays Undefined
    };
    std::vector<Case> cases;
    cases.push_back({"draw_enable_drawevent", {}, "Illegal argument count", NAN});
    cases.push_back({"draw_enable_drawevent", {S("1")}, "Illegal argument type", NAN});
    // The expected texts are exact, including their prefix, which need not be the registered name:
    // shader_enable_corner_id reports as draw_enable_corner_id, and several skeleton rows below
    // differ in the same way.
    cases.push_back(
        {"shader_enable_corner_id", {R(1), R(1)}, "draw_enable_corner_id: Illegal argument count", -1});
    cases.push_back(
        {"shader_enable_corner_id", {S("1")}, "draw_enable_corner_id: Illegal argument type", -1});
    cases.push_back({"draw_path", {R(12345), R(0), R(0), R(0)}, "Trying to drawn non-existing path.", NAN});
    cases.push_back(
        {"sprite_get_uvs", {R(9999), R(0)}, "Trying to get texture from non-existing sprite.", NAN});
    cases.push_back(
        {"sprite_get_texture", {R(9999), R(0)}, "Trying to get texture from non-existing sprite.", NAN});
    cases.push_back(
        {"background_get_uvs", {R(9999), R(0)}, "Trying to get texture from non-existing background.", NAN});
    cases.push_back({"draw_sprite", {R(9999), R(0), R(0), R(0)}, "Trying to draw non-existing sprite.", NAN});
    cases.push_back({"draw_sprite_pos",
                     {R(9999), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(1)},
                     "Trying to draw non-existing sprite.",
                     NAN});
    cases.push_back(
        {"draw_background", {R(9999), R(0), R(0)}, "Trying to draw non-existing background.", NAN});
    cases.push_back({"draw_surface", {R(9999), R(0), R(0)}, "Trying to use non-existing surface.", NAN});
    cases.push_back({"draw_surface_part",
                     {R(9999), R(0), R(0), R(1), R(1), R(0), R(0)},
                     "Trying to use non-existing surface.",
                     NAN});
    cases.push_back(
        {"surface_copy", {R(9999), R(0), R(0), R(9998)}, "Trying to use non-existing surface.", NAN});
    cases.push_back(
        {"surface_getpixel_ext", {R(9999), R(0), R(0)}, "Trying to use non-existing surface.", NAN});
    cases.push_back({"surface_create", {R(0), R(10)}, "Invalid surface dimensions", NAN});
    // The arguments are well formed here; the call itself is refused, and the result is -1 rather
    // than Undefined.
    cases.push_back({"surface_create_ext", {R(8), R(8), R(0)}, "surface_create_ext() not supported", -1});
    // The five resize rows cover the checks in turn: the argument count, the types, a size that is
    // too large, a size of zero and, with everything else valid, a surface that does not exist.
    cases.push_back({"surface_resize", {R(0), R(10)}, "Invalid argument count", NAN});
    cases.push_back({"surface_resize", {R(0), S("10"), R(10)}, "Invalid arguments", NAN});
    cases.push_back({"surface_resize", {R(0), R(8193), R(10)}, "Invalid surface dimensions", NAN});
    cases.push_back({"surface_resize", {R(0), R(0), R(10)}, "Invalid surface dimensions", NAN});
    cases.push_back({"surface_resize", {R(9999), R(8), R(8)}, "Surface does not exist", NAN});
    // Members that take no arguments can check their count too: a single extra argument is
    // reported.
    cases.push_back({"draw_get_swf_aa_level", {R(1)}, "Illegal argument count", NAN});
    cases.push_back({"draw_enable_swf_aa", {S("on")}, "Illegal argument type", NAN});
    cases.push_back({"draw_set_swf_aa_level", {}, "Illegal argument count", NAN});
    cases.push_back({"skeleton_animation_set", {R(1)}, "skeleton_animation_set: Illegal argument type", -1});
    cases.push_back(
        {"skeleton_animation_set_ext", {S("run")}, "skeleton_animation_set: Illegal argument count", -1});
    cases.push_back(
        {"skeleton_bone_state_get", {S("arm")}, "skeleton_bone_data_get: Illegal argument count", -1});
    cases.push_back(
        {"skeleton_slot_data", {R(9999), R(0)}, "skeleton_slot_map: Sprite is not a Skeleton", -1});
    cases.push_back({"draw_skeleton", {R(0)}, "draw_skeleton: Illegal argument count", -1});
    for (Case& c : cases)
    {
        const std::string label = c.name;
        // The arguments are moved into the call, so a row can be used only once. The result is
        // checked before the next row's call replaces it.
        Value& v = Call(c.name, std::move(c.args));
        // NAN is equal to nothing, itself included, so the marker has to be recognised with isnan
        // and not by comparison.
        if (std::isnan(c.result))
            EXPECT_EQ(v.Kind(), VALUE_UNDEFINED) << label;
        else
            EXPECT_TRUE(v.Kind() == VALUE_REAL && v.real == c.result) << label;
        // Taking the report also clears it, so a row cannot pass on the message left by the row
        // before.
        const std::string report = TakeReport();
        // A substring search leaves room for other text around the message in the report.
        EXPECT_NE(report.find(c.message), std::string::npos) << label << " reported: " << report;
    }
    // Members without checks accept anything quietly.
    Call("skeleton_animation_set", {S("run")});
    // Eleven arguments get past the count check that a single argument failed above, and the
    // string passes the type check that a number failed, so neither call may report anything.
    Call("draw_skeleton", std::vector<Value>(11, R(0)));
    EXPECT_EQ(TakeReport(), "");
}

// The level is kept between 0 and 1, so 3 becomes 1 and -1 becomes 0, while 0.25 is stored
// exactly. The separate on/off switch counts from 0.5.
TEST_F(GraphicsBuiltins, VectorAALevelIsClamped)
{
    // This relies on the level being 1 at the start. The fixture does not set it, so the last two
    // calls restore both the level and the switch.
    EXPECT_EQ(Real("draw_get_swf_aa_level"), 1);
    Call("draw_set_swf_aa_level", {R(3)});
    EXPECT_EQ(Real("draw_get_swf_aa_level"), 1);
    Call("draw_set_swf_aa_level", {R(-1)});
    EXPECT_EQ(Real("draw_get_swf_aa_level"), 0);
    Call("draw_set_swf_aa_level", {R(0.25)});
    EXPECT_EQ(Real("draw_get_swf_aa_level"), 0.25);
    Call("draw_enable_swf_aa", {R(0.5)});
    EXPECT_TRUE(Graphics_GetVectorAA());
    Call("draw_enable_swf_aa", {R(0.49)});
    EXPECT_FALSE(Graphics_GetVectorAA());
    Call("draw_set_swf_aa_level", {R(1)});
    Call("draw_enable_swf_aa", {R(1)});
}

// Checks the arithmetic with fixed work areas, independent of the real monitors. Each monitor gets
// 8 numbers: first the overlap with the given rectangle, then the work area itself.
TEST(GraphicsVisibleRects, IntersectsEachWorkArea)
{
    // Two monitors side by side, meeting at x 1920, and a third entry marked false, which must
    // yield eight zeros.
    const PlatformWorkArea areas[] = {
        {0, 0, 1920, 1040, true}, {1920, 0, 3200, 1024, true}, {0, 0, 0, 0, false}};
    struct Case
    {
        double x1, y1, x2, y2;
        std::vector<double> expected; // 24 reals: three monitors
    };
    // The second rectangle straddles both monitors: x 1900 to 2000 is split at 1920, and y -5 is
    // cut to 0. Where nothing overlaps, the first four numbers are 0 but the work area is still
    // given.
    const Case cases[] = {
        {0, 0, 10, 10, {0,    0, 10,   10,   0, 0, 1920, 1040, 0, 0, 0, 0,
                        1920, 0, 3200, 1024, 0, 0, 0,    0,    0, 0, 0, 0}},
        {1900, -5, 2000, 20, {1900, 0, 1920, 20,   0, 0, 1920, 1040, 1920, 0, 2000, 20,
                              1920, 0, 3200, 1024, 0, 0, 0,    0,    0,    0, 0,    0}},
        // Touching edges do not overlap.
        {1920, 1040, 1930, 1050, {0,    0, 0,    0,    0, 0, 1920, 1040, 0, 0, 0, 0,
                                  1920, 0, 3200, 1024, 0, 0, 0,    0,    0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Filled with -1, a value that no expected row holds, so a slot the function fails to
        // write shows up.
        std::vector<double> out(24, -1.0);
        Window_ComputeVisibleRects(areas, 3, c.x1, c.y1, c.x2, c.y2, out.data());
        EXPECT_EQ(out, c.expected) << c.x1 << "," << c.y1;
    }
}

// The new array belongs to the value it was made in: one reference, one row, and the items in
// argument order. Releasing the value at the end therefore gives up the only reference.
TEST(GraphicsValueArray, MakeRealArrayOwnsOneRow)
{
    Value v{};
    Value_MakeRealArray(v, 3, 1.5, -2.0, 3.0);
    ASSERT_EQ(v.Kind(), VALUE_ARRAY);
    EXPECT_EQ(v.arr->refCount, 1);
    EXPECT_TRUE(Value_IsArrayOwner(v));
    ASSERT_EQ(v.arr->rowCount, 1);
    ASSERT_EQ(v.arr->rows[0].length, 3);
    EXPECT_EQ(v.arr->rows[0].items[0].real, 1.5);
    EXPECT_EQ(v.arr->rows[0].items[1].real, -2.0);
    EXPECT_EQ(v.arr->rows[0].items[2].real, 3.0);
    Value_Release(v);
}

// These members come from a separate registration, so the test fills and empties the table itself
// instead of using the fixture.
TEST(GraphicsD3D, AlphaBlendSwitchChecksItsArgument)
{
    Code_Function_Free();
    D3DFunctions_Register();
    Error_ResetState();
    Error_SetTestCapture(true);
    g_RenderStateCache.Init();
    int32_t id = -1;
    // Asserted because the index found here is used to reach into the table straight away.
    ASSERT_TRUE(Code_Function_Find("draw_enable_alphablend", &id));
    int32_t other = -1;
    ASSERT_TRUE(Code_Function_Find("Tilbo_EnableAlphaBlend", &other));
    EXPECT_EQ(BuiltinFunctions[id].handler, BuiltinFunctions[other].handler);
    Value result{};
    Value arg = Value_MakeReal(0.9); // truncated: off
    // The handler is called directly, without the name lookup helper: the result first, two null
    // instances, the argument count and then the arguments.
    BuiltinFunctions[id].handler(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(result.real, 0);
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_ALPHABLENDENABLE), 0);
    arg = Value_MakeReal(1);
    BuiltinFunctions[id].handler(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_ALPHABLENDENABLE), 1);
    Value text{};
    Value_SetString(text, "0");
    BuiltinFunctions[id].handler(result, nullptr, nullptr, 1, &text);
    // The string "0" is not converted to a number. It is reported, and the state stays at the 1
    // set by the call before.
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Illegal argument type: true/false expected"),
              std::string::npos);
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_ALPHABLENDENABLE), 1);
    Value_Release(text);
    Code_Function_Free();
    Error_SetTestCapture(false);
    Error_ResetState();
}

TEST_F(GraphicsBuiltins, TextMembersTakeAnyValueAsText)
{
    // Measured in the built-in font: a value that is not a String measures as its value text.
    const double wide = Real("string_width", {S("12.50")});
    // This shows that the two texts really differ in width, so the next check proves that the
    // number 12.5 is measured as "12.50". A whole number gets no decimals: 3 measures like "3".
    EXPECT_GT(wide, Real("string_width", {S("12.5")}));
    EXPECT_EQ(Real("string_width", {R(12.5)}), wide);
    EXPECT_EQ(Real("string_width", {R(3)}), Real("string_width", {S("3")}));
    Value array{};
    Value_MakeRealArray(array, 2, 1.0, 2.0);
    // With a null buffer and zero capacity Value_ToText allocates the memory itself. The text is
    // copied out, and the buffer is then freed with MemoryManager_Free.
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    Value_ToText(&position, &start, &capacity, array);
    const std::string arrayText = start;
    MemoryManager_Free(start);
    Value copy{};
    Value_Copy(copy, array);
    EXPECT_EQ(Real("string_width", {copy}), Real("string_width", {S(arrayText.c_str())}));
    Value_Release(array);

    // For the separation and the width -1 means the default, so the extended members must agree
    // with the plain ones.
    EXPECT_EQ(Real("string_width_ext", {S("a b"), R(-1), R(-1)}), Real("string_width", {S("a b")}));
    EXPECT_EQ(Real("string_height_ext", {S("a#b"), R(-1), R(-1)}), Real("string_height", {S("a#b")}));
    // The # starts a new line, so "a#b" is taller than "a".
    EXPECT_GT(Real("string_height", {S("a#b")}), Real("string_height", {S("a")}));

    Call("draw_set_halign", {R(1.9)}); // floored: centre
    EXPECT_EQ(Text_GetHAlign(), 1);
    // An alignment outside the known values falls back to 0, which also leaves the horizontal
    // setting at its default for later tests.
    Call("draw_set_halign", {R(3)});
    EXPECT_EQ(Text_GetHAlign(), 0);
    Call("draw_set_valign", {R(2)});
    EXPECT_EQ(Text_GetVAlign(), 2);
    Call("draw_set_valign", {R(0)});
    Call("font_get_texture", {R(9999)});
    EXPECT_NE(TakeReport().find("trying to get texture from non-existing font"), std::string::npos);
    // TakeReport makes no call of its own, so last still holds the result of font_get_texture.
    EXPECT_EQ(last.Kind(), VALUE_UNDEFINED);
}

TEST(GraphicsUVs, EntryRectangleInItsTexture)
{
    // A page entry, the size of its texture and the left, top, right and bottom expected as
    // fractions of that size.
    struct Case
    {
        TexturePageEntry entry;
        int width, height;
        double expected[4];
    };
    // In the first row 512/1024 is 0.5 and (512 + 64)/1024 is 0.5625. In the second the right edge
    // is (10 + 30)/256 and the bottom (20 + 40)/128; the offsets 2 and 3 and the full size 34 x 46
    // play no part.
    const Case cases[] = {
        // A 64 x 64 frame stored whole at (512, 0) of a 1024 x 1024 page.
        {{512, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0}, 1024, 1024, {0.5, 0, 0.5625, 0.0625}},
        // Trimmed: the target size counts, from the source corner.
        {{10, 20, 30, 40, 2, 3, 30, 40, 34, 46, 0},
         256,
         128,
         {10.0 / 256, 20.0 / 128, 40.0 / 256, 60.0 / 128}},
    };
    for (const Case& c : cases)
    {
        double uvs[4];
        TexturePageEntry_GetUVs(&c.entry, c.width, c.height, uvs);
        // Compared as floats, so a rounding difference in the last digits of the doubles does not
        // count.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(float(uvs[i]), float(c.expected[i])) << i;
    }
    // A handle of -1 names no texture; the result then starts at 0 and ends at 1, as for a whole
    // page.
    double none[4];
    TextureHandle_GetUVs(-1, none);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[3], 1);
}
