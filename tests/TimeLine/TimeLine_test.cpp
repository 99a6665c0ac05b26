// Time lines: the TMLN round trip and table, moment editing, and the advance rule in whole frames
// (forward with looping, backward, standing after a script moved the position, a moment setting
// the position), plus moments that clear or delete their own time line.
#include "Runner/GameFixture.h"

#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "TimeLine/TimeLine_Main.h"
#include "TimeLine/TimeLine_Readers.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
int32_t g_frame = 0;
std::vector<std::string> g_log;

void LogMoment(CInstance*, CInstance*)
{
    g_log.push_back(std::to_string(g_frame) + ":" + std::to_string(CurrentEventNumber) +
                    (CurrentEventType == EVENT_TYPE_TIMELINE ? "" : " (not a moment)"));
}
void JumpTo50(CInstance* self, CInstance* other)
{
    LogMoment(self, other);
    self->timeline_position = 50.0f;
}
void ClearOwn(CInstance* self, CInstance* other)
{
    LogMoment(self, other);
    TimeLine_Get(self->timeline_index)->Clear();
}
void DeleteOwn(CInstance* self, CInstance* other)
{
    LogMoment(self, other);
    TimeLine_Delete(self->timeline_index);
}
void ScriptMoment(CInstance*, CInstance*)
{
    g_log.push_back("script@" + std::to_string(CurrentEventNumber));
}

ScriptTableEntry g_table[] = {
    {"log_moment", LogMoment, nullptr},       // 0
    {"jump_to_50", JumpTo50, nullptr},        // 1
    {"clear_own", ClearOwn, nullptr},         // 2
    {"delete_own", DeleteOwn, nullptr},       // 3
    {"script_moment", ScriptMoment, nullptr}, // 4
};

FormTimeLine Line(const std::string& name, std::vector<FormMoment> moments)
{
    return FormTimeLine{name, std::move(moments)};
}

class TimeLineTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_log.clear();
        g_frame = 0;
    }
    void TearDown() override
    {
        if (Run_Room) Run_FinishGame();
        CarryList_Free();
        Room_Free();
        ResetGameState();
        Runner_SetRunning(false);
    }

    // One instance (id 100001) of an object without events, in a game with these time lines.
    CInstance* Start(std::vector<std::optional<FormTimeLine>> lines)
    {
        FormWriter w = MinimalGame();
        w.AddObject("holder");
        w.scripts.push_back(FormScript{"scr_moment", 4});
        FormRoomInstance n;
        n.id = 100001;
        w.rooms[0]->instances = {n};
        w.timeLines = std::move(lines);
        CompiledGameDescriptor d{nullptr, 0, 0, 1, 5, nullptr, nullptr, g_table};
        if (!LoadContainer(w.Build(), &d)) return nullptr;
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
        return Instance_FindById(100001);
    }

    static void Run(CInstance* i, int32_t line, float position, float speed, bool loop)
    {
        i->timeline_index = line;
        i->timeline_position = i->timeline_positionprevious = position;
        i->timeline_speed = speed;
        i->timeline_loop = loop;
        i->timeline_running = true;
    }

    static void Frames(int32_t n)
    {
        for (int32_t k = 0; k < n; ++k)
        {
            ++g_frame;
            Run_Frame();
        }
    }
};
} // namespace

TEST_F(TimeLineTest, ChunkRoundTripsAndTheTableAnswersByIndex)
{
    CInstance* i = Start({Line("tl_walk", {{0, 0}, {10, 0}, {20, 0}}), std::nullopt, Line("tl_empty", {})});
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_Find("tl_empty"), 2);
    EXPECT_EQ(TimeLine_Find("tl_nothing"), -1);
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Get(1), nullptr);
    CTimeLine* walk = TimeLine_Get(0);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->GetCount(), 3);
    EXPECT_EQ(walk->GetTime(2), 20);
    EXPECT_EQ(walk->GetTime(3), 0);
    EXPECT_EQ(walk->GetEvent(-1), 0u);
    EXPECT_EQ(walk->IndexAtOrAfter(10.5), 2);
    EXPECT_EQ(walk->IndexAtOrAfter(21), 3);
    EXPECT_EQ(walk->IndexAtOrBefore(-0.5), -1);
    EXPECT_EQ(walk->IndexAtOrBefore(19.9), 1);

    // The first added time line of a 3-slot table is number 3; a deleted slot stays empty and the
    // later indexes keep their time lines.
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_STREQ(TimeLine_GetName(0), "<undefined>");
    EXPECT_EQ(TimeLine_Find("tl_empty"), 2);
    EXPECT_EQ(TimeLine_Add(), 4);
}

TEST_F(TimeLineTest, BrokenMomentListFailsTheLoad)
{
    FormWriter w = MinimalGame();
    // One record whose moment count runs past the end of the container.
    std::vector<uint8_t> body(16, 0);
    body[0] = 1;
    w.AddRawChunk("TMLN", body);
    std::vector<uint8_t> bytes = w.Build();
    // Point the record at the chunk's own count word; its "moment count" then is 0x7FFFFFFF.
    uint32_t at = 0;
    for (uint32_t p = 8; p + 8 <= bytes.size(); p += 8 + Form_U32(bytes.data() + p + 4))
        if (std::memcmp(bytes.data() + p, "TMLN", 4) == 0) at = p + 8;
    ASSERT_NE(at, 0u);
    Form_PutU32(bytes.data() + at + 4, at + 8);
    Form_PutU32(bytes.data() + at + 12, 0x7FFFFFFF);
    ResetGameState();
    Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(Game_ReadHeader(GameLoad.base, GameLoad.size, false));
    EXPECT_FALSE(LoadGameData());
}

TEST_F(TimeLineTest, EditingKeepsMomentsSortedAndUnique)
{
    ASSERT_NE(Start({}), nullptr);
    CTimeLine* line = TimeLine_Get(TimeLine_Add());
    line->AddMoment(20, 1);
    line->AddMoment(10, 0);
    line->AddMoment(15, 2);
    line->AddMoment(10, 7); // an existing time keeps its action
    ASSERT_EQ(line->GetCount(), 3);
    EXPECT_EQ(line->GetTime(0), 10);
    EXPECT_EQ(line->GetTime(1), 15);
    EXPECT_EQ(line->GetTime(2), 20);
    EXPECT_EQ(TimeLineAction_Script(line->GetEvent(0)), 0);
    line->SetMomentScript(10, 5);
    EXPECT_EQ(TimeLineAction_Script(line->GetEvent(0)), 5);
    EXPECT_TRUE(TimeLineAction_IsScript(line->GetEvent(0)));
    line->DeleteMoment(11);
    EXPECT_EQ(line->GetCount(), 3);
    line->DeleteMoment(15);
    ASSERT_EQ(line->GetCount(), 2);
    EXPECT_EQ(line->GetTime(1), 20);
    EXPECT_EQ(line->FindMoment(15), -1);
}

TEST_F(TimeLineTest, AdvanceRuleInWholeFrames)
{
    struct Case
    {
        const char* what;
        float position, speed;
        bool loop;
        int32_t frames;
        std::vector<std::string> expected; // frame:moment time
    } cases[] = {
        {"forward, looping", 0, 1, true, 22, {"1:0", "11:10", "21:20", "22:0"}},
        {"forward, once", 0, 1, false, 30, {"1:0", "11:10", "21:20"}},
        {"backward by 5", 20, -5, false, 6, {"1:20", "3:10", "5:0"}},
        {"backward, looping", 3, -5, true, 6, {"1:0", "2:20", "4:10", "6:0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_log.clear();
        g_frame = 0;
        CInstance* i = Start({Line("tl", {{0, 0}, {10, 0}, {20, 0}})});
        ASSERT_NE(i, nullptr);
        Run(i, 0, c.position, c.speed, c.loop);
        Frames(c.frames);
        EXPECT_EQ(g_log, c.expected);
        TearDown();
    }
}

TEST_F(TimeLineTest, StandingTimeLineFiresWhatAScriptSkippedAndMomentsKeepTheirPosition)
{
    CInstance* i = Start({Line("tl", {{0, 0}, {10, 0}, {20, 0}}), Line("jump", {{2, 1}, {50, 0}, {51, 0}})});
    ASSERT_NE(i, nullptr);
    Run(i, 0, 3, 0, false);
    Frames(2);
    EXPECT_TRUE(g_log.empty());
    i->timeline_position = 12; // a script moves it forward while it stands
    Frames(2);
    EXPECT_EQ(g_log, std::vector<std::string>{"3:10"});
    EXPECT_FLOAT_EQ(i->timeline_position, 12.0f);

    // The moment at 2 sets the position to 50: the step's advance is not added to it, so the
    // moment at 50 runs in the next step and 51 in the one after.
    g_log.clear();
    Run(i, 1, 2, 1, false);
    Frames(3);
    EXPECT_EQ(g_log, (std::vector<std::string>{"5:2", "6:50", "7:51"}));
}

TEST_F(TimeLineTest, RunTimeScriptMomentsRunThroughTheScriptTable)
{
    CInstance* i = Start({});
    ASSERT_NE(i, nullptr);
    int32_t index = TimeLine_Add();
    TimeLine_Get(index)->AddMoment(1, 0); // script 0 of the SCPT chunk
    Run(i, index, 0, 1, false);
    Frames(2);
    EXPECT_EQ(g_log, std::vector<std::string>{"script@1"});
}

TEST_F(TimeLineTest, MomentMayClearOrDeleteItsOwnTimeLine)
{
    // The clearing moment is followed by moments the same step would have run; they are gone.
    CInstance* i = Start({Line("clears", {{0, 2}, {1, 0}, {2, 0}}), Line("deletes", {{0, 3}, {1, 0}})});
    ASSERT_NE(i, nullptr);
    Run(i, 0, 0, 5, true);
    Frames(2);
    EXPECT_EQ(g_log, std::vector<std::string>{"1:0"});
    EXPECT_EQ(TimeLine_Get(0)->GetCount(), 0);

    g_log.clear();
    Run(i, 1, 0, 5, true);
    Frames(2);
    EXPECT_EQ(g_log, std::vector<std::string>{"3:0"});
    EXPECT_FALSE(TimeLine_Exists(1));
}
