// Games whose logic is byte code or source text, run by a runner that links QUENBO's compiled
// logic as `vantor` does: the compiled logic binds only to a data file without logic of its own;
// instances of the other games keep their variables in lists, on every path (byte code, source
// text, source text on the tree interpreter); globalvar names hold across code entries; and a
// quit ends a game stuck in a script loop, and a quit signal the whole process.
#include "Runner/ChildRun.h"
#include "Runner/ScriptGameKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
enum class Path
{
    ByteCode,
    SourceText,
    Tree, // source text on the tree interpreter ("-oldexec")
};

const char* PathName(Path p)
{
    return p == Path::ByteCode ? "byte code" : p == Path::SourceText ? "source text" : "tree";
}

struct EventCode
{
    int32_t type, number;
    const char* text;
};

struct Program
{
    const char* what;
    const char* roomCode;
    std::vector<const char*> instanceCode; // one room instance of "obj" each, with this creation code
    const char* expected;
    std::vector<EventCode> events = {}; // of "obj": byte code only (the data file names event code by index)
    int frames = 1;
};

// The game of a program: one room, object 0 "obj" and the room's instances of it. Byte code is
// compiled instance code first, then the room's code.
std::vector<uint8_t> BuildGame(const Program& p, Path path, std::string& error)
{
    // Compiling here declares globals in this process: a declaration left by an earlier game must
    // not reach this one's code.
    Variable_InitGlobals();
    FormWriter w = MinimalGame();
    w.header.projectName = "ScriptGames";
    FormObject& object = w.AddObject("obj");
    const bool text = path != Path::ByteCode;
    for (const EventCode& e : p.events)
        object.events[e.type].push_back({e.number, Kit_AddByteCode(w, "event", e.text, error)});
    for (size_t k = 0; k < p.instanceCode.size(); ++k)
    {
        FormRoomInstance n;
        n.id = 100001 + static_cast<int32_t>(k);
        n.x = 10 * static_cast<int32_t>(k);
        const std::string code = p.instanceCode[k];
        if (text) n.creationText = code;
        else if (!code.empty()) n.creationCode = Kit_AddByteCode(w, "inst_" + std::to_string(k), code, error);
        w.rooms[0]->instances.push_back(n);
    }
    w.header.lastInstanceId = 100000 + static_cast<uint32_t>(p.instanceCode.size());
    if (text)
    {
        w.rooms[0]->creationText = p.roomCode;
        w.header.flags |= GAME_HEADER_SOURCE_TEXT;
    }
    else
        w.rooms[0]->creationCode = Kit_AddByteCode(w, "room0_creation", p.roomCode, error);
    return w.Build();
}
} // namespace

TEST(ScriptGames, ProgramsGiveTheSameOutputOnEveryPath)
{
    ScriptGameKit kit;
    const Program programs[] = {
        {"variables on self", "a = 1; out(a); a += 1; b[2] = a; out(b[2], b[0]);", {}, "1;2,0;"},
        {"variables on a created instance",
         "i = instance_create(0, 0, obj); i.v = 2; i.w[1] = 5; out(i.v, i.w[1]); with (i) v += 1; out(i.v);", {},
         "2,5;3;"},
        {"with over several instances, other",
         "a = 7; for (k = 0; k < 3; k += 1) instance_create(k, 0, obj);"
         "s = 0; with (obj) { v = x * 10 + other.a; other.s += v; } out(s);",
         {},
         "51;"},
        {"room instances' creation code", "t = 0; with (obj) other.t += v; out(t, (100002).v);", {"v = 5;", "v = 6;"},
         "11,6;"},
        {"globalvar in one entry", "globalvar g; g = 4; with (instance_create(0, 0, obj)) out(g); out(global.g);", {},
         "4;4;"},
        {"globalvar declared in another entry", "out(g, global.g); with (obj) out(g);", {"globalvar g; g = 3;"},
         "3,3;3;"},
        {"undefined results",
         "m = ds_map_create(); l = ds_list_create(); out(ds_map_find_value(m, 'x'), ds_list_find_value(l, 0));", {},
         "undefined,undefined;"},
    };
    for (const Program& p : programs)
        for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
        {
            std::string error;
            const std::vector<uint8_t> bytes = BuildGame(p, path, error);
            ASSERT_EQ(error, "") << p.what;
            EXPECT_EQ(kit.Play(bytes, path == Path::Tree, p.frames), p.expected) << p.what << ", " << PathName(path);
        }
}

// A with visits the instances it collected as it started; one its body destroyed for an earlier
// instance is skipped on the tree when its turn comes, and still visited on byte code.
TEST(ScriptGames, WithOnTheTreeSkipsAnInstanceDestroyedEarlierInTheLoop)
{
    ScriptGameKit kit;
    const Program p{"with destroying the others",
                    "for (k = 0; k < 3; k += 1) instance_create(k, 0, obj);"
                    "n = 0; with (obj) { other.n += 1; with (obj) if (id != other.id) instance_destroy(); } out(n);",
                    {},
                    ""};
    for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
    {
        std::string error;
        const std::vector<uint8_t> bytes = BuildGame(p, path, error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(kit.Play(bytes, path == Path::Tree, p.frames), path == Path::Tree ? "1;" : "3;") << PathName(path);
    }
}

// Events, alarms and user events with instance variables (byte code: the data file gives event
// code only by index).
TEST(ScriptGames, EventsKeepTheirInstancesVariables)
{
    ScriptGameKit kit;
    const Program p{"events",
                    "",
                    {""},
                    "3,6,1;destroyed,1;",
                    {{EVENT_CREATE, 0, "hp = 3; n = 0; alarm[0] = 2; event_user(0);"},
                     {EVENT_OTHER, 10, "u = hp * 2;"},
                     {EVENT_STEP, 0, "n += 1;"},
                     {EVENT_ALARM, 0, "out(hp, u, n); instance_destroy();"},
                     {EVENT_DESTROY, 0, "out('destroyed', n); game_end();"}},
                    10};
    std::string error;
    const std::vector<uint8_t> bytes = BuildGame(p, Path::ByteCode, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(kit.Play(bytes, false, p.frames), p.expected);
}

// The compiled logic (slots, global slots, script table) stays with a data file that carries no
// logic of its own; one with byte code or source text gets none of it.
TEST(ScriptGames, CompiledLogicBindsOnlyToDataWithoutLogicOfItsOwn)
{
    ScriptGameKit kit;
    struct Case
    {
        const char* what;
        bool byteCode, sourceText, bound;
    } cases[] = {
        {"no logic of its own", false, false, true},
        {"byte code", true, false, false},
        {"source text", false, true, false},
    };
    for (const Case& c : cases)
    {
        FormWriter w = MinimalGame();
        std::string error;
        if (c.byteCode) w.rooms[0]->creationCode = Kit_AddByteCode(w, "room", "a = 1;", error);
        if (c.sourceText) w.header.flags |= GAME_HEADER_SOURCE_TEXT;
        const std::vector<uint8_t> bytes = w.Build();
        CompiledGameDescriptor compiled{};
        CompiledGame_FillDescriptor(&compiled);
        ASSERT_TRUE(LoadContainer(bytes, &compiled)) << c.what;
        EXPECT_EQ(Game_UsesCompiledScripts(), c.bound) << c.what;
        EXPECT_EQ(GlobalSlots != nullptr, c.bound) << c.what;
        CInstance instance(0.0f, 0.0f, 100001, -1, false);
        EXPECT_EQ(instance.slots != nullptr, c.bound) << c.what;
        EXPECT_EQ(instance.variables != nullptr, !c.bound) << c.what;
    }
}

namespace
{
std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder with a tool-made game in both forms: bytecode.win and source.win.
struct PackedGames
{
    std::filesystem::path dir;
    explicit PackedGames(const std::string& roomCode) : PackedGames("", roomCode) {}
    // A description: its declarations, then one room with this creation code.
    PackedGames(const std::string& declarations, const std::string& roomCode)
    {
        dir = std::filesystem::temp_directory_path() /
              ("vantor_script_games_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "game.txt") << declarations << "@room rm\n" << roomCode << "\n";
    }
    ~PackedGames() { std::filesystem::remove_all(dir); }
    bool Pack() const
    {
        const std::string tool = std::string(VANTOR_BINARY_DIR) + "/script_pack ";
        const std::string in = (dir / "game.txt").string();
        return std::system((tool + in + " " + (dir / "bytecode.win").string()).c_str()) == 0 &&
               std::system((tool + "--source " + in + " " + (dir / "source.win").string()).c_str()) == 0;
    }
    // Another game beside these, in byte code only: NAME.win, one room with this creation code.
    bool PackOther(const std::string& name, const std::string& roomCode) const
    {
        const std::filesystem::path in = dir / (name + ".txt");
        std::ofstream(in) << "@room rm\n" << roomCode << "\n";
        const std::string tool = std::string(VANTOR_BINARY_DIR) + "/script_pack ";
        return std::system((tool + in.string() + " " + (dir / (name + ".win")).string()).c_str()) == 0;
    }
    // The vantor command for one path, headless. timeout(1) kills it `killAfter` seconds after it
    // (or whoever signals timeout) asked it to end.
    std::string Command(Path path, int killAfter = 10) const
    {
        return "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME=" + dir.string() +
               " VANTOR_UNATTENDED=1 ASAN_OPTIONS=detect_leaks=0 timeout -k " + std::to_string(killAfter) + " 120 " +
               VANTOR_BINARY_DIR +
               "/vantor -game " + (dir / (path == Path::ByteCode ? "bytecode.win" : "source.win")).string() +
               (path == Path::Tree ? " -oldexec" : "");
    }
};
} // namespace

// The runner as a user runs it: a tool-made game whose room code keeps a variable on its instance.
TEST(ScriptGames, RunnerPrintsAnInstanceVariableOnEveryPath)
{
    PackedGames games("a = 1;\nshow_debug_message(a);\ngame_end();");
    ASSERT_TRUE(games.Pack());
    for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
    {
        const std::filesystem::path log = games.dir / "run.log";
        const int status = std::system((games.Command(path) + " >" + log.string() + " 2>&1").c_str());
        const std::string output = ReadText(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << PathName(path) << "\n" << output;
        EXPECT_NE(output.find("\n1\n"), std::string::npos) << PathName(path) << "\n" << output;
    }
}

// A globalvar name is global in every code entry of a tool-made game, also in one the tool compiles
// before the entry that declares it (objects' events before rooms' code). The tree declares the name
// only when the statement runs, after the create event here.
TEST(ScriptGames, GlobalvarHoldsInEntriesCompiledBeforeItsDeclaration)
{
    PackedGames games("@object ctl\n@event create\ng = 5;\n",
                      "globalvar g;\nshow_debug_message(global.g);\nwith (ctl) g += 1;\n"
                      "show_debug_message(g);\ngame_end();\n@instance ctl 0 0");
    ASSERT_TRUE(games.Pack());
    for (Path path : {Path::ByteCode, Path::SourceText})
    {
        const std::filesystem::path log = games.dir / "run.log";
        const int status = std::system((games.Command(path) + " >" + log.string() + " 2>&1").c_str());
        const std::string output = ReadText(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << PathName(path) << "\n" << output;
        EXPECT_NE(output.find("\n5\n6\n"), std::string::npos) << PathName(path) << "\n" << output;
    }
}

// SIGTERM ends a game stuck in an endless loop in its room code, on both interpreters, as it ends
// a game between frames: the run ends normally.
TEST(ScriptGames, QuitEndsAGameStuckInALoop)
{
    PackedGames games("var n;\nshow_debug_message('spinning');\nn = 0;\nwhile (true) { n += 1; }");
    ASSERT_TRUE(games.Pack());
    for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
    {
        std::string output;
        const int status = RunUntilPrinted(games.Command(path), "spinning\n", &output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << PathName(path) << "\n" << output;
    }
}

namespace
{
// A run that a quit signal ends must end this long after it at most: far less than any loop below
// would take to end by itself, far more than a slow machine needs to leave it.
constexpr int kQuitLimitSeconds = 60;

std::string Tail(const std::string& output)
{
    return output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
}
} // namespace

// One quit signal ends a game whose loop calls a long built-in in every round (each loop has
// 100,000 rounds: hours of work): the script is left after the call the signal came in, the
// game's end events run, the run exits 0, and the file each round writes again is as it was when
// the signal came (whole: never a cut text). SIGTERM and SIGINT on both interpreters.
TEST(ScriptGames, AQuitSignalLeavesALoopOfLongBuiltins)
{
    const struct
    {
        const char* what;
        const char* data;  // made once, before the first round
        const char* round; // run once before the signal, then in the loop
        const char* file;  // what the round writes whole (in the save area), or null
    } cases[] = {
        {"game_save", "global.big = string_repeat('x', 8000000);", "game_save('s.sav');", "s.sav"},
        {"file_text_write_string", "global.big = string_repeat('x', 8000000);",
         "f = file_text_open_write('t.txt'); file_text_write_string(f, global.big); file_text_close(f);", "t.txt"},
        {"ini_close", "global.big = string_repeat('x', 8000000);",
         "ini_open('c.ini'); ini_write_string('s', 'k', global.big); ini_close();", "c.ini"},
        {"string() of a shared tree", "a = 0; a[0] = 1; repeat (18) { b = 0; b[0] = a; b[1] = a; a = b; }",
         "f = file_text_open_write('w.txt'); file_text_write_string(f, string(a)); file_text_close(f);", "w.txt"},
        {"string_repeat", "", "s = string_repeat('ab', 4000000);", nullptr},
    };
    int k = 0;
    for (const auto& c : cases)
    {
        PackedGames games("@object ender\n@event game_end\nshow_debug_message('game end ran');\n",
                          std::string(c.data) + "\n" + c.round + "\nshow_debug_message('start');\nrepeat (100000)\n{\n" +
                              c.round + "\n}\nshow_debug_message('looped');\n@instance ender 0 0");
        ASSERT_TRUE(games.Pack()) << c.what;
        for (Path path : {Path::ByteCode, Path::Tree})
        {
            const int signal = ++k % 2 ? SIGTERM : SIGINT;
            const std::filesystem::path file = games.dir / ".local/share/ScriptPack" / (c.file ? c.file : "");
            std::string before;
            const SignalledRun run = RunAndSignal(games.Command(path, 2 * kQuitLimitSeconds), "start\n", signal,
                                                  kQuitLimitSeconds,
                                                  [&] { before = c.file ? ReadText(file) : ""; });
            const std::string where = std::string(c.what) + ", " + PathName(path) + ", signal " +
                                      std::to_string(signal) + ", " + std::to_string(run.secondsToEnd) + " s\n" +
                                      Tail(run.output);
            EXPECT_GE(run.secondsToEnd, 0.0) << where;
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << where;
            EXPECT_EQ(run.output.find("looped"), std::string::npos) << where;
            EXPECT_NE(run.output.find("game end ran"), std::string::npos) << where;
            if (c.file)
            {
                EXPECT_GT(before.size(), 1000000u) << where;
                EXPECT_TRUE(ReadText(file) == before) << where;
            }
        }
    }
}

// A quit signal asks the whole process to end: no game follows the one it came in, neither the
// game to return to (-exit), nor one it asked for (tbg_player_run), nor itself again
// (game_restart).
TEST(ScriptGames, AQuitSignalEndsTheProcessNotOnlyTheGame)
{
    const struct
    {
        const char* what;
        const char* roomCode; // prints "start" once, then loops
        bool exitToOther;     // started with -exit other.win
    } cases[] = {
        {"-exit", "show_debug_message('start');\nwhile (true) {}", true},
        {"tbg_player_run", "tbg_player_run('other.win', '', 0, 0);\nshow_debug_message('start');\nwhile (true) {}",
         false},
        {"game_restart", "game_restart();\nshow_debug_message('start');\nwhile (true) {}", false},
    };
    int k = 0;
    for (const auto& c : cases)
    {
        PackedGames games(c.roomCode);
        ASSERT_TRUE(games.Pack() && games.PackOther("other", "show_debug_message('other game');\ngame_end();"))
            << c.what;
        for (Path path : {Path::ByteCode, Path::Tree})
        {
            const int signal = ++k % 2 ? SIGTERM : SIGINT;
            const std::string command =
                games.Command(path, 2 * kQuitLimitSeconds) +
                (c.exitToOther ? " -exit " + (games.dir / "other.win").string() : "");
            const SignalledRun run = RunAndSignal(command, "start\n", signal, kQuitLimitSeconds);
            const std::string where = std::string(c.what) + ", " + PathName(path) + ", signal " +
                                      std::to_string(signal) + ", " + std::to_string(run.secondsToEnd) + " s\n" +
                                      Tail(run.output);
            EXPECT_GE(run.secondsToEnd, 0.0) << where;
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << where;
            EXPECT_EQ(run.output.find("other game"), std::string::npos) << where;
            EXPECT_EQ(run.output.find("start\n"), run.output.rfind("start\n")) << where;
        }
    }
}

// The rules docs/making-games.md states for reading arrays, 2-D indexes, "#" comments and `+=` with
// a call that changes its target, and the exit codes README.md states, as a user meets them: a
// tool-made game run by vantor on every path. A fatal error ends the run at once.
TEST(ScriptGames, DocumentedRulesHoldOnEveryPath)
{
    struct Case
    {
        const char* declarations;
        const char* roomCode;
        const char* byteCode; // printed on byte code and source text
        const char* tree;     // printed on the tree
        int exitCode;         // of every path
        int treeExitCode = -1; // of the tree, where it differs
    } cases[] = {
        // Only array_get reads outside an array as 0.
        {"", "a[0] = 1;\na[1] = 2;\nshow_debug_message(array_get(a, 5));\na[4] = 7;\nshow_debug_message(a[3] + a[4]);"
             "\nshow_debug_message(a[5]);",
         "\n0\n7\n", "\n0\n7\n", 255},
        {"", "a[0] = 1;\na[1] = 2;\nshow_debug_message(a[5]);", "Variable Index [0,5] out of range [1,2]",
         "Unknown variable a or array index out of bounds", 255},
        // A row or column outside 0 .. 31,999 is refused, stored or read.
        {"", "a[0] = 1;\na[32000, 0] = 1;", "first index out of bounds request 32000 maximum size is 32000",
         "first index out of bounds request 32000 maximum size is 32000", 255},
        {"", "a[0] = 1;\nb = a[0, -1];", "second index out of bounds request 0,-1 maximum size is 32000",
         "second index out of bounds request 0,-1 maximum size is 32000", 255},
        // "#" in the first column of code is a comment.
        {"", "show_debug_message(1);\n# show_debug_message(2);\nshow_debug_message(3);\ngame_end();", "\n1\n3\n",
         "\n1\n3\n", 0},
        // x += f() where f changes x: the old value on byte code, the value f left on the tree.
        {"@script f\nn = 100;\nreturn 1;\n", "n = 1;\nn += f();\nshow_debug_message(n);\ngame_end();", "\n2\n",
         "\n101\n", 0},
        // The interpreters' own errors exit 255, the value layer's and the built-ins' 1.
        {"", "s = 'a';\nx = s - 1;", "FATAL ERROR", "FATAL ERROR", 255},
        {"", "n = 5;\nx = n[0];", "trying to index a variable which is not an array",
         "trying to index a variable which is not an array", 1},
        {"", "s = string_repeat('ab', 200000000);", "Text would be longer than 268435456 bytes.",
         "Text would be longer than 268435456 bytes.", 1},
        // A divisor below 1e-10 in magnitude: byte code stops, the tree divides.
        {"", "z = 0.00000000001;\nshow_debug_message(string(1 / z));\ngame_end();",
         "DoDiv :: Divide by zero", "\n100000000000", 255, 0},
        // A text switched on against a number case: byte code stops, the tree skips the case.
        {"",
         "s = 'a';\nswitch (s)\n{\n    case 1: show_debug_message('one'); break;\n"
         "    default: show_debug_message('other');\n}\ngame_end();",
         "DoSet :: Invalid comparison type", "\nother\n", 255, 0},
        // Undefined against a number: byte code compares it as unequal and not less, the tree stops.
        {"",
         "u = ds_map_find_value(ds_map_create(), 'none');\n"
         "show_debug_message(string(u == 0) + ' ' + string(u < 1) + ' ' + string(u != 0));\ngame_end();",
         "\n0 0 1\n", "Cannot compare arguments.", 0, 255},
        // An alarm index that is negative or a text: byte code ignores the one and reads the other
        // as its number, the tree stops at either.
        {"", "alarm[-1] = 5;\nalarm['1'] = 7;\nshow_debug_message(alarm[1]);\ngame_end();", "\n7\n",
         "Negative array index", 0, 255},
        {"", "alarm['1'] = 7;\nshow_debug_message(alarm[1]);\ngame_end();", "\n7\n", "Wrong type of array index", 0,
         255},
        // mod by a number below 1e-10 in magnitude: byte code stops, the tree takes the remainder.
        {"", "z = 0.00000000001;\nshow_debug_message(string(5 mod z));\ngame_end();", "DoMod :: Divide by zero",
         "\n0.00\n", 255, 0},
        // A number switched on against a text case: byte code stops, the tree skips the case.
        {"",
         "n = 1;\nswitch (n)\n{\n    case '1': show_debug_message('one'); break;\n"
         "    default: show_debug_message('other');\n}\ngame_end();",
         "DoSet :: Invalid comparison type", "\nother\n", 255, 0},
        // b = a holds the same array: a store through its owner is seen through b, a store through
        // b copies it first.
        {"", "a[0] = 1;\nb = a;\na[0] = 9;\nshow_debug_message(b[0]);\nb[0] = 5;\n"
             "show_debug_message(string(a[0]) + ' ' + string(b[0]));\ngame_end();",
         "\n9\n9 5\n", "\n9\n9 5\n", 0},
        // A text, an array or undefined stored in a numeric built-in reads 0.
        {"", "x = 'abc';\na[0] = 1;\ny = a;\nspeed = undefined;\n"
             "show_debug_message(string(x) + string(y) + string(speed));\ngame_end();",
         "\n000\n", "\n000\n", 0},
        // A NaN is not unequal to itself on byte code; !(v == v) tests for one on both.
        {"",
         "v = dot_product_normalised(0, 0, 0, 0);\nw = 1;\n"
         "show_debug_message(string(v != v) + ' ' + string(!(v == v)) + ' ' + string(!(w == w))\n"
         "                   + ' ' + string(v));\ngame_end();",
         "\n0 1 0 NaN\n", "\n1 1 0 NaN\n", 0},
        // with right after instance_change in the same stage: the tree reaches the instance from
        // the next stage on; instance_number counts it at once on both.
        {"@object obj_b\n@object obj_a\n@event step\nshow_debug_message('step');\n"
         "instance_change(obj_b, false);\nwith (obj_b) show_debug_message('visited');\n"
         "show_debug_message(instance_number(obj_b));\n@object obj_c\n@event step_end\n"
         "with (obj_b) show_debug_message('next stage');\ngame_end();\n",
         "\n@instance obj_a 0 0\n@instance obj_c 0 0", "\nstep\nvisited\n1\nnext stage\n",
         "\nstep\n1\nnext stage\n", 0},
        // game_save leaves out the contents of data structures and paths made at run time.
        {"@object o\n@event step\nif (!variable_global_exists('loaded'))\n{\n    global.loaded = 0;\n"
         "    l = ds_list_create(); ds_list_add(l, 1); n = 5;\n"
         "    p = path_add(); path_add_point(p, 0, 0, 100); path_add_point(p, 10, 0, 100);\n"
         "    game_save('s.sav');\n    global.loaded = 1;\n"
         "    ds_list_add(l, 2); path_add_point(p, 20, 0, 100); n = 6;\n    game_load('s.sav');\n}\n"
         "else\n{\n    show_debug_message(string(n) + ' ' + string(ds_list_size(l)) + ' '\n"
         "                       + string(path_get_number(p)));\n    game_end();\n}\n",
         "\n@instance o 0 0", "\n5 2 3\n", "\n5 2 3\n", 0},
    };
    // After blanks a "#" is code, which the tool refuses.
    EXPECT_FALSE(PackedGames("show_debug_message(1);\n  # show_debug_message(2);").Pack());
    for (const Case& c : cases)
    {
        // game_end() lets its code run on; a fatal error does not.
        const int treeExitCode = c.treeExitCode >= 0 ? c.treeExitCode : c.exitCode;
        const bool fatal = c.exitCode != 0 || treeExitCode != 0;
        PackedGames games(c.declarations, std::string(c.roomCode) + (fatal ? "\nshow_debug_message('went on');" : ""));
        ASSERT_TRUE(games.Pack()) << c.roomCode;
        for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
        {
            const std::filesystem::path log = games.dir / "run.log";
            const int status = std::system((games.Command(path) + " >" + log.string() + " 2>&1").c_str());
            const std::string output = ReadText(log);
            const char* expected = path == Path::Tree ? c.tree : c.byteCode;
            const int exitCode = path == Path::Tree ? treeExitCode : c.exitCode;
            const std::string where = std::string(PathName(path)) + ": " + c.roomCode + "\n" + output;
            EXPECT_NE(output.find(expected), std::string::npos) << where;
            if (fatal)
            {
                EXPECT_EQ(output.find("went on") == std::string::npos, exitCode != 0) << where;
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitCode) << where;
        }
    }
}

// The tree runs source text only: with "-oldexec" a byte-code game would run nothing and never end,
// so it is refused at start with a line that says why.
TEST(ScriptGames, TreeModeRefusesAGameWithoutSourceText)
{
    PackedGames games("show_debug_message('ran');\ngame_end();");
    ASSERT_TRUE(games.Pack());
    const std::filesystem::path log = games.dir / "run.log";
    const int status =
        std::system((games.Command(Path::ByteCode) + " -oldexec >" + log.string() + " 2>&1").c_str());
    const std::string output = ReadText(log);
    EXPECT_NE(output.find("-oldexec runs only games whose code is source text"), std::string::npos) << output;
    EXPECT_EQ(output.find("\nran\n"), std::string::npos) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
}

// A built-in that refuses its arguments with a fatal report of its own ends the game as game_end()
// does: the rest of the calling code runs, the stage's other events do not, the end events do, and
// the exit code is 1.
TEST(ScriptGames, ABuiltinsOwnFatalErrorEndsTheGameAsGameEndDoes)
{
    const struct
    {
        const char* call;
        const char* message;
    } cases[] = {
        {"ds_grid_resize(ds_grid_create(2, 2), 0, 3)",
         "Error: Can not resize a grid with a dimension of 0"},
        {"math_set_epsilon(-1)",
         "math_set_epsilon :: value should be greater than or equal to 0 and less than 1"},
        {"physics_world_create(0.1); game_save('p.sav')",
         "ERROR: game_save unavailable for rooms using physics"},
    };
    for (const auto& c : cases)
    {
        PackedGames games(std::string("@object o\n@event step\nshow_debug_message('step ' + string(id));\n"
                                      "if (id == 100001)\n{\n    ") +
                              c.call +
                              ";\n    show_debug_message('went on');\n}\n@event room_end\n"
                              "show_debug_message('room_end ' + string(id));\n@event game_end\n"
                              "show_debug_message('game_end ' + string(id));\n",
                          "\n@instance o 0 0\n@instance o 0 0");
        ASSERT_TRUE(games.Pack()) << c.call;
        for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
        {
            const std::filesystem::path log = games.dir / "run.log";
            const int status = std::system((games.Command(path) + " >" + log.string() + " 2>&1").c_str());
            const std::string output = ReadText(log);
            const std::string where = std::string(PathName(path)) + ": " + c.call + "\n" + output;
            const size_t error = output.find(c.message);
            ASSERT_NE(error, std::string::npos) << where;
            EXPECT_NE(output.find("\nstep 100001\n"), std::string::npos) << where;
            const char* const end = "\nwent on\nroom_end 100001\nroom_end 100002\n"
                                    "game_end 100001\ngame_end 100002\n";
            EXPECT_NE(output.find(end, error), std::string::npos) << where;
            EXPECT_EQ(output.find("step 100002"), std::string::npos) << where;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << where;
        }
    }
}

namespace
{
// Runs a packed game to its end with its temporary folder under the game's own folder; the exit
// status, what it printed, and whether that folder was left empty.
int RunWithOwnTemp(const PackedGames& games, Path path, std::string& output, bool& tempLeft)
{
    const std::filesystem::path temp = games.dir / "tmp", log = games.dir / "run.log";
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(temp);
    const int status =
        std::system(("TMPDIR=" + temp.string() + " " + games.Command(path) + " >" + log.string() + " 2>&1").c_str());
    output = ReadText(log);
    tempLeft = !std::filesystem::is_empty(temp);
    return status;
}
} // namespace

// Arrays that hold themselves and a deep chain, in an instance and a global: game_save refuses
// the cycles (an error, no file) and saves the chain; string() writes each; then a fatal error's
// report lists the variables ("..." where an array meets itself or lies past the report's depth)
// and the run ends with the fatal error's exit code, its temporary folder removed.
TEST(ScriptGames, SelfHoldingArraysSaveReportAndEndCleanly)
{
    struct Case
    {
        const char* what;
        const char* build; // makes v
        bool saved;
        const char* text; // string(v) starts so
    } cases[] = {
        {"K[1] = K", "v = 0; v[0] = 1; v[1] = v;", false, "{ { 1,... },  }"},
        {"a[0] = b; b[0] = a", "b = 0; b[0] = 0; v = 0; v[0] = b; b[0] = v;", false, "{ { { { ... },  } },  }"},
        {"a chain 1,000 deep", "v = 0; repeat (1000) { b = 0; b[0] = v; v = b; } b = 0;", true, "{ { { { { { "},
    };
    for (const Case& c : cases)
    {
        PackedGames games(std::string(c.build) +
                          "\nglobal.g = v;\ngame_save('s.sav');\nshow_debug_message('saved ' + "
                          "string(file_exists('s.sav')));\nshow_debug_message('text ' + string(v));\n"
                          "z = 5;\nshow_debug_message(z[0]);\n");
        ASSERT_TRUE(games.Pack());
        for (Path path : {Path::ByteCode, Path::Tree})
        {
            std::string output;
            bool tempLeft = true;
            const int status = RunWithOwnTemp(games, path, output, tempLeft);
            const std::string where = std::string(c.what) + ", " + PathName(path) + "\n" + output;
            EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 1 || WEXITSTATUS(status) == 255)) << where;
            EXPECT_FALSE(tempLeft) << where;
            EXPECT_NE(output.find(c.saved ? "saved 1\n" : "saved 0\n"), std::string::npos) << where;
            EXPECT_EQ(output.find("holds itself") != std::string::npos, !c.saved) << where;
            EXPECT_NE(output.find(std::string("text ") + c.text), std::string::npos) << where;
            // The report's variables, the global g among them.
            EXPECT_NE(output.find("Global Variables"), std::string::npos) << where;
            EXPECT_NE(output.find("..."), std::string::npos) << where;
            std::filesystem::remove_all(games.dir / ".local");
        }
    }
}

// One sub-array held at two places on each of 16 levels, in an instance variable and a global: a
// fatal error's report writes each array once (its later places, in later blocks too, are
// "<shown above>") and ends with the error's exit code, where it ran for minutes; string() of 40
// such levels, or of three places of a 100,000,000-byte text, is refused at the text bound as + is.
// The report of a long text stops at the dump's budget.
TEST(ScriptGames, SharedSubArraysKeepReportsAndTextsBounded)
{
    auto tree = [](int levels)
    {
        return "a = 0;\na[0] = 1;\nrepeat (" + std::to_string(levels) +
               ") { b = 0; b[0] = a; b[1] = a; a = b; }\n";
    };
    const char* const tooLong = "Text would be longer than 268435456 bytes.";
    const struct
    {
        std::string code;
        std::vector<std::string> printed;
    } cases[] = {
        {tree(16) + "global.k = a;\nz = 5;\nshow_debug_message(z[0]);",
         {"trying to index a variable which is not an array", "Global Variables : \nk(",
          ") = <shown above>\n"}},
        {tree(40) + "s = string(a);", {tooLong}},
        {"t = string_repeat('x', 100000000);\na[0] = t;\na[1] = t;\na[2] = t;\ns = string(a);",
         {tooLong, " ... \n"}},
    };
    for (const auto& c : cases)
    {
        PackedGames games(c.code + "\nshow_debug_message('went on');");
        ASSERT_TRUE(games.Pack()) << c.code;
        for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
        {
            const std::filesystem::path log = games.dir / "run.log";
            const int status = std::system((games.Command(path) + " >" + log.string() + " 2>&1").c_str());
            const std::string output = ReadText(log);
            const std::string where =
                std::string(PathName(path)) + ": " + c.code + "\n" + output.substr(0, 4000);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << where;
            for (const std::string& printed : c.printed)
                EXPECT_NE(output.find(printed), std::string::npos) << printed << "\n" << where;
            EXPECT_EQ(output.find("went on"), std::string::npos) << where;
            EXPECT_LT(output.size(), size_t(3) << 19) << where;
        }
    }
}

// A chain of 50,000 arrays saved and loaded back whole; a later save refused for a cycle leaves
// the earlier file as it was.
TEST(ScriptGames, DeepArraysSaveAndLoadBackWhole)
{
    PackedGames games("@object ctl\n@event create\n"
                      "a = 7;\nrepeat (50000) { b = 0; b[0] = a; a = b; }\nb = 0;\nglobal.deep = a;\na = 0;\n"
                      "game_save('deep.sav');\n"
                      "k = 0;\nk[0] = 1;\nk[1] = k;\nglobal.k = k;\ngame_save('deep.sav');\n"
                      "global.deep = 0;\ngame_load('deep.sav');\n"
                      "@event step\n"
                      "d = 0;\np = global.deep;\nwhile (is_array(p)) { p = p[0]; d += 1; }\n"
                      "show_debug_message('depth ' + string(d) + ' leaf ' + string(p));\ngame_end();\n",
                      "@instance ctl 0 0");
    ASSERT_TRUE(games.Pack());
    for (Path path : {Path::ByteCode, Path::Tree})
    {
        std::string output;
        bool tempLeft = true;
        const int status = RunWithOwnTemp(games, path, output, tempLeft);
        const std::string where = std::string(PathName(path)) + "\n" + output;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
        EXPECT_NE(output.find("holds itself"), std::string::npos) << where;
        EXPECT_NE(output.find("depth 50000 leaf 7\n"), std::string::npos) << where;
    }
}

// The checkpoint idiom on a fixed and a grow buffer: game_save_buffer, later an array that holds
// itself, a second game_save_buffer refused; the buffers keep the checkpoint (the grow buffer its
// size, both their positions) and each loads it back, not the refused state.
TEST(ScriptGames, RefusedBufferSaveKeepsTheCheckpoint)
{
    PackedGames games(
        "@object ctl\n@event create\n"
        "global.stage = 1;\nfixed = buffer_create(65536, 0, 1);\ngrow = buffer_create(1024, 1, 1);\n"
        "game_save_buffer(fixed);\ngame_save_buffer(grow);\n"
        "buffer_seek(fixed, 0, 0);\nbuffer_seek(grow, 0, 0);\nsize = buffer_get_size(grow);\n"
        "global.stage = 2;\nk = 0;\nk[0] = 1;\nk[1] = k;\nglobal.k = k;\n"
        "game_save_buffer(fixed);\ngame_save_buffer(grow);\n"
        "show_debug_message('kept ' + string(buffer_get_size(grow) == size) + ' at ' + "
        "string(buffer_tell(fixed) + buffer_tell(grow)));\n"
        "game_load_buffer(fixed);\n"
        "@event step\n"
        "show_debug_message('stage ' + string(global.stage) + ' k ' + "
        "string(variable_global_exists('k')) + ' from grow ' + string(buffer_tell(grow) > 0));\n"
        "if (buffer_tell(grow) == 0) game_load_buffer(grow); else game_end();\n",
        "@instance ctl 0 0");
    ASSERT_TRUE(games.Pack());
    for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
    {
        const std::filesystem::path log = games.dir / "run.log";
        const int status = std::system((games.Command(path) + " >" + log.string() + " 2>&1").c_str());
        const std::string output = ReadText(log);
        const std::string where = std::string(PathName(path)) + "\n" + output;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
        EXPECT_NE(output.find("holds itself"), std::string::npos) << where;
        EXPECT_NE(output.find("\nkept 1 at 0\n"), std::string::npos) << where;
        EXPECT_NE(output.find("\nstage 1 k 0 from grow 0\nstage 1 k 0 from grow 1\n"), std::string::npos)
            << where;
    }
}

// Globals named like built-in variables (global.score is not the built-in score) come back from
// game_load as any other global does, on every path, with no warning.
TEST(ScriptGames, GlobalsNamedLikeBuiltInsComeBackFromALoad)
{
    const std::vector<std::string> names{"score", "lives",       "health",     "x",   "depth", "speed",
                                         "alarm", "image_index", "room_speed", "fps", "name"};
    std::string set, clear, print = "show_debug_message('loaded'";
    for (size_t k = 0; k < names.size(); ++k)
    {
        set += "global." + names[k] + " = " + std::to_string(k + 70) + ";\n";
        clear += "global." + names[k] + " = 0;\n";
        print += " + ' ' + string(global." + names[k] + ")";
    }
    PackedGames games("@object ctl\n@event create\n" + set + "game_save('g.sav');\n" + clear +
                          "game_load('g.sav');\n@event step\n" + print + ");\ngame_end();\n",
                      "@instance ctl 0 0");
    ASSERT_TRUE(games.Pack());
    std::string expected = "\nloaded";
    for (size_t k = 0; k < names.size(); ++k)
        expected += " " + std::to_string(k + 70);
    for (Path path : {Path::ByteCode, Path::SourceText, Path::Tree})
    {
        const std::filesystem::path log = games.dir / "run.log";
        const int status = std::system((games.Command(path) + " >" + log.string() + " 2>&1").c_str());
        const std::string output = ReadText(log);
        const std::string where = std::string(PathName(path)) + "\n" + output;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
        EXPECT_NE(output.find(expected + "\n"), std::string::npos) << where;
        EXPECT_EQ(output.find("failed to find variable"), std::string::npos) << where;
        std::filesystem::remove_all(games.dir / ".local");
    }
}
