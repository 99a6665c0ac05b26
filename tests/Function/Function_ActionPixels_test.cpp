// The drawing actions on the OpenGL device, read back by pixels: shapes moved by the caller's
// position when relative, the gradients' corner colours, the health bar's colour codes and the
// missing-resource messages.
#include "Linux/GLTestDevice.h"

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Object/Object_Event.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/BuiltinCaller.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class ActionPixels : public ::testing::Test, protected BuiltinCaller
{
  protected:
    CInstance caller{20, 10, 100001, -1, false};

    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        Code_Function_Free();
        ActionFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        ArgumentRelative = false;
        GLTest_StartDrawing();
        self = &caller;
    }
    void TearDown() override
    {
        ArgumentRelative = false;
        if (!g_GRDevice) return;
        Value_Release(last);
        GLTest_End();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RunGlobal.health = 0;
        RunGlobal.lives = 0;
        Sprite_Clear();
    }
    // A sprite of one w x h frame in one colour (ARGB), drawable on the device.
    static int32_t Solid(int w, int h, uint32_t argb)
    {
        std::vector<uint32_t> px(size_t(w) * h, argb);
        CSprite* s = new CSprite();
        CBitmap32** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
        frames[0] = CBitmap32::FromPixels(px.data(), w, h);
        s->AdoptBitmaps(frames, 1);
        s->InitTexture();
        return Sprite_Append(s);
    }
    static uint32_t Rgb(int x, int y) { return GLTest_Pixel(x, y) & 0xFFFFFF; }
};
} // namespace

TEST_F(ActionPixels, ShapesMoveWithTheCallerWhenRelative)
{
    Call("action_color", {R(0x00FF00)}); // BGR green
    Call("action_draw_rectangle", {R(2), R(2), R(5), R(5), R(0)});
    Call("action_set_relative", {R(1)});
    Call("action_colour", {R(0xFF0000)}); // blue
    Call("action_draw_rectangle", {R(2), R(2), R(5), R(5), R(0)}); // at (22, 12)
    Call("action_draw_rectangle", {R(20), R(20), R(30), R(30), R(1)}); // outline at (40, 30)
    GraphicsFlush();
    EXPECT_EQ(Rgb(3, 3), 0x00FF00u);
    EXPECT_EQ(Rgb(23, 13), 0x0000FFu);
    EXPECT_EQ(Rgb(3, 13), 0u);
    EXPECT_EQ(Rgb(40, 35), 0x0000FFu) << "outline edge";
    EXPECT_EQ(Rgb(45, 35), 0u) << "outline inside";
}

TEST_F(ActionPixels, GradientsRunAcrossAndDown)
{
    // Horizontal: red on the left, blue on the right; vertical: red on top, blue at the bottom.
    Call("action_draw_gradient_hor", {R(0), R(0), R(31), R(15), R(0x0000FF), R(0xFF0000)});
    Call("action_draw_gradient_vert", {R(0), R(32), R(31), R(63), R(0x0000FF), R(0xFF0000)});
    GraphicsFlush();
    const uint32_t left = GLTest_Pixel(0, 8), right = GLTest_Pixel(31, 8);
    EXPECT_GT((left >> 16) & 0xFF, 0xF0u);
    EXPECT_GT(right & 0xFF, 0xF0u);
    const uint32_t top = GLTest_Pixel(16, 32), bottom = GLTest_Pixel(16, 63);
    EXPECT_GT((top >> 16) & 0xFF, 0xF0u);
    EXPECT_GT(bottom & 0xFF, 0xF0u);
}

TEST_F(ActionPixels, HealthBarColourCodes)
{
    // Back code 0 draws no back: a bar at zero health leaves the inside black.
    RunGlobal.health = 0;
    Call("action_draw_health", {R(0), R(0), R(40), R(9), R(0), R(5)});
    // Back code 4 (white) behind an empty bar.
    Call("action_draw_health", {R(0), R(20), R(40), R(29), R(4), R(5)});
    GraphicsFlush();
    EXPECT_EQ(Rgb(20, 5), 0u);
    EXPECT_EQ(Rgb(20, 25), 0xFFFFFFu);
    // Bar code 5: the whole bar is white whatever the amount.
    RunGlobal.health = 50;
    Call("action_draw_health", {R(0), R(40), R(40), R(49), R(0), R(5)});
    GraphicsFlush();
    EXPECT_EQ(Rgb(5, 45), 0xFFFFFFu);
    EXPECT_EQ(Rgb(30, 45), 0u) << "past half of the bar";
}

TEST_F(ActionPixels, MissingResourcesReportAndDrawNothing)
{
    Call("action_draw_sprite", {R(12), R(0), R(0), R(-1)});
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Trying to draw a non-existing sprite."), std::string::npos);
    Error_ResetState();
    Call("action_draw_background", {R(12), R(0), R(0), R(1)});
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Trying to draw a non-existing background."),
              std::string::npos);
    Error_ResetState();
    Call("action_draw_life_images", {R(0), R(0), R(12)}); // no sprite: nothing, quietly
    GraphicsFlush();
    EXPECT_EQ(Rgb(1, 1), 0u);
    EXPECT_STREQ(Error_LastReportForTest(), "");
}

TEST_F(ActionPixels, SpritesDrawOpaqueWhateverTheDrawAlpha)
{
    const int32_t red = Solid(4, 4, 0xFFFF0000u);
    Call("action_draw_sprite", {R(red), R(2), R(2), R(0)});
    Draw_SetAlpha(0.25);
    Call("action_set_relative", {R(1)});
    Call("action_draw_sprite", {R(red), R(2), R(2), R(-1)}); // at (22, 12), the caller's frame
    // Lives as copies side by side, each one sprite width further.
    RunGlobal.lives = 3;
    Call("action_draw_life_images", {R(0), R(30), R(red)}); // at (20, 40)
    GraphicsFlush();
    Draw_SetAlpha(1);
    EXPECT_EQ(Rgb(3, 3), 0xFF0000u);
    EXPECT_EQ(Rgb(23, 13), 0xFF0000u) << "alpha 1 whatever the draw alpha";
    EXPECT_EQ(Rgb(27, 13), 0u);
    for (int x : {21, 25, 29, 31}) EXPECT_EQ(Rgb(x, 41), 0xFF0000u) << x;
    EXPECT_EQ(Rgb(33, 41), 0u) << "three copies only";
    EXPECT_STREQ(Error_LastReportForTest(), "");
}
