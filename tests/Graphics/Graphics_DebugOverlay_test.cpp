// The debug overlay without a device: the frame-rate figures from a fake clock, the timing
// records' limits, the text measures, the click sequences' grid and the banner's lines.
#include "Runner/GameFixture.h"

#include "Graphics/FakeDevice.h"
#include "Graphics/Graphics_BuiltinFont.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_Texture.h"
#include "IO/IO_Main.h"
#include "Platform/Timing.h"

#include <climits>
#include <gtest/gtest.h>

namespace
{
int64_t g_Now = 0;
int64_t FakeNow()
{
    return g_Now;
}
void NoSleep(int64_t) {}

class OverlayClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Timing_SetClock(FakeNow, NoSleep);
        Timing_Init();
        DebugOverlay_ResetFigures();
        DebugOverlay_SetPresentTime(0);
    }
    void TearDown() override
    {
        Timing_SetClock(nullptr, nullptr);
        Timing_Init();
    }
    // One frame of `micros`, of which `present` is the last frame end's present time.
    void Frame(int64_t micros, int64_t present = 0)
    {
        DebugOverlay_SetPresentTime(present);
        DebugOverlay_FrameStart();
        g_Now += micros - present;
        DebugOverlay_UpdateFigures();
    }
};

TEST_F(OverlayClock, FiguresMoveOnlyAfterFrame101)
{
    int32_t mn, mx, avg, frames;
    for (int i = 0; i < 101; ++i) Frame(i % 2 ? 20000 : 10000); // 50 and 100 fps
    DebugOverlay_GetFigures(&mn, &mx, &avg, &frames);
    EXPECT_EQ(frames, 101);
    EXPECT_EQ(mn, 2147483647);
    EXPECT_EQ(mx, -2147483647 - 1);
    EXPECT_EQ(avg, 30);
    EXPECT_DOUBLE_EQ(DebugOverlay_GetFPSReal(), 100.0);

    Frame(16000, 1000); // 62.5 fps: 15,000 of drawing and 1,000 of present
    EXPECT_FLOAT_EQ(float(DebugOverlay_GetFPSReal()), 62.5f);
    EXPECT_EQ(DebugOverlay_GetFPS(), 62);
    DebugOverlay_GetFigures(&mn, &mx, &avg, &frames);
    EXPECT_EQ(mn, 62);
    EXPECT_EQ(mx, 62);
    EXPECT_EQ(avg, 46); // (62 + 30) / 2
    Frame(40000);
    Frame(8000);
    DebugOverlay_GetFigures(&mn, &mx, &avg, nullptr);
    EXPECT_EQ(mn, 25);
    EXPECT_EQ(mx, 125);
    EXPECT_EQ(avg, (125 + (25 + 46) / 2) / 2);
}

TEST_F(OverlayClock, TimingRecordsStopAtTheirLimits)
{
    DebugTiming_Reset();
    for (int i = 0; i < 40; ++i) DebugTiming_Begin(0xFF00FF00u, "deep"); // 26 open at most
    EXPECT_EQ(DebugTiming_RecordCount(), OVERLAY_MAX_OPEN);
    for (int i = 0; i < 40; ++i) DebugTiming_End(); // extra ends do nothing
    for (int i = 0; i < 2000; ++i)
    {
        DebugTiming_Begin(0, "flat");
        DebugTiming_End();
    }
    EXPECT_EQ(DebugTiming_RecordCount(), OVERLAY_MAX_RECORDS);
}

TEST(OverlayText, MeasuresAndSkipsCharactersOutsideTheSheet)
{
    const int a = BuiltinFont_Glyph('A')->width;
    EXPECT_EQ(BuiltinFont_Glyph(' ')->width, 7);
    EXPECT_EQ(DebugOverlay_TextWidth("AA", -1), 2 * a);
    EXPECT_EQ(DebugOverlay_TextWidth("AAAA", 1), a);
    // A tab at pen 10 moves to 64.
    EXPECT_FLOAT_EQ(DebugOverlay_PrintText(10, 0, 1, 1, 0xFFFFFFFFu, "\tA", -1), float(64 - 10 + a));
    EXPECT_FLOAT_EQ(DebugOverlay_PrintText(0, 0, 2, 1, 0xFFFFFFFFu, "A", -1), float(2 * a));
    // Control characters and bytes past the table draw and advance nothing.
    EXPECT_FLOAT_EQ(DebugOverlay_PrintText(0, 0, 1, 1, 0, "\x01" "A\xC3\xA9", -1), float(a));
    EXPECT_EQ(DebugOverlay_PrintOutlined(0, 0, 0, 0, "%s", "AA"), 2 * a + 2);
}

TEST(OverlayClicks, BannerOpensOnlyOnItsSequence)
{
    DebugOverlay_SetFlags(0);
    // The banner's sequence on a 10 x 10 grid over a 1000 x 500 window (cell centres).
    const int cells[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {5, 5}, {0, 0}};
    for (int i = 0; i < 6; ++i) DebugOverlay_HandleClick(cells[i][0] * 100 + 50, cells[i][1] * 50 + 25, 1000, 500);
    EXPECT_EQ(DebugOverlay_GetFlags() & OVERLAY_BANNER, 0u);
    DebugOverlay_HandleClick(-5, 25, 1000, 500); // outside the grid: ignored
    DebugOverlay_HandleClick(50, 25, 1000, 500);
    EXPECT_NE(DebugOverlay_GetFlags() & OVERLAY_BANNER, 0u);
    DebugOverlay_HandleClick(1000 - 50, 90, 1000, 500); // CLOSE
    EXPECT_EQ(DebugOverlay_GetFlags(), 0u);
}

TEST(OverlayBanner, RunnerLineMarksTheObjectMarkerAndGameLineNamesTheGame)
{
    char runner[256], game[256];
    const std::string runnerHead = "Tilbo Games Runner v99999.99998(99997)[r99996]";
    ResetGameState();
    DebugOverlay_BannerText(runner, game, 256);
    EXPECT_EQ(runner, runnerHead + " ");
    EXPECT_STREQ(game, "") << "no game header: no game line";

    struct Case
    {
        bool marker;
        std::vector<std::pair<std::string, std::string>> constants;
        const char* game;
        char mark;
    } cases[] = {
        {false, {{"VersionMajor", "2"}, {"VersionMinor", "5"}}, "Game : Golf v2.5", ' '},
        {true, {}, "Game : Golf v-1.-1", '*'},
    };
    for (const Case& c : cases)
    {
        FormWriter w = MinimalGame();
        w.header.gameName = "Golf";
        w.options.constants = c.constants;
        w.AddObject("objPlain");
        w.AddObject("objMarked").sprite = c.marker ? int32_t(0x80000000u) : -1;
        ASSERT_TRUE(LoadContainer(w.Build()));
        DebugOverlay_BannerText(runner, game, 256);
        EXPECT_EQ(runner, runnerHead + c.mark);
        EXPECT_STREQ(game, c.game);
    }
    // Cut to the buffer, never past it.
    DebugOverlay_BannerText(runner, game, 10);
    EXPECT_STREQ(game, "Game : Go");
    ResetGameState();
}
} // namespace

TEST(OverlayClicks, ClicksAtAnyPositionAnIntHolds)
{
    // A played-back or script-set mouse position may be anything: scaling it to the window must
    // neither overflow nor open anything.
    const GraphicsDeviceState saved = g_Graphics;
    g_Graphics.fullScreen = false;
    g_Graphics.clientWidth = g_Graphics.drawWidth = 1920;
    g_Graphics.clientHeight = g_Graphics.drawHeight = 1080;
    const MouseState savedMouse = g_Mouse;
    DebugOverlay_SetFlags(0);
    for (int v : {INT_MAX, INT_MIN, 1 << 20, -(1 << 20)})
    {
        SCOPED_TRACE(v);
        g_Mouse.x[0] = v;
        g_Mouse.y[0] = v;
        g_Mouse.released[0] = 1; // the left button of device 0
        DebugOverlay_Draw();
        EXPECT_EQ(DebugOverlay_GetFlags(), 0u);
    }
    g_Mouse = savedMouse;
    g_Graphics = saved;
}

TEST(OverlayFont, SurvivesFreeingEveryTexture)
{
    // Texture_FreeAll takes the overlay's font sheet too; the overlay must make a new one rather
    // than keep the freed pointer.
    FakeDeviceScope scope;
    DebugOverlay_Init();
    ASSERT_NE(Texture_GetList(), nullptr);
    Texture_FreeAll();
    DebugOverlay_Init();
    EXPECT_NE(Texture_GetList(), nullptr) << "the overlay made its font sheet again";
}
