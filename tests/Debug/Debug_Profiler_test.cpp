// The profiler on a fake clock: where the report goes, when it is written, paused frames, the
// merge of one built-in called under two code nodes, reports that grow, the status reply decoded
// by Python's struct, the marks of scripts called from byte code, and the frame loop's marks in a
// small written game run with "-profiledump".
#include "Buffer/IBuffer.h"
#include "Code/ScriptHarness.h"
#include "Code/Code_Function.h"
#include "Debug/Debug_Profiler.h"
#include "Debug/Debug_Startup.h"
#include "Function/Function_Register.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Object/Object_Event.h"
#include "Runner/GameFixture.h"
#include "Runner/Runner_CommandLine.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Runner/Runner_Main.h"
#include "Support/FileTestRoot.h"
#include "Support/PythonOracle.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
int64_t g_now = 1000;
int64_t FakeNow()
{
    return g_now;
}

void NoEvent(CInstance*, CInstance*)
{
    g_now += 40; // the event's own time
}

// tick(n): n µs pass.
void F_Tick(Value& result, CInstance*, CInstance*, int, Value* args)
{
    g_now += static_cast<int64_t>(Value_AsReal(args[0]));
    Value_SetReal(result, 0);
}
ScriptTableEntry g_table[] = {{"script_Object_a_Step", NoEvent, nullptr},
                              {"script_Object_b_Step", NoEvent, nullptr}};

class Profiling : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        g_now = 1000;
        CProfiler::SetClock(FakeNow);
        Code_Function_Free();
        MiscFunctions_Register(); // index 1: event_perform
    }
    void TearDown() override
    {
        Profiler.Free();
        CProfiler::SetClock(nullptr);
        Code_Function_Free();
        ResetGameState();
        FileTestRoot::TearDown();
    }
    // One frame of 16 ms with a step of 10 ms; `marks` runs inside the step (in less than that).
    template <typename F> static void Frame(F marks)
    {
        Profiler.FrameStart();
        g_now += 2000;
        if (ProfileThisFrame) Profiler.StepBegin();
        const int64_t stepStart = g_now;
        marks();
        g_now = stepStart + 10000;
        if (ProfileThisFrame) Profiler.StepEnd();
        g_now += 4000;
        Profiler.FrameEnd();
    }
    // The number after a label of the report's head.
    static double Field(const std::string& report, const char* label)
    {
        const size_t at = report.find(label);
        if (at == std::string::npos) return -1;
        std::istringstream in(report.substr(at + std::strlen(label)));
        double v = -1;
        in >> v;
        return v;
    }
    static void Mark(int32_t kind, int32_t id, int64_t micros)
    {
        Profiler_Enter(kind, id);
        g_now += micros;
        Profiler_Leave();
    }
    // The report's rows by name: {MS/FRAME, MS/CALL, CALLS/FRAME}.
    static std::map<std::string, std::vector<double>> Rows(const std::string& text)
    {
        std::map<std::string, std::vector<double>> rows;
        std::istringstream in(text.substr(text.find("CALLS/FRAME") + 12));
        std::string name;
        double a, b, c;
        while (in >> name >> a >> b >> c)
            rows[name] = {a, b, c};
        return rows;
    }
};
} // namespace

TEST_F(Profiling, ABareNameLandsInTheSaveAreaAndAFolderNameWhereItSays)
{
    Profiler.Start("prof.txt", 0);
    EXPECT_EQ(std::string(Profiler.DumpFileName()), save + "/prof.txt");
    EXPECT_TRUE(Profiler_HasDumpFile());
    Profiler_Dump();
    EXPECT_NE(ReadText(save + "/prof.txt").find("Frame Count:"), std::string::npos);

    const std::string elsewhere = root + "/p.txt";
    Profiler.Start(elsewhere.c_str(), 0);
    Profiler_Dump();
    EXPECT_NE(ReadText(elsewhere).find("CALL"), std::string::npos);

    Profiler.Start((root + "/missing/p.txt").c_str(), 0);
    Profiler_Dump();
    Console_SetLogFile(true, log.c_str());
    Profiler_Dump();
    Console_SetLogFile(true, nullptr);
    EXPECT_NE(Console().find("...FAILED to open file"), std::string::npos);
}

TEST_F(Profiling, ReportsFollowTheIntervalAndPausedFramesDoNotCount)
{
    Profiler.Start("prof.txt", 0);
    for (int i = 0; i < 200; ++i)
        Frame([] { Mark(PROFILE_PHASE, PHASE_HANDLE_STEP, 100); });
    EXPECT_FALSE(File_Exists((save + "/prof.txt").c_str())) << "interval 0: no periodic report";
    Profiler.Pause(true);
    Frame([] { Mark(PROFILE_PHASE, PHASE_HANDLE_STEP, 100); });
    EXPECT_EQ(ProfileThisFrame, 0);
    Profiler.Pause(false);
    EXPECT_EQ(Profiler.FramesProfiled(), 200) << "the paused frame is not counted";
    Profiler_Dump();
    const std::string report = ReadText(save + "/prof.txt");
    EXPECT_EQ(Field(report, "Frame Count:"), 200);
    EXPECT_EQ(Field(report, "Frame total ms:"), 3200);
    EXPECT_EQ(Field(report, "Average frame time(ms):"), 16);
    EXPECT_EQ(Field(report, "Average step time(ms):"), 10);
    const auto rows = Rows(report);
    EXPECT_DOUBLE_EQ(rows.at("[HandleStep]")[0], 0.1);
    EXPECT_DOUBLE_EQ(rows.at("[DoAStep]")[0], 10.0);

    // Every second: the first frame starts the timer, the report comes once more than a second
    // has passed (the 64th frame of 16 ms).
    Profiler.Start("timed.txt", 1);
    for (int i = 0; i < 63; ++i)
        Frame([] {});
    EXPECT_FALSE(File_Exists((save + "/timed.txt").c_str()));
    Frame([] {});
    EXPECT_TRUE(File_Exists((save + "/timed.txt").c_str()));
}

TEST_F(Profiling, OneBuiltinUnderTwoCodeObjectsIsTwoNodesAndOneRow)
{
    FormWriter w = MinimalGame();
    w.AddObject("a").events[EVENT_STEP].push_back({0, 0});
    w.AddObject("b").events[EVENT_STEP].push_back({0, 1});
    CompiledGameDescriptor d{nullptr, 0, 0, 1, 2, nullptr, nullptr, g_table};
    ASSERT_TRUE(LoadContainer(w.Build(), &d));
    const CCode* a = Object_GetByIndex(0)->GetEvent(EVENT_STEP, 0)->code;
    const CCode* b = Object_GetByIndex(1)->GetEvent(EVENT_STEP, 0)->code;
    ASSERT_TRUE(a && b);

    Profiler.Start("prof.txt", 0);
    auto calls = [&]
    {
        for (const CCode* code : {a, b})
        {
            Profiler_Enter(PROFILE_CODE, code->m_index);
            Mark(PROFILE_BUILTIN, 1, 500);
            Profiler_Leave();
        }
    };
    for (int i = 0; i < 4; ++i)
        Frame(calls);
    EXPECT_EQ(Profiler.NodeCount(), 6) << "root, the step, two code nodes, a built-in under each";
    Profiler_Dump();
    auto first = Rows(ReadText(save + "/prof.txt"));
    ASSERT_EQ(first.size(), 4u);
    EXPECT_DOUBLE_EQ(first.at("event_perform")[2], 2.0) << "one row: two calls a frame";
    EXPECT_DOUBLE_EQ(first.at("event_perform")[1], 0.5);
    EXPECT_TRUE(first.count("script_Object_a_Step") && first.count("script_Object_b_Step"));

    // The next report covers the whole run: the same rows with larger totals.
    for (int i = 0; i < 4; ++i)
        Frame(calls);
    Profiler_Dump();
    auto second = Rows(ReadText(save + "/prof.txt"));
    ASSERT_EQ(second.size(), 4u);
    for (const auto& [name, values] : first)
        EXPECT_DOUBLE_EQ(second.at(name)[0] * 8, values[0] * 4 * 2) << name << ": the total doubles";
}

TEST_F(Profiling, TheStatusReplyDecodesWithPythonsStruct)
{
    Profiler.Start(nullptr, 0);
    Profiler.Enable(true);
    for (int i = 0; i < 2; ++i)
        Frame([] { Mark(PROFILE_PHASE, PHASE_HANDLE_MOUSE, 300); });
    IBuffer reply(64, BUFFER_GROW, 1);
    Profiler.WriteToBuffer(&reply);
    const std::string path = root + "/reply.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(reply.GetData()), reply.GetPosition());
    std::string out;
    if (!Python_Run("import struct\n"
                    "b = open('" +
                        path +
                        "', 'rb').read()\n"
                        "o = 0\n"
                        "def take(f):\n"
                        "    global o\n"
                        "    v = struct.unpack_from('<' + f, b, o)\n"
                        "    o += struct.calcsize('<' + f)\n"
                        "    return v\n"
                        "frames, = take('i'); ft, st, fi = take('fff'); n, = take('i')\n"
                        "nodes = [take('IIIii') for _ in range(n)] if n > 1 else []\n"
                        "stream, = take('I')\n"
                        "words = list(take('%di' % ((len(b) - o) // 4))) if stream else []\n"
                        "print(frames, ft, st, fi, n, nodes, stream, words)\n",
                    out))
        GTEST_SKIP() << "no python3";
    // Frames of 16 ms, steps of 10 ms, 16 ms between frame starts; nodes: root, the step, the
    // mouse under it; per frame a record of frame µs, step µs, the node count and three words each.
    EXPECT_EQ(out,
              "2 32.0 20.0 16.0 3 [(0, 0, 0, 1, -1), (600021, 2, 20000, 2, -1), (600009, 2, 600, -1, -1)] 1 "
              "[16000, 10000, 3, 0, 0, -65535, 600021, 10000, -65534, 600009, 300, -1, "
              "16000, 10000, 3, 0, 0, -65535, 600021, 10000, -65534, 600009, 300, -1]\n");
    IBuffer again(64, BUFFER_GROW, 1);
    Profiler.WriteToBuffer(&again);
    EXPECT_EQ(again.GetPosition(), 4) << "reset: nothing until the next profiled frame";
}

// Built-in calls are marked where the compiled game calls them (Builtin_CallByIndex) and where the
// tree interpreter does; every code run is marked, whichever interpreter runs it.
TEST_F(Profiling, BuiltinCallsAndCodeRunsAreMarked)
{
    ScriptHarness h; // built-ins "out" (0) and "twice" (1)
    Profiler.Start("marks.txt", 0);
    Frame([&] {
        EXPECT_EQ(h.Run("out(twice(2)); out(1);", true), "4;1;");
        EXPECT_EQ(h.Run("out(3);", false), "3;");
        Value result = Value_MakeUndefined(), two = Value_MakeReal(2);
        Value* args[] = {&two};
        Builtin_CallByIndex(h.self, h.other, result, 1, 1, args);
        Value_Release(result);
    });
    Profiler_Dump();
    const auto rows = Rows(ReadText(save + "/marks.txt"));
    ASSERT_TRUE(rows.count("out") && rows.count("twice"));
    EXPECT_DOUBLE_EQ(rows.at("out")[2], 3.0) << "the tree's two calls and the byte code's";
    EXPECT_DOUBLE_EQ(rows.at("twice")[2], 2.0) << "the tree's and the compiled game's";
    double codeRuns = 0;
    for (const auto& [name, values] : rows)
        if (name[0] != '[' && name != "out" && name != "twice") codeRuns += values[2];
    EXPECT_DOUBLE_EQ(codeRuns, 2.0) << "one code mark per run";
}

// A script called from byte code takes a code mark of its own under its caller's, as the tree and
// compiled code give it: its time is its row's, not its caller's. A script left by an error closes
// its mark too, so that the step's mark still closes the step.
TEST_F(Profiling, ScriptsCalledFromByteCodeHaveRowsOfTheirOwn)
{
    ScriptHarness h;
    Code_Function_Add("tick", F_Tick, 1);
    ScriptPackGame game;
    game.scripts = {{"outer", "tick(300); return inner() + 1;"},
                    {"inner", "tick(50); return 1;"},
                    {"broken", "tick(20); return 1 div argument0;"}};
    game.roomCode = "tick(10); out(outer(), outer()); broken(0); out('no');";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(Harness_LoadPacked(game, bytes), "");
    CCode* room = Room_Get(0)->creation_code;
    ASSERT_TRUE(room && room->m_code);
    Profiler.Start("scripts.txt", 0);
    Frame([&] {
        Value result = Value_MakeUndefined();
        Code_Execute(h.self, h.self, room, result);
        Value_Release(result);
    });
    EXPECT_EQ(ScriptTranscript(), "2,2;");
    Profiler_Dump();
    const std::string report = ReadText(save + "/scripts.txt");
    const auto rows = Rows(report);
    ASSERT_TRUE(rows.count("outer") && rows.count("inner") && rows.count("broken")) << report;
    EXPECT_DOUBLE_EQ(rows.at("outer")[0], 0.7) << "two calls of 300 µs, each with inner's 50 µs";
    EXPECT_DOUBLE_EQ(rows.at("outer")[2], 2.0);
    EXPECT_DOUBLE_EQ(rows.at("inner")[0], 0.1);
    EXPECT_DOUBLE_EQ(rows.at("broken")[0], 0.02);
    EXPECT_DOUBLE_EQ(rows.at("[DoAStep]")[0], 10.0) << report;
}

// A written game run through the frame loop with "-profiledump": the report holds the loop's
// phase rows.
TEST_F(Profiling, TheFrameLoopMarksItsPhases)
{
    CProfiler::SetClock(nullptr);
    FormWriter w = MinimalGame();
    w.AddObject("a").events[EVENT_STEP].push_back({0, 0});
    w.rooms[0]->instances.push_back({});
    CompiledGameDescriptor d{nullptr, 0, 0, 1, 2, nullptr, nullptr, g_table};
    ASSERT_TRUE(LoadContainer(w.Build(), &d));
    CommandLine_Parse("-profiledump prof.txt 0");
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    Run_Start();
    for (int i = 0; i < 3; ++i)
        Run_Frame();
    EXPECT_EQ(Profiler.FramesProfiled(), 3);
    Profiler_Dump();
    const auto rows = Rows(ReadText(save + "/prof.txt"));
    for (const char* phase :
         {"[DoAStep]", "[HandleStep]", "[UpdateActiveLists]", "[ParticleSystem_UpdateAll]"})
        EXPECT_TRUE(rows.count(phase)) << phase;
    Run_FinishGame();
    CarryList_Free();
    Room_Free();
    Runner_SetRunning(false);
    CommandLine_Parse(nullptr);
}
