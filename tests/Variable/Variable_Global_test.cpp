// Global built-in variables read and written through Variable_Get / Variable_Set by id.
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Graphics/Graphics_Surface.h"
#include "IO/IO_Main.h"
#include "Runner/GameFixture.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Runner/Runner_Main.h"
#include "Run/Run_Main.h"
#include "Run/Run_Score.h"
#include "Run/Run_Startup.h"
#include "Script/Script_Main.h"
#include "Variable/Variable_Global.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Brackets one test's use of the built-ins: construction fills the table, destruction drops the
// table, the working directory, the run state and the script arguments. The tests share these
// globals, so a value left by one would otherwise show up in the next.
struct BuiltinScope
{
    BuiltinScope() { BuiltinVariables_Init(); }
    ~BuiltinScope()
    {
        Variable_BuiltIn_Free();
        WorkingDirectory_Free();
        RunGlobal_Init();
        // Every slot is released, not just the first ScriptArgumentCount ones, because tests also
        // write past the count (slot 2 and slot 5 with a count of 2).
        for (Value& a : ScriptArguments) Value_Release(a);
        ScriptArgumentCount = 0;
    }
};

// An unknown name is recorded as a non-fatal failure and the negative id is still returned, so the
// test goes on and the name appears in the output.
int32_t Id(const char* name)
{
    int32_t id = Variable_FindBuiltin(name);
    EXPECT_GE(id, 0) << name;
    return id;
}

// The result starts as undefined, so it has a definite kind even when Variable_Get fails. The
// instance is null because these variables belong to no instance. A caller that gets a string has
// to release it.
Value Get(const char* name, int32_t index = ARRAY_INDEX_NONE)
{
    Value out;
    Value_SetUndefined(out);
    EXPECT_TRUE(Variable_Get(nullptr, Id(name), index, out)) << name;
    return out;
}

// A value of another kind becomes -12345, which no test here expects. The comparison then fails
// instead of reading the wrong member of the value.
double GetReal(const char* name, int32_t index = ARRAY_INDEX_NONE)
{
    Value v = Get(name, index);
    double r = v.Kind() == VALUE_REAL ? v.real : -12345.0;
    Value_Release(v);
    return r;
}

// Returns what Variable_Set reports, so tests can check refusals as well: a read-only variable or
// a rejected room speed gives false.
bool SetReal(const char* name, double value, int32_t index = ARRAY_INDEX_NONE)
{
    Value in = Value_MakeReal(value);
    return Variable_Set(nullptr, Id(name), index, in);
}
} // namespace

TEST(GlobalVariables, TableOrderAndAliases)
{
    BuiltinScope scope;
    // The order fixes the ids: the arguments come first, argument0..15 right after argument.
    EXPECT_EQ(Id("argument0"), Id("argument") + 1);
    EXPECT_EQ(Id("argument15"), Id("argument") + 16);
    EXPECT_EQ(Id("argument_count"), Id("argument") + 17);
    // The two spellings are separate table entries with different ids. Comparing the getter and
    // setter pointers shows that both reach the same state.
    int32_t color = Id("background_color"), colour = Id("background_colour");
    EXPECT_NE(color, colour);
    EXPECT_EQ(BuiltinVariables[color].getter, BuiltinVariables[colour].getter);
    EXPECT_EQ(BuiltinVariables[color].setter, BuiltinVariables[colour].setter);
    // Read-only variables refuse writes.
    EXPECT_FALSE(SetReal("argument_count", 3));
    EXPECT_FALSE(SetReal("game_id", 3));
}

TEST(GlobalVariables, ArgumentsWithinAndBeyondTheCount)
{
    BuiltinScope scope;
    ErrorCapture capture;
    // Three slots are filled but the count is 2, so slot 2 tells the two forms apart: argument[2]
    // is tested against the count and reported, while argument2 reads the slot with no report.
    ScriptArgumentCount = 2;
    Value_SetReal(ScriptArguments[0], 10);
    Value_SetReal(ScriptArguments[1], 11);
    Value_SetReal(ScriptArguments[2], 12); // left over from an earlier call
    EXPECT_EQ(GetReal("argument_count"), 2.0);
    EXPECT_EQ(GetReal("argument", 1), 11.0);
    EXPECT_EQ(GetReal("argument2"), 12.0); // argumentK reads whatever the slot holds
    EXPECT_STREQ(Error_LastReportForTest(), "");

    EXPECT_EQ(GetReal("argument", 2), 12.0); // reported, then read all the same
    EXPECT_NE(std::string(Error_LastReportForTest())
                  .find("illegal access of argument, argument is not provided to script"),
              std::string::npos);
    // Both reports contain "illegal access", so the state is reset in between. Otherwise the
    // search after the read at index 20 could be satisfied by the first message.
    Error_ResetState();
    // Index 20 has no slot behind it, unlike index 2, so the result is undefined. The read itself
    // still returns true, which Get checks.
    Value v = Get("argument", 20);
    EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
    EXPECT_NE(std::string(Error_LastReportForTest()).find("illegal access"), std::string::npos);

    // The setter takes the index as the argument number (outside 0..15: 0) without a count test.
    EXPECT_TRUE(SetReal("argument", 7, 5));
    EXPECT_EQ(ScriptArguments[5].real, 7.0);
    EXPECT_TRUE(SetReal("argument", 8, 99));
    EXPECT_EQ(ScriptArguments[0].real, 8.0);
}

TEST(GlobalVariables, ConversionRules)
{
    BuiltinScope scope;
    // Score and lives round halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 1.5 gives
    // 2. Health keeps its fraction. error_occurred is a threshold instead, true from 0.5 upwards,
    // where rounding to even would turn 0.5 into 0. The two transition writes are accepted but
    // read back as 0.
    struct Case
    {
        const char* name;
        double in, out;
    } cases[] = {
        {"score", 2.5, 2}, {"score", 3.5, 4}, {"score", -0.5, 0}, {"lives", 1.5, 2},
        {"health", 0.25, 0.25}, {"transition_kind", 5, 0}, {"transition_steps", 9, 0},
        {"error_occurred", 0.5, 1}, {"error_occurred", 0.49, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SetReal(c.name, c.in)) << c.name;
        EXPECT_EQ(GetReal(c.name), c.out) << c.name << " = " << c.in;
    }
    Value text;
    Value_SetString(text, "boom");
    EXPECT_TRUE(Variable_Set(nullptr, Id("error_last"), ARRAY_INDEX_NONE, text));
    // The input is released before the variable is read back, so "boom" can only come from text
    // the setter kept for itself.
    Value_Release(text);
    Value back = Get("error_last");
    ASSERT_EQ(back.Kind(), VALUE_STRING);
    EXPECT_STREQ(back.str, "boom");
    Value_Release(back);
    Value number = Value_MakeReal(3); // a number stored as a text frees it, never reads it as one
    EXPECT_TRUE(Variable_Set(nullptr, Id("error_last"), ARRAY_INDEX_NONE, number));
    back = Get("error_last");
    EXPECT_EQ(back.str, nullptr);
    Value_Release(back);
    Error_ResetState();

    Value p = Get("pointer_invalid");
    EXPECT_EQ(p.Kind(), VALUE_PTR);
    // The invalid pointer has all bits set, which reads as -1 through intptr_t and so differs from
    // null.
    EXPECT_EQ(reinterpret_cast<intptr_t>(p.ptr), -1);
    EXPECT_EQ(Get("undefined").Kind(), VALUE_UNDEFINED);
}

TEST(GlobalVariables, LivesAndHealthCrossingZero)
{
    // Crossing from above 0 to 0 or below performs the event for every instance; with no room
    // loaded there is none, so this checks only the stored values and that nothing breaks.
    BuiltinScope scope;
    // Walks through each kind of step: 1 to 0 crosses, 0 to -1 starts at zero already, -1 to 3
    // rises, and 3 to 2 stays above zero.
    const double lives[] = {1, 0, -1, 3, 2};
    for (double l : lives)
    {
        EXPECT_TRUE(SetReal("lives", l));
        EXPECT_EQ(GetReal("lives"), l);
    }
    EXPECT_TRUE(SetReal("health", 0.5));
    EXPECT_TRUE(SetReal("health", 0));
    EXPECT_EQ(GetReal("health"), 0.0);
}

TEST(GlobalVariables, WorkingDirectoryFromTheGamePath)
{
    // The directory is everything up to and including the last separator, either slash or
    // backslash. Two paths give an empty text: one without a separator, and one whose only
    // separator is its first character.
    struct Case
    {
        const char* path;
        const char* dir;
    } cases[] = {
        {"C:\\games\\golf\\data.win", "C:\\games\\golf\\"},
        {"/opt/golf/data.win", "/opt/golf/"},
        {"data.win", ""},
        {"/data.win", ""},
    };
    for (const Case& c : cases)
    {
        // The scope sits inside the loop because its destructor frees the working directory. With
        // one scope around the loop, the first path would stay in force for all later cases, since
        // a second init changes nothing.
        BuiltinScope scope;
        WorkingDirectory_Init(c.path);
        WorkingDirectory_Init("/other/place/x"); // set once per pass
        Value v = Get("working_directory");
        EXPECT_STREQ(v.str, c.dir) << c.path;
        Value_Release(v);
    }
}

TEST(GlobalVariables, CurrentRoomSpeedPersistenceAndSize)
{
    BuiltinScope scope;
    ErrorCapture capture;
    CRoom room;
    // Run_Room points at a local room until it is put back at the end. Keep to EXPECT_ checks in
    // between: a failing ASSERT_ would return early and leave the global pointing at a dead
    // object.
    CRoom* saved = Run_Room;
    Run_Room = &room;
    EXPECT_FALSE(SetReal("room_speed", 0.4)); // rounds to 0: refused with the message
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Trying to set the room speed to a value <= 0."),
              std::string::npos);
    // 30 is the speed the new CRoom started with, so the refused write left it alone. The next
    // write of 0.6 rounds to 1 and is accepted.
    EXPECT_EQ(GetReal("room_speed"), 30.0);
    EXPECT_TRUE(SetReal("room_speed", 0.6));
    EXPECT_EQ(GetReal("room_speed"), 1.0);
    // The flag is true only above 0.5, so 0.5 and -3 both give 0. This differs from
    // error_occurred, where exactly 0.5 already counts as true.
    struct Case
    {
        double in, out;
    } flags[] = {{0.5, 0}, {1.5, 1}, {-3, 0}, {0.6, 1}};
    for (const Case& c : flags)
    {
        EXPECT_TRUE(SetReal("room_persistent", c.in));
        EXPECT_EQ(GetReal("room_persistent"), c.out) << c.in;
    }
    EXPECT_TRUE(SetReal("room_width", 1023.5));
    EXPECT_EQ(GetReal("room_width"), 1024.0);
    Run_Room = saved;
}

namespace
{
// The input is released right after the write, so a setter has to keep its own copy of the text.
bool SetText(const char* name, const char* text)
{
    Value in;
    Value_SetString(in, text);
    bool ok = Variable_Set(nullptr, Id(name), ARRAY_INDEX_NONE, in);
    Value_Release(in);
    return ok;
}

// A null text is returned as "<null>", which lets tests compare an unset caption and avoids
// building a std::string from a null pointer. The characters are copied before the value is
// released.
std::string GetText(const char* name)
{
    Value v = Get(name);
    EXPECT_EQ(v.Kind(), VALUE_STRING) << name;
    std::string text = (v.Kind() == VALUE_STRING && v.str) ? v.str : "<null>";
    Value_Release(v);
    return text;
}
} // namespace

TEST(GlobalVariables, BackgroundLayersAndViewsOfTheCurrentRoom)
{
    BuiltinScope scope;
    const int32_t none = ARRAY_INDEX_NONE;
    // Without a room the layers and views read 0 and writes change nothing.
    EXPECT_TRUE(SetReal("background_x", 5, 2));
    EXPECT_EQ(GetReal("background_x", 2), 0.0);
    EXPECT_EQ(GetReal("view_wview", 1), 0.0);

    CRoom room;
    CRoom* saved = Run_Room;
    Run_Room = &room;
    // Each case is written and read back with the same index. Positions and alpha are stored as
    // float, so the expected value is the float widened to double: 2.1 comes back as double(2.1f).
    // Integer fields round halves to even, so 10.5 gives 10 and 11.5 gives 12. Flags need more
    // than 0.5.
    struct Case
    {
        const char* name;
        int32_t index;
        double in, out;
    } cases[] = {
        {"background_x", 9, 10, 10},      // outside 0..7: layer 0
        {"background_x", none, 10, 10},
        {"background_y", 3, 2.1, double(2.1f)},
        {"background_alpha", 7, 0.3, double(0.3f)},
        {"background_index", 1, 2.5, 2},
        {"background_blend", 1, 255.5, 256},
        {"background_visible", 2, 0.6, 1},
        {"background_htiled", 2, 0.5, 0},
        {"background_colour", none, 16777215, 16777215},
        {"background_color", none, -1, 4294967295.0}, // unsigned
        {"background_showcolour", none, 0.4, 0},
        {"view_enabled", none, 1.5, 1},
        {"view_visible", 8, 1, 1},
        {"view_xview", 1, 10.1, double(10.1f)},
        {"view_angle", 1, 45.5, 45.5},
        {"view_xport", 1, 10.5, 10},
        {"view_hborder", 1, 11.5, 12},
        {"view_object", 7, 3, 3},
        {"view_surface_id", -1, 4, 4},   // view 0
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SetReal(c.name, c.in, c.index)) << c.name;
        EXPECT_EQ(GetReal(c.name, c.index), c.out) << c.name << "[" << c.index << "] = " << c.in;
    }
    // Reading back through the same index can't show which layer or view was used, so the room's
    // fields are checked directly. The write to view_visible[8] must land in view 0, and so must
    // view_surface_id[-1]. The colour is kept as -1 although the variable reads 4294967295.
    EXPECT_EQ(room.backgrounds[0].x, 10.0f);
    EXPECT_EQ(room.backgrounds[3].y, 2.1f);
    EXPECT_EQ(room.backgrounds[1].index, 2);
    EXPECT_TRUE(room.views[0].visible);
    EXPECT_EQ(room.views[0].surface_id, 4);
    EXPECT_EQ(room.views[1].xport, 10);
    EXPECT_EQ(room.colour, -1);
    // A layer whose background does not exist has no size.
    EXPECT_EQ(GetReal("background_width", 1), 0.0);
    EXPECT_EQ(GetReal("background_height", none), 0.0);
    EXPECT_FALSE(SetReal("background_width", 3));
    RunGlobal.view_current = 5;
    EXPECT_EQ(GetReal("view_current"), 5.0);
    Run_Room = saved;
}

TEST(GlobalVariables, InstanceCountAndIdsOfTheActiveList)
{
    BuiltinScope scope;
    InstanceList list;
    Instance_SetActiveList(&list);
    EXPECT_EQ(GetReal("instance_count"), 0.0);
    EXPECT_EQ(GetReal("instance_id", 0), -4.0);
    {
        // The instances are inserted in the opposite order to their depths, so index 0 must give b
        // (depth -10, id 100002) even though a went in first. Any index outside the list gives -4.
        // A missing index does too; it is not taken as 0, as it is for the layers.
        CInstance a(0, 0, 100005, 0, false), b(0, 0, 100002, 0, false);
        a.depth = 10;
        b.depth = -10; // the list runs by depth, smallest first
        list.Insert(&a);
        list.Insert(&b);
        EXPECT_EQ(GetReal("instance_count"), 2.0);
        const int32_t none = ARRAY_INDEX_NONE;
        struct Case
        {
            int32_t index;
            double id;
        } cases[] = {{0, 100002}, {1, 100005}, {2, -4}, {-1, -4}, {none, -4}};
        for (const Case& c : cases) EXPECT_EQ(GetReal("instance_id", c.index), c.id) << c.index;
    }
    // The list is a local, so the global pointer to it is cleared before the test returns.
    Instance_SetActiveList(nullptr);
}

TEST(GlobalVariables, RoomOrderAndRoomChange)
{
    FormWriter w = MinimalGame();
    w.AddRoom("room1");
    // The order is the reverse of the room numbers, so room_first and room_last can only pass by
    // following the header: 1 comes first and 0 last.
    w.header.roomOrder = {1, 0};
    ASSERT_TRUE(LoadContainer(w.Build()));
    BuiltinScope scope;
    ErrorCapture capture;
    EXPECT_EQ(GetReal("room_first"), 1.0);
    EXPECT_EQ(GetReal("room_last"), 0.0);
    // Starts from a non-zero kind so that the reset to 0 made by the write to room can be seen.
    RunGlobal.transition_kind = 3;
    EXPECT_TRUE(SetReal("room", 0.4)); // rounded: room 0
    EXPECT_EQ(RoomChangeState, 0);
    EXPECT_EQ(RunGlobal.transition_kind, 0);
    EXPECT_TRUE(SetReal("room", 7)); // no such room: reported, the game quits
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Unexisting room number: "), std::string::npos);
    EXPECT_EQ(RoomChangeState, -400);
    // Overwrites the pending -400, so that the quit request does not carry over into a later test.
    RoomChangeState = -1;
    ResetGameState();
}

TEST(GlobalVariables, InputState)
{
    BuiltinScope scope;
    EXPECT_TRUE(SetText("keyboard_lastchar", "ab")); // the first byte only
    EXPECT_EQ(GetText("keyboard_lastchar"), "a");
    EXPECT_TRUE(SetReal("keyboard_lastchar", 66)); // not a text: nothing changes
    EXPECT_EQ(GetText("keyboard_lastchar"), "a");
    EXPECT_TRUE(SetText("keyboard_string", "h\xC3\xA9llo"));
    EXPECT_EQ(GetText("keyboard_string"), "h\xC3\xA9llo");
    struct Case
    {
        const char* name;
        double in, out;
    } cases[] = {{"keyboard_key", 65.5, 66}, {"keyboard_lastkey", 13, 13}, {"mouse_button", 2.5, 2},
                 {"mouse_lastbutton", 1, 1}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SetReal(c.name, c.in)) << c.name;
        EXPECT_EQ(GetReal(c.name), c.out) << c.name;
    }
    // Puts the keyboard and mouse state back by hand, so the keys, buttons and text set above do
    // not reach later tests.
    Keyboard_SetString("");
    Keyboard_SetLastChar(0);
    Keyboard_SetKey(0);
    Keyboard_SetLastKey(0);
    Mouse_SetButton(0, 0);
    Mouse_SetLastButton(0, 0);
}

TEST(GlobalVariables, RunDisplayStateAndCaptions)
{
    BuiltinScope scope;
    RunGlobal_Init();
    BuiltinVariables_Init(); // a pass begins with the run state, then the table
    EXPECT_EQ(GetText("caption_health"), "Health: ");
    EXPECT_EQ(GetText("caption_score"), "<null>");
    EXPECT_TRUE(SetText("caption_score", "Strokes: "));
    EXPECT_EQ(GetText("caption_score"), "Strokes: ");
    EXPECT_TRUE(SetReal("caption_health", 3)); // not a text: the caption goes
    EXPECT_EQ(GetText("caption_health"), "<null>");

    // showScoreSet records that the game has written show_score at all, whatever the value. The
    // write of 0.5 stores false, yet the mark becomes true.
    EXPECT_FALSE(RunCaptions.showScoreSet);
    EXPECT_EQ(GetReal("show_score"), 1.0);
    EXPECT_TRUE(SetReal("show_score", 0.5));
    EXPECT_EQ(GetReal("show_score"), 0.0);
    EXPECT_TRUE(RunCaptions.showScoreSet);
    EXPECT_TRUE(SetReal("show_lives", 1.2));
    EXPECT_EQ(GetReal("show_lives"), 1.0);
    EXPECT_TRUE(SetReal("cursor_sprite", 3.5));
    EXPECT_EQ(RunGlobal.cursor_sprite, 4);
    EXPECT_TRUE(SetReal("score", 41.6));
    EXPECT_EQ(Score_Get(), 42.0); // the high-score table reads the same score

    RunGlobal.fps = 29;
    EXPECT_EQ(GetReal("fps"), 29.0);
    EXPECT_EQ(GetReal("application_surface"), double(ApplicationSurface.id));
    EXPECT_FALSE(SetReal("fps", 3));
    EXPECT_FALSE(SetReal("application_surface", 3));
}

TEST(GlobalVariables, CurrentDateParts)
{
    BuiltinScope scope;
    // The clock is not replaced, so only ranges can be checked. Seconds go up to 60 to allow for a
    // leap second.
    struct Case
    {
        const char* name;
        double low, high;
    } cases[] = {{"current_year", 2020, 3000}, {"current_month", 1, 12}, {"current_day", 1, 31},
                 {"current_weekday", 0, 6},    {"current_hour", 0, 23},  {"current_minute", 0, 59},
                 {"current_second", 0, 60}};
    for (const Case& c : cases)
    {
        double v = GetReal(c.name);
        EXPECT_GE(v, c.low) << c.name;
        EXPECT_LE(v, c.high) << c.name;
    }
}

namespace
{
// The event functions are plain function pointers without a context argument, so they report
// through these counters.
int g_noMoreLives = 0, g_noMoreHealth = 0;
void NoMoreLives(CInstance*, CInstance*)
{
    ++g_noMoreLives;
}
void NoMoreHealth(CInstance*, CInstance*)
{
    ++g_noMoreHealth;
}
// The position in this table matters: the events of the "watcher" object name their function by
// index, 0 for lives and 1 for health.
ScriptTableEntry g_eventTable[] = {{"no_more_lives", NoMoreLives, nullptr}, {"no_more_health", NoMoreHealth, nullptr}};
} // namespace

TEST(GlobalVariables, LivesAndHealthPerformTheirEventsWhenTheyReachZero)
{
    FormWriter w = MinimalGame();
    FormObject& o = w.AddObject("watcher");
    o.events[EVENT_OTHER].push_back({6, 0});
    o.events[EVENT_OTHER].push_back({9, 1});
    FormRoomInstance n;
    n.object = 0;
    n.id = 100001;
    w.rooms[0]->instances = {n};
    CompiledGameDescriptor d{nullptr, 0, 0, 1, 2, nullptr, nullptr, g_eventTable};
    ASSERT_TRUE(LoadContainer(w.Build(), &d));
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    // Starting the game creates the room's one instance. Without it there would be nobody to
    // perform the events, and every count would stay 0.
    Run_Start();
    {
        BuiltinScope scope;
        // An event runs only when the old value is above zero and the new one is not. Lives are
        // rounded before the test, so 2 to -0.4 counts as reaching 0. Health is not rounded, so 10
        // to 0.25 stays above zero and performs nothing.
        struct Case
        {
            const char* name;
            double from, to;
            int events; // performed on the one instance
        } cases[] = {
            {"lives", 1, 0, 1}, {"lives", 0, -1, 0}, {"lives", 3, 2, 0}, {"lives", 2, -0.4, 1}, // -0.4 rounds to 0
            {"health", 0.5, 0, 1}, {"health", 0, -10, 0}, {"health", 10, 0.25, 0},
        };
        for (const Case& c : cases)
        {
            EXPECT_TRUE(SetReal(c.name, c.from));
            // Cleared after the starting value is written, so that only the step from "from" to
            // "to" is counted.
            g_noMoreLives = g_noMoreHealth = 0;
            EXPECT_TRUE(SetReal(c.name, c.to));
            int performed = c.name[0] == 'l' ? g_noMoreLives : g_noMoreHealth;
            EXPECT_EQ(performed, c.events) << c.name << " " << c.from << " -> " << c.to;
            // The sum equals the expected counter only if the other event did not run.
            EXPECT_EQ(g_noMoreLives + g_noMoreHealth, performed) << c.name;
        }
    }
    // This test has no fixture to clean up after it, so it ends the game and frees its rooms and
    // data itself.
    Run_FinishGame();
    CarryList_Free();
    Room_Free();
    ResetGameState();
    Runner_SetRunning(false);
}

// Compiled game code names built-ins by id, so the global group's order after the 84 instance
// variables is part of the data format.
TEST(GlobalVariables, IdsFollowTheFixedOrderAfterTheInstanceGroup)
{
    BuiltinScope scope;
    // The position in this list plus 84 is the id: argument_relative is 84, argument 85, argument0
    // 86 and argument_count 102. A name inserted or removed in the middle shifts every id after
    // it, so game data compiled earlier would reach the wrong variables.
    const char* const order[] = {
        "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
        "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
        "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined",
        "room", "room_first", "room_last", "transition_kind", "transition_steps", "score", "lives", "health", "game_id",
        "game_guid", "game_display_name", "game_project_name", "game_save_id", "working_directory", "temp_directory",
        "program_directory", "instance_count", "instance_id", "room_width", "room_height", "room_caption", "room_speed",
        "room_persistent", "background_color", "background_colour", "background_showcolor", "background_showcolour",
        "background_visible", "background_foreground", "background_htiled", "background_vtiled", "background_index",
        "background_x", "background_y", "background_xscale", "background_yscale", "background_hspeed",
        "background_vspeed", "background_alpha", "background_blend", "background_width", "background_height",
        "view_enabled", "view_current", "view_visible", "view_xview", "view_yview", "view_wview", "view_hview",
        "view_angle", "view_xport", "view_yport", "view_wport", "view_hport", "view_hborder", "view_vborder",
        "view_hspeed", "view_vspeed", "view_object", "view_surface_id", "mouse_x", "mouse_y", "mouse_button",
        "mouse_lastbutton", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar", "keyboard_string", "show_score",
        "show_lives", "show_health", "caption_score", "caption_lives", "caption_health", "cursor_sprite", "fps",
        "fps_real", "current_time", "current_year", "current_month", "current_day", "current_weekday", "current_hour",
        "current_minute", "current_second", "event_type", "event_number", "event_object", "event_action", "secure_mode",
        "error_occurred", "error_last", "application_surface",
    };
    const int32_t count = int32_t(sizeof order / sizeof order[0]);
    // The id is printed on a mismatch. The first one printed marks where the order starts to
    // differ, since one shifted entry makes the following ones fail too.
    for (int32_t i = 0; i < count; ++i) EXPECT_STREQ(Variable_BuiltinName(84 + i), order[i]) << 84 + i;
}
