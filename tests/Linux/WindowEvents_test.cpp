// The main window's events reaching a written game's objects: SDL mouse button, motion and wheel
// events injected into the window perform the mouse events in the step's order, and a window that
// loses the focus pauses a game with the pause-while-inactive option. The game runs in a child
// process with its own offscreen window.
#include "Runner/GameFixture.h"

#include "Code/Code_Console.h"
#include "Function/Function_PlatformLayer.h"
#include "Graphics/Graphics_Device.h"
#include "Linux/Platform.h"
#include "Graphics/Graphics_Room.h"
#include "Graphics/Graphics_Startup.h"
#include "Graphics/Graphics_Window.h"
#include "IO/IO_Main.h"
#include "IO/IO_Startup.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Main.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Room/Room_Startup.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Readers.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<std::string> g_log;

// One logging function per mouse event number, and the step event's.
template <int N> void MouseLog(CInstance*, CInstance*)
{
    g_log.push_back("m" + std::to_string(N));
}
void StepLog(CInstance*, CInstance*)
{
    g_log.push_back("step");
}

// The mouse events the object holds: the left button held, no button, left pressed, left
// released, enter, leave, global left held, global pressed, global left pressed, global released,
// global left released, wheel up and down. Code entry k binds table entry k.
constexpr int kMouseEvents[] = {0, 3, 4, 7, 10, 11, 50, 12, 53, 13, 56, 60, 61};
ScriptTableEntry g_table[] = {
    {"m0", MouseLog<0>, nullptr},   {"m3", MouseLog<3>, nullptr},   {"m4", MouseLog<4>, nullptr},
    {"m7", MouseLog<7>, nullptr},   {"m10", MouseLog<10>, nullptr}, {"m11", MouseLog<11>, nullptr},
    {"m50", MouseLog<50>, nullptr}, {"m12", MouseLog<12>, nullptr}, {"m53", MouseLog<53>, nullptr},
    {"m13", MouseLog<13>, nullptr}, {"m56", MouseLog<56>, nullptr}, {"m60", MouseLog<60>, nullptr},
    {"m61", MouseLog<61>, nullptr}, {"step", StepLog, nullptr},
};
constexpr int kStepCode = 13;

// Runs this test binary again with only the child test; its exit status, and its output in *log.
int RunChild(const char* child, std::string* log)
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return -1;
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("vantor_window_events_" + std::to_string(getpid()) + ".log");
    const std::string command = "VANTOR_WINDOW_CHILD=1 SDL_VIDEODRIVER=offscreen '" + std::string(self) +
                                "' --gtest_filter=WindowEventsChild." + child + " > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    *log = text.str();
    std::filesystem::remove(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Push(const SDL_Event& e)
{
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
}

void Motion(int x, int y)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Window_GetHandle()));
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

void Button(bool down, int x, int y)
{
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Window_GetHandle()));
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
}

void Wheel(int y)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Window_GetHandle()));
    e.wheel.y = y;
    Push(e);
}

void Focus(bool gained)
{
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Window_GetHandle()));
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    Push(e);
}

// A 16 x 16 solid sprite with its origin at the top-left.
int32_t SolidSprite()
{
    std::vector<uint32_t> px(16 * 16, 0xFFFFFFFFu);
    CSprite* s = new CSprite();
    CBitmap32** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
    frames[0] = CBitmap32::FromPixels(px.data(), 16, 16);
    s->AdoptBitmaps(frames, 1);
    return Sprite_Append(s);
}

class WindowEventsChild : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!std::getenv("VANTOR_WINDOW_CHILD")) GTEST_SKIP() << "runs in a child process of the WindowEvents tests";
        ASSERT_TRUE(CreateMainWindow(320, 240));
        CommandLine_Parse(nullptr);
        IO_Init();
        g_log.clear();
    }

    // Loads the game (one instance of the object at (100, 100) in a 320 x 240 room), enters the
    // room with pacing and drawing off, and gives the instance a solid 16 x 16 sprite.
    CInstance* Start(FormWriter& w)
    {
        w.rooms[0]->width = 320;
        w.rooms[0]->height = 240;
        FormRoomInstance n;
        n.object = 0;
        n.id = 100001;
        n.x = 100;
        n.y = 100;
        w.rooms[0]->instances = {n};
        CompiledGameDescriptor d{nullptr, 0, 0, 1, int32_t(std::size(g_table)), nullptr, nullptr, g_table};
        if (!LoadContainer(w.Build(), &d)) return nullptr;
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        RunGlobal.drawEnabled = false;
        Run_Start();
        CInstance* i = Instance_ActiveFirst();
        if (i) i->SetSpriteIndex(SolidSprite());
        return i;
    }

    // Pumps the window's events and runs one frame; the events the frame performed.
    std::vector<std::string> Frame()
    {
        Window_PumpEvents();
        g_log.clear();
        Run_Frame();
        return g_log;
    }
};
} // namespace

TEST_F(WindowEventsChild, MouseEventsFollowTheStepOrder)
{
    FormWriter w = MinimalGame();
    FormObject& o = w.AddObject("objMouse");
    for (int k = 0; k < int(std::size(kMouseEvents)); ++k)
        o.events[EVENT_MOUSE].push_back({kMouseEvents[k], k});
    ASSERT_NE(Start(w), nullptr);
    ASSERT_TRUE(Window_IsVisible()) << "the window starts visible";

    using L = std::vector<std::string>;
    Motion(108, 108);
    EXPECT_EQ(Frame(), (L{"m3", "m10"})) << "no button over the instance, then the enter";
    Button(true, 108, 108);
    EXPECT_EQ(Frame(), (L{"m0", "m50", "m4", "m12", "m53"})) << "held, then pressed";
    EXPECT_EQ(Frame(), (L{"m0", "m50"})) << "still held";
    Button(false, 108, 108);
    EXPECT_EQ(Frame(), (L{"m3", "m7", "m13", "m56"})) << "released";
    Motion(300, 200);
    Wheel(1);
    EXPECT_EQ(Frame(), (L{"m11", "m60"})) << "left the instance, then the wheel";
    Wheel(-1);
    EXPECT_EQ(Frame(), (L{"m61"}));

    Run_FinishGame();
    Room_Free();
    Sprite_Clear();
    ResetGameState();
    DestroyMainWindow();
    SDL_Quit();
}

TEST_F(WindowEventsChild, UnfocusedWindowPausesTheGameWithTheOption)
{
    FormWriter w = MinimalGame();
    w.AddObject("objStep").events[EVENT_STEP].push_back({0, kStepCode});
    CInstance* i = Start(w);
    ASSERT_NE(i, nullptr);
    i->image_speed = 0.25f;
    ASSERT_EQ(Frame(), std::vector<std::string>{"step"});

    for (bool pause : {true, false})
    {
        Options.pauseWhileInactive = pause;
        Focus(false);
        const int64_t steps = RunGlobal.stepCounter;
        const float image = i->image_index;
        const std::vector<std::string> performed = Frame();
        EXPECT_FALSE(Window_IsActive());
        if (pause)
        {
            // The step ends before its first stage: no events, no animation, nothing drawn.
            EXPECT_TRUE(performed.empty());
            EXPECT_EQ(RunGlobal.stepCounter, steps);
            EXPECT_EQ(i->image_index, image);
        }
        else
        {
            EXPECT_EQ(performed, std::vector<std::string>{"step"});
            EXPECT_EQ(RunGlobal.stepCounter, steps + 1);
        }
        Focus(true);
        EXPECT_EQ(Frame(), std::vector<std::string>{"step"}) << "the focus back, the game goes on";
        EXPECT_TRUE(Window_IsActive());
    }

    Run_FinishGame();
    Room_Free();
    Sprite_Clear();
    ResetGameState();
    DestroyMainWindow();
    SDL_Quit();
}

// Losing the focus to another program raises the pause event for exactly the next step, with its
// two console lines in consecutive steps; a focus loss to one of our own boxes raises nothing.
TEST_F(WindowEventsChild, FocusLossRaisesThePauseEventForOneStep)
{
    FormWriter w = MinimalGame();
    w.AddObject("objStep").events[EVENT_STEP].push_back({0, kStepCode});
    ASSERT_NE(Start(w), nullptr);
    Options.pauseWhileInactive = false;
    Platform_ResetPause();
    struct Capture : tagIConsole
    {
        void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
        {
            char line[512];
            va_list args;
            va_start(args, format);
            std::vsnprintf(line, sizeof line, format, args);
            va_end(args);
            if (std::strstr(line, "Pause event")) text += line;
        }
        std::string text;
    } capture;
    tagIConsole* saved = DebugConsole;
    DebugConsole = &capture;

    Focus(false);
    Frame();
    EXPECT_TRUE(Platform_IsPaused());
    EXPECT_EQ(capture.text, "Pause event has been registered for this frame\n");
    Focus(true);
    Frame();
    EXPECT_FALSE(Platform_IsPaused());
    EXPECT_EQ(capture.text,
              "Pause event has been registered for this frame\nPause event has been unregistered\n");
    capture.text.clear();
    Platform_SetOwnBoxTookFocus(true); // as when one of our boxes was shown
    Focus(false);
    Frame();
    EXPECT_FALSE(Platform_IsPaused());
    Focus(true);
    Frame();
    EXPECT_FALSE(Platform_OwnBoxTookFocus()) << "the focus back clears it";
    Focus(false);
    Frame();
    EXPECT_TRUE(Platform_IsPaused()) << "a later loss to another program pauses again";
    DebugConsole = saved;

    Run_FinishGame();
    Room_Free();
    Sprite_Clear();
    ResetGameState();
    DestroyMainWindow();
    SDL_Quit();
}

TEST_F(WindowEventsChild, QuitDuringTheFirstShowReachesTheFrameLoop)
{
    // The window is shown at the first present (or before an error box) with a few rounds of its
    // events pumped; a quit among them is the frame loop's to see.
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    g_Graphics.firstShow = true;
    Graphics_LeaveFullScreen();
    EXPECT_FALSE(g_Graphics.firstShow);
    // The window's own events of being shown may come first: the quit arrives within the next few
    // pumps, once.
    int quits = 0;
    for (int i = 0; i < 5; ++i)
        quits += Window_PumpEvents() ? 0 : 1;
    EXPECT_EQ(quits, 1);
    DestroyMainWindow();
    SDL_Quit();
}

TEST(WindowEvents, QuitIsNotLostWhileTheWindowFirstShows)
{
    std::string log;
    EXPECT_EQ(RunChild("QuitDuringTheFirstShowReachesTheFrameLoop", &log), 0) << log;
}

TEST(WindowEvents, MouseEventsReachAWrittenGame)
{
    std::string log;
    EXPECT_EQ(RunChild("MouseEventsFollowTheStepOrder", &log), 0) << log;
}

TEST(WindowEvents, FocusLossRaisesThePauseEvent)
{
    std::string log;
    EXPECT_EQ(RunChild("FocusLossRaisesThePauseEventForOneStep", &log), 0) << log;
}

TEST(WindowEvents, UnfocusedWindowPausesTheGame)
{
    std::string log;
    EXPECT_EQ(RunChild("UnfocusedWindowPausesTheGameWithTheOption", &log), 0) << log;
}
