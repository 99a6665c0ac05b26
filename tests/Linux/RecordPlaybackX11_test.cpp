// Recording and playback end to end under Xvfb: a small written game runs through the whole
// runner (start sequence, window, frame loop) with "-record" while xdotool drives its window, then
// again with "-playback" and no input. Its step event moves a player instance by the keys and the
// mouse and writes the state it saw, one line per step; the two runs must write the same lines.
//
// Three processes of this test binary take part: the outer test starts Xvfb around the driver;
// the driver writes the game, starts the game child, drives it and compares; the game child runs
// the game with the script table below. Each role is a test that skips unless its variable is set.
#include "Code/Code_Error.h"
#include "IO/IO_Main.h"
#include "Linux/Platform_Window.h"
#include "Object/Object_Event.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Runner/Runner_Main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kRecordFrameBytes = 3034;
// The game ends itself on Escape, or after this many steps should the driver fail.
constexpr int kMaxSteps = 1500;

FILE* g_dump = nullptr;
int g_steps = 0;
std::string g_readyFile;

// The player's step: arrows move it, a left click puts it under the pointer, the wheel moves it
// vertically. Then one line of everything the step saw.
void PlayerStep(CInstance* self, CInstance*)
{
    if (g_steps == 10 && !g_readyFile.empty())
    {
        // Tells the driver where the window is (its input goes to screen coordinates), once the
        // first frames, which may take long to draw, are behind us.
        int wx = 0, wy = 0;
        PlatformWindow_GetPosition(&wx, &wy);
        std::ofstream(g_readyFile) << wx << " " << wy << "\n";
    }
    if (Keyboard_IsDown(39)) self->x += 3.0f;
    if (Keyboard_IsDown(37)) self->x -= 3.0f;
    if (Mouse_CheckButtonPressed(1, 0) == 1.0) self->SetPosition(float(Mouse_GetX(0)), float(Mouse_GetY(0)));
    if (Mouse_WheelUp(0)) self->y -= 10.0f;
    if (Mouse_WheelDown(0)) self->y += 10.0f;
    std::fprintf(g_dump, "%d x=%g y=%g mouse=%d,%d left=%g%g%g right=%d a=%d%d%d text='%s'\n", g_steps,
                 self->x, self->y, Mouse_GetX(0), Mouse_GetY(0), Mouse_CheckButton(1, 0),
                 Mouse_CheckButtonPressed(1, 0), Mouse_CheckButtonReleased(1, 0), Keyboard_IsDown(39),
                 Keyboard_IsDown(65), Keyboard_IsPressed(65), Keyboard_IsReleased(65), Keyboard_GetString());
    if (Keyboard_IsPressed(27) || ++g_steps >= kMaxSteps) RequestGameEnd();
}

ScriptTableEntry g_table[] = {{"player_step", PlayerStep, nullptr}};
void FillDescriptor(CompiledGameDescriptor* d)
{
    *d = {nullptr, 0, 0, 0, 1, nullptr, nullptr, g_table};
}

std::vector<uint8_t> SmallGame()
{
    FormWriter w;
    w.header.projectName = "Vantor Record Test";
    w.header.roomOrder = {0};
    w.AddRoom("room0");
    w.rooms[0]->width = 320;
    w.rooms[0]->height = 240;
    w.rooms[0]->speed = 60;
    w.AddObject("player").events[EVENT_STEP].push_back({0, 0});
    FormRoomInstance player;
    player.object = 0;
    player.id = 100001;
    player.x = 100;
    player.y = 100;
    w.rooms[0]->instances = {player};
    w.header.lastInstanceId = 100001;
    return w.Build();
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Self()
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    return n > 0 ? std::string(self, size_t(n)) : std::string();
}

// Starts the game child in the background: "record" or "playback", with its dump file.
pid_t StartGame(const fs::path& root, const char* mode, const fs::path& dump)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("VANTOR_GAME_CHILD", root.c_str(), 1);
        setenv("VANTOR_GAME_MODE", mode, 1);
        setenv("VANTOR_GAME_DUMP", dump.c_str(), 1);
        const std::string self = Self(), log = (root / (std::string(mode) + ".log")).string();
        if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(3);
        execl(self.c_str(), self.c_str(), "--gtest_filter=RecordPlaybackGame.Runs",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int Finish(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
}

void Xdotool(const std::string& args, int waitMs = 120)
{
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    // A few steps between actions, so that each lands in steps of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
}
} // namespace

TEST(RecordPlaybackGame, Runs)
{
    const char* root = std::getenv("VANTOR_GAME_CHILD");
    if (!root) GTEST_SKIP() << "runs in a child process under Xvfb";
    const std::string mode = std::getenv("VANTOR_GAME_MODE"), dump = std::getenv("VANTOR_GAME_DUMP");
    const std::string game = (fs::path(root) / "game.win").string(),
                      rec = (fs::path(root) / "input.rec").string();
    g_readyFile = mode == "record" ? (fs::path(root) / "ready").string() : std::string();
    g_dump = std::fopen(dump.c_str(), "w");
    ASSERT_NE(g_dump, nullptr);
    setenv("XDG_DATA_HOME", root, 1);
    Runner_FillDescriptor = FillDescriptor;
    const std::string flag = "-" + mode;
    const char* argv[] = {"vantor", "-game", game.c_str(), flag.c_str(), rec.c_str()};
    EXPECT_EQ(Runner_RunPasses(argv, 5), 0);
    std::fclose(g_dump);
}

TEST(RecordPlaybackDriver, RecordsWhileDrivenAndPlaysBackTheSameSteps)
{
    const char* rootVar = std::getenv("VANTOR_RECORD_DRIVER");
    if (!rootVar) GTEST_SKIP() << "runs under Xvfb, started by RecordPlaybackX11";
    const fs::path root = rootVar;
    const std::vector<uint8_t> game = SmallGame();
    std::ofstream(root / "game.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(game.data()), std::streamsize(game.size()));

    // Recording: wait for the window, then drive it.
    const pid_t recorder = StartGame(root, "record", root / "record.txt");
    int wx = -1, wy = -1;
    for (int i = 0; i < 600 && wx < 0; ++i)
    {
        std::ifstream ready(root / "ready");
        if (!(ready >> wx >> wy)) wx = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(wx, 0) << "the game window never came up; see " << (root / "record.log");
    auto at = [&](int x, int y) { return std::to_string(wx + x) + " " + std::to_string(wy + y); };
    // Without a window manager focus follows the pointer: keep it over the window.
    Xdotool("mousemove " + at(40, 50));
    Xdotool("keydown Right", 400); // held over several steps, even on a loaded machine
    Xdotool("keyup Right");
    Xdotool("key a");
    Xdotool("type bc");
    Xdotool("mousemove " + at(200, 150));
    Xdotool("click 1");
    Xdotool("click 4");
    Xdotool("mousemove " + at(60, 70));
    Xdotool("click 5");
    Xdotool("key Escape");
    ASSERT_EQ(Finish(recorder, 60), 0) << "see " << (root / "record.log");

    // Playback with nobody at the controls: the pointer rests elsewhere.
    ASSERT_EQ(std::system("xdotool mousemove 0 0"), 0);
    ASSERT_EQ(Finish(StartGame(root, "playback", root / "playback.txt"), 60), 0)
        << "see " << (root / "playback.log");

    const std::vector<std::string> recorded = Lines(ReadAll(root / "record.txt"));
    const std::vector<std::string> played = Lines(ReadAll(root / "playback.txt"));
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(fs::file_size(root / "input.rec"), recorded.size() * kRecordFrameBytes);
    // The driving reached the game: it typed, clicked and ended with Escape well before the cap.
    EXPECT_LT(recorded.size(), size_t(kMaxSteps));
    EXPECT_NE(recorded.back().find("text='abc'"), std::string::npos) << recorded.back();
    bool held = false, clicked = false;
    for (const std::string& line : recorded)
    {
        held |= line.find("right=1") != std::string::npos;
        clicked |= line.find("x=200 y=150") != std::string::npos;
    }
    EXPECT_TRUE(held) << "the held arrow key never reached a step";
    EXPECT_TRUE(clicked) << "the click never moved the player under the pointer";
    ASSERT_EQ(played.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_EQ(played[i], recorded[i]) << "step " << i;
}

TEST(RecordPlaybackX11, RecordingPlaysBackStepByStep)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    // A folder of its own: other checkouts may run this test at the same time.
    std::string pattern = (fs::temp_directory_path() / "vantor_record_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string leaks =
        lsan ? std::string(lsan)
             : "suppressions=" + std::string(VANTOR_BINARY_DIR) + "/../../tools/lsan.supp";
    const std::string log = (root / "driver.log").string();
    const std::string command =
        "LSAN_OPTIONS='" + leaks + "' VANTOR_RECORD_DRIVER='" + root.string() +
        "' VANTOR_UNATTENDED=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null xvfb-run -a '" + Self() +
        "' --gtest_filter=RecordPlaybackDriver.RecordsWhileDrivenAndPlaysBackTheSameSteps > " + log + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(log);
    fs::remove_all(root);
}
