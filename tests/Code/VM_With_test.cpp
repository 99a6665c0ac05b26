// Instance variables read and written inside `with` over many instances, while the instances and
// their lists change under the loop: byte code, byte code on the general routines (a step budget),
// source text compiled at load, and source text on the tree interpreter give the same transcript.
#include "Code/Code_Variable.h"
#include "Object/Object_Main.h"
#include "Script/Script_Main.h"
#include "Runner/ScriptGameKit.h"
#include "ScriptPack.h"
#include "Variable/Variable_Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// What changes, where: step code before the loop, inside it after the updates (for every instance
// of obj_base and its child obj_unit) and after it; between frames the test may declare "b" global
// as a later compiled `globalvar b` would.
struct Change
{
    const char* what;
    const char* before;
    const char* inside;
    bool declareLater = false;
    // The tree differs here on its own account: instance_change reaches the new object's list
    // only at the frame's end there.
    bool tree = true;
    // Every other instance makes its variables in the other order (its list laid out otherwise).
    bool mixedOrder = false;
};

// The game around a change: three obj_base instances and six of obj_unit (whose create event is its
// parent's), made by the controller, walked each frame by a `with` that updates their own variables,
// other's, a global, and its own through its id. The transcript has a line a frame and a line an
// instance; the order in which `with` meets the instances is not what is tested here.
std::string Description(const Change& c)
{
    return std::string(R"(
@object obj_base
@event create
)") + (c.mixedOrder ? "if (x mod 2 == 1) { b = 2; a = 1; }\n" : "") +
           R"(
a = 1;
b = 2;
@object obj_unit parent=obj_base
@object obj_alt
@event create
a = 100;
c = 5;
@object obj_ctl
@event create
var k, n;
seen = 0;
global.f = 0;
global.total = 0;
global.save = buffer_create(4096, 1, 1);
for (k = 0; k < 9; k += 1)
{
    if (k < 3) n = instance_create(k, 0, obj_base); else n = instance_create(k, 0, obj_unit);
    n.a = k;
    n.b = k * 2;
}
@event step
var k, n, s, me;
s = 0;
)" + c.before +
           R"(
with (obj_base)
{
    a += 1;
    b = (b + a * 3) mod 1000;
    me = id;
    s += a + me.a;
    other.seen += 1;
    global.total += a;
)" + c.inside +
           R"(
}
with (obj_alt) c += a;
out("frame", global.f, s, seen, global.total, instance_number(obj_base), instance_number(obj_alt));
with (obj_base) out(object_index, a, b);
with (obj_alt) out(a, c);
global.f += 1;
@room r
@instance obj_ctl 0 0
)";
}

enum class Path
{
    ByteCode,
    GeneralRoutines, // byte code under a step budget: every record runs its general routine
    SourceText,
    Tree,
};

const char* const kPathNames[] = {"byte code", "general routines", "source text", "tree"};

struct WithTest : testing::Test
{
    ScriptGameKit kit; // its end clears the last game (room, objects, scripts, code, data)

    // Plays the change's game for six frames on a path: the transcript, and the error report if any.
    std::string Play(const Change& c, Path path) { return Play(Description(c), path, c.declareLater); }

    std::string Play(const std::string& description, Path path, bool declareLater = false)
    {
        // The build records the names declared global in this process: none from an earlier play.
        Variable_InitGlobals();
        ScriptPackGame game;
        std::string error;
        if (!ScriptPack_Parse(description, game, error)) return "parse: " + error;
        game.sourceText = path == Path::SourceText || path == Path::Tree;
        std::vector<uint8_t> bytes;
        if (!ScriptPack_Build(game, bytes, error)) return "build: " + error;
        if (!kit.Load(bytes, path == Path::Tree)) return "the game did not load";
        VMStepBudget = path == Path::GeneralRoutines ? int64_t{1} << 40 : 0;
        Run_Start();
        for (int f = 0; f < 6; ++f)
        {
            if (f == 3 && declareLater)
            {
                const int32_t b = Code_Variable_FindOrAdd("b");
                Variable_DeclareGlobal(b);
                Value v = Value_MakeReal(7);
                Variable_SetGlobal(b, ARRAY_INDEX_NONE, v);
            }
            Run_Frame();
        }
        VMStepBudget = 0;
        Run_FinishGame();
        Runner_SetRunning(false);
        CodeUseTreeMode = false;
        std::string out = SortedFrames(ScriptTranscript());
        const char* report = Error_LastReportForTest();
        if (report && *report) out += std::string(" error: ") + report;
        return out;
    }
};
} // namespace

TEST_F(WithTest, InstanceVariablesFollowEveryChangeOfTheInstances)
{
    const Change kChanges[] = {
        {"nothing changes", "", ""},
        {"variables added by variable_local_set", "",
         "if (a mod 3 == 0) variable_local_set('late', b);\n"
         "if (variable_local_exists('late')) { late += 1; s += late; }"},
        {"one list grown past its buckets", "",
         "if (a == 4) for (k = 0; k < 90; k += 1) variable_local_set('g' + string(k), k);\n"
         "if (variable_local_exists('g89')) s += g89 + a;"},
        {"instances created inside the loop", "", "if (a mod 4 == 0) { n = instance_create(0, 0, obj_unit); n.a = a + 1; }"},
        {"instances destroyed inside the loop and others made", "",
         "if (global.f mod 2 == 1 && a mod 5 == 0) instance_destroy();\n"
         "else if (global.f mod 2 == 0 && a mod 3 == 0) { n = instance_create(0, 0, obj_base); n.b = a; }"},
        {"instance_change inside the loop", "",
         "if (object_index == obj_unit && a mod 2 == 0) { instance_change(obj_alt, true); s += a + c; }", false, false},
        {"game_load between the loops", "if (global.f == 0) game_save_buffer(global.save);\n"
                                        "if (global.f == 2) game_load_buffer(global.save);",
         "if (global.f == 1) b += 500;"},
        {"b declared global later", "", "", true},
        {"every other instance made its variables in the other order", "", "", false, true, true},
        {"the same with variables added by variable_local_set", "",
         "if (a mod 3 == 0) variable_local_set('late', b);\n"
         "if (variable_local_exists('late')) { late += 1; s += late; }",
         false, true, true},
    };
    for (const Change& c : kChanges)
    {
        const std::string expected = Play(c, Path::ByteCode);
        EXPECT_EQ(expected.find("error"), std::string::npos) << c.what << ": " << expected;
        EXPECT_NE(expected.find("frame,5,"), std::string::npos) << c.what << ": six frames ran: " << expected;
        for (Path path : {Path::GeneralRoutines, Path::SourceText, Path::Tree})
        {
            if (path == Path::Tree && !c.tree) continue;
            EXPECT_EQ(Play(c, path), expected) << c.what << ", " << kPathNames[static_cast<int>(path)];
        }
    }
}

// Withs nested in one run and in the runs of a recursive script each walk their own set, frame
// after frame, while the lists of ended withs serve the next ones: every with sees all three
// instances once, whatever runs inside it.
TEST_F(WithTest, NestedAndRecursiveWithsWalkTheirOwnSets)
{
    const char* description = R"(
@script scr_walk
var seen, inner;
seen = 0;
with (obj_a)
{
    inner = 0;
    with (obj_a) inner += power(2, a);
    seen += power(2, a) + 8 * (inner != 7);
    if (argument0 < 3) scr_walk(argument0 + 1);
}
out(argument0, seen);
@object obj_a
@object obj_ctl
@event create
var k;
for (k = 0; k < 3; k += 1) { n = instance_create(k, 0, obj_a); n.a = k; }
@event step
out("frame", 0);
scr_walk(1);
@room r
@instance obj_ctl 0 0
)";
    // A frame's lines, sorted: one call at depth 1, three at 2, nine at 3.
    std::string frame = "frame,0;1,7;";
    for (int k = 0; k < 3; ++k) frame += "2,7;";
    for (int k = 0; k < 9; ++k) frame += "3,7;";
    for (Path path : {Path::ByteCode, Path::GeneralRoutines, Path::SourceText, Path::Tree})
    {
        const std::string transcript = Play(description, path);
        EXPECT_EQ(transcript.find("error"), std::string::npos) << kPathNames[static_cast<int>(path)] << ": " << transcript;
        EXPECT_EQ(transcript.size(), frame.size() * 6) << kPathNames[static_cast<int>(path)] << ": " << transcript;
        for (size_t at = 0; at + frame.size() <= transcript.size(); at += frame.size())
            EXPECT_EQ(transcript.substr(at, frame.size()), frame) << kPathNames[static_cast<int>(path)];
    }
}
