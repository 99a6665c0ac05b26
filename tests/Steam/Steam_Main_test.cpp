// Steam start-up, tick and shutdown against the fake client library: what the app id decides, the
// failure rows and their lines, the components' start and stop order, pending calls at shutdown,
// a relaunch in the same process, and the warning hook.
#include "Steam/SteamTestKit.h"

#include <functional>

namespace
{
using SteamStartup = SteamTest;

// Each row starts the fixture afresh with one app id. 0 leaves Steam alone. 480 starts it and
// writes steam_appid.txt beside the executable. -5, which Start casts to 4294967291, still starts
// it but writes no file, so starting and writing the file are separate decisions.
TEST_F(SteamStartup, AppIdDecidesWhetherSteamStarts)
{
    struct Case
    {
        int32_t appId;
        bool fileWritten;
        bool started;
    };
    const Case cases[] = {{0, false, false}, {480, true, true}, {-5, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.appId);
        // The framework has already run SetUp once, so each row first ends the state before it,
        // and the last row is left to the framework's own TearDown. InstallFake needs the new
        // folder, because copy_file fails when the library is already there.
        TearDown();
        SetUp();
        InstallFake();
        Start(c.appId);
        std::string file = exeDir + "/steam_appid.txt";
        EXPECT_EQ(std::filesystem::exists(file), c.fileWritten);
        if (c.fileWritten)
        {
            EXPECT_EQ(ReadText(file), "480"); // exactly the digits
        }
        EXPECT_EQ(Count(Calls(), "SteamAPI_Init"), c.started ? 1 : 0);
        EXPECT_EQ(Count(Console(), "Steam_Init"), c.started ? 1 : 0);
        EXPECT_EQ(Real("steam_initialised"), c.started ? 1 : 0);
        if (c.started) continue;
        // Not wanted: the built-ins answer their failure values.
        EXPECT_EQ(Text("steam_get_persona_name"), "");
        Value& query = Call("steam_ugc_create_query_all", {R(0), R(0), R(1)});
        // The failure value is a 64-bit -1, not a real one, so the kind is checked as well as the
        // number.
        EXPECT_EQ(query.kind, VALUE_INT64);
        EXPECT_EQ(query.i64, -1);
        EXPECT_EQ(Real("steam_get_app_id"), -1);
    }
}

// Each row breaks the start-up at a different point and lists the console text it must leave.
// Whatever the cause, the built-ins keep answering their failure values and a second Steam_Init
// does not try again.
TEST_F(SteamStartup, EachFailureLogsItsLinesOnceAndTheGameRunsOn)
{
    struct Case
    {
        const char* name;
        const char* library; // null: no library beside the executable
        // Takes the fixture by its base type, which works because the fake's control pointers are
        // public there. Protected members could not be reached through a SteamTest reference.
        std::function<void(SteamTest&)> arrange;
        // Fragments in console order, not whole lines. Loader texts are matched only in part,
        // while a closing newline pins the end of a line.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no library", nullptr, nullptr,
         {"Steam_Init\n", "ERROR: Failed to load steam_api.dll error ", "libsteam_api.so: cannot open",
          "SteamInit failed: Error loading steam_api.dll\n"}},
        {"two exports missing", FAKE_STEAM_MISSING_TWO, nullptr,
         {"Steam_Init\n", "ERROR: Failed to find function SteamScreenshots error ", "undefined symbol: SteamScreenshots",
          "ERROR: Failed to find function SteamAPI_UnregisterCallResult error ",
          "undefined symbol: SteamAPI_UnregisterCallResult", "SteamInit failed: Failed to find steam api functions\n"}},
        {"not built on our header", FAKE_STEAM_NO_INTERFACES, nullptr,
         {"ERROR: Failed to find function VantorSteam_Interfaces error ", "undefined symbol: VantorSteam_Interfaces",
          "SteamInit failed: Failed to find steam api functions\n"}},
        {"another interface version", FAKE_STEAM_FULL,
         [](SteamTest& t) { t.FakeSteam_SetInterfaces(VANTOR_STEAM_INTERFACES + 1); },
         {"ERROR: Failed to find function VantorSteam_Interfaces error 0\n",
          "SteamInit failed: Failed to find steam api functions\n"}},
        {"client not running", FAKE_STEAM_FULL, [](SteamTest& t) { t.FakeSteam_SetInitResult(0); },
         {"Steam_Init\n", "SteamAPI_Init() failed\n",
          "SteamInit failed: Steam must be running to play this game (SteamAPI_Init() failed)\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.library) InstallFake(c.library);
        // Must come after InstallFake, which looks up the control pointers and resets the fake,
        // and before Start, which reads the settings. The row without a library has no arrange
        // step, since its pointers are still null.
        if (c.arrange) c.arrange(*this);
        Start();
        std::string console = Console();
        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            // Exactly one occurrence each, so the check of neighbouring pairs below is enough to
            // prove the order of the whole list.
            EXPECT_EQ(Count(console, c.lines[i]), 1) << c.lines[i] << console;
            if (i)
            {
                EXPECT_TRUE(InOrder(console, {c.lines[i - 1], c.lines[i]})) << c.lines[i];
            }
        }
        EXPECT_EQ(Real("steam_initialised"), 0);
        EXPECT_EQ(Real("steam_is_user_logged_on"), -1);
        // A later start-up in the process only says so.
        Steam_Init();
        EXPECT_EQ(Console(), console + "Steam already initialised\n");
        // Without a library the log pointer is null and Calls() would crash, so that row skips the
        // check that a failed start never shut the library down.
        if (fake)
        {
            EXPECT_EQ(Count(Calls(), "SteamAPI_Shutdown"), 0);
        }
    }
}

TEST_F(SteamStartup, ComponentsStartAndStopInOrderAndPendingCallsAreUnbound)
{
    InstallFake();
    Start();
    // The whole log is compared, so adding, dropping or moving any registration or start-up call
    // changes the expected text here and in the shutdown list below.
    EXPECT_EQ(Calls(), "SteamAPI_Init\n"
                       "Client.SetWarningMessageHook\n"
                       "RegisterCallback(1102)\nRegisterCallback(1103)\nRegisterCallback(1101)\n"
                       "UserStats.RequestCurrentStats()\n"
                       "RegisterCallback(2302)\nScreenshots.HookScreenshots(1)\n"
                       "RegisterCallback(331)\n"
                       "RegisterCallback(1321)\nRegisterCallback(1322)\nRegisterCallback(3405)\n"
                       "UGC.GetNumSubscribedItems()\n");
    EXPECT_EQ(Real("steam_initialised"), 1);
    Steam_Init();
    EXPECT_EQ(Count(Console(), "Steam already initialised\n"), 1);

    // A find that never answers: its handler is unbound before the library shuts down.
    EXPECT_EQ(Real("steam_download_scores", {S("Board"), R(1), R(10)}), 0);
    FakeSteam_ClearLog();
    Steam_Shutdown();
    // Components unregister in the order they registered, not in reverse. The call result still
    // pending (id 1104, handle 1) goes after them, and the library's own shutdown comes last, when
    // nothing of the runner is bound to it any more.
    EXPECT_EQ(Calls(), "UnregisterCallback(1102)\nUnregisterCallback(1103)\nUnregisterCallback(1101)\n"
                       "UnregisterCallback(2302)\n"
                       "UnregisterCallback(331)\n"
                       "UnregisterCallback(1321)\nUnregisterCallback(1322)\nUnregisterCallback(3405)\n"
                       "UnregisterCallResult(1104,1)\n"
                       "SteamAPI_Shutdown\n");
    EXPECT_EQ(SteamCallHandlers_Count(), 0);
    EXPECT_EQ(Count(Console(), "Steam_Shutdown\n"), 1);
    EXPECT_EQ(Real("steam_initialised"), 0);
    // Shutting down again does nothing.
    Steam_Shutdown();
    EXPECT_EQ(Count(Console(), "Steam_Shutdown\n"), 1);
}

TEST_F(SteamStartup, ARelaunchStartsSteamAgainEvenWithoutAnAppId)
{
    InstallFake();
    Start();
    Steam_Shutdown();
    Code_Function_Free();
    Start(0); // the next game of the process has no app id: Steam was wanted once
    // The log was not cleared, so it holds the first start and the relaunch. In a fresh state app
    // id 0 starts nothing, as the first test shows.
    EXPECT_EQ(Count(Calls(), "SteamAPI_Init"), 2);
    EXPECT_EQ(Real("steam_initialised"), 1);
}

TEST_F(SteamStartup, TickRunsCallbacksAndTheWarningHookPrintsText)
{
    InstallFake();
    Steam_Tick(); // before start-up: nothing
    Start();
    // The text carries percent signs on purpose of the check: used as a printf format, "%s" would
    // read an argument that does not exist. It has to reach the console unchanged.
    FakeSteam_Warn(2, "100% sure %s\n");
    EXPECT_EQ(Count(Console(), "100% sure %s\n"), 1);
    GameOverlayActivated_t shown{1};
    Callback(shown);
    EXPECT_EQ(Real("steam_is_overlay_activated"), 0); // delivered only by the tick
    Steam_Tick();
    EXPECT_EQ(Real("steam_is_overlay_activated"), 1);
}
} // namespace
