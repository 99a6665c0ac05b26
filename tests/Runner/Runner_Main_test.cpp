// Passes and relaunch, save-area naming and the display-mode table of the start sequence.
#include "Runner/Runner_Main.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Object/Object_Event.h"
#include "Run/Run_Global.h"
#include "Run/Run_HighScore.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Runner/Runner_CommandLine.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct PassRecord
{
    int restarted;
    bool child;
    std::vector<std::string> tokens;
    std::string saveArea;
    std::string parameter0; // parameter_string(0)
};
std::vector<PassRecord> g_passes;
std::string g_childGame;
std::string g_childSaveFolder;

void ObservePass(int pass, const char* const* tokens, int count)
{
    const char* save = GetSaveAreaPath();
    g_passes.push_back({Runner_PlayerRestarted(),
                        Runner_IsChildGame(),
                        {tokens, tokens + count},
                        save ? save : "",
                        CommandLine_Parameter(0) ? CommandLine_Parameter(0) : ""});
    // The first game starts the child as tbg_player_run would.
    if (pass == 0) Runner_RequestGameChange(g_childGame.c_str(), g_childSaveFolder.c_str());
}

struct RelaunchTest : ::testing::Test
{
    fs::path root;
    void SetUp() override
    {
        // A folder no other process can share: ctest runs tests in parallel processes, and other
        // checkouts on the machine run the same tests.
        std::string name = (fs::temp_directory_path() / (std::string("vantor_relaunch_") +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                          "_XXXXXX"))
                               .string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        root = name;
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        Runner_ResetProcessState();
        g_passes.clear();
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        Runner_ResetProcessState();
        CommandLine_Free();
        ReturnToExitGame = false;
        Error_ResetState();
        fs::remove_all(root);
    }

    int Run(const char* firstGame)
    {
        Runner_SetPassObserver(ObservePass);
        const char* argv[] = {"vantor", "-game", firstGame};
        return Runner_RunPasses(argv, 3);
    }
};
} // namespace

TEST_F(RelaunchTest, ChildGameRunsThenReturnsToTheFirstGame)
{
    // A quote, spaces and a switch in the child's name stay in the name: the next pass gets
    // tokens, never text to parse again.
    g_childGame = "/tmp/child \"x\" -noerrors.win";
    g_childSaveFolder = (root / "saves" / "child").string();
    std::string first = (fs::current_path() / "first.win").string();

    // No game loads yet, so every pass fails and the last one decides the exit code.
    EXPECT_EQ(Run("first.win"), 1);
    EXPECT_EQ(Runner_PassCount(), 3);
    ASSERT_EQ(g_passes.size(), 3u);

    EXPECT_EQ(g_passes[0].restarted, 0);
    EXPECT_FALSE(g_passes[0].child);
    EXPECT_EQ(g_passes[0].saveArea, ""); // no project name yet: no save area
    EXPECT_EQ(g_passes[0].parameter0, "vantor");

    EXPECT_EQ(g_passes[1].restarted, 1);
    EXPECT_TRUE(g_passes[1].child);
    EXPECT_EQ(g_passes[1].tokens, (std::vector<std::string>{"-game", g_childGame, "-exit", first}));
    EXPECT_EQ(g_passes[1].saveArea, g_childSaveFolder + "/");
    EXPECT_EQ(g_passes[1].parameter0, "-game");
    EXPECT_FALSE(CommandLine_Switches().noErrors);

    // Back in the first game, with a command line naming it and nothing else.
    EXPECT_EQ(g_passes[2].restarted, 1);
    EXPECT_FALSE(g_passes[2].child);
    EXPECT_EQ(g_passes[2].tokens, (std::vector<std::string>{"-game", first}));
    EXPECT_EQ(g_passes[2].saveArea, "");
    EXPECT_FALSE(Runner_IsGameChangePending());
}

TEST_F(RelaunchTest, SaveFolderOutsideTheDataRootIsRefused)
{
    g_childGame = "/tmp/child.win";
    for (std::string folder : {(root / ".." / "elsewhere").string(), std::string("/etc"), root.string()})
    {
        SCOPED_TRACE(folder);
        Runner_ResetProcessState();
        g_passes.clear();
        g_childSaveFolder = folder;
        Run("/tmp/first.win");
        ASSERT_EQ(g_passes.size(), 3u);
        EXPECT_TRUE(g_passes[1].child);
        EXPECT_EQ(g_passes[1].saveArea, "");
    }
}

TEST(RunnerPaths, SaveAreaComponent)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Quenbo", "Quenbo"},
        {"a/b\\c", "a_b_c"},
        {"..", "__"},
        {".", "_"},
        {"..x", "..x"},
        {"tab\there", "tab_here"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", nullptr},
    };
    char out[256];
    for (const auto& [name, expected] : cases)
    {
        bool ok = SavePath_SafeComponent(name, out, sizeof out);
        EXPECT_EQ(ok, expected != nullptr) << name;
        if (ok && expected)
        {
            EXPECT_STREQ(out, expected) << name;
        }
    }
    // A long name is cut to 255 bytes without splitting a character.
    std::string longName = std::string(254, 'a') + "\xC3\xA9" + "tail";
    ASSERT_TRUE(SavePath_SafeComponent(longName.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), std::string(254, 'a'));
    EXPECT_FALSE(SavePath_SafeComponent(nullptr, out, sizeof out));
}

TEST(RunnerStart, DisplayModeFromOptionCodes)
{
    struct Case
    {
        int depth, resolution, frequency;
        DisplayModeRequest expected;
    };
    const Case cases[] = {
        {1, 1, 1, {320, 240, 60, 16}}, {2, 4, 3, {1024, 768, 85, 32}}, {2, 6, 5, {1600, 1200, 120, 32}},
        {0, 0, 0, {-1, -1, -1, -1}},   {3, 7, 6, {-1, -1, -1, -1}},    {-1, -5, -2, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        DisplayModeRequest r = DisplayMode_FromOptionCodes(c.depth, c.resolution, c.frequency);
        EXPECT_EQ(r.width, c.expected.width) << c.resolution;
        EXPECT_EQ(r.height, c.expected.height) << c.resolution;
        EXPECT_EQ(r.frequency, c.expected.frequency) << c.frequency;
        EXPECT_EQ(r.colourDepth, c.expected.colourDepth) << c.depth;
    }
}

namespace
{
// The room creation code of the game below ends the game at once.
void EndAtOnce(CInstance*, CInstance*)
{
    RequestGameEnd();
}
ScriptTableEntry g_endTable[] = {{"room_end_at_once", EndAtOnce, nullptr}};
void FillEndingDescriptor(CompiledGameDescriptor* d)
{
    *d = {nullptr, 0, 0, 0, 1, nullptr, nullptr, g_endTable};
}
} // namespace

TEST_F(RelaunchTest, LoadableGameRunsTheWholeStartSequenceInOrder)
{
    FormWriter writer;
    writer.header.projectName = "Vantor Test/../x"; // names the save area: one safe component
    writer.header.roomOrder = {0};
    writer.AddRoom("room0");
    writer.rooms[0]->creationCode = 0;
    Runner_FillDescriptor = FillEndingDescriptor;
    std::vector<uint8_t> bytes = writer.Build();
    fs::path game = root / "game.win";
    std::ofstream(game, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    fs::path log = root / "debug.log";

    std::string gameArg = game.string(), logArg = log.string();
    const char* argv[] = {"vantor", "-game", gameArg.c_str(), "-debugoutput", logArg.c_str()};
    // The room's creation code ends the game in its first frame; the pass succeeds.
    EXPECT_EQ(Runner_RunPasses(argv, 5), 0);
    Runner_FillDescriptor = nullptr;
    Console_SetLogFile(true, nullptr);

    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const char* steps[] = {"Tilbo Games Runner",
                           "RunnerLoadGame: ",
                           "Get Resolution\n",
                           "HighScore..Game..Math..",
                           "Tilbo..Fini\n",
                           "Create Window\n",
                           "Init Graphics\n",
                           "GR_D3D_Init()\n",
                           "Background_InitTextures()\n",
                           "Sprite_InitTextures()\n",
                           "Font_InitTextures()\n",
                           "IO Init\n",
                           "Process Messages\n",
                           "Start Frame\n",
                           "Part Create Textures\n",
                           "Debug Init Remote Interface\n",
                           "VM Init\n",
                           "Create Score Form\n",
                           "Create Load Form\n",
                           "Create Error Form\n",
                           "Do The Work\n",
                           "LoadGameData()",
                           "PrepareGame()\n",
                           "Run_Start\n"};
    size_t at = 0;
    for (const char* step : steps)
    {
        size_t found = text.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << text;
        at = found;
    }
    fs::path save = root / "Vantor Test_.._x";
    EXPECT_NE(text.find("SavePrePend = " + save.string() + "/\n"), std::string::npos) << text;
    ASSERT_TRUE(fs::is_directory(save));
    EXPECT_EQ(fs::status(save).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(RelaunchTest, BrokenContainerFailsThePass)
{
    // A container whose length word is wrong stops the start before the window: exit code 1.
    fs::path game = root / "broken.win";
    std::ofstream(game, std::ios::binary) << "FORM\x10\x00\x00\x00GEN8";
    std::string gameArg = game.string();
    const char* argv[] = {"vantor", "-game", gameArg.c_str()};
    EXPECT_EQ(Runner_RunPasses(argv, 3), 1);
    EXPECT_EQ(Runner_PassCount(), 1);
}

namespace
{
int g_exitGameSteps = 0;
// The step event of the games below. In the first pass it asks to quit as a closed window or a
// SIGTERM does; later it counts the step and ends the game.
void QuitFirstCountLater(CInstance*, CInstance*)
{
    if (Runner_PassCount() == 0)
    {
        Window_PostQuit();
        return;
    }
    ++g_exitGameSteps;
    RequestGameEnd();
}
ScriptTableEntry g_exitTable[] = {{"step_quit_or_count", QuitFirstCountLater, nullptr}};
void FillExitDescriptor(CompiledGameDescriptor* d)
{
    *d = {nullptr, 0, 0, 0, 1, nullptr, nullptr, g_exitTable};
}

// A game of one room holding one instance, whose object's step event is script 0.
void WriteGame(const fs::path& path, int32_t roomInOrder)
{
    FormWriter writer;
    writer.header.roomOrder = {roomInOrder};
    writer.AddRoom("room0");
    writer.AddObject("stepper").events[EVENT_STEP].push_back({0, 0});
    FormRoomInstance instance;
    instance.id = 100001;
    writer.rooms[0]->instances.push_back(instance);
    std::vector<uint8_t> bytes = writer.Build();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
} // namespace

TEST_F(RelaunchTest, ExitGameRunsUntilItEndsItself)
{
    // The first game is refused after its window opened, or quits in its first step; either way
    // the exit game then runs its first step, which ends it, and the run succeeds.
    const fs::path refused = root / "refused.win", quitting = root / "quitting.win", exitGame = root / "exit.win";
    WriteGame(refused, 5); // names a room the game does not have
    WriteGame(quitting, 0);
    WriteGame(exitGame, 0);
    Runner_FillDescriptor = FillExitDescriptor;
    for (const fs::path& first : {refused, quitting})
    {
        SCOPED_TRACE(first.filename().string());
        Runner_ResetProcessState();
        g_exitGameSteps = 0;
        const std::string firstArg = first.string(), exitArg = exitGame.string();
        const char* argv[] = {"vantor", "-game", firstArg.c_str(), "-exit", exitArg.c_str()};
        EXPECT_EQ(Runner_RunPasses(argv, 5), 0);
        EXPECT_EQ(Runner_PassCount(), 2);
        EXPECT_EQ(g_exitGameSteps, 1) << "the exit game ran its first step";
    }
    Runner_FillDescriptor = nullptr;
}

namespace
{
int32_t g_bestScoreSeen = -1;
// The first run saves a score; a later run reads the best one back.
void ScoreOrRead(CInstance*, CInstance*)
{
    g_bestScoreSeen = HighScore_GetValue(1);
    if (g_bestScoreSeen <= 0) HighScore_Add("ace", 500);
    RequestGameEnd();
}
ScriptTableEntry g_scoreTable[] = {{"room_score", ScoreOrRead, nullptr}};
void FillScoreDescriptor(CompiledGameDescriptor* d)
{
    *d = {nullptr, 0, 0, 0, 1, nullptr, nullptr, g_scoreTable};
}
} // namespace

TEST_F(RelaunchTest, SaveAreaKeepsScoresAndLosesStaleTemporaries)
{
    const fs::path game = root / "game.win", log = root / "run.log", saves = root / "game";
    WriteGame(game, 0);
    Runner_FillDescriptor = FillScoreDescriptor;
    const std::string gameArg = game.string(), logArg = log.string();
    const char* argv[] = {"vantor", "-game", gameArg.c_str(), "-debugoutput", logArg.c_str()};
    ASSERT_EQ(Runner_RunPasses(argv, 5), 0);
    EXPECT_EQ(g_bestScoreSeen, 0);
    ASSERT_TRUE(fs::exists(saves / "hiscore.dat"));

    // Temporaries of saves killed half-way, one still held by a writer, and files of the game's
    // own whose names look alike.
    for (const char* name : {"hiscore.dat.vantor-Ab12Cd", "sub/slot1.sav.vantor-000000", "held.sav.vantor-zzzzzz",
                             "notes.backup", "slot.sav.vantor-long-name", "sub/keep.vantor-ab"})
    {
        fs::create_directories((saves / name).parent_path());
        std::ofstream(saves / name) << "x";
    }
    const int held = open((saves / "held.sav.vantor-zzzzzz").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    Runner_ResetProcessState();
    ASSERT_EQ(Runner_RunPasses(argv, 5), 0);
    Runner_FillDescriptor = nullptr;
    Console_SetLogFile(true, nullptr);
    close(held);
    EXPECT_EQ(g_bestScoreSeen, 500) << "the saved table is read back at the next start";
    EXPECT_FALSE(fs::exists(saves / "hiscore.dat.vantor-Ab12Cd"));
    EXPECT_FALSE(fs::exists(saves / "sub/slot1.sav.vantor-000000"));
    for (const char* kept : {"held.sav.vantor-zzzzzz", "notes.backup", "slot.sav.vantor-long-name", "sub/keep.vantor-ab"})
        EXPECT_TRUE(fs::exists(saves / kept)) << kept;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("not allowing save"), std::string::npos) << text;
}
