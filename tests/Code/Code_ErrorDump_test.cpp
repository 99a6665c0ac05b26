// An error report from inside a written game's event: after the report the output console gets
// the failing instance's variables and the global variables, each under a rule.
#include "Runner/GameFixture.h"

#include "Code/Code_Console.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
int32_t g_hp = -1, g_level = -1;
bool g_setSelf = true;

// The create event: sets the instance's "hp" and the global "level", then a built-in reports.
void CreateFails(CInstance* self, CInstance*)
{
    Value v = Value_MakeReal(7.0);
    if (g_setSelf) self->variables->Set(g_hp, ARRAY_INDEX_NONE, v);
    Value level = Value_MakeReal(3.0);
    Variable_SetGlobal(g_level, ARRAY_INDEX_NONE, level);
    Error_ReportRuntime("Trying to draw non-existing sprite.", false);
}

ScriptTableEntry g_table[] = {{"create_fails", CreateFails, nullptr}};

std::string ReadAll(const char* path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST(ErrorDump, ReportIsFollowedBySelfAndGlobalVariables)
{
    const std::string rule(92, '-');
    struct Case
    {
        bool dialogs, setSelf;
        std::string dumps; // what follows the report's line
    } cases[] = {
        {true, true,
         rule + "\nSelf Variables : \nhp(100000) = 7\n" + rule + "\nGlobal Variables : \nlevel(100001) = 3\n"},
        // An instance without variables of its own shows only the globals.
        {true, false, rule + "\nGlobal Variables : \nlevel(100001) = 3\n"},
        // Without error dialogs only the report is printed.
        {false, true, ""},
    };
    for (const Case& c : cases)
    {
        ErrorCapture capture;
        FormWriter w = MinimalGame();
        w.AddObject("objFails").events[EVENT_CREATE].push_back({0, 0});
        FormRoomInstance n;
        n.object = 0;
        n.id = 100001;
        w.rooms[0]->instances = {n};
        CompiledGameDescriptor d{nullptr, 0, 0, 0, 1, nullptr, nullptr, g_table};
        ASSERT_TRUE(LoadContainer(w.Build(), &d));
        g_hp = Code_Variable_AddName("hp");
        g_level = Code_Variable_AddName("level");
        ASSERT_EQ(g_hp, 100000);
        ASSERT_EQ(g_level, 100001);
        g_setSelf = c.setSelf;

        char path[] = "/tmp/vantor_dump_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        Console_SetLogFile(false, path);
        ErrorDialogsEnabled = c.dialogs;
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
        ErrorDialogsEnabled = true;
        Console_SetLogFile(false, nullptr);
        const std::string out = ReadAll(path);
        std::remove(path);

        const std::string head = "ERROR!!! :: " + std::string(92, '#') + "\nERROR in\naction number 1\nof Create Event\n"
                                 "for object objFails:\n\n\nTrying to draw non-existing sprite.\n" +
                                 std::string(92, '#') + "\n\n";
        EXPECT_EQ(out, head + c.dumps) << c.dialogs << c.setSelf;

        if (Run_Room) Run_FinishGame();
        CarryList_Free();
        Room_Free();
        ResetGameState();
        Runner_SetRunning(false);
    }
}
