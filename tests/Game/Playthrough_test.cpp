// The playthrough: the committed input recording (game/recordings/playthrough.rec.gz, made by
// tools/quenbo_record.sh) played back with "-playback" and no other input, headless, from the title
// click through every checkpoint to the goal and the end screen's click. The game runs twice: the
// quenbo executable itself must end with exit code 0; the same runner, game and data run again in
// this process with a hook that watches the rooms, the checkpoints and the strokes, and saves
// screenshots (title, the level's first step and once it shows, the first checkpoint, an aim once the
// view has scrolled, the end screen) into test-output/playthrough/. Every aim's anchor in the room
// (mouse_x, mouse_y at the press) is the ball's place.
#include "Game/PlaythroughHarness.h"
#include "Graphics/Graphics_WindowView.h"
#include "Support/Support_File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace Playthrough;

namespace
{
const fs::path kRecording = fs::path(QUENBO_GAME_DIR) / "recordings" / "playthrough.rec.gz";
const fs::path kOutput = fs::path(VANTOR_BINARY_DIR) / "test-output" / "playthrough";

// The stroke allowances of the checkpoints in the course's order, and the strokes left at the goal
// by the recorded play.
const std::vector<int> kAllowances = {5, 2, 20, 8, 13};
constexpr int kStrokesLeftAtGoal = 7;

bool Gunzip(const fs::path& from, const fs::path& to)
{
    gzFile in = gzopen(from.c_str(), "rb");
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    char buffer[1 << 15];
    int n = 0;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0)
        out.write(buffer, n);
    gzclose(in);
    return n == 0 && out.good();
}

// The recorded shots' press frames (the level's steps from 1).
std::vector<int> PressFrames()
{
    std::vector<int> frames;
    for (const PlannedShot& p : ReadShots((fs::path(QUENBO_GAME_DIR) / "recordings" / "shots.txt").string()))
        frames.push_back(p.frame);
    return frames;
}

// The aim shown in aim.png: the fourth shot, well after the view has left its start.
constexpr size_t kShownAim = 3;

// The press's anchor in the room, the ball's place and the view the frame before drew (which the
// mouse is mapped through).
struct Aim
{
    double anchorX, anchorY, ballX, ballY, viewX, viewY;
};

struct Watch
{
    std::vector<int> rooms;       // room indexes in the order entered
    std::vector<int> checkpoints; // the allowance of each checkpoint as it is taken
    double strokesAtGoal = -1;
    int roomFrames = 0, sinceCheck = -1;
    std::pair<double, double> respawn;
    bool goal = false;
    std::vector<int> pressFrames = PressFrames();
    std::vector<Aim> aims;
    Aim pending{};
    bool holding = false;
    std::pair<int, int> shownCursor;
} w;

// Scripts' files land in the save area, so the shot is saved there and moved to the test output.
void Shoot(const char* name)
{
    Run_ScreenSave(name);
    const char* area = FileArea_GetSaveArea();
    if (area == nullptr) return;
    std::error_code error;
    fs::copy_file(fs::path(area) / name, kOutput / name, fs::copy_options::overwrite_existing, error);
    fs::remove(fs::path(area) / name, error);
}

void Watcher(int)
{
    if (w.rooms.empty() || w.rooms.back() != Run_RoomIndex)
    {
        w.rooms.push_back(Run_RoomIndex);
        w.roomFrames = 0;
    }
    ++w.roomFrames;
    // Software drawing is most of a frame's time under the sanitizers: only the frames the
    // screenshots show are drawn. The screen holds the frame drawn last, so a screenshot is taken
    // in the step after the frame it shows.
    // The title and end screens are shot once their white fade-in has cleared (200 steps), the
    // level at its first step (still white: its own fade-in) and once its fade has cleared (80).
    const auto near = [](int frame) { return w.roomFrames >= frame - 2 && w.roomFrames <= frame; };
    const bool title = Run_RoomIndex == 0 && near(220);
    const bool levelStart = Run_RoomIndex == 1 && near(2);
    const bool level = Run_RoomIndex == 1 && near(100);
    const bool end = Run_RoomIndex == 2 && near(220);
    const bool check = w.sinceCheck >= 0 && w.sinceCheck <= 3;
    const int shownPress = w.pressFrames.size() > kShownAim ? w.pressFrames[kShownAim] : -1;
    const bool aim = Run_RoomIndex == 1 && w.roomFrames >= shownPress - 2 && w.roomFrames <= shownPress;
    // The mouse is mapped through the views the last drawn frame recorded: the frame before each
    // press is drawn, as every frame is outside this test.
    bool beforePress = false;
    for (int p : w.pressFrames)
        beforePress |= Run_RoomIndex == 1 && w.roomFrames == p - 1;
    RunGlobal.framePacing = false;
    RunGlobal.drawEnabled = title || levelStart || level || end || check || aim || beforePress;
    if (Run_RoomIndex == 1 && w.roomFrames == shownPress + 1) Shoot("aim.png");
    if (title && w.roomFrames == 220) Shoot("title.png");
    if (levelStart && w.roomFrames == 2) Shoot("level-first-step.png");
    if (level && w.roomFrames == 100) Shoot("level.png");
    if (end && w.roomFrames == 220) Shoot("end.png");
    if (Run_RoomIndex != 1) return;
    if (w.roomFrames == 1) w.respawn = RespawnPoint();
    if (RespawnPoint() != w.respawn)
    {
        // The ball's step sets the strokes to the checkpoint's allowance as it takes it.
        w.checkpoints.push_back(int(Strokes()));
        if (w.sinceCheck < 0) w.sinceCheck = 0;
        w.respawn = RespawnPoint();
    }
    if (w.sinceCheck >= 0 && ++w.sinceCheck == 3) Shoot("checkpoint-1.png");
    // The press stores the anchor in the ball's step, after this hook: the ball and the view are
    // taken ahead of it, the anchor a frame later.
    CInstance* ball = Ball();
    if (ball && std::find(w.pressFrames.begin(), w.pressFrames.end(), w.roomFrames) != w.pressFrames.end())
        w.pending = {0, 0, ball->x, ball->y, g_WindowViews[0].viewX, g_WindowViews[0].viewY};
    const bool holding = ball && ball->slots && Real(ball->slots[Quenbo::S_holding]) != 0;
    if (holding && !w.holding)
    {
        w.pending.anchorX = Real(ball->slots[Quenbo::S_holdX2]);
        w.pending.anchorY = Real(ball->slots[Quenbo::S_holdY2]);
        w.aims.push_back(w.pending);
    }
    w.holding = holding;
    if (!w.goal && GameState() != 0)
    {
        w.goal = true;
        w.strokesAtGoal = Strokes();
    }
}

// Ahead of the ball's draw in the shown aim's press frame: the press point is stored and the
// button is still down, so the guide would have no length yet. The cursor is moved as a drag for
// this draw only (after the ball's step, so the course is untouched) and put back after it.
bool InShownAimDraw(int where)
{
    const int shownPress = w.pressFrames.size() > kShownAim ? w.pressFrames[kShownAim] : -1;
    return where == kPlayerDraw && Run_RoomIndex == 1 && w.roomFrames == shownPress;
}
void Before(int where)
{
    if (!InShownAimDraw(where)) return;
    w.shownCursor = {g_Keyboard.cursorX, g_Keyboard.cursorY};
    g_Keyboard.cursorX -= 150;
    g_Keyboard.cursorY += 90;
}
void After(int where)
{
    if (where != kPlayerDraw)
    {
        Watcher(where);
        return;
    }
    if (!InShownAimDraw(where)) return;
    g_Keyboard.cursorX = w.shownCursor.first;
    g_Keyboard.cursorY = w.shownCursor.second;
}

// Runs quenbo with the switches; its exit code, or -1 when it did not end by itself.
int RunQuenbo(const std::vector<std::string>& switches, const fs::path& log)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(126);
        std::vector<std::string> args = {std::string(VANTOR_BINARY_DIR) + "/quenbo"};
        args.insert(args.end(), switches.begin(), switches.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

class Playthrough_ : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!fs::exists(kRecording)) GTEST_SKIP() << "no recording at " << kRecording;
        fs::create_directories(kOutput);
        // Each test unpacks its own copy: the two may run at once.
        m_recording =
            kOutput / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".rec");
        ASSERT_TRUE(Gunzip(kRecording, m_recording));
        ASSERT_EQ(fs::file_size(m_recording) % IO_RECORD_FRAME_BYTES, 0u);
    }
    fs::path m_recording;
};

TEST_F(Playthrough_, QuenboPlaysTheRecordingToTheEnd)
{
    EXPECT_EQ(RunQuenbo({"-playback", m_recording.string()}, kOutput / "quenbo.log"), 0);
}

TEST_F(Playthrough_, TitleThroughEveryCheckpointToTheEndScreen)
{
    g_hook = Before;
    g_hookAfter = After;
    g_hookPlayerDraw = true;
    const int code = RunGame(QUENBO_DATA_FILE, {"-playback", m_recording.string()});
    g_hookPlayerDraw = false;
    g_hook = g_hookAfter = nullptr;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(w.rooms, (std::vector<int>{0, 1, 2})); // room2 (the title), game, rend
    EXPECT_EQ(w.checkpoints, kAllowances);
    EXPECT_TRUE(w.goal);
    EXPECT_EQ(w.strokesAtGoal, kStrokesLeftAtGoal);
    for (const char* shot :
         {"title.png", "level-first-step.png", "level.png", "checkpoint-1.png", "aim.png", "end.png"})
        EXPECT_TRUE(fs::exists(kOutput / shot)) << shot;

    // Each press lands where the ball rests: the window's centre maps through the scrolled view to
    // the view's centre, which follows the ball.
    EXPECT_EQ(w.aims.size(), w.pressFrames.size());
    for (size_t k = 0; k < w.aims.size(); ++k)
    {
        const Aim& a = w.aims[k];
        EXPECT_EQ(a.anchorX, std::nearbyint(a.viewX + 320)) << "aim " << k;
        EXPECT_EQ(a.anchorY, std::nearbyint(a.viewY + 180)) << "aim " << k;
        EXPECT_NEAR(a.anchorX, a.ballX, 2.0) << "aim " << k;
        EXPECT_NEAR(a.anchorY, a.ballY, 2.0) << "aim " << k;
    }
    ASSERT_GT(w.aims.size(), kShownAim);
    EXPECT_GT(std::hypot(w.aims[kShownAim].viewX - w.aims[0].viewX, w.aims[kShownAim].viewY - w.aims[0].viewY), 100)
        << "the shown aim is after the view has scrolled";
}
