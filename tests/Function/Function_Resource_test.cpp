// The sprite, background and font built-ins: their order in the table for both header formats,
// their argument forms, messages and results, and the PNG files they save (checked by pngcheck
// and PIL), on the OpenGL device.
#include "Linux/GLTestDevice.h"
#include "Sprite/SpriteRuntimeSupport.h"
#include "Support/FileTestRoot.h"

#include "Background/Background_Main.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Font/Font_Main.h"
#include "Function/Function_Register.h"
#include "Function/Function_Resource.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Transform.h"
#include "Run/Run_Global.h"
#include "Runner/Runner_Form.h"
#include "Sprite/Sprite_Main.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace
{
// Runs the script built-ins by name through the function table and checks the value, the error
// report, the log or the saved PNG that comes out. SetUp starts each test with empty sprite and
// background tables and the table of format 800. Register swaps in the table of another format but
// leaves the resources alone, so an index made under 700 still works under 800. The usual path is
// CallReal, CallText or Drop around Call, then TakeError, which hands over what has been reported
// since it was last called.
class ResourceBuiltins : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        // A skip leaves SetUp here but TearDown still runs, so TearDown must cope with a device
        // that never started and with none of the steps below done.
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        // Several tests compare exact pixel values, which blending between neighbouring texels
        // would change.
        GR_SetTextureInterpolation(false);
        // Some refusals go only to the console, not to the error report; tests read them back from
        // this file with ReadText(log).
        Console_SetLogFile(true, log.c_str());
        Error_ResetState();
        // Keeps reports as text for TakeError; with the dialogs switched off below, a test that
        // provokes an error does not stop for a user.
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        Sprite_Clear();
        Background_Clear();
        Register(800);
    }
    void TearDown() override
    {
        // The function table, the header format and the error switches are globals that outlive
        // the fixture, so each is put back for the tests that follow.
        Code_Function_Free();
        GameLoad.dataFormat = savedFormat;
        Sprite_Clear();
        Background_Clear();
        Console_SetLogFile(true, nullptr);
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
        // Reached after a skipped SetUp too, when there may be no device to end.
        if (g_GRDevice) GLTest_End();
        FileTestRoot::TearDown();
    }
    void Register(int32_t format)
    {
        // The old rows go first so the table holds one format only, and the format is set before
        // registering because the registrar picks its rows by it.
        Code_Function_Free();
        GameLoad.dataFormat = format;
        ResourceFunctions_Register();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // Kept in table order, duplicates included, since the order is what the first test
        // compares.
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            names.push_back(BuiltinFunctions[i].name);
        return names;
    }

    static Value R(double d) { return Value_MakeReal(d); }
    static Value S(const char* s)
    {
        Value v;
        Value_SetString(v, s);
        return v;
    }
    // Takes ownership of the arguments and releases them after the call; the caller owns the
    // result and must release it, as CallReal, CallText and Drop do. An unknown name fails the
    // test and gives undefined instead of calling through index -1.
    static Value Call(const char* name, std::vector<Value> args)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // The pointers refer into args, which is complete by now; growing it after this point
        // would leave them dangling.
        std::vector<Value*> pointers;
        for (Value& v : args)
            pointers.push_back(&v);
        Value result = Value_MakeUndefined();
        if (id >= 0) Builtin_CallByIndex(nullptr, nullptr, result, int(args.size()), id, pointers.data());
        for (Value& v : args)
            Value_Release(v);
        return result;
    }
    // A result of another kind fails the test and yields -12345, a number no test expects, so the
    // comparison that follows fails visibly as well.
    static double CallReal(const char* name, std::vector<Value> args)
    {
        Value r = Call(name, std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
        const double d = r.Kind() == VALUE_REAL ? r.real : -12345.0;
        Value_Release(r);
        return d;
    }
    // A null string comes back as "", the same as an empty one; a test that must tell them apart
    // uses Call and looks at str itself. The text is copied before the value is released.
    static std::string CallText(const char* name, std::vector<Value> args)
    {
        Value r = Call(name, std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_STRING) << name;
        std::string s = r.Kind() == VALUE_STRING && r.str ? r.str : "";
        Value_Release(r);
        return s;
    }
    // For calls whose result does not matter but still has to be released.
    static void Drop(Value r) { Value_Release(r); }
    // Reads the last report and clears it, so the next check sees only later errors. An empty
    // string means nothing was reported since the previous call.
    static std::string TakeError()
    {
        std::string report = Error_LastReportForTest();
        Error_ResetState();
        RoomChangeState = -1;
        return report;
    }
    // A sprite of `frames` frames of 16 x 16 from a strip whose frame f is filled with colour(f).
    int32_t StripSprite(int frames, uint32_t (*colour)(int))
    {
        // Column x belongs to frame x / 16: columns 0 to 15 take colour(0), 16 to 31 take
        // colour(1). The strip is written to the save folder and then loaded by its bare name.
        WritePng(save + "/strip.png", 16 * frames, 16, [colour](int x, int) { return colour(x / 16); });
        // This is the six-argument form, so format 800 must be registered when the helper is
        // called.
        return int32_t(CallReal("sprite_add", {S("strip.png"), R(frames), R(0), R(0), R(0), R(0)}));
    }
    // Initialised when the fixture is constructed, before SetUp changes the format through
    // Register, so it holds the value TearDown must restore.
    int32_t savedFormat = GameLoad.dataFormat;
};

// Colours are 0xAARRGGBB: frame 0 is opaque red, later frames are blue at alpha 0x80, so a lost or
// forced alpha shows up in the comparisons.
uint32_t RedThenBlue(int f)
{
    return f == 0 ? 0xFFFF0000u : 0x800000FFu;
}
} // namespace

// Built-ins are called by their table index, so a row added, dropped or moved would make later
// indexes reach a different function. The test therefore compares the whole sequence, not just the
// presence of each name.
TEST_F(ResourceBuiltins, RowsFollowTheOrderOfEachHeaderFormat)
{
    const std::vector<std::string> first = {
        "sprite_name", "sprite_exists", "sprite_get_name", "sprite_get_number", "sprite_get_width",
        "sprite_get_height", "sprite_get_transparent", "sprite_get_smooth", "sprite_get_preload",
        "sprite_get_xoffset", "sprite_get_yoffset", "sprite_get_bbox_mode", "sprite_get_bbox_left",
        "sprite_get_bbox_right", "sprite_get_bbox_top", "sprite_get_bbox_bottom", "sprite_get_precise",
        "sprite_collision_mask", "sprite_set_cache_size", "sprite_set_cache_size_ext", "font_set_cache_size",
        "sprite_get_tpe", "sprite_set_offset", "sprite_set_bbox_mode", "sprite_set_bbox", "sprite_set_precise",
        "sprite_set_alpha_from_sprite"};
    // The two formats part after sprite_replace: 700 has two alpha forms, while 800 has two sprite
    // forms and sprite_save_strip. That is 8 rows against 9, so from sprite_delete on these rows
    // lie one place further in format 800.
    const std::vector<std::string> sprites700 = {
        "sprite_add", "sprite_create_from_screen", "sprite_add_from_screen", "sprite_create_from_surface",
        "sprite_add_from_surface", "sprite_replace", "sprite_add_alpha", "sprite_replace_alpha"};
    const std::vector<std::string> sprites800 = {
        "sprite_add", "sprite_create_from_screen", "sprite_add_from_screen", "sprite_create_from_surface",
        "sprite_add_from_surface", "sprite_replace", "sprite_add_sprite", "sprite_replace_sprite",
        "sprite_save_strip"};
    const std::vector<std::string> spriteLast = {"sprite_delete", "sprite_duplicate", "sprite_assign",
                                                 "sprite_merge", "sprite_save"};
    const std::vector<std::string> backgrounds = {
        "background_name", "background_exists", "background_get_name", "background_get_width",
        "background_get_height", "background_get_transparent", "background_get_smooth", "background_get_preload",
        "background_set_alpha_from_background", "background_create_color", "background_create_colour",
        "background_replace", "background_create_from_screen", "background_create_from_surface",
        "background_create_gradient", "background_add"};
    const std::vector<std::string> backgroundLast = {"background_delete", "background_duplicate",
                                                     "background_assign", "background_save"};
    const std::vector<std::string> fonts = {
        "font_name", "font_exists", "font_get_name", "font_get_fontname", "font_get_size", "font_get_bold",
        "font_get_italic", "font_get_first", "font_get_last", "font_add", "font_replace", "font_add_sprite",
        "font_add_sprite_ext", "font_replace_sprite", "font_replace_sprite_ext", "font_delete"};
    // Puts the shared and the format-specific pieces together in the order given, so each expected
    // table is written as its parts.
    auto join = [](std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto ours = [&](std::vector<std::string> names)
    {
        // The rows of the other resource registrars (sounds and the rest) sit between and after.
        std::vector<std::string> kept;
        // rfind with position 0 can match only at the start, which makes it a prefix test; the
        // names kept stay in table order.
        for (const std::string& n : names)
            if (n.rfind("sprite_", 0) == 0 || n.rfind("background_", 0) == 0 || n.rfind("font_", 0) == 0)
                kept.push_back(n);
        return kept;
    };
    // SetUp registered format 800, so the older table has to be built explicitly before it is
    // compared.
    Register(700);
    EXPECT_EQ(ours(Names()), join({first, sprites700, spriteLast, backgrounds,
                                   {"background_add_alpha", "background_replace_alpha"}, backgroundLast, fonts}));
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("sprite_add", &id));
    // The older sprite_add takes precise and preload as well, hence 8 arguments against 6;
    // background_add likewise drops from 4 to 3 in format 800.
    EXPECT_EQ(Code_Function_GetArgCount(id), 8);
    ASSERT_TRUE(Code_Function_Find("background_add", &id));
    EXPECT_EQ(Code_Function_GetArgCount(id), 4);
    Register(800);
    EXPECT_EQ(ours(Names()), join({first, sprites800, spriteLast, backgrounds,
                                   {"background_add_background", "background_replace_background"}, backgroundLast,
                                   fonts}));
    ASSERT_TRUE(Code_Function_Find("sprite_add", &id));
    EXPECT_EQ(Code_Function_GetArgCount(id), 6);
    ASSERT_TRUE(Code_Function_Find("background_add", &id));
    EXPECT_EQ(Code_Function_GetArgCount(id), 3);
    // The name is gone from the newer table altogether, so a lookup fails rather than finding a
    // row under its old name.
    EXPECT_FALSE(Code_Function_Find("background_add_alpha", &id));
}

// A query of a missing index answers a fixed value by type, -1 for numbers, "<undefined>" for
// names and 0 for the exists calls, and stays silent. Deleting a missing resource does report.
TEST_F(ResourceBuiltins, QueriesOfMissingResources)
{
    for (const char* name : {"sprite_get_number", "sprite_get_width", "sprite_get_xoffset", "sprite_get_bbox_left",
                             "sprite_get_precise", "background_get_width", "background_get_preload",
                             "font_get_size", "font_get_last"})
        EXPECT_EQ(CallReal(name, {R(-1)}), -1.0) << name;
    for (const char* name : {"sprite_get_name", "sprite_name", "background_get_name", "font_get_name"})
        EXPECT_EQ(CallText(name, {R(-1)}), "<undefined>") << name;
    EXPECT_EQ(CallReal("sprite_exists", {R(0)}), 0.0);
    EXPECT_EQ(CallReal("font_set_cache_size", {R(0), R(10)}), 0.0);
    EXPECT_EQ(CallReal("sprite_set_cache_size", {R(0), R(10)}), 0.0);
    // Has to come before the failing delete below, because it covers every call since the start of
    // the test.
    EXPECT_EQ(TakeError(), "") << "queries report nothing";

    // Made without a preload argument, which is why preload reads 1 below. After the delete, the
    // same index must behave like one that was never used.
    const int32_t b = int32_t(CallReal("background_create_colour", {R(5), R(3), R(0xFF)}));
    EXPECT_EQ(CallReal("background_get_width", {R(b)}), 5.0);
    EXPECT_EQ(CallReal("background_get_preload", {R(b)}), 1.0);
    EXPECT_EQ(CallReal("background_delete", {R(b)}), 1.0);
    EXPECT_EQ(CallReal("background_get_width", {R(b)}), -1.0);
    EXPECT_EQ(CallReal("background_exists", {R(b)}), 0.0);
    EXPECT_EQ(CallReal("background_delete", {R(b)}), 0.0);
    EXPECT_THAT(TakeError(), HasSubstr("Trying to delete non-existing background."));
}

TEST_F(ResourceBuiltins, SpriteFlagsBoxesAndMasks)
{
    // The sprite table is empty after SetUp, so the first sprite gets index 0.
    const int32_t s = StripSprite(2, RedThenBlue);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(CallReal("sprite_get_number", {R(s)}), 2.0);
    EXPECT_EQ(CallReal("sprite_get_width", {R(s)}), 16.0);

    // A box is set only in mode 2, exactly as given.
    Drop(Call("sprite_set_bbox", {R(s), R(3), R(4), R(5), R(6)}));
    // The call above ran in another mode and was ignored: left is still 0, not the 3 it was given.
    EXPECT_EQ(CallReal("sprite_get_bbox_left", {R(s)}), 0.0);
    Drop(Call("sprite_set_bbox_mode", {R(s), R(2)}));
    // -3 and 500 lie outside the 16-pixel frame and are stored unclamped, unlike the box given to
    // sprite_collision_mask further down.
    Drop(Call("sprite_set_bbox", {R(s), R(-3), R(4), R(500), R(6)}));
    EXPECT_EQ(CallReal("sprite_get_bbox_mode", {R(s)}), 2.0);
    EXPECT_EQ(CallReal("sprite_get_bbox_left", {R(s)}), -3.0);
    EXPECT_EQ(CallReal("sprite_get_bbox_right", {R(s)}), 500.0);
    EXPECT_EQ(CallReal("sprite_get_bbox_bottom", {R(s)}), 6.0);

    // A rectangular mask over a box beyond the frame: clamped to it, every mask full.
    Drop(Call("sprite_collision_mask", {R(s), R(0), R(2), R(-5), R(-5), R(1000), R(1000), R(1), R(0)}));
    // The box of -5 to 1000 is cut to 0 to 15, the first and last pixel of a 16-pixel frame; the
    // edges are inclusive, so 16 would be one too many.
    const CSprite* sprite = Sprite_Data(s);
    EXPECT_EQ(sprite->bbox.left, 0);
    EXPECT_EQ(sprite->bbox.bottom, 15);
    EXPECT_EQ(sprite->bbox.right, 15);
    ASSERT_EQ(sprite->maskCount, 2);
    // There is a mask for each of the two frames, and a full one has 16 * 16 = 256 cells, all
    // holding 1.
    for (int m = 0; m < 2; ++m)
        EXPECT_EQ(std::count(sprite->masks[m].data, sprite->masks[m].data + 256, 1), 256) << m;

    // The origin moves with its culling radius.
    Drop(Call("sprite_set_offset", {R(s), R(16), R(16)}));
    EXPECT_EQ(CallReal("sprite_get_xoffset", {R(s)}), 16.0);
    // From an origin at 16, 16 the farthest corner is 0, 0, about 22.63 away; rounding up keeps
    // that corner inside the circle, where 22 would cut it off.
    EXPECT_EQ(sprite->boundingRadius, 23); // ceil(sqrt(16^2 + 16^2))
    // The flag turns on from 0.5 inclusive, so 0.5 reads back as 1 and 0.4 as 0.
    Drop(Call("sprite_set_precise", {R(s), R(0.5)}));
    EXPECT_EQ(CallReal("sprite_get_precise", {R(s)}), 1.0);
    Drop(Call("sprite_set_precise", {R(s), R(0.4)}));
    EXPECT_EQ(CallReal("sprite_get_precise", {R(s)}), 0.0);
    EXPECT_EQ(TakeError(), "");
}

// Each row makes one call that must be refused with its own message. Index 99 stands for a missing
// sprite, since the test makes only a few.
TEST_F(ResourceBuiltins, MessagesOfMissingSpritesAndOfOtherKinds)
{
    const double s = StripSprite(1, RedThenBlue);
    // The refusals go by the kind field alone, so an empty sprite with its kind overwritten is
    // enough: 1 is treated as vector, 2 as skeleton.
    const double vector = Sprite_AddEmpty();
    Sprite_Data(int32_t(vector))->kind = 1;
    const double skeleton = Sprite_AddEmpty();
    Sprite_Data(int32_t(skeleton))->kind = 2;
    // Arguments are reals only, so a 0 where a file name belongs is what triggers the illegal type
    // row. The message is matched as a substring. The merge rows also fix the order of the checks:
    // skeleton into vector names the destination, vector into skeleton names the source, so both
    // vector checks come before the skeleton ones.
    struct Case
    {
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"sprite_merge", {99, s}, "Trying to merge to non-existing sprite."},
        {"sprite_merge", {s, 99}, "Trying to merge from non-existing sprite."},
        {"sprite_merge", {vector, skeleton}, "destination sprite is a vector sprite"},
        {"sprite_merge", {skeleton, vector}, "source sprite is a vector sprite"},
        {"sprite_merge", {skeleton, s}, "not supported for skeleton based sprites - destination sprite"},
        {"sprite_merge", {s, skeleton}, "not supported for skeleton based sprites - source sprite"},
        {"sprite_assign", {99, s}, "Cannot assign to non-existing sprite"},
        {"sprite_assign", {s, 99}, "Cannot assign from non-existing sprite"},
        {"sprite_assign", {s, vector}, "sprite_assign: not supported for vector sprites - source sprite"},
        {"sprite_assign", {skeleton, s}, "sprite_assign: not supported for skeleton based sprites - destination"},
        {"sprite_duplicate", {99}, "Trying to duplicate non-existing sprite."},
        {"sprite_duplicate", {vector}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {skeleton}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_delete", {99}, "Trying to delete non-existing sprite."},
        {"sprite_collision_mask", {99, 0, 0, 0, 0, 0, 0, 0, 0}, "Trying to save non-existing sprite bitmap."},
        {"sprite_collision_mask", {vector, 0, 0, 0, 0, 0, 0, 0, 0},
         "sprite_collision_mask: not supported for vector sprites"},
        {"sprite_set_precise", {vector, 1}, "can't set precise collision on vector sprite"},
        {"sprite_set_alpha_from_sprite", {vector, s}, "sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {s, skeleton}, "sprite to derive transparency from is a vector sprite"},
        {"sprite_add_from_screen", {99, 0, 0, 4, 4, 0, 0}, "Trying to add to non-existing sprite."},
        {"sprite_add_from_screen", {vector, 0, 0, 4, 4, 0, 0}, "sprite_add_from_screen: not supported with vector"},
        {"sprite_add_from_surface", {skeleton, 0, 0, 0, 4, 4, 0, 0}, "sprite_add_from_surface: not supported"},
        {"sprite_replace", {99, 0, 0, 0, 0, 0, 0}, "Trying to replace non-existing sprite."},
        {"sprite_replace", {s, 0, 0, 0, 0, 0, 0}, "sprite_replace: illegal argument type"},
        {"sprite_replace", {s, 0, 0}, "sprite_replace: illegal argument count"},
        {"font_add_sprite", {99, 32, 0, 0}, "Trying to create font from non-existing sprite."},
        {"font_replace_sprite", {0, s, 32, 0, 0}, "Trying to replace non-existing font."},
        {"background_replace", {3, 0, 0, 0}, "Trying to replace non-existing background."},
    };
    for (const Case& c : cases)
    {
        // Built afresh for each row because Call releases the values it is given.
        std::vector<Value> args;
        for (double d : c.args)
            args.push_back(R(d));
        Value r = Call(c.name, std::move(args));
        // The refusals do not share one answer: some give 0 or -1, others no real at all. The only
        // common rule is that a real answer is never positive, which would read as success.
        if (r.Kind() == VALUE_REAL)
        {
            EXPECT_LE(r.real, 0.0) << c.name;
        }
        Value_Release(r);
        EXPECT_THAT(TakeError(), HasSubstr(c.message)) << c.name;
    }
    // Successes that answer nothing: sprite_assign's result stays 0.
    const int32_t copy = Sprite_AddEmpty();
    EXPECT_EQ(CallReal("sprite_assign", {R(copy), R(s)}), 0.0);
    EXPECT_EQ(TakeError(), "");
    // As the result is 0 on success too, the copied frame is the proof that the assignment took
    // place.
    EXPECT_EQ(Sprite_Data(copy)->frameCount, 1);
    EXPECT_STREQ(Sprite_Data(copy)->name, Sprite_GetName(copy)) << "the copy keeps its slot's name";
    // These two rows exist in the format 800 table but answer -1 and write a line to the log,
    // which is checked below, instead of raising an error.
    EXPECT_EQ(CallReal("sprite_add_sprite", {R(s)}), -1.0);
    EXPECT_EQ(CallReal("background_add_background", {R(0)}), -1.0);
    EXPECT_NE(ReadText(log).find("unsupported function\n"), std::string::npos);
}

// Follows one sprite through both argument layouts, then captures from the screen. The same
// built-in name reads its arguments by position according to the registered format, so the calls
// have to match the Register before them.
TEST_F(ResourceBuiltins, AddReplaceAndCaptureByArgumentForm)
{
    // The picture is 8 pixels wide, so it can be split evenly into the 1, 2 or 4 frames asked for
    // below.
    WritePng(save + "/pic.png", 8, 8, [](int x, int) { return x < 4 ? 0xFFFFFFFFu : 0xFF00FF00u; });
    // Below format 800: eight arguments, precise and preload given.
    Register(700);
    const int32_t a = int32_t(CallReal("sprite_add", {S("pic.png"), R(2), R(1), R(0), R(0), R(0.4), R(1), R(2)}));
    ASSERT_EQ(a, 0);
    EXPECT_EQ(CallReal("sprite_get_precise", {R(a)}), 1.0);
    EXPECT_EQ(CallReal("sprite_get_number", {R(a)}), 2.0);
    // A real in place of the file name and a file that does not exist both answer -1, and neither
    // takes a sprite index: the first capture below still gets 1.
    EXPECT_EQ(CallReal("sprite_add", {R(3), R(2), R(1), R(0), R(0), R(0), R(1), R(2)}), -1.0) << "no name";
    EXPECT_EQ(CallReal("sprite_add_alpha", {S("none.png"), R(1), R(0), R(0), R(0), R(0)}), -1.0);
    EXPECT_EQ(CallReal("sprite_replace_alpha", {R(a), S("pic.png"), R(1), R(0), R(0), R(0), R(0)}), 1.0);
    EXPECT_EQ(CallReal("sprite_get_number", {R(a)}), 1.0);
    // Nine arguments here, the index followed by the eight of the older sprite_add; under format
    // 800 the same built-in takes seven.
    EXPECT_EQ(CallReal("sprite_replace", {R(a), S("pic.png"), R(4), R(0), R(0.5), R(0), R(0), R(0), R(0)}), 1.0);
    EXPECT_EQ(CallReal("sprite_get_transparent", {R(a)}), 1.0) << "transparent from 0.5 on";
    EXPECT_EQ(CallReal("sprite_get_number", {R(a)}), 4.0);

    Register(800);
    // The same 0.5 that made the sprite transparent in the older form now counts as off. Precise
    // is not an argument of this form and is switched on.
    EXPECT_EQ(CallReal("sprite_replace", {R(a), S("pic.png"), R(1), R(0.5), R(0), R(3), R(4)}), 1.0);
    EXPECT_EQ(CallReal("sprite_get_precise", {R(a)}), 1.0) << "the short form is precise";
    EXPECT_EQ(CallReal("sprite_get_transparent", {R(a)}), 0.0) << "removeback must be above 0.5";
    EXPECT_EQ(CallReal("sprite_get_yoffset", {R(a)}), 4.0);
    // A replacement that cannot load its file answers 0, where adding answers -1.
    EXPECT_EQ(CallReal("sprite_replace", {R(a), S("none.png"), R(1), R(0), R(0), R(0), R(0)}), 0.0);

    // Captures: the rectangle of the screen; a zero-sized one still makes a sprite, without frames.
    GLTest_FillRect(0, 0, 7, 7, 0xFFFF0000u);
    // Eight arguments: the corner, the size 8 by 4, two flags and the origin 2, 1. The fill above
    // includes its end coordinates, so it covers 8 pixels each way and the whole capture is red.
    const int32_t shot = int32_t(CallReal("sprite_create_from_screen", {R(0), R(0), R(8), R(4), R(0), R(0), R(2), R(1)}));
    ASSERT_EQ(shot, 1);
    EXPECT_EQ(CallReal("sprite_get_width", {R(shot)}), 8.0);
    EXPECT_EQ(CallReal("sprite_get_height", {R(shot)}), 4.0);
    EXPECT_EQ(CallReal("sprite_get_xoffset", {R(shot)}), 2.0);
    EXPECT_EQ(Sprite_Data(shot)->GetBitmap(0)->GetPixels()[0], 0xFFFF0000u);
    const int32_t empty = int32_t(CallReal("sprite_create_from_screen", {R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0)}));
    EXPECT_EQ(empty, 2);
    EXPECT_EQ(CallReal("sprite_get_number", {R(empty)}), 0.0);
    // 1e12 does not fit in 32 bits, and the largest int as a size would overflow when added to a
    // position. The call must still come back with the next index, 3.
    EXPECT_EQ(CallReal("sprite_create_from_screen", {R(1e12), R(-1e12), R(2147483647), R(2147483647), R(0), R(0),
                                                      R(0), R(0)}),
              3.0)
        << "any rectangle is safe";
    Drop(Call("sprite_add_from_screen", {R(shot), R(0), R(0), R(2), R(2), R(0), R(0)}));
    EXPECT_EQ(CallReal("sprite_get_number", {R(shot)}), 2.0);
    // Only 2 by 2 pixels were captured, but the frames of a sprite share one size, so the new
    // frame 1 is stretched to the 8 pixels of frame 0.
    EXPECT_EQ(Sprite_Data(shot)->GetBitmap(1)->GetWidth(), 8) << "scaled to the sprite";
    // No report was taken earlier in this test, so this also shows that the wrong types and
    // missing files above fail silently.
    EXPECT_EQ(TakeError(), "");
}

// Saves sprites and backgrounds and compares the files pixel by pixel; CheckPng returns an empty
// string when size and pixels match. It also separates the failures that only write to the log
// from those that raise an error.
TEST_F(ResourceBuiltins, SavedFramesAndStripsAreValidPngs)
{
    const int32_t s = StripSprite(2, RedThenBlue);
    // Frame 1 is the half-transparent one, so this checks that alpha reaches the file.
    Drop(Call("sprite_save", {R(s), R(1), S("frame.png")}));
    EXPECT_EQ(CheckPng(save + "/frame.png", 16, 16, std::vector<uint32_t>(256, 0x800000FFu)), "");
    Drop(Call("sprite_save_strip", {R(s), S("strip_out.png")}));
    std::vector<uint32_t> strip(32 * 16);
    // i % 32 is the column and dividing by 16 gives the frame: i = 50 is column 18, which falls in
    // frame 1 and must be blue.
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = RedThenBlue(int(i % 32) / 16);
    EXPECT_EQ(CheckPng(save + "/strip_out.png", 32, 16, strip), "");

    // The sprite has two frames and index 3 is not wrapped back to one of them: the save logs its
    // failure and leaves no file behind.
    Drop(Call("sprite_save", {R(s), R(3), S("none.png")}));
    EXPECT_NE(ReadText(log).find("sprite_save() failed - no bitmap data available\n"), std::string::npos);
    EXPECT_FALSE(std::ifstream(save + "/none.png").good());
    Drop(Call("sprite_save", {R(s), R(0), S("")}));
    EXPECT_THAT(TakeError(), HasSubstr("Trying to save sprite bitmap to empty image file name."));
    Drop(Call("sprite_save_strip", {R(7), S("x.png")}));
    EXPECT_THAT(TakeError(), HasSubstr("Trying to save non-existing sprite bitmap."));

    // A copy of a sprite drawing from texture pages can be saved; the original cannot.
    GamePageSprite page(2);
    // The sprite table holds the sprite from here on, so the helper's pointer is cleared on the
    // next line to leave it a single owner.
    const int32_t original = Sprite_Append(page.sprite);
    page.sprite = nullptr;
    Drop(Call("sprite_save_strip", {R(original), S("page.png")}));
    EXPECT_NE(ReadText(log).find("sprite_save_strip() failed - Missing bitmap data\n"), std::string::npos);
    // Duplicating gives the copy bitmaps of its own, read from the texture pages, which is what
    // the strip needs.
    const int32_t copy = int32_t(CallReal("sprite_duplicate", {R(original)}));
    Drop(Call("sprite_save_strip", {R(copy), S("page.png")}));
    // Two frames of 4 by 4 side by side, starting fully clear. The first is solid red. The second
    // is green only in columns 5 and 6 of rows 1 and 2, one pixel in from each edge of its frame,
    // so the border around a trimmed picture must stay clear.
    std::vector<uint32_t> pages(8 * 4, 0u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pages[size_t(y) * 8 + x] = 0xFFFF0000u;
    for (int y = 1; y < 3; ++y)
        for (int x = 5; x < 7; ++x)
            pages[size_t(y) * 8 + x] = 0xFF00FF00u;
    EXPECT_EQ(CheckPng(save + "/page.png", 8, 4, pages), "");

    // Backgrounds save at their bitmap's size.
    const int32_t b = int32_t(CallReal("background_create_colour", {R(3), R(2), R(0x0000FF)}));
    Drop(Call("background_save", {R(b), S("bg.png")}));
    // Script colours keep red in the low byte while pixels keep it in the third, so 0x0000FF must
    // come out as 0xFFFF0000, opaque red.
    EXPECT_EQ(CheckPng(save + "/bg.png", 3, 2, std::vector<uint32_t>(6, 0xFFFF0000u)), "");
    Drop(Call("background_save", {R(b + 1), S("bg.png")}));
    EXPECT_THAT(TakeError(), HasSubstr("Trying to save non-existing background bitmap."));
}

// Indexes are counted through the whole test: every successful call takes the next background and
// a failed one takes none, so an unexpected extra background would break the numbers that follow.
TEST_F(ResourceBuiltins, BackgroundAndFontFormsAndFlags)
{
    WritePng(save + "/bg.png", 4, 4, [](int x, int) { return x < 2 ? 0xFFFFFFFFu : 0xFF000000u; });
    // Below format 800 preload comes last and must be above 0.5; transparent counts from 0.5 on.
    Register(700);
    // Both thresholds are probed with the same 0.5: as the transparent argument it counts as on,
    // as the last argument, preload, it counts as off.
    const int32_t a = int32_t(CallReal("background_add", {S("bg.png"), R(0.5), R(0), R(0.5)}));
    ASSERT_EQ(a, 0);
    EXPECT_EQ(CallReal("background_get_transparent", {R(a)}), 1.0);
    EXPECT_EQ(CallReal("background_get_preload", {R(a)}), 0.0);
    EXPECT_EQ(CallReal("background_add_alpha", {S("bg.png"), R(1)}), 1.0);
    EXPECT_EQ(CallReal("background_add", {R(5), R(0), R(0), R(0)}), -1.0) << "no name";
    // Gets index 2, straight after the 1 of background_add_alpha, because the refused call in
    // between used no slot. The optional fourth argument is preload, again off at 0.5.
    EXPECT_EQ(CallReal("background_create_colour", {R(2), R(2), R(0), R(0.5)}), 2.0);
    EXPECT_EQ(CallReal("background_get_preload", {R(2)}), 0.0);
    EXPECT_EQ(CallReal("background_replace_alpha", {R(9), S("bg.png"), R(1)}), 0.0);
    EXPECT_THAT(TakeError(), HasSubstr("Trying to replace non-existing background."));

    Register(800);
    EXPECT_EQ(CallReal("background_replace", {R(a), S("bg.png"), R(0), R(0)}), 1.0);
    // The newer form has no preload argument and turns the flag on, replacing the 0 left by the
    // older call.
    EXPECT_EQ(CallReal("background_get_preload", {R(a)}), 1.0);
    EXPECT_EQ(CallReal("background_duplicate", {R(a)}), 3.0) << "the copy's index";
    EXPECT_EQ(CallReal("background_get_width", {R(3)}), 4.0);
    EXPECT_EQ(CallReal("background_create_gradient", {R(8), R(2), R(0), R(0xFFFFFF), R(0)}), 4.0);
    GLTest_FillRect(0, 0, 7, 7, 0xFF00FF00u);
    EXPECT_EQ(CallReal("background_create_from_screen", {R(0), R(0), R(3), R(2), R(0), R(0)}), 5.0);
    EXPECT_EQ(CallReal("background_get_width", {R(5)}), 3.0);
    // A capture without a preload argument leaves the flag off, the opposite of loading from a
    // file under this format.
    EXPECT_EQ(CallReal("background_get_preload", {R(5)}), 0.0);
    Drop(Call("background_assign", {R(a), R(99)}));
    EXPECT_THAT(TakeError(), HasSubstr("Error assigning a background."));
    EXPECT_EQ(CallReal("background_replace_background", {R(0), R(1)}), -1.0);

    // Sprite fonts over a sprite of two frames; fonts that are missing answer -1 and report.
    Font_Init();
    const int32_t sprite = StripSprite(2, RedThenBlue);
    // The string maps characters to frames in order, so the two characters need the two frames of
    // the strip.
    const int32_t font = int32_t(CallReal("font_add_sprite_ext", {R(sprite), S("AB"), R(0.5), R(1)}));
    ASSERT_GE(font, 0);
    EXPECT_EQ(CallReal("font_exists", {R(font)}), 1.0);
    // This form takes the code of the first character, 65 for A, instead of a string.
    EXPECT_EQ(CallReal("font_replace_sprite", {R(font), R(sprite), R(65), R(0), R(0)}), 1.0);
    EXPECT_EQ(CallReal("font_delete", {R(font)}), 1.0);
    EXPECT_EQ(CallReal("font_get_size", {R(font)}), -1.0);
    // Uses Call because CallText would turn the null string into "" and hide the difference
    // checked here.
    Value name = Call("font_get_fontname", {R(font)});
    EXPECT_EQ(name.Kind(), VALUE_STRING);
    EXPECT_EQ(name.str, nullptr) << "a missing font has no font name";
    Value_Release(name);
    EXPECT_EQ(CallReal("font_delete", {R(font)}), 0.0);
    EXPECT_THAT(TakeError(), HasSubstr("Trying to delete non-existing font."));
    EXPECT_EQ(CallReal("font_replace_sprite_ext", {R(font), R(sprite), S("A"), R(0), R(0)}), 0.0);
    EXPECT_THAT(TakeError(), HasSubstr("Trying to replace non-existing font."));
    // Ends what Font_Init began in this test; the fixture clears only sprites and backgrounds.
    Font_Quit();
}

// Draws two colours side by side on a surface and cuts sprites and further frames from it,
// including rectangles and surface ids that give nothing.
TEST_F(ResourceBuiltins, SurfaceRectanglesMakeAndExtendSprites)
{
    const int32_t surface = Surface_Create(8, 8, -1);
    // Fills go to the surface until the target is reset, and the view is set to the surface's 8 by
    // 8 so that fill coordinates are surface pixels.
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GLTest_Set2DView(8, 8);
    GLTest_FillRect(0, 0, 3, 7, 0xFFFF0000u);
    GLTest_FillRect(4, 0, 7, 7, 0x800000FFu);
    Surface_ResetTarget();

    // Short form: the alpha is kept unless the background is removed.
    const int32_t s = int32_t(CallReal("sprite_create_from_surface",
                                       {R(surface), R(2), R(0), R(4), R(2), R(0), R(0), R(1), R(1)}));
    // The rectangle starts at x = 2 and is 4 wide, so it spans the seam: its columns 0 and 1 are
    // red, 2 and 3 are blue.
    ASSERT_EQ(CallReal("sprite_get_number", {R(s)}), 1.0);
    EXPECT_EQ(CallReal("sprite_get_width", {R(s)}), 4.0);
    EXPECT_EQ(CallReal("sprite_get_preload", {R(s)}), 0.0);
    // Pixel 3 is surface column 5, in the blue half. Its alpha is multiplied by itself when
    // blended over clear: 0x80 * 0x80 / 255 is about 64, or 0x40, with one step allowed for
    // rounding.
    const uint32_t* px = Sprite_Data(s)->GetBitmap(0)->GetPixels();
    EXPECT_EQ(px[0], 0xFFFF0000u);
    // The surface holds the blended alpha (0x80 over clear: 0x40), which the sprite keeps.
    EXPECT_NEAR(double(px[3] >> 24), 0x40, 1);
    // A rectangle partly off the surface reads the part on it; one wholly off adds nothing.
    Drop(Call("sprite_add_from_surface", {R(s), R(surface), R(6), R(6), R(10), R(10), R(0), R(0)}));
    // Only the 2 by 2 corner at 6, 6 lies on the surface, yet that is enough for a frame.
    EXPECT_EQ(CallReal("sprite_get_number", {R(s)}), 2.0);
    EXPECT_EQ(Sprite_Data(s)->GetBitmap(1)->GetWidth(), 4) << "scaled to the sprite";
    Drop(Call("sprite_add_from_surface", {R(s), R(surface), R(20), R(20), R(4), R(4), R(0), R(0)}));
    // A missing surface is treated like a rectangle wholly outside: no frame, no error, and the
    // sprite keeps its two.
    Drop(Call("sprite_add_from_surface", {R(s), R(surface + 100), R(0), R(0), R(4), R(4), R(0), R(0)}));
    EXPECT_EQ(CallReal("sprite_get_number", {R(s)}), 2.0);
    const int32_t none = int32_t(CallReal("sprite_create_from_surface",
                                          {R(surface + 100), R(0), R(0), R(4), R(4), R(0), R(0), R(0), R(0)}));
    // The answer is 0 and not -1, so the sprite was created and has an index even though it holds
    // no frame.
    EXPECT_EQ(CallReal("sprite_get_number", {R(none)}), 0.0) << "a missing surface leaves the new sprite empty";
    EXPECT_EQ(TakeError(), "");
    // TearDown does not free surfaces, so the test releases the one it made.
    Surface_Free(surface, false);
}
