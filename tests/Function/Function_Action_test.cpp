// The action built-ins on a live room: the registration table, the relative flag on the moves,
// creation and destruction with their events, the room and game requests, the tests, score, lives
// and health with their events, the particle slots, the web page opener and saved games.
#include "Runner/GameFixture.h"

#include "Base/Base_Random.h"
#include "Code/Code_Function.h"
#include "Function/Function_Action.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_TexturePageWrite.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "IO/IO_Main.h"
#include "Motion/Motion_Main.h"
#include "Motion/Motion_Startup.h"
#include "Particle/Particle_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_GameSave.h"
#include "Run/Run_HighScore.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Main.h"
#include "Support/Support_File.h"
#include "Variable/Variable_Global.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// What the events of the test objects saw: one letter per event run, in order.
std::string g_events;
// The letter is a template argument, so each instantiation is a separate plain function with the
// event signature and can sit directly in the function table. An event that runs twice leaves its
// letter twice, which is how the tests count runs.
template <char C> void Mark(CInstance*, CInstance*)
{
    g_events += C;
}
// The create event reads the motion the creating action set before it.
float g_speedAtCreate = -1.0f;
void CreateEvent(CInstance* self, CInstance*)
{
    g_events += 'c';
    // A plain copy of the speed at this moment. The starting value of -1 cannot be mistaken for
    // the 6 that the motion test expects, so a create event that never ran shows up too.
    g_speedAtCreate = self->speed;
}

// Script 0 answers the sum of its five arguments; script 1 fails the way a script run does.
int g_scriptArgc = -1;
Value& SumScript(CInstance*, CInstance*, Value& result, int argc, Value** args)
{
    // The count is kept outside the result because a call with too few arguments can still be
    // checked by it, whatever the sum comes to.
    g_scriptArgc = argc;
    double sum = 0;
    for (int k = 0; k < argc; ++k)
        sum += Value_AsReal(*args[k]);
    Value_SetReal(result, sum);
    return result;
}
Value& FailingScript(CInstance*, CInstance*, Value& result, int, Value**)
{
    CodeErrorPending = true;
    // CodeErrorText owns its string, so the old text is released before the pointer is
    // overwritten. The new one has to come from String_Duplicate rather than be a literal, since
    // the next failure frees it in the same way.
    MemoryManager_Free(CodeErrorText);
    CodeErrorText = String_Duplicate("script went wrong");
    return result;
}

// Positions matter here: SetUp refers to the entries by index, 0 to 4 for events and 5 and 6 for
// scripts. Event functions go in the second column and script functions in the third. An entry
// inserted in the middle shifts all later indices, and the entry count passed in the descriptor
// has to follow.
ScriptTableEntry g_table[] = {
    {"create", CreateEvent, nullptr}, {"destroy", Mark<'d'>, nullptr},  {"no_lives", Mark<'L'>, nullptr},
    {"no_health", Mark<'H'>, nullptr}, {"parent_step", Mark<'p'>, nullptr}, {"sum", nullptr, SumScript},
    {"fail", nullptr, FailingScript},
};

// Loads a small built game, enters its first room and registers the game and action built-ins, so
// that each test can call an action by name just as a script would. Almost everything checked is
// global state (the relative flag, the event letters, score, lives, health, the room request), so
// SetUp and TearDown both put it back to a known start.
class ActionTest : public ::testing::Test
{
  protected:
    // These numbers are the order of the AddObject calls in SetUp. Adding an object before the
    // last one, or reordering them, changes what the constants refer to.
    static constexpr int32_t kWall = 0;  // solid, 10 x 10 box
    static constexpr int32_t kBall = 1;  // create, destroy, no-more-lives and no-more-health events
    static constexpr int32_t kKid = 2;   // child of ball
    static constexpr int32_t kGhost = 3; // no events

    void SetUp() override
    {
        FormWriter w = MinimalGame();
        w.AddRoom("room1");
        w.AddRoom("room2");
        // The order makes room 0 the first and room 2 the last, which the previous and next room
        // tests depend on.
        w.header.roomOrder = {0, 1, 2};
        w.rooms[0]->width = 200;
        w.rooms[0]->height = 100;
        w.AddObject("wall").solid = true;
        FormObject& ball = w.AddObject("ball");
        // Each pair is the event's number within its type, then the index into g_table. So {6, 2}
        // under EVENT_OTHER runs entry 2, which marks 'L', and {9, 3} runs entry 3, which marks
        // 'H'.
        ball.events[EVENT_CREATE].push_back({0, 0});
        ball.events[EVENT_DESTROY].push_back({0, 1});
        ball.events[EVENT_OTHER].push_back({6, 2});
        ball.events[EVENT_OTHER].push_back({9, 3});
        ball.events[EVENT_STEP].push_back({0, 4});
        // The kid gets no events of its own. Whatever runs for it comes from the ball, which the
        // inherited action and the lives and health tests make use of.
        w.AddObject("kid", kBall);
        w.AddObject("ghost");
        // Script 0 maps to g_table entry 5 and script 1 to entry 6. The tests pass the script
        // number, not the table index.
        w.scripts = {FormScript{"sum", 5}, FormScript{"fail", 6}};
        // The 7 is the number of entries in g_table and has to grow with it.
        CompiledGameDescriptor d{nullptr, 0, 0, 0, 7, nullptr, nullptr, g_table};
        ASSERT_TRUE(LoadContainer(w.Build(), &d));
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
        ASSERT_NE(Run_Room, nullptr);
        // The table is emptied first, so that it holds just the two groups registered below.
        // ActionFunctions_Register also resets the particle slots, so no test inherits those of
        // the one before.
        Code_Function_Free();
        GameFunctions_Register();
        ActionFunctions_Register();
        // From here on reports are captured for TakeError and no dialog opens. A test that expects
        // a message reads it back through Reported.
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        ArgumentRelative = false;
        // The string is shared by all tests in the process. Clearing it after Run_Start also drops
        // letters from events that ran while the game was starting.
        g_events.clear();
        box = Box(10);
    }

    void TearDown() override
    {
        ArgumentRelative = false;
        // GoogleTest calls TearDown even when an ASSERT ended SetUp early, so there may be no room
        // to finish.
        if (Run_Room) Run_FinishGame();
        CarryList_Free();
        Room_Free();
        Sprite_Clear();
        MPGrid_FreeAll();
        Code_Function_Free();
        // The game state goes after the room, the sprites and the function table have been
        // released. The remaining lines reset globals that outlive the fixture object.
        ResetGameState();
        Error_SetTestCapture(false);
        ErrorDialogsEnabled = true;
        Runner_SetRunning(false);
        RunGlobal.score = RunGlobal.lives = RunGlobal.health = 0;
    }

    // A solid square sprite of n x n pixels, origin at its top-left.
    static int32_t Box(int n)
    {
        std::vector<uint32_t> px(size_t(n) * n, 0xFFFFFFFFu);
        CSprite* s = new CSprite();
        // The frame array comes from the program's own allocator and is handed to AdoptBitmaps
        // together with its bitmap. Nothing is freed here afterwards, since the sprite takes both
        // over.
        CBitmap32** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
        frames[0] = CBitmap32::FromPixels(px.data(), n, n);
        s->AdoptBitmaps(frames, 1);
        return Sprite_Append(s);
    }

    // Puts an instance straight into the running room without firing its create event: the lives
    // test places a ball and still expects only 'L' letters. With the sprite the instance covers
    // 10 x 10 pixels from its position, which the collision tests need; without it, it has no box
    // to collide with.
    CInstance* Place(int32_t object, float x, float y, bool withSprite = true)
    {
        CInstance* i = Run_Room->CreateInstance(x, y, object);
        if (withSprite) i->SetSpriteIndex(box);
        return i;
    }

    // Takes over the arguments: every value passed in is released before returning, strings
    // included, so the caller must not use or release them again. The result is the caller's to
    // release.
    static Value CallValues(const char* name, CInstance* self, std::vector<Value> args, CInstance* other = nullptr)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<Value*> pointers;
        for (Value& v : args)
            pointers.push_back(&v);
        Value result{};
        // An unknown name has already failed the expectation above. Skipping the call keeps the
        // test running with an untouched result instead of indexing the table with -1.
        if (id >= 0) Builtin_CallByIndex(self, other, result, int(args.size()), id, pointers.data());
        for (Value& v : args)
            Value_Release(v);
        return result;
    }
    static double Call(const char* name, CInstance* self, std::initializer_list<double> args)
    {
        std::vector<Value> values;
        for (double d : args)
            values.push_back(Value_MakeReal(d));
        Value r = CallValues(name, self, values);
        // A result that is not a number becomes -12345, a value no test expects, so a wrong kind
        // fails the comparison instead of passing as 0. The number is read before the value is
        // released.
        const double d = r.Kind() == VALUE_REAL ? r.real : -12345.0;
        Value_Release(r);
        return d;
    }
    static Value S(const char* s)
    {
        Value v{};
        Value_SetString(v, s);
        return v;
    }
    static Value R(double d) { return Value_MakeReal(d); }
    // The last error report ("" for none), then a clean slate.
    static std::string TakeError()
    {
        // The text is copied into a string before the reset, because the reset clears what the
        // pointer refers to.
        std::string report = Error_LastReportForTest();
        Error_ResetState();
        return report;
    }
    // Asking consumes the report. A second question about the same error answers false, and a
    // message left unread would turn up in the next check.
    static bool Reported(const char* message)
    {
        return TakeError().find(message) != std::string::npos;
    }

    int32_t box = -1;
};
} // namespace

// Every name reaches its handler at its place in the table, with its argument count; the names
// that share a handler are exactly the do-nothing group and the colour pairs.
TEST(ActionRegistration, OrderCountsAndSharedHandlers)
{
    struct Entry
    {
        const char* name;
        int32_t args;
    };
    // The position of a row is part of the test: entry i is compared with built-in i, so a new
    // action has to be added here at the same place it is registered.
    static const Entry kTable[] = {
        {"action_path_old", 3}, {"action_draw_font", 1}, {"action_draw_font_old", 6}, {"action_fill_color", 1},
        {"action_fill_colour", 1}, {"action_line_color", 1}, {"action_line_colour", 1}, {"action_highscore", 0},
        {"action_set_relative", 1}, {"action_move", 2}, {"action_set_motion", 2}, {"action_set_hspeed", 1},
        {"action_set_vspeed", 1}, {"action_set_gravity", 2}, {"action_set_friction", 1}, {"action_move_point", 3},
        {"action_move_to", 2}, {"action_move_start", 0}, {"action_move_random", 2}, {"action_snap", 2},
        {"action_wrap", 1}, {"action_reverse_xdir", 0}, {"action_reverse_ydir", 0}, {"action_move_contact", 3},
        {"action_bounce", 2}, {"action_path", 4}, {"action_path_end", 0}, {"action_path_position", 1},
        {"action_path_speed", 1}, {"action_linear_step", 4}, {"action_potential_step", 4},
        {"action_create_object", 3}, {"action_create_object_motion", 5}, {"action_create_object_random", 6},
        {"action_change_object", 2}, {"action_kill_object", 0}, {"action_kill_position", 2},
        {"action_set_sprite", 2}, {"action_sprite_set", 3}, {"action_sprite_transform", 4},
        {"action_sprite_color", 2}, {"action_sprite_colour", 2}, {"action_sound", 2}, {"action_end_sound", 1},
        {"action_if_sound", 1}, {"action_replace_sprite", 3}, {"action_replace_sound", 2},
        {"action_replace_background", 2}, {"action_another_room", 2}, {"action_current_room", 1},
        {"action_previous_room", 1}, {"action_next_room", 1}, {"action_if_previous_room", 0},
        {"action_if_next_room", 0}, {"action_set_alarm", 2}, {"action_sleep", 2}, {"action_set_timeline", 2},
        {"action_set_timeline_position", 1}, {"action_set_timeline_speed", 1}, {"action_timeline_set", 4},
        {"action_timeline_start", 0}, {"action_timeline_pause", 0}, {"action_timeline_stop", 0},
        {"action_message", 1}, {"action_show_info", 0}, {"action_show_video", 3}, {"action_end_game", 0},
        {"action_restart_game", 0}, {"action_save_game", 1}, {"action_load_game", 1},
        {"action_execute_script", 6}, {"action_inherited", 0}, {"action_set_cursor", 2}, {"action_webpage", 1},
        {"action_fullscreen", 1}, {"action_snapshot", 1}, {"action_cd_play", 2}, {"action_cd_stop", 0},
        {"action_cd_pause", 0}, {"action_cd_resume", 0}, {"action_cd_present", 0}, {"action_cd_playing", 0},
        {"action_if", 1}, {"action_if_empty", 3}, {"action_if_collision", 3}, {"action_if_object", 3},
        {"action_if_number", 3}, {"action_if_question", 1}, {"action_if_dice", 1}, {"action_if_mouse", 1},
        {"action_if_aligned", 2}, {"action_if_variable", 3}, {"action_if_score", 2}, {"action_if_life", 2},
        {"action_if_health", 2}, {"action_set_score", 1}, {"action_draw_score", 3}, {"action_highscore_show", 11},
        {"action_highscore_clear", 0}, {"action_set_life", 1}, {"action_draw_life", 3},
        {"action_draw_life_images", 3}, {"action_set_health", 1}, {"action_draw_health", 6},
        {"action_set_caption", 6}, {"action_draw_sprite", 4}, {"action_draw_background", 4},
        {"action_draw_text", 3}, {"action_draw_text_transformed", 6}, {"action_draw_rectangle", 5},
        {"action_draw_gradient_hor", 6}, {"action_draw_gradient_vert", 6}, {"action_draw_ellipse", 5},
        {"action_draw_ellipse_gradient", 6}, {"action_draw_line", 4}, {"action_draw_arrow", 5},
        {"action_draw_variable", 3}, {"action_color", 1}, {"action_colour", 1}, {"action_font", 2},
        {"action_effect", 6}, {"action_partsyst_create", 1}, {"action_partsyst_destroy", 0},
        {"action_partsyst_clear", 0}, {"action_parttype_create_old", 6}, {"action_parttype_create", 6},
        {"action_parttype_color", 6}, {"action_parttype_colour", 6}, {"action_parttype_life", 3},
        {"action_parttype_speed", 6}, {"action_parttype_gravity", 3}, {"action_parttype_secondary", 5},
        {"action_partemit_create", 6}, {"action_partemit_destroy", 1}, {"action_partemit_burst", 3},
        {"action_partemit_stream", 3},
    };
    static_assert(sizeof kTable / sizeof kTable[0] == 136);
    Code_Function_Free();
    // A value registration would never leave behind, so that the -1 checked at the end proves that
    // registering did the reset.
    ActionParticles.system = 7;
    ActionFunctions_Register();
    ASSERT_EQ(BuiltinFunctionCount, 136);
    std::vector<BuiltinHandler> distinct;
    // Handlers are collected without duplicates by a linear search. Comparing names, counts and
    // handlers in one pass ties each message to the row it belongs to.
    for (int32_t i = 0; i < 136; ++i)
    {
        EXPECT_STREQ(BuiltinFunctions[i].name, kTable[i].name) << i;
        EXPECT_EQ(BuiltinFunctions[i].argCount, kTable[i].args) << kTable[i].name;
        if (std::find(distinct.begin(), distinct.end(), BuiltinFunctions[i].handler) == distinct.end())
            distinct.push_back(BuiltinFunctions[i].handler);
    }
    // 136 names, less 7 because the first eight share one handler, less 3 for the colour pairs
    // checked below, leaves 126. Any further sharing, or a split pair, changes the number.
    EXPECT_EQ(distinct.size(), 126u);
    for (int32_t i = 1; i < 8; ++i) EXPECT_EQ(BuiltinFunctions[i].handler, BuiltinFunctions[0].handler);
    // Both names have to be found before the handlers are compared. A missing name gives false
    // rather than an index of -1 into the table.
    auto same = [](const char* a, const char* b)
    {
        int32_t x = -1, y = -1;
        return Code_Function_Find(a, &x) && Code_Function_Find(b, &y) &&
               BuiltinFunctions[x].handler == BuiltinFunctions[y].handler;
    };
    EXPECT_TRUE(same("action_sprite_color", "action_sprite_colour"));
    EXPECT_TRUE(same("action_parttype_color", "action_parttype_colour"));
    EXPECT_TRUE(same("action_color", "action_colour"));
    // Registration sets the particle state up.
    EXPECT_EQ(ActionParticles.system, -1);
    for (int32_t k = 0; k < ACTION_PARTICLE_SLOTS; ++k)
        EXPECT_TRUE(ActionParticles.types[k] == -1 && ActionParticles.emitters[k] == -1);
    // This test runs outside the fixture, so it has to empty the table itself.
    Code_Function_Free();
}

TEST_F(ActionTest, MovesHonourTheRelativeFlag)
{
    CInstance* c = Place(kGhost, 50, 40, false);
    struct Case
    {
        const char* name;
        std::initializer_list<double> args;
        bool relative;
        float x, y, hspeed, vspeed; // afterwards, starting from (50, 40) at rest with friction 1
        float friction, gravity;
    } cases[] = {
        {"action_move_to", {10, 0}, false, 10, 0, 2, 0, 1, 0},
        {"action_move_to", {10, 0}, true, 60, 40, 2, 0, 1, 0},
        {"action_set_hspeed", {3}, false, 50, 40, 3, 0, 1, 0},
        {"action_set_hspeed", {3}, true, 50, 40, 5, 0, 1, 0}, // starts at 2
        {"action_set_vspeed", {-4}, true, 50, 40, 2, -4, 1, 0},
        {"action_set_friction", {0.5}, false, 50, 40, 2, 0, 0.5f, 0},
        {"action_set_friction", {0.5}, true, 50, 40, 2, 0, 1.5f, 0},
        {"action_set_gravity", {270, 2}, true, 50, 40, 2, 0, 1, 2},
        {"action_set_motion", {180, 3}, false, 50, 40, -3, 0, 1, 0},
        {"action_set_motion", {180, 3}, true, 50, 40, -1, 0, 1, 0}, // added to hspeed 2
        {"action_reverse_xdir", {}, false, 50, 40, -2, 0, 1, 0},
        {"action_move_point", {50, 0, 4}, true, 50, 40, 4, 0, 1, 0}, // towards (100, 40)
    };
    for (const Case& k : cases)
    {
        c->SetPosition(50, 40);
        // SetSpeed(0) drops whatever motion the previous row left, and then the horizontal speed
        // is set to 2. Every row therefore starts with hspeed 2 and vspeed 0, which is why a
        // relative hspeed of 3 ends at 5 and motion 3 towards 180 degrees ends at 2 - 3 = -1.
        c->SetSpeed(0);
        c->SetHspeed(2);
        c->friction = 1;
        c->gravity = 0;
        ArgumentRelative = false;
        // The flag is set through the action itself, with the two values next to the threshold:
        // 0.5 turns it on and 0.49 leaves it off. It is cleared directly beforehand, so a row
        // cannot pass on the flag of the row before.
        Call("action_set_relative", c, {k.relative ? 0.5 : 0.49});
        EXPECT_EQ(ArgumentRelative, k.relative);
        Call(k.name, c, k.args);
        EXPECT_FLOAT_EQ(c->x, k.x) << k.name << (k.relative ? " rel" : "");
        EXPECT_FLOAT_EQ(c->y, k.y) << k.name;
        // Speeds given as a direction and a length go through sine and cosine, so they are
        // compared with a tolerance. Positions, friction and gravity are plain sums.
        EXPECT_NEAR(c->hspeed, k.hspeed, 1e-5) << k.name << (k.relative ? " rel" : "");
        EXPECT_NEAR(c->vspeed, k.vspeed, 1e-5) << k.name;
        EXPECT_FLOAT_EQ(c->friction, k.friction) << k.name;
        EXPECT_FLOAT_EQ(c->gravity, k.gravity) << k.name;
    }
    c->xstart = 7, c->ystart = 8;
    Call("action_move_start", c, {});
    EXPECT_FLOAT_EQ(c->x, 7.0f);
    EXPECT_FLOAT_EQ(c->y, 8.0f);
}

TEST_F(ActionTest, PatternMoveAndItsArgumentError)
{
    CInstance* c = Place(kGhost, 50, 40, false);
    c->SetDirection(90);
    c->SetSpeed(5);
    // The nine characters are a 3 x 3 pad counted from 0, with the bottom row first: 1 is down, 4
    // the centre and 5 right. The earlier direction of 90 and speed of 5 make the stop visible.
    Value r = CallValues("action_move", c, {S("000010000"), R(3)}); // only the centre: stop
    Value_Release(r);
    EXPECT_FLOAT_EQ(c->speed, 0.0f);
    EXPECT_FLOAT_EQ(c->direction, 0.0f);
    r = CallValues("action_move", c, {S("000001000"), R(3)}); // position 5: right
    Value_Release(r);
    EXPECT_FLOAT_EQ(c->speed, 3.0f);
    EXPECT_FLOAT_EQ(c->direction, 0.0f);
    // The flag is still off here, so the speed 3 is replaced by 1. The same call after it, with
    // the flag on, adds 1 and gives the 2 expected below. The flag then stays on for the rest of
    // the test.
    r = CallValues("action_move", c, {S("010000000"), R(1)}); // position 1: down, relative speed
    ArgumentRelative = true;
    Value_Release(r);
    r = CallValues("action_move", c, {S("010000000"), R(1)});
    Value_Release(r);
    EXPECT_FLOAT_EQ(c->direction, 270.0f);
    EXPECT_FLOAT_EQ(c->speed, 2.0f);
    EXPECT_EQ(TakeError(), "");
    // Too short, too long, and nine digits passed as a number rather than a string: both the
    // length and the kind have to fit. CallValues releases each of these values, so the loop does
    // not. The speed must still be 2 after each refusal.
    for (Value bad : {S("101"), S("1111111111"), R(111111111)})
    {
        r = CallValues("action_move", c, {bad, R(9)});
        Value_Release(r);
        EXPECT_TRUE(Reported("Wrong argument to action_move().")) << "pattern of the wrong form";
        EXPECT_FLOAT_EQ(c->speed, 2.0f);
    }
    // Nine characters make this a valid pattern, so unlike the ones above it is accepted, but it
    // selects no direction and the speed of 9 is not applied.
    r = CallValues("action_move", c, {S("000000000"), R(9)}); // no '1': nothing at all
    Value_Release(r);
    EXPECT_FLOAT_EQ(c->speed, 2.0f);
}

TEST_F(ActionTest, AlarmsTimeLinesAndPathsOfTheCaller)
{
    CInstance* c = Place(kGhost, 0, 0, false);
    // The value -1 marks a stopped alarm. Adding to it would give 4, so the 5 expected below shows
    // that a stopped alarm is set even when the flag is on, while the running one goes from 4 to 4
    // + 5 = 9.
    c->alarm[0] = -1;
    c->alarm[1] = 4;
    ArgumentRelative = true;
    Call("action_set_alarm", c, {5, 0}); // stopped: set
    Call("action_set_alarm", c, {5, 1}); // running: extended
    Call("action_set_alarm", c, {5, 99}); // no such alarm: nothing
    EXPECT_EQ(c->alarm[0], 5);
    EXPECT_EQ(c->alarm[1], 9);
    ArgumentRelative = false;
    Call("action_set_alarm", c, {2.5, 1}); // halves to even
    EXPECT_EQ(c->alarm[1], 2);

    // The third argument is inverted: 0 starts the time line and 1 leaves it stopped. The position
    // is rounded half to even, so 7.5 becomes 8.
    Call("action_timeline_set", c, {3, 7.5, 0, 1});
    EXPECT_EQ(c->timeline_index, 3);
    EXPECT_FLOAT_EQ(c->timeline_position, 8.0f);
    EXPECT_TRUE(c->timeline_running);
    EXPECT_TRUE(c->timeline_loop);
    // 0.6 rounds to 1 and loops. The 2 in the next call is also non-zero but does not loop, so the
    // test is for equality with 1 and not for truth.
    Call("action_timeline_set", c, {3, 0, 1, 0.6}); // loop only for exactly 1 once rounded
    EXPECT_FALSE(c->timeline_running);
    EXPECT_TRUE(c->timeline_loop);
    Call("action_timeline_set", c, {3, 0, 1, 2});
    EXPECT_FALSE(c->timeline_loop);
    ArgumentRelative = true;
    // The position was last set to 0, so adding 2.4 and rounding gives 2. The speed is not
    // rounded: 1 + 0.5 stays 1.5.
    Call("action_set_timeline_position", c, {2.4});
    Call("action_set_timeline_speed", c, {0.5});
    EXPECT_FLOAT_EQ(c->timeline_position, 2.0f);
    EXPECT_FLOAT_EQ(c->timeline_speed, 1.5f);
    Call("action_timeline_start", c, {});
    EXPECT_TRUE(c->timeline_running);
    // Stopping rewinds to 0 as well as halting, which the position of 2 reached before makes
    // visible.
    Call("action_timeline_stop", c, {});
    EXPECT_FALSE(c->timeline_running);
    EXPECT_FLOAT_EQ(c->timeline_position, 0.0f);

    // Both calls are relative: 0 + 0.7 is 0.7, and a further 0.7 would be 1.4, which is cut to the
    // end of the path at 1. The path speed below has no such limit and reaches 2 + 2 = 4.
    Call("action_path_position", c, {0.7});
    Call("action_path_position", c, {0.7}); // clamped
    EXPECT_FLOAT_EQ(c->path_position, 1.0f);
    Call("action_path_speed", c, {2});
    Call("action_path_speed", c, {2});
    EXPECT_FLOAT_EQ(c->path_speed, 4.0f);
}

TEST_F(ActionTest, CreationRunsTheCreateEventOnce)
{
    CInstance* c = Place(kGhost, 30, 20, false);
    const int32_t before = Instance_Number(kBall);
    ArgumentRelative = true;
    // Relative to the caller at (30, 20), the offset of 5 and 5 puts the ball at (35, 25), which
    // is where it is looked up below.
    Call("action_create_object", c, {kBall, 5, 5});
    EXPECT_EQ(g_events, "c");
    ASSERT_EQ(Instance_Number(kBall), before + 1);
    CInstance* made = Instance_Nearest(35, 25, kBall);
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->x, 35.0f);
    EXPECT_TRUE(made->create_done);

    // The motion is in place when the create event runs.
    Call("action_create_object_motion", c, {kBall, 0, 0, 6, 90});
    EXPECT_EQ(g_events, "cc");
    EXPECT_FLOAT_EQ(g_speedAtCreate, 6.0f);

    // Missing objects: the message, and nothing made.
    ArgumentRelative = false;
    // Both actions get five arguments although the first takes only three; the extra ones do no
    // harm. That nothing was made is checked further down, where the number of balls has grown by
    // just the two created above.
    for (const char* name : {"action_create_object", "action_create_object_motion"})
    {
        Call(name, c, {42, 0, 0, 1, 1});
        EXPECT_TRUE(Reported("Creating instance for non-existing object: 42")) << name;
    }
    // Random: only existing objects are picked; none existing makes nothing.
    Random_SetSeed(7);
    // Of the four candidates only kWall exists, so each of the eight calls has to make a wall,
    // whatever the random choice. Drawing from all four and giving up on a missing one would leave
    // fewer than eight.
    for (int k = 0; k < 8; ++k) Call("action_create_object_random", c, {-1, kWall, 40, 41, 100, 50});
    EXPECT_EQ(Instance_Number(kWall), 8);
    Call("action_create_object_random", c, {-1, 40, 41, 42, 100, 50});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Instance_Number(kBall), before + 2);

    // The kill action runs the destroy event once.
    EXPECT_EQ(Call("action_kill_object", made, {}), 0.0);
    Call("action_kill_object", made, {});
    EXPECT_EQ(g_events, "ccd");
    EXPECT_TRUE(made->marked);
}

TEST_F(ActionTest, InheritedRunsTheParentsEventOnTheCaller)
{
    CInstance* kid = Place(kKid, 0, 0, false);
    g_events.clear();
    // These globals say which event is running, and the action starts from them, not from the
    // kid's own object. Object kKid has the parent kBall, whose step event is table entry 4, the
    // one that marks 'p'.
    CurrentEventObject = kKid, CurrentEventType = EVENT_STEP, CurrentEventNumber = 0;
    Call("action_inherited", kid, {});
    EXPECT_EQ(g_events, "p");
    CurrentEventObject = kBall; // no parent: nothing
    Call("action_inherited", kid, {});
    // Set back to -1 because no event is running once the test is over, and the variable is
    // global.
    CurrentEventObject = -1;
    EXPECT_EQ(g_events, "p");
}

TEST_F(ActionTest, RoomOrderAndGameRequests)
{
    EXPECT_EQ(Call("action_if_previous_room", nullptr, {}), 0.0);
    EXPECT_EQ(Call("action_if_next_room", nullptr, {}), 1.0);
    const int32_t saved = Run_RoomIndex;
    // Only the index is overwritten; no room is changed. It has to be put back before the requests
    // below, because going to the next room is expected to ask for room 1, counted from room 0.
    Run_RoomIndex = 2;
    EXPECT_EQ(Call("action_if_previous_room", nullptr, {}), 1.0);
    EXPECT_EQ(Call("action_if_next_room", nullptr, {}), 0.0);
    Run_RoomIndex = saved;

    struct Case
    {
        const char* name;
        std::initializer_list<double> args;
        int32_t state;
    } cases[] = {
        {"action_another_room", {2, 17}, 2}, // the transition is ignored
        {"action_next_room", {5}, 1},
        {"action_current_room", {0}, 0},
        {"action_end_game", {}, -100},
        {"action_restart_game", {}, -200},
    };
    // The actions only record a request in RoomChangeState: a room number, or -100 to end and -200
    // to restart the game. Resetting it to -1 before each row keeps one row's request from passing
    // for the next.
    for (const Case& k : cases)
    {
        RoomChangeState = -1;
        Call(k.name, nullptr, k.args);
        EXPECT_EQ(RoomChangeState, k.state) << k.name;
    }
    RoomChangeState = -1;
    Call("action_previous_room", nullptr, {0}); // the first room has none before it
    EXPECT_NE(TakeError(), "");
    RoomChangeState = -1;
}

TEST_F(ActionTest, CompareAndTheOtherTests)
{
    struct Case
    {
        Value a, b;
        int32_t op;
        bool expect;
        bool error;
    } cases[] = {
        {S("abc"), S("abd"), 1, true, false},  {S("abc"), S("abd"), 2, false, false},
        {S("b"), S("b"), 3, true, false},      {S("b"), S("b"), 4, true, false},
        {S("b"), S("b"), 0, true, false},      {R(2), R(3), 1, true, false},
        {R(3), R(3), 4, true, false},          {R(3), R(2), 3, false, false},
        {R(3), R(3), 9, true, false},          {S("3"), R(3), 0, false, true},
        {R(0), S(""), 1, false, true},
    };
    // Comparison code 1 asks for smaller and 2 for larger, while 0 and the unlisted 9 both hold
    // for equal values. A string against a number is never converted: "3" against 3 reports an
    // error and gives false.
    for (Case& k : cases)
    {
        // The direct call has to come first, because the action call below releases both values.
        // The rows with an error report it twice, once per call, and so the second report is
        // cleared at the end of the loop.
        EXPECT_EQ(Action_Compare(k.a, k.b, k.op), k.expect) << k.op;
        EXPECT_EQ(Reported("Cannot compare arguments."), k.error);
        Value r = CallValues("action_if_variable", nullptr, {k.a, k.b, R(k.op)}); // releases a and b
        EXPECT_EQ(r.real, k.expect ? 1.0 : 0.0);
        TakeError();
    }

    Place(kBall, 0, 0, false);
    Place(kBall, 50, 0, false);
    // The third argument is the comparison code and the number of balls, here 2, stands on the
    // left: 2 equals 2, 2 is smaller than 3, 2 is larger than 1, but 2 is not larger than 2.
    EXPECT_EQ(Call("action_if_number", nullptr, {kBall, 2, 0}), 1.0);
    EXPECT_EQ(Call("action_if_number", nullptr, {kBall, 3, 1}), 1.0);
    EXPECT_EQ(Call("action_if_number", nullptr, {kBall, 1, 2}), 1.0);
    EXPECT_EQ(Call("action_if_number", nullptr, {kBall, 2, 2}), 0.0);

    // A copy of the argument, whatever its kind.
    Value r = CallValues("action_if", nullptr, {S("yes")});
    ASSERT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_STREQ(r.str, "yes");
    Value_Release(r);

    // Dice: one side or fewer always hits; a NaN or huge count never crashes.
    for (double sides : {1.0, 0.5, 0.0, -3.0}) EXPECT_EQ(Call("action_if_dice", nullptr, {sides}), 1.0) << sides;
    Random_SetSeed(123);
    int hits = 0;
    // A die of four sides should hit about 100 times in 400 rolls. The limits of 50 and 150 lie
    // far from that, so the check does not depend on the exact sequence of the seed.
    for (int k = 0; k < 400; ++k) hits += int(Call("action_if_dice", nullptr, {4}));
    EXPECT_GT(hits, 50);
    EXPECT_LT(hits, 150);
    for (double sides : {std::nan(""), 1e300, 2.0e6}) Call("action_if_dice", nullptr, {sides});

    // Mouse: a button held or released this frame; any other code asks for no button at all.
    IO_Clear();
    EXPECT_EQ(Call("action_if_mouse", nullptr, {1}), 0.0);
    // Code 0 asks for no button and holds while the mouse is idle. Further down -1 asks for the
    // same, but fails because the right button counts as active by then.
    EXPECT_EQ(Call("action_if_mouse", nullptr, {0}), 1.0);
    g_Mouse.released[1] = 1; // right button of device 0
    g_Mouse.button[0] = 2;
    EXPECT_EQ(Call("action_if_mouse", nullptr, {2}), 1.0);
    EXPECT_EQ(Call("action_if_mouse", nullptr, {1}), 0.0);
    EXPECT_EQ(Call("action_if_mouse", nullptr, {-1}), 0.0);
    IO_Clear();

    RunGlobal.score = 10, RunGlobal.lives = 2, RunGlobal.health = 50;
    // The game's value stands on the left and the argument on the right: a score of 10 is smaller
    // than 11, 2 lives are more than 1. Code 7 is not a listed comparison and holds for equal
    // values.
    EXPECT_EQ(Call("action_if_score", nullptr, {11, 1}), 1.0);
    EXPECT_EQ(Call("action_if_life", nullptr, {1, 2}), 1.0);
    EXPECT_EQ(Call("action_if_health", nullptr, {50, 7}), 1.0);
    EXPECT_EQ(Call("action_if_health", nullptr, {50, 2}), 0.0);
}

TEST_F(ActionTest, PlacesAndCollisionsOfTheCaller)
{
    // The boxes are 10 pixels wide, so the wall covers 20 to 29 and the ghost 60 to 69. Tested at
    // x 15 the caller would reach 24 and touch the wall; at x 55 it would reach 64 and touch the
    // ghost. The caller itself at (0, 20) is clear of both.
    Place(kWall, 20, 20);
    Place(kGhost, 60, 20);
    CInstance* c = Place(kGhost, 0, 20);
    struct Case
    {
        const char* name;
        std::initializer_list<double> args;
        bool relative;
        double expect;
    } cases[] = {
        {"action_if_empty", {15, 20, 0}, false, 0},   // the wall is solid
        {"action_if_empty", {55, 20, 0}, false, 1},   // the ghost is not
        {"action_if_empty", {55, 20, 1}, false, 0},   // but it is an instance
        {"action_if_collision", {55, 20, 1}, false, 1},
        {"action_if_empty", {15, 0, 0}, true, 0},     // (15, 20) once relative
        {"action_if_object", {kGhost, 55, 20}, false, 1},
        {"action_if_object", {kWall, 55, 20}, false, 0},
        {"action_if_object", {kWall, 15, 0}, true, 1},
        {"action_if_aligned", {10, 10}, false, 1},
        {"action_if_aligned", {16, 16}, false, 0},
    };
    for (const Case& k : cases)
    {
        ArgumentRelative = k.relative;
        EXPECT_EQ(Call(k.name, c, k.args), k.expect) << k.name << (k.relative ? " rel" : "");
    }
    ArgumentRelative = false;
    // Bounce: against everything only for exactly 1.
    c->SetPosition(48, 20);
    c->SetHspeed(4);
    c->SetVspeed(0);
    Call("action_bounce", c, {0, 0.7});
    EXPECT_FLOAT_EQ(c->hspeed, 4.0f);
    Call("action_bounce", c, {0, 1});
    EXPECT_FLOAT_EQ(c->hspeed, -4.0f);
    // Kill at a position, relative.
    ArgumentRelative = true;
    // The offset of 13 and 1 from (48, 20) gives the point (61, 21), which lies in the other
    // ghost's box but not in the caller's, which ends at 57. One ghost is left: the caller.
    Call("action_kill_position", c, {61 - 48, 1});
    EXPECT_EQ(Instance_Number(kGhost), 1);
}

TEST_F(ActionTest, ScoreLivesAndHealthFireTheirEventsOnce)
{
    Place(kBall, 0, 0, false);
    Place(kKid, 0, 0, false); // inherits both events
    RunGlobal.lives = 3;
    Call("action_set_life", nullptr, {0});
    // One letter from the ball and one from the kid, which has the event from its parent. The
    // event fires when the lives go from above zero to zero or below, so setting 0 again adds
    // nothing, while 2 - 5 = -3 later fires both once more.
    EXPECT_EQ(g_events, "LL");
    Call("action_set_life", nullptr, {0});
    EXPECT_EQ(g_events, "LL");
    ArgumentRelative = true;
    Call("action_set_life", nullptr, {2.5}); // halves to even
    EXPECT_EQ(RunGlobal.lives, 2.0);
    Call("action_set_life", nullptr, {-5});
    EXPECT_EQ(g_events, "LLLL");

    g_events.clear();
    RunGlobal.health = 10;
    // Health is not rounded, unlike lives and score: 10 - 10.5 stays -0.5. That crossing fires the
    // event for both instances; the next step, from -0.5 to -1.5, starts below zero and fires
    // nothing.
    Call("action_set_health", nullptr, {-10.5});
    EXPECT_EQ(RunGlobal.health, -0.5);
    Call("action_set_health", nullptr, {-1});
    EXPECT_EQ(g_events, "HH");
    ArgumentRelative = false;

    Call("action_set_score", nullptr, {7.5});
    EXPECT_EQ(RunGlobal.score, 8.0);
    ArgumentRelative = true;
    Call("action_set_score", nullptr, {2});
    EXPECT_EQ(RunGlobal.score, 10.0);
    Call("action_set_score", nullptr, {std::nan("")}); // the checked conversion: no undefined cast
    // NaN converts to the smallest 32-bit integer, -2147483648, which is added to the score of 10.
    // The score is a double, so the sum does not wrap around.
    EXPECT_EQ(RunGlobal.score, 10.0 - 2147483648.0);

    // The arguments are pairs of a show flag and a text, for score, lives and health in turn. 0.6
    // rounds to 1 and shows the score, while 2 does not show the lives. The lives pair has a
    // number in place of its text, and its caption stays null.
    Value r = CallValues("action_set_caption", nullptr, {R(0.6), S("Points: "), R(2), R(3), R(1), S("HP ")});
    Value_Release(r);
    EXPECT_TRUE(RunGlobal.show_score);
    EXPECT_FALSE(RunGlobal.show_lives); // shown only for 1 once rounded
    EXPECT_TRUE(RunGlobal.show_health);
    EXPECT_STREQ(RunCaption_Get(CAPTION_SCORE), "Points: ");
    EXPECT_EQ(RunCaption_Get(CAPTION_LIVES), nullptr);
    EXPECT_STREQ(RunCaption_Get(CAPTION_HEALTH), "HP ");
    EXPECT_TRUE(RunCaptions.showScoreSet);
}

TEST(ActionHealthBar, ColourTable)
{
    struct Case
    {
        // The two codes are numbered differently: bar code 0 and 1 are blends over three colours,
        // and the single colours start at 2, one later than for the back. So 0xFFFF00 is back code
        // 16 but bar code 17. Blue is in the high byte, which makes 0x0000FF red.
        int32_t back, bar;
        uint32_t expectBack, minimum, middle, maximum;
    } cases[] = {
        {0, 0, 0, 0x0000FF, 0x00FFFF, 0x00FF00},
        {1, 1, 0, 0, 0x808080, 0xFFFFFF},
        {2, 2, 0x808080, 0, 0, 0},
        {5, 5, 0x000080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
        {16, 16, 0xFFFF00, 0xFF00FF, 0xFF00FF, 0xFF00FF},
        {17, 17, 0, 0xFFFF00, 0xFFFF00, 0xFFFF00},
        {18, 18, 0, 0, 0, 0},
        {-1, INT32_MIN, 0, 0, 0, 0},
    };
    // The last rows lie outside the table and must give 0 everywhere. INT32_MIN is there because
    // subtracting even 1 from it, to turn a code into an index, would overflow.
    for (const Case& k : cases)
    {
        const HealthBarColours c = Action_HealthBarColours(k.back, k.bar);
        EXPECT_EQ(c.back, k.expectBack) << k.back;
        EXPECT_EQ(c.minimum, k.minimum) << k.bar;
        EXPECT_EQ(c.middle, k.middle) << k.bar;
        EXPECT_EQ(c.maximum, k.maximum) << k.bar;
    }
}

TEST_F(ActionTest, ScriptsRunWithFiveArgumentsAndReportTheirErrors)
{
    // The first argument is the script's number and is not passed on; the script gets the five
    // behind it, and 1 + 2 + 3 + 4 + 5 makes 15.
    Value r = CallValues("action_execute_script", nullptr, {R(0), R(1), R(2), R(3), R(4), R(5)});
    EXPECT_EQ(g_scriptArgc, 5);
    EXPECT_EQ(r.real, 15.0);
    Value_Release(r);
    r = CallValues("action_execute_script", nullptr, {R(0), R(1)}); // missing arguments are undefined
    EXPECT_EQ(g_scriptArgc, 5);
    Value_Release(r);
    EXPECT_EQ(TakeError(), "");
    // The script only sets the pending flag and the error text. The action has to notice this
    // after the run and turn it into a report, which is what is checked here.
    r = CallValues("action_execute_script", nullptr, {R(1)});
    Value_Release(r);
    EXPECT_TRUE(Reported("script went wrong"));
}

TEST_F(ActionTest, SoundsOnTheLegacyTableAndTheAudioEngine)
{
    // The messages below belong to the legacy table, so the test stops if another one left the
    // audio engine switched on.
    ASSERT_FALSE(g_UseNewAudio);
    Call("action_sound", nullptr, {3, 0});
    EXPECT_TRUE(Reported("Trying to play non-existing sound."));
    Call("action_end_sound", nullptr, {3});
    EXPECT_TRUE(Reported("Trying to stop non-existing sound."));
    EXPECT_EQ(Call("action_if_sound", nullptr, {3}), 0.0);
    // No file name is passed, yet the message is about the resource: whether the sound exists is
    // tested before the file is looked at.
    Call("action_replace_sound", nullptr, {3});
    EXPECT_TRUE(Reported("Trying to replace non-existing resource."));
    // The audio engine answers quietly for sounds it does not have.
    g_UseNewAudio = true;
    Call("action_sound", nullptr, {3, 1});
    Call("action_end_sound", nullptr, {3});
    EXPECT_EQ(Call("action_if_sound", nullptr, {3}), 0.0);
    // The switch is global and has to be off again for the tests that run on the legacy table.
    g_UseNewAudio = false;
    EXPECT_EQ(TakeError(), "");
    // The CD answers without a drive.
    EXPECT_EQ(Call("action_cd_present", nullptr, {}), 0.0);
    EXPECT_EQ(Call("action_cd_playing", nullptr, {}), 0.0);
}

TEST_F(ActionTest, ParticleSlots)
{
    ActionParticles.system = -1;
    for (int k = 0; k < ACTION_PARTICLE_SLOTS; ++k) ActionParticles.types[k] = ActionParticles.emitters[k] = -1;
    // A type action before any system: both made lazily.
    Call("action_parttype_life", nullptr, {3, 10, 20});
    ASSERT_NE(ActionParticles.system, -1);
    EXPECT_TRUE(ParticleSystem_Exists(ActionParticles.system));
    ASSERT_NE(ActionParticles.types[3], -1);
    EXPECT_TRUE(ParticleType_Exists(ActionParticles.types[3]));
    // Slots outside 0 .. 15 do nothing.
    for (double slot : {-1.0, 16.0, 1e12, std::nan("")})
    {
        Call("action_parttype_life", nullptr, {slot, 1, 2});
        Call("action_partemit_create", nullptr, {slot, 0, 0, 10, 0, 10});
        Call("action_partemit_burst", nullptr, {slot, 3, 5});
        Call("action_partemit_burst", nullptr, {0, slot, 5});
        Call("action_partemit_destroy", nullptr, {slot});
    }
    EXPECT_EQ(TakeError(), "");
    // A burst before its emitter exists is refused with the message.
    Call("action_partemit_burst", nullptr, {2, 6, 5});
    EXPECT_TRUE(Reported("The particle emitter must first be created."));
    EXPECT_NE(ActionParticles.types[6], -1) << "the type slot is filled first";
    Call("action_partemit_create", nullptr, {2, 0, 10, 20, 10, 20});
    ASSERT_NE(ActionParticles.emitters[2], -1);
    Call("action_partemit_burst", nullptr, {2, 3, 5});
    EXPECT_EQ(ParticleSystem_ParticleCount(ActionParticles.system), 5);
    Call("action_partsyst_clear", nullptr, {});
    EXPECT_EQ(ParticleSystem_ParticleCount(ActionParticles.system), 0);
    // The secondary slots are read as they stand: a slot with nothing gives -1.
    Call("action_parttype_secondary", nullptr, {3, 4, 1, 3, 2});
    EXPECT_EQ(ActionParticles.types[4], -1);
    // Creating the system again resets every slot.
    Call("action_partsyst_create", nullptr, {-5});
    EXPECT_EQ(ActionParticles.types[3], -1);
    EXPECT_EQ(ActionParticles.emitters[2], -1);
    // Destroying it keeps the slots; the next action makes a new system.
    Call("action_parttype_life", nullptr, {1, 5, 5});
    const int32_t kept = ActionParticles.types[1];
    Call("action_partsyst_destroy", nullptr, {});
    EXPECT_EQ(ActionParticles.system, -1);
    EXPECT_EQ(ActionParticles.types[1], kept);
    // With no system there is nothing to clear, and the action does not make one. The gravity
    // action after it does, because it has a type to work on.
    Call("action_partsyst_clear", nullptr, {});
    EXPECT_EQ(ActionParticles.system, -1);
    Call("action_parttype_gravity", nullptr, {1, 0.1, 270});
    EXPECT_NE(ActionParticles.system, -1);
    EXPECT_EQ(TakeError(), "");
}

// A recording xdg-open first on PATH: what reaches it, one argument, byte for byte.
TEST_F(ActionTest, WebpageOpensOnlyWebAndMailAddresses)
{
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/vantor_action_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, log = dir + "/log";
    {
        std::ofstream script(dir + "/xdg-open");
        // Logs the number of arguments, a bar and the first argument. A leading 1 proves that the
        // address arrived whole, without a shell splitting it at the space or the ampersand or
        // running the $(x).
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log << "'\n";
    }
    chmod((dir + "/xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    // Copied at once, since the setenv call below may invalidate the pointer that getenv returned.
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (dir + ":" + saved).c_str(), 1);
    // The scheme is matched without regard to case, and the rest holds characters that a shell
    // would interpret: a space, an ampersand, a command substitution and quotes.
    const char* accepted[] = {"http://example.org/a b?c=1&d=$(x)", "HTTPS://x.y/'q'", "mailto:a@b.c"};
    for (const char* url : accepted)
    {
        Value r = CallValues("action_webpage", nullptr, {S(url)});
        Value_Release(r);
        EXPECT_EQ(TakeError(), "") << url;
    }
    // Other schemes, a bare path, an empty string and a scheme name without its separator. Each
    // has to give the message and must not reach the opener.
    const char* refused[] = {"file:///etc/passwd", "/bin/sh", "javascript:alert(1)", "", "http", "ftp://x"};
    for (const char* url : refused)
    {
        Value r = CallValues("action_webpage", nullptr, {S(url)});
        Value_Release(r);
        EXPECT_TRUE(Reported("Failed to open the webpage.")) << url;
    }
    Call("action_webpage", nullptr, {42});
    EXPECT_TRUE(Reported("Failed to open the webpage."));
    setenv("PATH", saved.c_str(), 1);
    // The opener runs detached: wait a little for all three lines.
    std::string text;
    // Up to 200 rounds of 20 ms, about four seconds at most. The loop ends as soon as three lines
    // are there; the exact count below then shows that none of the refused addresses was logged.
    for (int k = 0; k < 200; ++k)
    {
        std::ifstream f(log);
        std::stringstream ss;
        ss << f.rdbuf();
        text = ss.str();
        if (std::count(text.begin(), text.end(), '\n') >= 3) break;
        usleep(20000);
    }
    EXPECT_NE(text.find("1|http://example.org/a b?c=1&d=$(x)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1|HTTPS://x.y/'q'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1|mailto:a@b.c\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(ActionTest, DialogsAnswerAtOnceUnattended)
{
    // The last argument 0 keeps a value that is already set in the environment.
    setenv("VANTOR_UNATTENDED", "1", 0);
    g_Keyboard.key = 65;
    EXPECT_EQ(Call("action_message", nullptr, {1.5}), 1.0);
    EXPECT_EQ(g_Keyboard.key, 0); // the input state is cleared afterwards
    Value r = CallValues("action_message", nullptr, {S("two#lines \\# kept")});
    EXPECT_EQ(r.real, 1.0);
    Value_Release(r);
    r = CallValues("action_if_question", nullptr, {S("Quit?#Really?")});
    EXPECT_EQ(r.real, 0.0); // unattended: No
    Value_Release(r);
    r = CallValues("action_show_video", nullptr, {S("intro.mpg"), R(0), R(1)});
    Value_Release(r);
    EXPECT_EQ(TakeError(), ""); // this platform plays nothing and reports success
}

TEST_F(ActionTest, ReplacementsTestTheFileTheLoadReads)
{
    char tmpl[] = "/tmp/vantor_action_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string save = tmpl;
    FileArea_SetSaveArea(save.c_str());
    // The file does not exist either, but the missing background is reported, so the resource is
    // tested first. The sprite call with number 99 below shows the same order.
    Value r = CallValues("action_replace_background", nullptr, {R(0), S("bg.png")});
    Value_Release(r);
    EXPECT_TRUE(Reported("Trying to replace non-existing resource."));
    r = CallValues("action_replace_sprite", nullptr, {R(box), S("nothing_here.png"), R(1)});
    Value_Release(r);
    EXPECT_TRUE(Reported("File does not exist."));
    r = CallValues("action_replace_sprite", nullptr, {R(99), S("nothing_here.png"), R(1)});
    Value_Release(r);
    EXPECT_TRUE(Reported("Trying to replace non-existing resource."));

    // A file in the save area replaces a background, which keeps its flags.
    const std::vector<uint32_t> pixels(6, 0xFF00FF00u);
    uint8_t* png = nullptr;
    size_t size = 0;
    // The picture is 3 x 2 pixels, one for each of the six values. The encoder allocates the
    // buffer, and it is given back to the same memory manager once written.
    ASSERT_TRUE(Image_EncodePNG(pixels.data(), 3, 2, &png, &size));
    {
        // The enclosing scope closes the stream, so the whole file is on disk before the action
        // reads it.
        std::ofstream f(save + "/wide.png", std::ios::binary);
        f.write(reinterpret_cast<const char*>(png), std::streamsize(size));
    }
    MemoryManager_Free(png);
    const int32_t bg = Background_AddEmpty();
    Background_Data(bg)->transparent = true;
    Background_Data(bg)->smooth = true;
    r = CallValues("action_replace_background", nullptr, {R(bg), S("wide.png")});
    Value_Release(r);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Background_Data(bg)->width, 3);
    EXPECT_EQ(Background_Data(bg)->height, 2);
    EXPECT_TRUE(Background_Data(bg)->transparent);
    EXPECT_TRUE(Background_Data(bg)->smooth);
    // A sprite takes the frames and keeps its flags and origin.
    Sprite_Data(box)->xOrigin = 2;
    Sprite_Data(box)->transparent = false;
    // The last argument asks for three frames, so the picture of width 3 is cut into three frames
    // of width 1. The origin of 2 is kept although it now lies outside a frame.
    r = CallValues("action_replace_sprite", nullptr, {R(box), S("wide.png"), R(3)});
    Value_Release(r);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Sprite_Data(box)->frameCount, 3);
    EXPECT_EQ(Sprite_Data(box)->width, 1);
    EXPECT_EQ(Sprite_Data(box)->xOrigin, 2);
    EXPECT_FALSE(Sprite_Data(box)->transparent);
    FileArea_SetSaveArea(nullptr);
    (void)std::system(("rm -rf '" + save + "'").c_str());
}

TEST_F(ActionTest, SavedGameRestoresTheGame)
{
    char tmpl[] = "/tmp/vantor_action_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string save = tmpl;
    FileArea_SetSaveArea(save.c_str());
    CInstance* c = Place(kGhost, 12, 34, false);
    // The instance is looked up by its id after loading; the old pointer must not be used then,
    // because loading rebuilds the room's instances.
    const int32_t id = c->id;
    RunGlobal.score = 77;
    Value r = CallValues("action_save_game", nullptr, {S("slot.sav")});
    Value_Release(r);
    struct stat st{};
    EXPECT_EQ(stat((save + "/slot.sav").c_str(), &st), 0);
    // Score and position are changed after saving, so that the expected values can only come from
    // the file.
    RunGlobal.score = 1;
    c->SetPosition(90, 90);
    r = CallValues("action_load_game", nullptr, {S("slot.sav")});
    Value_Release(r);
    // The load action only requests the load. The work is done by GameSave_Apply, which the test
    // calls itself because no game loop is running here.
    ASSERT_TRUE(GameSave_Apply());
    EXPECT_EQ(RunGlobal.score, 77.0);
    CInstance* back = Instance_FindById(id);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->x, 12.0f);
    EXPECT_FLOAT_EQ(back->y, 34.0f);
    FileArea_SetSaveArea(nullptr);
    (void)std::system(("rm -rf '" + save + "'").c_str());
}

TEST_F(ActionTest, CursorSpriteAndTheShowOption)
{
    // The second argument decides whether the system cursor is shown: 0 hides it and gives the
    // window cursor -1, while 0.5 already counts as shown and gives 0. The sprite is stored in
    // either case, -1 meaning none.
    Call("action_set_cursor", nullptr, {3, 0});
    EXPECT_EQ(RunGlobal.cursor_sprite, 3);
    EXPECT_FALSE(Options.showCursor);
    EXPECT_EQ(Window_GetCursor(), -1);
    Call("action_set_cursor", nullptr, {-1, 0.5});
    EXPECT_EQ(RunGlobal.cursor_sprite, -1);
    EXPECT_TRUE(Options.showCursor);
    EXPECT_EQ(Window_GetCursor(), 0);
}

// Every name reaches a handler, and no argument the script can pass makes one crash: wrong kinds,
// NaN, huge and negative numbers, too few arguments.
TEST_F(ActionTest, EveryActionSurvivesHostileArguments)
{
    char tmpl[] = "/tmp/vantor_action_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string save = tmpl;
    // Some of the actions write files, so the save area is a temporary directory that is removed
    // at the end.
    FileArea_SetSaveArea(save.c_str());
    CInstance* c = Place(kBall, 10, 10);
    CInstance* o = Place(kGhost, 30, 30, false);
    std::vector<std::string> names;
    // The table holds the game functions too, and only the names with the action prefix are
    // wanted. The count of 136 makes sure that the filter lets none of them slip.
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        if (std::strncmp(BuiltinFunctions[i].name, "action_", 7) == 0) names.push_back(BuiltinFunctions[i].name);
    ASSERT_EQ(names.size(), 136u);
    // A box scaled out of the integer range: the random place's bounds lie further apart than
    // 32 bits hold.
    Call("action_sprite_transform", c, {-1e30, 1, 0, 0});
    Call("action_move_random", c, {0, 0});
    // The scale is put back to 1, so that the loop below starts from an ordinary box.
    Call("action_sprite_transform", c, {1, 1, 0, 0});
    // An advanced bounce of a caller whose direction is NaN, from inside a wall.
    Place(kWall, 10, 10);
    c->direction = std::nanf("");
    Call("action_bounce", c, {1, 1});
    // Besides NaN and numbers far beyond any integer, the list has 2147483648, one more than a
    // 32-bit integer holds, and 16, the first particle slot past the end.
    const double kinds[] = {std::nan(""), 1e300, -1e300, -1, 0, 2147483648.0, 16, 1};
    for (const std::string& name : names)
    {
        for (double d : kinds)
        {
            std::vector<Value> args;
            // Eleven is the largest argument count in the table, that of action_highscore_show, so
            // every handler finds all its arguments. The two calls after the loop pass strings and
            // then nothing at all.
            for (int k = 0; k < 11; ++k)
                args.push_back(R(d));
            Value r = CallValues(name.c_str(), c, args, o);
            Value_Release(r);
        }
        Value r = CallValues(name.c_str(), c, {S("not a number"), S(""), S("#"), S("x")}, o);
        Value_Release(r);
        r = CallValues(name.c_str(), c, {}, o);
        Value_Release(r);
        // The actions change global state themselves: a value of 1 turns the relative flag on, and
        // others ask for a room change. Without this reset the result for one action would depend
        // on those before it.
        TakeError();
        RoomChangeState = -1;
        ArgumentRelative = false;
    }
    FileArea_SetSaveArea(nullptr);
    (void)std::system(("rm -rf '" + save + "'").c_str());
}

// A sound file on the legacy table: played, asked about, stopped and replaced through the actions.
TEST_F(ActionTest, LegacySoundPlaysStopsAndIsReplaced)
{
    audiotest::NameAudioBackEnd();
    // Both switches have to be set before SoundSystem_Init, so that the sound system starts with
    // audio enabled and on the legacy table.
    g_fNoAudio = false;
    g_UseNewAudio = false;
    SoundSystem_Init();
    char tmpl[] = "/tmp/vantor_action_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string save = tmpl;
    FileArea_SetSaveArea(save.c_str());
    const std::vector<uint8_t> wav = audiotest::SineWav(8000, 1, 800, 400, 0.5);
    for (const char* name : {"/boom.wav", "/bang.wav"})
    {
        std::ofstream f(save + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    const int32_t sound = Sound_Add("boom.wav", 0, true);
    ASSERT_GE(sound, 0);
    Call("action_sound", nullptr, {double(sound), 1});
    EXPECT_EQ(Call("action_if_sound", nullptr, {double(sound)}), 1.0);
    Call("action_end_sound", nullptr, {double(sound)});
    EXPECT_EQ(Call("action_if_sound", nullptr, {double(sound)}), 0.0);
    EXPECT_EQ(TakeError(), "");
    // The sound keeps its number and its other settings; only the file changes. Kind 0 and
    // preloading are the values given to Sound_Add above.
    Value r = CallValues("action_replace_sound", nullptr, {R(sound), S("bang.wav")});
    Value_Release(r);
    EXPECT_EQ(TakeError(), "");
    EXPECT_STREQ(Sound_Data(sound)->fileName, "bang.wav");
    EXPECT_EQ(Sound_Data(sound)->kind, 0);
    EXPECT_TRUE(Sound_Data(sound)->preload);
    r = CallValues("action_replace_sound", nullptr, {R(sound), S("gone.wav")});
    Value_Release(r);
    EXPECT_TRUE(Reported("File does not exist."));
    EXPECT_STREQ(Sound_Data(sound)->fileName, "bang.wav") << "a missing file replaces nothing";
    // The sounds are freed while the sound system is still up, and only then is it shut down.
    Sound_FreeAll();
    SoundSystem_Quit();
    FileArea_SetSaveArea(nullptr);
    (void)std::system(("rm -rf '" + save + "'").c_str());
}
