// The resource built-ins of sounds, paths, scripts, time lines, objects, rooms and assets, called
// by name over a small loaded game: the registration order, the missing-resource answers and
// messages, lookups by name, script_execute's arguments, parent changes and template-room edits.
#include "Function/BuiltinTestSupport.h"
#include "Runner/GameFixture.h"

#include "Code/Code_Constant.h"
#include "Code/Code_Main.h"
#include "Code/Code_Startup.h"
#include "Function/Function_Register.h"
#include "Function/Function_Resource.h"
#include "Background/Background_Main.h"
#include "Font/Font_Main.h"
#include "Path/Path_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Readers.h"
#include "Sprite/Sprite_Main.h"
#include "TimeLine/TimeLine_Main.h"
#include "TimeLine/TimeLine_Readers.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// What the recording script saw of its call.
struct Seen
{
    int argc = -1;
    int32_t argumentCount = -1;
    std::vector<double> reals;
    std::string text;
};
Seen g_seen;

Value& RecordScript(CInstance*, CInstance*, Value& result, int argc, Value** args)
{
    g_seen.argc = argc;
    g_seen.argumentCount = ScriptArgumentCount;
    g_seen.reals.clear();
    for (int i = 0; i < argc; ++i)
        if (args[i]->Kind() == VALUE_REAL) g_seen.reals.push_back(args[i]->real);
    g_seen.text = argc > 1 && args[1]->Kind() == VALUE_STRING ? args[1]->str : "";
    Value_SetString(result, "done");
    return result;
}

// A script whose code fails: the error is left pending, as a failed code run leaves it.
Value& FailingScript(CInstance*, CInstance*, Value& result, int, Value**)
{
    Code_CompileErrorText("x = ;", true, 4, "unexpected symbol in the failing script");
    Value_SetReal(result, 1);
    return result;
}

ScriptTableEntry g_table[] = {{"s0", nullptr, RecordScript}, {"s1", nullptr, FailingScript}};

// Objects: 0 base, 1 child of 0, 2 grandchild of 1, 3 lone, 4 "shared" (a script shares its name).
class ResourceAssetBuiltins : public BuiltinTest
{
  protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        FormWriter w = MinimalGame();
        w.AddObject("base");
        w.AddObject("child", 0);
        w.AddObject("grandchild", 1);
        w.AddObject("lone").depth = 7;
        w.AddObject("shared");
        w.scripts = {FormScript{"scr_record", 0}, FormScript{"scr_fail", 1}, FormScript{"shared", 0}};
        w.timeLines = {FormTimeLine{"tl_main", {}}};
        CompiledGameDescriptor d{nullptr, 0, 0, 0, 2, nullptr, nullptr, g_table};
        ASSERT_TRUE(LoadContainer(w.Build(), &d));
        Error_SetTestCapture(true); // the load reset the error state and the dialogs
        ErrorDialogsEnabled = false;
        Use(ResourceFunctions_Register);
    }
    void TearDown() override
    {
        Constant_Free();
        Code_FreeArguments();
        ResetGameState();
        Sound_Reset(); // the names of sounds added at run time
        BuiltinTest::TearDown();
    }
    static bool Reported(const char* message)
    {
        return TakeError().find(message) != std::string::npos;
    }
};
} // namespace

TEST_F(ResourceAssetBuiltins, RegistersEachNameOnceInItsGroupOrder)
{
    // The legacy sound rows come with the background and font rows, before the path rows.
    const char* order[] = {"sound_exists",   "sound_delete",    "path_exists",         "path_shift",
                           "script_exists",  "script_execute",  "timeline_exists",     "timeline_moment_add_script",
                           "object_exists",  "object_set_parent", "room_exists",       "room_tile_clear",
                           "asset_get_index", "asset_get_type"};
    int32_t previous = -1;
    for (const char* name : order)
    {
        int32_t at = -1;
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            if (std::string(BuiltinFunctions[i].name) == name)
            {
                EXPECT_EQ(at, -1) << name << " twice";
                at = i;
            }
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("room_set_view", &id));
    EXPECT_EQ(Code_Function_GetArgCount(id), 16);
}

TEST_F(ResourceAssetBuiltins, AssetLookupsByName)
{
    Constant_AddReal("answer", 41);
    Constant_AddReal("answer", 42); // the later constant hides the earlier
    Constant_AddReal("base", 99);   // a resource name wins over a constant
    struct Case
    {
        const char* name;
        double index, type;
    } cases[] = {
        {"base", 0, 0},       {"shared", 4, 0},   {"scr_fail", 1, 6}, {"room0", 0, 3},
        {"tl_main", 0, 8},    {"answer", 42, -1}, {"nothing", -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CallReal("asset_get_index", {S(c.name)}), c.index) << c.name;
        EXPECT_EQ(CallReal("asset_get_type", {S(c.name)}), c.type) << c.name;
    }
    Path_Add(); // "__newpath0"
    EXPECT_EQ(CallReal("asset_get_type", {S("__newpath0")}), 5);
    // Only one string argument is looked up.
    EXPECT_EQ(CallReal("asset_get_index", {R(0)}), -1);
    EXPECT_EQ(CallReal("asset_get_type", {R(0)}), -1);
    EXPECT_EQ(TakeError(), "");
}

// Every kind's table as the game changes it: a name given at run time is found at once and by
// asset_get_index, a deleted one no more while the next keeps its own.
TEST_F(ResourceAssetBuiltins, LookupsFollowAddsAndDeletes)
{
    struct Kind
    {
        const char* prefix;
        int32_t (*find)(const char*);
        int32_t (*add)();
        bool (*remove)(int32_t); // null: the kind has no delete
    } kinds[] = {
        {"__newobject", Object_Find, Object_Add, Object_Delete},
        {"__newsprite", Sprite_Find, Sprite_AddEmpty, Sprite_Delete},
        {"__newbackground", Background_Find, Background_AddEmpty, Background_Delete},
        {"__newpath", Path_Find, Path_Add, Path_Delete},
        {"__newfont", Font_Find, [] { return Font_AddSpriteExt(-1, "", false, 0); }, Font_Delete},
        {"__newtimeline", TimeLine_Find, TimeLine_Add, TimeLine_Delete},
        {"__newroom", Room_Find, Room_Add, nullptr},
    };
    for (const Kind& k : kinds)
    {
        auto name = [&](int32_t i) { return k.prefix + std::to_string(i); };
        const int32_t a = k.add(), b = k.add();
        EXPECT_EQ(k.find(name(a).c_str()), a) << name(a);
        EXPECT_EQ(CallReal("asset_get_index", {S(name(b).c_str())}), b) << name(b);
        if (!k.remove) continue;
        EXPECT_TRUE(k.remove(a));
        EXPECT_EQ(k.find(name(a).c_str()), -1) << name(a);
        EXPECT_EQ(k.find(name(b).c_str()), b) << name(b);
    }
    // A copy is a new entry with a new name; the original keeps its own.
    const int32_t room = Room_Duplicate(0), path = Path_Duplicate(Path_Find("__newpath1"));
    EXPECT_EQ(Room_Find(("__newroom" + std::to_string(room)).c_str()), room);
    EXPECT_EQ(Room_Find("room0"), 0);
    EXPECT_EQ(Path_Find(("__newpath" + std::to_string(path)).c_str()), path);
    // A legacy sound is named by its file; deleting it forgets the name.
    const int32_t sound = Sound_Add("no_such_sound.wav", 0, false);
    const int32_t kept = Sound_Count() - 1;
    EXPECT_EQ(Sound_Find("no_such_sound.wav"), kept) << "a failed load keeps its index and name";
    EXPECT_EQ(sound, -1);
    EXPECT_TRUE(Sound_Delete(kept));
    EXPECT_EQ(Sound_Find("no_such_sound.wav"), -1);
    TakeError();
}

TEST_F(ResourceAssetBuiltins, ScriptExecutePassesItsArgumentsAndTheResult)
{
    ScriptArgumentCount = 5; // the caller's own count
    Value r = Call("script_execute", {R(0), R(7), S("ball")});
    ASSERT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_STREQ(r.str, "done");
    Value_Release(r);
    EXPECT_EQ(g_seen.argc, 2);
    EXPECT_EQ(g_seen.argumentCount, 2);
    EXPECT_EQ(g_seen.reals, std::vector<double>{7});
    EXPECT_EQ(g_seen.text, "ball");
    EXPECT_EQ(ScriptArgumentCount, 5);

    // 20 arguments after the script: the first 15 arrive.
    std::vector<Value> many{R(0.4)}; // rounds to script 0
    for (int i = 0; i < 20; ++i) many.push_back(R(i));
    Value_Release(r = Call("script_execute", std::move(many)));
    EXPECT_EQ(g_seen.argumentCount, 15);
    ASSERT_EQ(g_seen.reals.size(), 15u);
    EXPECT_EQ(g_seen.reals.back(), 14);

    // No script: an error, nothing runs.
    struct Bad
    {
        std::vector<Value> args;
    } bad[] = {{{R(9)}}, {{R(-1)}}, {{S("scr_record")}}, {{}}};
    for (Bad& b : bad)
    {
        g_seen.argc = -1;
        Value_Release(r = Call("script_execute", std::move(b.args)));
        EXPECT_TRUE(Reported("Trying to execute non-existing script."));
        EXPECT_EQ(g_seen.argc, -1);
    }

    // The script's own failure is reported again, not left pending for the caller.
    EXPECT_EQ(CallReal("script_execute", {R(1)}), 1);
    EXPECT_TRUE(Reported("unexpected symbol in the failing script"));
    EXPECT_FALSE(CodeErrorPending);
}

TEST_F(ResourceAssetBuiltins, ScriptExecuteFromScriptCodeInBothInterpreters)
{
    // A game without native scripts names script_execute by a pseudo id, which the byte-code
    // interpreter runs itself (for byte-code scripts) and the tree interpreter through the row.
    CInstance self(0, 0, 100001, 3, false);
    bool compiled = CodeCompiledBuild;
    struct Mode
    {
        bool tree, compiled;
    } modes[] = {{false, true}, {true, true}, {true, false}};
    for (const Mode& mode : modes)
    {
        SCOPED_TRACE(mode.tree ? "tree" : "byte code");
        SCOPED_TRACE(mode.compiled ? "native scripts" : "no native scripts");
        CodeUseTreeMode = mode.tree;
        CodeCompiledBuild = mode.compiled;
        g_seen = Seen();
        CCode code("script_execute(0, 7, \"ball\"); script_execute(scr_record, 1, 2, 3)", 0);
        ASSERT_TRUE(code.Compile("test"));
        Value result = Value_MakeUndefined();
        EXPECT_TRUE(Code_Execute(&self, &self, &code, result));
        Value_Release(result);
        EXPECT_EQ(g_seen.argumentCount, 3);
        EXPECT_EQ(g_seen.reals, (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(TakeError(), "");
    }
    CodeUseTreeMode = false;
    CodeCompiledBuild = compiled;
}

TEST_F(ResourceAssetBuiltins, ScriptQueries)
{
    EXPECT_EQ(CallReal("script_exists", {R(1.9)}), 1); // truncated
    EXPECT_EQ(CallReal("script_exists", {R(3)}), 0);
    EXPECT_EQ(CallText("script_get_name", {R(1)}), "scr_fail");
    EXPECT_EQ(CallText("script_name", {R(7)}), "<undefined>");
    EXPECT_EQ(CallText("script_get_text", {R(0)}), "");
}

TEST_F(ResourceAssetBuiltins, ParentChanges)
{
    // Setting an object as its own parent, or a missing object's parent, changes nothing.
    Call("object_set_parent", {R(1), R(1)});
    Call("object_set_parent", {R(40), R(0)});
    EXPECT_EQ(CallReal("object_get_parent", {R(1)}), 0);
    EXPECT_EQ(TakeError(), "");

    // A cycle or a missing parent is refused with a message; the old parent stays.
    Call("object_set_parent", {R(0), R(2)});
    EXPECT_TRUE(Reported("Creating a cycle in the parent relation."));
    Call("object_set_parent", {R(1), R(40)});
    EXPECT_TRUE(Reported("Setting a non-existing parent."));
    EXPECT_EQ(CallReal("object_get_parent", {R(0)}), -100); // the game data's "no parent"
    EXPECT_EQ(CallReal("object_get_parent", {R(1)}), 0);

    EXPECT_EQ(CallReal("object_is_ancestor", {R(2), R(0)}), 1);
    EXPECT_EQ(CallReal("object_is_ancestor", {R(2), R(2)}), 0); // the object itself does not count
    EXPECT_EQ(CallReal("object_is_ancestor", {R(40), R(0)}), -1);

    // An instance of the grandchild moves from the old ancestors' family lists to the new ones,
    // so destroying it later leaves no list holding it.
    CInstance* instance = new CInstance(0, 0, 100001, 2, true);
    CObject* base = Object_GetByIndex(0);
    CObject* lone = Object_GetByIndex(3);
    EXPECT_EQ(base->instancesWithDescendants.count, 1);
    Call("object_set_parent", {R(1.9), R(3.9)}); // both truncated: child under lone
    EXPECT_EQ(CallReal("object_get_parent", {R(1)}), 3);
    EXPECT_EQ(CallReal("object_is_ancestor", {R(2), R(3)}), 1);
    EXPECT_EQ(CallReal("object_is_ancestor", {R(2), R(0)}), 0);
    EXPECT_EQ(base->instancesWithDescendants.count, 0);
    EXPECT_EQ(lone->instancesWithDescendants.count, 1);

    // Removing the parent drops the pointer too.
    Call("object_set_parent", {R(1), R(-1)});
    EXPECT_EQ(CallReal("object_get_parent", {R(1)}), -1);
    EXPECT_EQ(Object_GetByIndex(1)->parent, nullptr);
    EXPECT_EQ(lone->instancesWithDescendants.count, 0);
    EXPECT_EQ(Object_GetByIndex(1)->instancesWithDescendants.count, 1);
    delete instance;
    EXPECT_EQ(Object_GetByIndex(1)->instancesWithDescendants.count, 0);
}

// A family takes a new parent while one of its instances waits to become another object's: the
// instance leaves the old ancestors' lists by the list it stands in, and its end leaves none
// holding it.
TEST_F(ResourceAssetBuiltins, ParentChangesWhileAnInstanceWaitsForItsNewObject)
{
    CInstance* instance = new CInstance(0, 0, 100001, 2, true);
    instance->ChangeObject(3);
    Call("object_set_parent", {R(1), R(3)});
    EXPECT_EQ(Object_GetByIndex(0)->instancesWithDescendants.count, 0);
    EXPECT_EQ(Object_GetByIndex(3)->instancesWithDescendants.count, 1);
    delete instance;
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Object_GetByIndex(k)->instancesWithDescendants.count, 0) << k;
}

TEST_F(ResourceAssetBuiltins, DeletingAnObjectLeavesNoListOrInstancePointingAtIt)
{
    CInstance* own = new CInstance(0, 0, 100001, 1, true);
    CInstance* grandchild = new CInstance(0, 0, 100002, 2, true);
    CObject* base = Object_GetByIndex(0);
    EXPECT_EQ(base->instancesWithDescendants.count, 2);
    EXPECT_EQ(CallReal("object_delete", {R(1)}), 1);
    EXPECT_EQ(own->object, nullptr);
    EXPECT_EQ(own->object_index, 1);
    EXPECT_EQ(base->instancesWithDescendants.count, 0);
    EXPECT_EQ(Object_GetByIndex(2)->parent, nullptr);
    EXPECT_EQ(CallReal("object_get_parent", {R(2)}), 1); // the index stays
    // Destroying them later touches no freed object or list node.
    delete own;
    delete grandchild;
    EXPECT_EQ(Object_GetByIndex(2)->instancesWithDescendants.count, 0);

    // An instance in no object list (deactivated here) loses its pointer too.
    CRoom live;
    Run_SetCurrentRoom(&live);
    CInstance* unlisted = new CInstance(0, 0, 100003, 3, false);
    live.deactivated.Append(unlisted);
    ASSERT_EQ(unlisted->object, Object_GetByIndex(3));
    EXPECT_EQ(CallReal("object_delete", {R(3)}), 1);
    EXPECT_EQ(unlisted->object, nullptr);
    Run_SetCurrentRoom(nullptr);
}

TEST_F(ResourceAssetBuiltins, ObjectFieldsAndTable)
{
    Call("object_set_depth", {R(3), R(2.7)});
    EXPECT_EQ(CallReal("object_get_depth", {R(3)}), 2); // truncated
    Call("object_set_depth", {R(3), R(-2.7)});
    EXPECT_EQ(CallReal("object_get_depth", {R(3)}), -2);
    Call("object_set_sprite", {R(3), R(4.5)});
    EXPECT_EQ(CallReal("object_get_sprite", {R(3)}), 4); // nearest, ties to even
    Call("object_set_mask", {R(3), R(5.5)});
    EXPECT_EQ(CallReal("object_get_mask", {R(3)}), 6);

    struct Flag
    {
        const char *set, *get;
    } flags[] = {{"object_set_solid", "object_get_solid"},
                 {"object_set_visible", "object_get_visible"},
                 {"object_set_persistent", "object_get_persistent"}};
    for (const Flag& f : flags)
    {
        Call(f.set, {R(3), R(0.5)});
        EXPECT_EQ(CallReal(f.get, {R(3)}), 1) << f.set;
        Call(f.set, {R(3), R(0.49)});
        EXPECT_EQ(CallReal(f.get, {R(3)}), 0) << f.set;
        EXPECT_EQ(CallReal(f.get, {R(40)}), -1) << f.get;
    }
    EXPECT_EQ(CallReal("object_get_physics", {R(3)}), 0);
    EXPECT_EQ(CallReal("object_get_depth", {R(40)}), -1);

    double added = CallReal("object_add", {});
    EXPECT_EQ(added, 5);
    EXPECT_EQ(CallText("object_get_name", {R(added)}), "__newobject5");
    EXPECT_EQ(CallReal("object_delete", {R(added)}), 1);
    EXPECT_EQ(CallReal("object_exists", {R(added)}), 0);
    EXPECT_EQ(CallReal("object_delete", {R(added)}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing object."));

    ConsoleCapture console;
    Call("object_event_add", {R(0), R(0), R(0), R(0)});
    Call("timeline_moment_add", {R(0), R(0), R(0)});
    EXPECT_EQ(console.Take(), "object_event_add :: deprecated function\n"
                              "timeline_moment_add :: deprecated function\n");
    // An object without that event: nothing to clear.
    Call("object_event_clear", {R(3), R(0), R(0)});
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ResourceAssetBuiltins, TimeLines)
{
    EXPECT_EQ(CallText("timeline_name", {R(0)}), "tl_main");
    EXPECT_EQ(CallReal("timeline_max_moment", {R(0)}), 0); // empty
    Call("timeline_moment_add_script", {R(0), R(30), R(0)});
    Call("timeline_moment_add_script", {R(0), R(10), R(0)});
    Call("timeline_moment_add_script", {R(0), R(30), R(1)}); // same time: the script is replaced
    EXPECT_EQ(CallReal("timeline_size", {R(0)}), 2);
    EXPECT_EQ(CallReal("timeline_max_moment", {R(0)}), 30);
    const CTimeLine* line = TimeLine_Get(0);
    EXPECT_EQ(TimeLineAction_Script(line->GetEvent(1)), 1);
    Call("timeline_moment_clear", {R(0), R(30)});
    EXPECT_EQ(CallReal("timeline_max_moment", {R(0)}), 10);
    Call("timeline_clear", {R(0)});
    EXPECT_EQ(CallReal("timeline_size", {R(0)}), 0);

    // A missing time line gives no answer at all from the counters.
    EXPECT_EQ(Call("timeline_size", {R(9)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("timeline_max_moment", {R(9)}).Kind(), VALUE_UNDEFINED);
    double added = CallReal("timeline_add", {});
    EXPECT_EQ(CallText("timeline_get_name", {R(added)}), "__newtimeline1");
    EXPECT_EQ(CallReal("timeline_delete", {R(added)}), 1);
    EXPECT_EQ(CallReal("timeline_delete", {R(added)}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing timeline."));
}

TEST_F(ResourceAssetBuiltins, Paths)
{
    EXPECT_EQ(CallReal("path_delete", {R(0)}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing path."));
    EXPECT_EQ(CallReal("path_duplicate", {R(0)}), 0);
    EXPECT_TRUE(Reported("Trying to duplicate non-existing path."));
    EXPECT_EQ(CallReal("path_get_length", {R(0)}), -1);
    EXPECT_EQ(CallReal("path_get_point_x", {R(0), R(0)}), -1);

    double p = CallReal("path_add", {});
    Call("path_set_closed", {R(p), R(0)});
    Call("path_add_point", {R(p), R(0), R(0), R(100)});
    Call("path_add_point", {R(p), R(30), R(40), R(50)});
    EXPECT_EQ(CallReal("path_get_number", {R(p)}), 2);
    EXPECT_EQ(CallReal("path_get_closed", {R(p)}), 0);
    EXPECT_EQ(CallReal("path_get_length", {R(p)}), 50);
    EXPECT_EQ(CallReal("path_get_point_y", {R(p), R(1)}), 40);
    EXPECT_EQ(CallReal("path_get_x", {R(p), R(1)}), 30);
    Call("path_shift", {R(p), R(1), R(2)});
    EXPECT_EQ(CallReal("path_get_point_x", {R(p), R(1)}), 31);

    // Appending to or from a missing path names which one is missing.
    Call("path_append", {R(9), R(p)});
    EXPECT_TRUE(Reported("Appending to non-existing path."));
    Call("path_append", {R(p), R(9)});
    EXPECT_TRUE(Reported("Appending a non-existing path."));
    Call("path_append", {R(p), R(p)}); // onto itself: the points twice
    EXPECT_EQ(CallReal("path_get_number", {R(p)}), 4);
    Call("path_assign", {R(p), R(9)});
    EXPECT_TRUE(Reported("Error assigning a path."));

    double copy = CallReal("path_duplicate", {R(p)});
    EXPECT_EQ(CallReal("path_get_number", {R(copy)}), 4);
    EXPECT_EQ(CallReal("path_delete", {R(copy)}), 1);
    EXPECT_EQ(CallReal("path_exists", {R(copy)}), 0);
}

TEST_F(ResourceAssetBuiltins, LegacySounds)
{
    EXPECT_EQ(CallReal("sound_exists", {R(0)}), 0);
    EXPECT_EQ(CallText("sound_get_name", {R(0)}), "<undefined>");
    EXPECT_EQ(CallReal("sound_get_kind", {R(0)}), -1);
    EXPECT_EQ(CallReal("sound_get_preload", {R(0)}), -1);
    Call("sound_replace", {R(0), S("a.wav"), R(0), R(0)});
    EXPECT_TRUE(Reported("Trying to replace non-existing sound."));
    Call("sound_delete", {R(0)});
    EXPECT_TRUE(Reported("Trying to delete non-existing sound."));
    Call("sound_discard", {R(0)});
    Call("sound_restore", {R(0)});
    EXPECT_EQ(TakeError(), "");
    // A file that cannot be read: -1, as the table answers.
    EXPECT_EQ(CallReal("sound_add", {S("no-such-sound.wav"), R(0), R(0)}), -1);
    int32_t count = Sound_Count();

    // With the audio engine in use the legacy table does not change.
    g_UseNewAudio = true;
    EXPECT_EQ(Call("sound_add", {S("no-such-sound.wav"), R(0), R(0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("sound_delete", {R(0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Sound_Count(), count);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(CallReal("sound_exists", {R(0)}), 0); // no audio asset 0
    EXPECT_EQ(CallText("sound_get_name", {R(0)}), "<undefined>");
}

TEST_F(ResourceAssetBuiltins, TemplateRoomEdits)
{
    int32_t background = Background_AddEmpty();
    CRoom* room = Room_Get(0);

    // The background is tested before the room.
    EXPECT_EQ(CallReal("room_tile_add", {R(5), R(background + 3), R(0), R(0), R(16), R(16), R(0), R(0), R(0)}), -1);
    EXPECT_TRUE(Reported("Background does not exist."));
    EXPECT_EQ(CallReal("room_tile_add", {R(5), R(background), R(0), R(0), R(16), R(16), R(0), R(0), R(0)}), -1);
    EXPECT_EQ(TakeError(), "");

    struct Tile
    {
        double alpha;
        uint32_t colour;
    } tiles[] = {{0.5, 0x7FFFFFFFu}, {2, 0xFFFFFFFFu}, {-1, 0x00FFFFFFu}, {std::nan(""), 0x00FFFFFFu}};
    for (const Tile& t : tiles)
    {
        double id = CallReal("room_tile_add_ext", {R(0), R(background), R(1), R(2), R(16), R(16), R(10.7), R(20),
                                                    R(5), R(2), R(3), R(t.alpha)});
        ASSERT_GE(id, 0);
        const RoomTileRecord& rec = room->tile_records[room->tile_record_count - 1];
        EXPECT_EQ(rec.colour, t.colour) << t.alpha;
        EXPECT_EQ(rec.id, int32_t(id));
        EXPECT_EQ(rec.x, 10);
        EXPECT_EQ(rec.xscale, 2);
    }
    Call("room_tile_clear", {R(0)});
    EXPECT_EQ(room->tile_record_count, 0);

    EXPECT_EQ(CallReal("room_instance_add", {R(5), R(0), R(0), R(0)}), -1);
    EXPECT_GT(CallReal("room_instance_add", {R(0), R(8), R(9), R(3)}), 0);
    EXPECT_EQ(room->instance_record_count, 1);
    EXPECT_EQ(room->instance_records[0].object, 3);
    Call("room_instance_clear", {R(0)});
    EXPECT_EQ(room->instance_record_count, 0);

    Call("room_set_background", {R(0), R(2), R(1), R(0.4), R(background), R(3.5), R(4), R(0), R(1), R(1.5), R(0),
                                 R(0.25)});
    room->backgrounds[2].xscale = 5; // set again to 1 by the next call
    Call("room_set_background", {R(0), R(2), R(1), R(0.4), R(background), R(3.5), R(4), R(0), R(1), R(1.5), R(0),
                                 R(0.25)});
    const RoomBackground& b = room->backgrounds[2];
    EXPECT_TRUE(b.visible);
    EXPECT_FALSE(b.foreground);
    EXPECT_FALSE(b.htiled);
    EXPECT_EQ(b.x, 3.5f);
    EXPECT_EQ(b.hspeed, 1.5f);
    EXPECT_EQ(b.alpha, 0.25f);
    EXPECT_EQ(b.xscale, 1.0f);
    Call("room_set_background", {R(0), R(8), R(1), R(1), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0)}); // no layer 8

    Call("room_set_view", {R(0), R(1), R(1), R(10.5), R(11.5), R(100), R(80), R(1), R(2), R(200), R(160), R(5),
                           R(6), R(7), R(8), R(3)});
    const RoomView& v = room->views[1];
    EXPECT_EQ(v.xview, 10.0f); // rounded to even
    EXPECT_EQ(v.yview, 12.0f);
    EXPECT_EQ(v.wport, 200);
    EXPECT_EQ(v.object, 3);

    Call("room_set_caption", {R(0), S("Hole 1")});
    Call("room_set_code", {R(0), S("score = 0;")});
    Call("room_set_background_colour", {R(0), R(0x123456), R(0)});
    Call("room_set_width", {R(0), R(320.5)});
    EXPECT_STREQ(room->caption, "Hole 1");
    EXPECT_STREQ(room->code_text, "score = 0;");
    EXPECT_EQ(room->colour, 0x123456);
    EXPECT_FALSE(room->show_colour);
    EXPECT_EQ(room->width, 320);

    // A duplicate carries the edits; missing rooms report.
    double copy = CallReal("room_duplicate", {R(0)});
    EXPECT_STREQ(Room_Get(int32_t(copy))->code_text, "score = 0;");
    EXPECT_EQ(CallText("room_get_name", {R(copy)}), "__newroom1");
    EXPECT_EQ(CallReal("room_duplicate", {R(9)}), 0);
    EXPECT_TRUE(Reported("Trying to duplicate non-existing room."));
    Call("room_assign", {R(9), R(0)});
    EXPECT_TRUE(Reported("Error assigning a room."));
}

TEST_F(ResourceAssetBuiltins, TemplateCodesOutliveClearsAndAssignsForTheirDuplicates)
{
    // A template with creation code and an instance record with code; a duplicate shares both.
    FormWriter w = MinimalGame();
    w.AddObject("thing");
    w.rooms[0]->creationText = "y = 2;";
    w.rooms[0]->instances.push_back(FormRoomInstance{});
    w.rooms[0]->instances.back().creationText = "x = 1;";
    ASSERT_TRUE(LoadContainer(w.Build()));
    Error_SetTestCapture(true);
    ErrorDialogsEnabled = false;
    Use(ResourceFunctions_Register);
    CRoom* room = Room_Get(0);
    ASSERT_EQ(room->instance_record_count, 1);
    ASSERT_NE(room->instance_codes[0], nullptr);
    ASSERT_NE(room->creation_code, nullptr);
    int32_t copy = int32_t(CallReal("room_duplicate", {R(0)}));
    CRoom* duplicate = Room_Get(copy);
    EXPECT_EQ(duplicate->instance_codes[0], room->instance_codes[0]);
    EXPECT_EQ(duplicate->creation_code, room->creation_code);

    Call("room_instance_clear", {R(0)});
    EXPECT_EQ(room->instance_record_count, 0);
    // Replacing the template deletes its record; the duplicate's codes stay alive (ASan would
    // see freed objects here).
    Call("room_assign", {R(0), R(CallReal("room_add", {}))});
    EXPECT_EQ(TakeError(), "");
    EXPECT_NE(duplicate->instance_codes[0]->m_text, nullptr);
    EXPECT_NE(duplicate->creation_code->m_text, nullptr);
    Call("room_instance_clear", {R(copy)});
    EXPECT_EQ(duplicate->instance_record_count, 0);
}

TEST_F(ResourceAssetBuiltins, OddArgumentsNeverCrash)
{
    // Every row of these groups with every argument alike: existing indexes (0), missing ones,
    // reals that convert to no integer, texts. Errors are reported; nothing may crash or leak.
    Use([] {
        ResourceSounds_Register();
        ResourceAssets_Register();
    });
    std::vector<Value (*)()> odd = {
        [] { return R(0); },     [] { return R(-1); },    [] { return R(std::nan("")); },
        [] { return R(1e300); }, [] { return R(-1e300); }, [] { return R(2147483648.0); },
        [] { return S("x"); },   [] { return Value_MakeUndefined(); }};
    int32_t rows = BuiltinFunctionCount;
    for (int32_t row = 0; row < rows; ++row)
    {
        std::string name = BuiltinFunctions[row].name;
        int32_t count = BuiltinFunctions[row].argCount < 0 ? 3 : BuiltinFunctions[row].argCount;
        for (auto make : odd)
        {
            std::vector<Value> args;
            for (int32_t k = 0; k < count; ++k) args.push_back(make());
            Value r = Call(name.c_str(), std::move(args));
            Value_Release(r);
            TakeError();
        }
    }
    EXPECT_EQ(BuiltinFunctionCount, rows);
}

TEST_F(ResourceAssetBuiltins, MarkSpriteInstancesDirtiesTheirBoxes)
{
    CRoom live;
    Run_SetCurrentRoom(&live);
    CInstance* a = live.CreateInstance(0, 0, 3);
    CInstance* b = live.CreateInstance(0, 0, 3);
    a->sprite_index = 4;
    b->sprite_index = 5;
    a->bbox_dirty = b->bbox_dirty = false;
    EXPECT_EQ(Room_MarkSpriteInstances(4), 0);
    EXPECT_TRUE(a->bbox_dirty);
    EXPECT_FALSE(b->bbox_dirty);
    Run_SetCurrentRoom(nullptr);
    EXPECT_EQ(Room_MarkSpriteInstances(4), 0); // no room: nothing to mark
}
