// The graphics built-ins on the OpenGL device: saved screens and surfaces decoded back to what was
// drawn (the screen opaque, surfaces with their alpha), pixel reads, surface copies and the
// blend modes, all called through the registered handlers.
#include "Linux/GLTestDevice.h"

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Support/BuiltinCaller.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Instance.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_File.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// A decoded picture whose rows lie one after another without padding. One without pixels stands
// for a file that was absent or did not decode.
struct Image
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // ARGB
    // There is no bounds check, so a test asserts the size before reading. In an 8 wide picture
    // At(7, 7) is element 7 * 8 + 7 = 63.
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Gives each test a live OpenGL device, a freshly filled handler table, captured errors and a save
// directory of its own. Tests draw by calling handlers by name, then read the result back through
// GLTest_Pixel, the pixel getters or a saved PNG.
class GraphicsPixels : public ::testing::Test, protected BuiltinCaller
{
  protected:
    std::string save;

    void SetUp() override
    {
        // The skip leaves SetUp at this point, yet TearDown still runs, which is why TearDown
        // looks at g_GRDevice before it undoes anything.
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        char tmpl[] = "/tmp/vantor_gfx_XXXXXX";
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array and is copied to save only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        save = tmpl;
        FileArea_SetSaveArea(save.c_str());
        // The table is emptied first so that handlers registered by an earlier test cannot mix
        // with these.
        Code_Function_Free();
        GraphicsFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        g_Graphics.drawWidth = g_Graphics.drawHeight = kGLTestSize;
        GLTest_StartDrawing();
    }
    void TearDown() override
    {
        if (!g_GRDevice) return;
        Value_Release(last);
        // Surfaces are freed while the device is still up; GLTest_End has to come after this.
        Surface_FreeAll();
        GLTest_End();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        FileArea_SetSaveArea(nullptr);
        const std::string cmd = "rm -rf '" + save + "'";
        (void)std::system(cmd.c_str());
    }

    // A PNG written into the save area, decoded; empty when there is no such file.
    Image Load(const char* name) const
    {
        Image image;
        std::ifstream f(save + "/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // A file that cannot be opened leaves the stream failed, so the iterators yield nothing
        // and bytes stays empty.
        if (bytes.empty()) return image;
        uint32_t* pixels = nullptr;
        int format = 0;
        if (!Image_Decode(bytes.data(), bytes.size(), &pixels, &image.width, &image.height, &format))
            return image;
        // The pixels are copied into the vector so that the decoder's buffer can be freed right
        // here.
        image.pixels.assign(pixels, pixels + size_t(image.width) * image.height);
        MemoryManager_Free(pixels);
        return image;
    }
};
} // namespace

TEST_F(GraphicsPixels, ScreenSaveWritesAnOpaquePicture)
{
    // Drawing colours keep red in the low byte, while the decoded pictures are ARGB: 0x0000FF here
    // is 0xFFFF0000 in the saved file.
    Call("draw_clear_alpha", {R(0x0000FF), R(0.25)}); // red, mostly transparent
    Call("draw_set_colour", {R(0x00FF00)});
    Call("draw_rectangle", {R(10), R(10), R(19), R(19), R(0.49)}); // 0.49: filled
    Call("screen_save", {S("shot.png")});
    const Image shot = Load("shot.png");
    ASSERT_EQ(shot.width, kGLTestSize);
    ASSERT_EQ(shot.height, kGLTestSize);
    EXPECT_EQ(shot.At(0, 0), 0xFFFF0000u) << "the back buffer's alpha is not saved";
    EXPECT_EQ(shot.At(15, 15), 0xFF00FF00u);
    EXPECT_EQ(shot.At(20, 20), 0xFFFF0000u);

    // A rectangle reaching past the left edge keeps only its part on the screen.
    Call("screen_save_part", {S("part.png"), R(-10), R(5), R(20), R(20)});
    // Asking for x from -10 to 10 leaves columns 0 to 9, hence width 10. The origin moves with the
    // cut: part column 9 is screen x 9, just left of the green square, and part row 5 is screen y
    // 10, its first row.
    const Image part = Load("part.png");
    ASSERT_EQ(part.width, 10);
    ASSERT_EQ(part.height, 20);
    EXPECT_EQ(part.At(9, 4), 0xFFFF0000u);
    EXPECT_EQ(part.At(9, 5), 0xFFFF0000u);
    Call("screen_save_part", {S("none.png"), R(70), R(0), R(5), R(5)});
    EXPECT_TRUE(Load("none.png").pixels.empty()) << "nothing of it on the screen: no file";

    Call("screen_save", {S("")});
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Trying to save screen to empty image file name."),
              std::string::npos);
}

// Follows one half-transparent surface through saving, reading, copying, resizing and freeing. A
// second, opaque surface serves as the source of the copy.
TEST_F(GraphicsPixels, SurfacesSaveAndReadWithTheirAlpha)
{
    const double id = Real("surface_create", {R(8), R(8)});
    ASSERT_GE(id, 0);
    EXPECT_EQ(Real("surface_set_target", {R(id + 0.9)}), 1) << "the target setter truncates";
    Call("draw_clear_alpha", {R(0x0000FF), R(0.5)});
    EXPECT_EQ(Real("surface_reset_target"), 1);
    EXPECT_EQ(Real("surface_reset_target"), 0) << "nothing left to pop";

    // The extended read puts alpha in the top byte and red in the lowest. Alpha 0.5 is 127.5 of
    // 255 and is held as 0x7F; the plain read below drops it and leaves 255.
    EXPECT_EQ(Real("surface_getpixel_ext", {R(id), R(3), R(3)}), double(0x7F0000FFu));
    EXPECT_EQ(Real("surface_getpixel", {R(id), R(3), R(3)}), 255);
    Call("surface_save", {R(id), S("surface.png")});
    const Image image = Load("surface.png");
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    EXPECT_EQ(image.At(7, 7), 0x7FFF0000u) << "the alpha is written as the surface holds it";

    Call("surface_save", {R(id), S("")});
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Trying to save surface to empty image file name."),
              std::string::npos);

    // Opaque red reads back as 0xFF0000FF; a surface copied into another lands at its offset.
    const double other = Real("surface_create", {R(8), R(8)});
    Surface_SetTarget(0, int32_t(other));
    Call("draw_clear", {R(0x0000FF)});
    Surface_ResetTarget();
    EXPECT_EQ(Real("surface_getpixel_ext", {R(other), R(0), R(0)}), 4278190335.0);
    // The destination and its offset come first, then the source, its corner and the size. A 2 x 2
    // block at (4, 4) covers pixels 4 and 5, so (6, 6) must keep the old half-transparent red.
    Call("surface_copy_part", {R(id), R(4), R(4), R(other), R(0), R(0), R(2), R(2)});
    EXPECT_EQ(Real("surface_getpixel_ext", {R(id), R(4), R(4)}), 4278190335.0);
    EXPECT_EQ(Real("surface_getpixel_ext", {R(id), R(5), R(5)}), 4278190335.0);
    EXPECT_EQ(Real("surface_getpixel_ext", {R(id), R(6), R(6)}), double(0x7F0000FFu));

    EXPECT_EQ(Real("surface_resize", {R(id), R(16), R(4)}), 1);
    EXPECT_EQ(Real("surface_get_width", {R(id)}), 16);
    EXPECT_EQ(Real("surface_get_height", {R(id)}), 4);
    Call("surface_free", {R(id)});
    EXPECT_EQ(Real("surface_exists", {R(id)}), 0);
    // A freed surface answers -1 for its width instead of keeping its last size.
    EXPECT_EQ(Real("surface_get_width", {R(id)}), -1);
}

TEST_F(GraphicsPixels, SurfaceTextureIsAPage)
{
    const double id = Real("surface_create", {R(4), R(4)});
    Value& texture = Call("surface_get_texture", {R(id)});
    ASSERT_EQ(texture.Kind(), VALUE_PTR);
    // The result of a call lives in the fixture's shared value, which the next call overwrites, so
    // the texture is copied before it is passed on.
    Value copy{};
    Value_Copy(copy, texture);
    EXPECT_EQ(Real("texture_exists", {copy}), 1);
    EXPECT_EQ(Real("texture_exists", {R(-1)}), 0);
    EXPECT_EQ(Real("texture_get_width", {R(-1)}), 1) << "no page: 1";
}

TEST_F(GraphicsPixels, GetPixelReadsTheTarget)
{
    // Three different bytes are used so that a swap of red and blue in the read would show. The
    // extended read adds the opaque alpha 0xFF on top.
    Call("draw_clear", {R(0x336699)});
    EXPECT_EQ(Real("draw_getpixel", {R(5), R(5)}), 0x336699);
    EXPECT_EQ(Real("draw_getpixel_ext", {R(5), R(5)}), double(0xFF336699u));
}

TEST_F(GraphicsPixels, AlphaTestSwitchCountsAboveHalf)
{
    Call("draw_set_alpha_test", {R(0.5)});
    EXPECT_EQ(Real("draw_get_alpha_test"), 0);
    Call("draw_set_alpha_test", {R(0.51)});
    EXPECT_EQ(Real("draw_get_alpha_test"), 1);
    // Switched off again because the alpha test is drawing state that later tests would otherwise
    // draw with.
    Call("draw_set_alpha_test", {R(0)});
}

TEST_F(GraphicsPixels, BlendModesCombineWithTheTarget)
{
    // The colours only use the low byte, so only red changes. Mode 0 replaces 0x40 with 0x20, mode
    // 1 adds 0x40 to 0x40 for 0x80, and mode 3 with full red takes 0x40 down to 0.
    struct Case
    {
        int mode;
        double colour;
        uint32_t red; // the red channel after drawing the colour over 0x40 red
    };
    for (const Case c : {Case{0, 0x20, 0x20}, Case{1, 0x40, 0x80}, Case{3, 0xFF, 0x00}})
    {
        SCOPED_TRACE(c.mode);
        // Back to mode 0 before the clear, so each pass starts from the same background whatever
        // mode the last one used.
        Call("draw_set_blend_mode", {R(0)});
        Call("draw_clear", {R(0x000040)});
        Call("draw_set_blend_mode", {R(c.mode)});
        Call("draw_set_colour", {R(c.colour)});
        Call("draw_rectangle", {R(0), R(0), R(63), R(63), R(0)});
        // Drawing is batched; without the flush the pixel read could still see the cleared
        // background.
        GraphicsFlush();
        EXPECT_EQ((GLTest_Pixel(32, 32) >> 16) & 0xFF, c.red);
    }
    Call("draw_set_blend_mode", {R(0)});
}

namespace
{
// A run-time sprite of `colours.size()` 4 x 4 frames of one colour each (ARGB); appended to the
// sprite table, its index.
int32_t AppendSprite(const std::vector<uint32_t>& colours, int32_t kind = 0)
{
    CSprite* s = new CSprite();
    s->kind = kind;
    s->width = s->height = 4;
    s->boundingRadius = 8;
    // There is one texture per frame, so both counts are the same and textureIds is indexed by the
    // frame number.
    s->frameCount = s->textureCount = int32_t(colours.size());
    s->textureIds = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * colours.size(), true));
    for (size_t i = 0; i < colours.size(); ++i)
    {
        // Sixteen pixels fill a 4 x 4 frame; the size passed on is in bytes, 16 * 4 = 64.
        std::vector<uint32_t> px(16, colours[i]);
        s->textureIds[i] = TexturePage_CreateFromData(4, 4, px.data(), px.size() * 4);
    }
    return Sprite_Append(s);
}
} // namespace

TEST_F(GraphicsPixels, SpriteMembersPickTheirSpriteAndFrame)
{
    // Without interpolation a frame's flat colour reaches its edge pixels unmixed, so exact
    // comparisons hold.
    GR_SetTextureInterpolation(false);
    // The calls below count on consecutive indices: base is red, base + 1 green, base + 2 the
    // sprite with three frames. The fourth has kind 1, which the handlers treat as a vector
    // sprite.
    const int32_t base = AppendSprite({0xFFFF0000u});
    AppendSprite({0xFF00FF00u});
    const int32_t frames = AppendSprite({0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu});
    const int32_t vector = AppendSprite({0xFFFFFFFFu}, 1);

    Call("draw_sprite", {R(base + 2.9), R(0), R(10), R(10)}); // the index truncates
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(11, 11) & 0xFFFFFF, 0x0000FFu);
    Call("draw_sprite", {R(base + 2), R(1.9), R(20), R(20)}); // the sub-image floors
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(21, 21) & 0xFFFFFF, 0xFFFF00u);
    // Scale 2 stretches the 4 x 4 frame over x and y 30 to 37, so (37, 37) is its last pixel.
    Call("draw_sprite_ext", {R(base + 1), R(0), R(30), R(30), R(2), R(2), R(0), R(0xFFFFFF), R(1)});
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(37, 37) & 0xFFFFFF, 0x00FF00u) << "scaled twice: 8 x 8";

    Call("draw_sprite_part", {R(vector), R(0), R(0), R(0), R(4), R(4), R(40), R(40)});
    GraphicsFlush();
    EXPECT_NE(
        std::string(Error_LastReportForTest()).find("draw_sprite_part: not supported for vector sprites"),
        std::string::npos);
    EXPECT_EQ(GLTest_Pixel(41, 41) & 0xFFFFFF, 0u);

    // The texture of a frame: 1.5 rounds to even (frame 2); run-time frames are pages.
    Value& texture = Call("sprite_get_texture", {R(frames), R(1.5)});
    ASSERT_EQ(texture.Kind(), VALUE_PTR);
    EXPECT_EQ(int32_t(intptr_t(texture.ptr)), Sprite_Data(frames)->textureIds[2]);
    Value& uvs = Call("sprite_get_uvs", {R(frames), R(0)});
    ASSERT_EQ(uvs.Kind(), VALUE_ARRAY);
    ASSERT_EQ(uvs.arr->rows[0].length, 4);
    // Each run-time frame fills a whole page, so its rectangle runs from 0, 0 to 1, 1.
    const double expected[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(uvs.arr->rows[0].items[i].real, expected[i]);
    Call("sprite_get_texture", {R(vector), R(0)});
    EXPECT_EQ(last.real, -1);
}

TEST_F(GraphicsPixels, NegativeSubImageIsTheCallersFrame)
{
    GR_SetTextureInterpolation(false);
    const int32_t sprite = AppendSprite({0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu});
    CInstance instance(0, 0, 100001, 0, false);
    // Handlers receive self as the calling instance. It points at a local object, so it is cleared
    // at the end of the test.
    self = &instance;
    instance.image_index = 1.7f; // floored: frame 1
    Call("draw_sprite", {R(sprite), R(-1), R(10), R(10)});
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(11, 11) & 0xFFFFFF, 0xFFFF00u);
    // The caller's frame is floored here too: 1.7 gives frame 1, although an explicit sub-image
    // would be rounded.
    Value& texture = Call("sprite_get_texture", {R(sprite), R(-1)});
    ASSERT_EQ(texture.Kind(), VALUE_PTR);
    EXPECT_EQ(int32_t(intptr_t(texture.ptr)), Sprite_Data(sprite)->textureIds[1]);

    // draw_self: the instance's sprite, frame, place and scale.
    instance.sprite_index = sprite;
    instance.image_index = 2.2f;
    instance.x = 30;
    instance.y = 30;
    // Only x is scaled, so the sprite covers x 30 to 37 but y 30 to 33. The pixel at (36, 31)
    // needs the scale to be hit, and (36, 35) lies below the sprite.
    instance.image_xscale = 2;
    Call("draw_self");
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(36, 31) & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(GLTest_Pixel(36, 35) & 0xFFFFFF, 0u) << "unscaled vertically";
    self = nullptr;
}
