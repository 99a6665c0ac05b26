// The game's compiled logic on a small written container: the hand-over (records, script table),
// the seconds script, the box model, the ball's landing, rebounds, strokes, checkpoints and goal,
// the title screen's click rules, the volume keys and the grid room.
#include "Game/GameTestFixture.h"

#include "IO/IO_Input.h"

#include <cmath>
#include <string>

using namespace GameTest;
using namespace Quenbo;

namespace
{
constexpr int32_t kBallId = 100001;
// The ball as the level places it, with its creation code.
FormRoomInstance Ball()
{
    return Placed(OBJ_PLAYER, kBallId, 176, 128, 38, 1.0f, 1.0f);
}

// Runs frames until `until` holds, at most `limit`; answers the number run (limit + 1: never).
template <typename F> int FramesUntil(F until, int limit)
{
    for (int n = 1; n <= limit; ++n)
    {
        Run_Frame();
        if (until()) return n;
    }
    return limit + 1;
}

bool RoomGotoCalled(double room)
{
    for (const LoggedCall& c : Calls())
        if (c.name == "room_goto" && !c.args.empty() && c.args[0] == room) return true;
    return false;
}
} // namespace

// --- The hand-over ---------------------------------------------------------------------------------

TEST(GameDescriptor, FillsTheEightFieldsAndTheScriptTableInOrder)
{
    CompiledGameDescriptor d{};
    CompiledGame_FillDescriptor(&d);
    EXPECT_EQ(d.data, nullptr);
    EXPECT_EQ(d.dataLength, 0u);
    EXPECT_EQ(d.globalSlotCount, 13);
    EXPECT_EQ(d.instanceSlotCount, 91);
    ASSERT_EQ(d.scriptCount, 265);

    std::vector<std::string> expected = {"vns_Script_sec"};
    for (const char* e : {"objBox_Create_0", "objBox_Alarm_1", "objBox_Alarm_0", "objBox_Step_0", "objBox_Draw_73",
                          "objBox_Draw_0", "objControl_Create_0", "objControl_Alarm_0", "objControl_Step_2",
                          "objControl_Step_1", "objControl_Step_0", "objControl_Other_3", "objControl_Draw_72",
                          "objControl_Draw_64", "objBoxRot_Alarm_1", "objBoxRot_Step_0", "objPlayer_Create_0",
                          "objPlayer_Alarm_2", "objPlayer_Step_0", "objPlayer_Draw_0", "objHurt_Create_0",
                          "objHurt_Step_0", "objBackDraw_Draw_0", "objCheck_Create_0", "objCheck_Step_0",
                          "objFinish_Create_0", "objFinish_Step_0", "objTitle_Create_0", "objTitle_Step_0",
                          "objTitle_Draw_64", "objTitle_Draw_0", "objEnd_Create_0", "objEnd_Step_0",
                          "objEnd_Draw_64", "objEnd_Draw_0"})
        expected.push_back(std::string("vns_Object_") + e);
    expected.push_back("vns_Room_room2_Create");
    expected.push_back("vns_Room_game_Create");
    for (int n = 38; n <= 262; ++n)
        expected.push_back("vns_RoomCC_game_" + std::to_string(n) + "_Create");
    expected.push_back("vns_Room_rend_Create");
    expected.push_back("vns_Room_room1_Create");
    ASSERT_EQ(expected.size(), 265u);
    for (int i = 0; i < 265; ++i)
    {
        EXPECT_EQ(d.scriptTable[i].name, expected[size_t(i)]) << "row " << i;
        // The script has the script form, every other entry the event form.
        EXPECT_EQ(d.scriptTable[i].script != nullptr, i == 0) << "row " << i;
        EXPECT_EQ(d.scriptTable[i].event != nullptr, i != 0) << "row " << i;
    }
    // Every instance creation code has its own function.
    std::set<void*> codes;
    for (int n = 38; n <= 262; ++n)
        codes.insert(reinterpret_cast<void*>(d.scriptTable[n].event));
    EXPECT_EQ(codes.size(), 225u);

    int variables = 0, functions = 0;
    while (d.variableNames[variables]) ++variables;
    while (d.functionNames[functions]) ++functions;
    EXPECT_EQ(variables, 126);
    EXPECT_EQ(functions, 58);
    EXPECT_STREQ(d.variableNames[0]->name, "room_speed");
    EXPECT_STREQ(d.variableNames[71]->name, "checkStrokes");
    EXPECT_STREQ(d.variableNames[125]->name, "fov");
    EXPECT_STREQ(d.functionNames[0]->name, "background_get_texture");
    EXPECT_STREQ(d.functionNames[57]->name, "window_set_cursor");
}

class GameBinding : public GameRun
{
};

TEST_F(GameBinding, EveryNameRecordBinds)
{
    Start(GameContainer({}, {0}));
    std::string unbound;
    for (int32_t i = 0; i < VARIABLE_RECORD_COUNT; ++i)
        EXPECT_NE(VariableRecords[i].id, -1) << VariableRecords[i].name;
    // Instance and global names become variable-name table entries; the built-in names bind to
    // built-in variables.
    EXPECT_LT(VariableRecords[V_room_speed].id, 10000);
    EXPECT_GE(VariableRecords[V_base].id, 100000);
    for (int32_t i = 0; i < FUNCTION_RECORD_COUNT; ++i)
    {
        EXPECT_GE(FunctionRecords[i].id, 0) << FunctionRecords[i].name;
        if (AddedByTests().count(FunctionRecords[i].name)) unbound += std::string(" ") + FunctionRecords[i].name;
    }
    if (!unbound.empty()) GTEST_SKIP() << "built-ins the runner does not register yet:" << unbound;
}

// --- sec and the box model ------------------------------------------------------------------------

class GameBox : public GameRun
{
};

TEST_F(GameBox, SecTurnsSecondsIntoStepsAtTheRoomSpeed)
{
    Start(GameContainer({}, {0}));
    CInstance* title = First(OBJ_TITLE);
    ASSERT_NE(title, nullptr);
    struct Case
    {
        double speed, seconds, steps;
    // The product is the plain double product, not rounded: 60 x 0.1 is exactly 6 in binary64.
    } cases[] = {{60, 1, 60}, {60, 0.5, 30}, {60, 0.1, 6.0}, {30, 1, 30}, {60, 0, 0}, {60, 1.0 / 3, 20}};
    for (const Case& c : cases)
    {
        Run_Room->speed = int32_t(c.speed);
        Value seconds = Value_MakeReal(c.seconds), result = Value_MakeUndefined();
        Value* args[] = {&seconds};
        EXPECT_EQ(Value_AsReal(vns_Script_sec(title, title, result, 1, args)), c.steps) << c.seconds;
        EXPECT_TRUE(Value_IsReal(result));
    }
}

TEST_F(GameBox, CreateBuildsTheFootprintAndArmsBothAlarms)
{
    // A level box of scale 0.5 at (120, 240) and one of scale 1 at (0, 208).
    Start(GameContainer({Placed(OBJ_BOX, 100001, 120, 240, -1), Placed(OBJ_BOX, 100002, 0, 208, -1, 1, 1)}, {1}));
    CInstance* half = Instance_FindById(100001);
    CInstance* whole = Instance_FindById(100002);
    ASSERT_TRUE(half && whole);
    auto corner = [](CInstance* i, int k, int j)
    { return Value_AsReal(*Array_ElementForRead(i->slots[S_corner], k * ARRAY_ROW_STRIDE + j)); };
    EXPECT_NEAR(corner(half, 0, 0), 128, 1e-4);
    EXPECT_NEAR(corner(half, 0, 1), 248, 1e-4);
    EXPECT_NEAR(corner(half, 2, 0), 128, 1e-4);
    EXPECT_NEAR(corner(half, 1, 0), 132.4223, 1e-4);
    EXPECT_NEAR(corner(half, 1, 1), 245.2669, 1e-4);
    EXPECT_NEAR(corner(half, 3, 0), 125.2669, 1e-4);
    EXPECT_NEAR(corner(half, 3, 1), 252.4223, 1e-4);
    EXPECT_DOUBLE_EQ(SlotOf(half, S_xs), 0.5 - 0.2);
    EXPECT_EQ(SlotOf(half, S_xx), 3.0);
    EXPECT_EQ(half->GetAlarm(0), 2);
    EXPECT_EQ(half->GetAlarm(1), 60);
    // Scale 1: corner 1 lies straight above the reference point, its cosine counts as 0.
    EXPECT_EQ(corner(whole, 1, 0), 16.0);
    EXPECT_NEAR(corner(whole, 2, 0), 38.6274, 1e-4);
    EXPECT_EQ(whole->depth, -208.0f);
    // After the create event the bottom layer keeps room y, the top layer is made relative to
    // the view.
    EXPECT_EQ(SlotOf(half, S_c01), corner(half, 0, 1));

    // Alarm 0, two steps later, restores the image scale.
    Run_Frame();
    Run_Frame();
    EXPECT_EQ(SlotOf(half, S_xs), 0.5);
}

TEST_F(GameBox, BouncerStepFadesTheFlashAndKeepsExtraOneStepBehind)
{
    Start(GameContainer({Placed(OBJ_BOX, 100001, 320, 320, 120)}, {1})); // a bouncer's creation code
    CInstance* box = Instance_FindById(100001);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(SlotOf(box, S_bouncer), 1.0);
    EXPECT_EQ(SlotOf(box, S_sld), 1.0);
    SetSlot(box, S_bounceFade, 1);
    SetSlot(box, S_height, 3);
    Run_Frame();
    EXPECT_NEAR(SlotOf(box, S_bounceFade), 0.95, 1e-12);
    EXPECT_NEAR(SlotOf(box, S_height), 0.295, 1e-12);
    // The colour is merged at the flash level before the fade: white.
    if (!AddedByTests().count("merge_colour"))
    {
        EXPECT_EQ(SlotOf(box, S_col), 16777215.0);
    }
    // extra = base + (0.5 base + height) with the height the previous step left.
    EXPECT_EQ(SlotOf(box, S_extra), 3.0);
    Run_Frame();
    EXPECT_NEAR(SlotOf(box, S_extra), 0.295, 1e-12);
}

// --- The ball --------------------------------------------------------------------------------------

class GameBall : public GameRun
{
  protected:
    CInstance* StartLevel(std::vector<FormRoomInstance> extra = {})
    {
        std::vector<FormRoomInstance> placed = {Ball()};
        for (auto& e : extra) placed.push_back(e);
        Start(GameContainer(placed, {1}));
        CInstance* ball = Instance_FindById(kBallId);
        EXPECT_NE(ball, nullptr);
        return ball;
    }
};

TEST_F(GameBall, LandsAfter204StepsAndAfter66AfterARespawn)
{
    CInstance* ball = StartLevel();
    ASSERT_NE(ball, nullptr);
    // The creation code made the start position the respawn point.
    EXPECT_EQ(GlobalOf(G_checkX), 176.0);
    EXPECT_EQ(GlobalOf(G_checkY), 128.0);
    EXPECT_EQ(SlotOf(ball, S_fade), 1.0);
    EXPECT_EQ(ball->GetAlarm(1), -1);
    EXPECT_EQ(CountOf(OBJ_BOX_ROT), 1); // the spawn marker
    EXPECT_EQ(FramesUntil([&] { return SlotOf(ball, S_fade) == 0; }, 400), 204);

    // Respawn: alarm 2 runs in the alarm stage, before the step of the same frame.
    SetGlobalSlot(G_checkStrokes, 7);
    ball->SetAlarm(2, 1);
    EXPECT_EQ(FramesUntil([&] { return SlotOf(ball, S_fade) == 0; }, 400), 66);
    EXPECT_EQ(GlobalOf(G_strokes), 7.0);
    EXPECT_EQ(ball->x, 176.0f);
}

TEST_F(GameBall, ReboundsFromWallsAndBouncers)
{
    struct Case
    {
        int code; // the box's creation code: 42 solid, 120 bouncer
        double hsp, after;
    } cases[] = {{42, 4, -4 * 0.95}, {120, 4, -6 * 0.95}, {120, -30, 20 * 0.95}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        CInstance* ball = StartLevel({Placed(OBJ_BOX, 100002, 400, 400, c.code)});
        ASSERT_NE(ball, nullptr);
        const double boxId = 100002;
        Answers()["collision_line"] = [&](const std::vector<double>& a)
        { return a[4] == double(OBJ_BOX) && a[2] != a[0] ? boxId : NOONE; };
        Answers()["place_meeting"] = [&](const std::vector<double>& a) { return a[2] == boxId ? 1.0 : 0.0; };
        SetSlot(ball, S_hsp, c.hsp);
        SetSlot(ball, S_can, 0);
        Run_Frame();
        EXPECT_NEAR(SlotOf(ball, S_hsp), c.after, 1e-9);
        if (c.code == 120)
        {
            EXPECT_GT(SlotOf(Instance_FindById(100002), S_bounceFade), 0.9);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(GameBall, AWalkThatNeverMeetsTheBoxStopsTheBallWhereItBegan)
{
    CInstance* ball = StartLevel({Placed(OBJ_BOX, 100002, 400, 400, 42)});
    ASSERT_NE(ball, nullptr);
    Answers()["collision_line"] = [](const std::vector<double>& a)
    { return a[4] == double(OBJ_BOX) && a[2] != a[0] ? 100002.0 : NOONE; };
    SetSlot(ball, S_hsp, 5);
    SetSlot(ball, S_can, 0);
    Run_Frame();
    EXPECT_EQ(SlotOf(ball, S_hsp), 0.0);
    EXPECT_EQ(ball->x, 176.0f);
}

TEST_F(GameBall, RunningOutOfStrokesKillsTheBallAndTheRespawnRestoresThem)
{
    CInstance* ball = StartLevel();
    ASSERT_NE(ball, nullptr);
    SetGlobalSlot(G_strokes, 0);
    SetGlobalSlot(G_checkStrokes, 10);
    SetSlot(ball, S_can, 0);
    Calls().clear();
    Run_Frame();
    EXPECT_EQ(SlotOf(ball, S_dead), 1.0);
    EXPECT_EQ(ball->GetAlarm(2), 30);
    bool played = false;
    for (const LoggedCall& c : CallsOf("audio_play_sound"))
        played |= c.args[0] == double(SND_NO_STROKES_LEFT);
    EXPECT_TRUE(played);
    // The ball blinks while dead, then respawns with the checkpoint's allowance.
    EXPECT_EQ(FramesUntil([&] { return SlotOf(ball, S_dead) == 0; }, 100), 30);
    EXPECT_EQ(GlobalOf(G_strokes), 10.0);
}

TEST_F(GameBall, ACheckpointGrantsItsStrokesOnceAndMovesTheRespawnPoint)
{
    const int32_t checkId = 100002;
    CInstance* ball = StartLevel({Placed(OBJ_CHECK, checkId, 656, 384, 121, 0.5f, 3.0f)});
    ASSERT_NE(ball, nullptr);
    CInstance* check = Instance_FindById(checkId);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(SlotOf(check, S_checkStrokes), 5.0);
    // Alarm 0 has restored the checkpoint's scale before the ball arrives.
    Run_Frame();
    Run_Frame();
    Answers()["instance_position"] = [&](const std::vector<double>& a)
    { return a[2] == double(OBJ_CHECK) ? double(checkId) : NOONE; };
    SetGlobalSlot(G_strokes, 1);
    Run_Frame();
    EXPECT_EQ(SlotOf(check, S_activated), 1.0);
    EXPECT_EQ(GlobalOf(G_checkStrokes), 5.0);
    EXPECT_EQ(GlobalOf(G_strokes), 5.0);
    EXPECT_EQ(GlobalOf(G_checkX), 0.5 * 32 * 0.5 + 656);
    EXPECT_EQ(GlobalOf(G_checkY), 3 * 32 * 0.5 + 384);

    // Taken once: staying on it grants nothing more.
    SetGlobalSlot(G_strokes, 2);
    Run_Frame();
    EXPECT_EQ(GlobalOf(G_strokes), 2.0);

    // The global allowance and the checkpoint's own slot 83 are different Values.
    SetGlobalSlot(G_checkStrokes, 99);
    EXPECT_EQ(SlotOf(check, S_checkStrokes), 5.0);
    SetSlot(check, S_checkStrokes, 42);
    EXPECT_EQ(GlobalOf(G_checkStrokes), 99.0);
}

TEST_F(GameBall, TheGoalLeavesTheRoom101StepsLater)
{
    CInstance* ball = StartLevel({Placed(OBJ_FINISH, 100002, 512, 1232, 262, 1, 1)});
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(SlotOf(Instance_FindById(100002), S_height), 12.0);
    SetGlobalSlot(G_roomFade, 0);
    Answers()["place_meeting"] = [](const std::vector<double>& a) { return a[2] == double(OBJ_FINISH) ? 1.0 : 0.0; };
    const int n = FramesUntil([] { return RoomGotoCalled(ROOM_END); }, 300);
    EXPECT_EQ(n, 101);
    EXPECT_EQ(GlobalOf(G_gameState), 1.0);
    // The ball sits 16 pixels right of and below the goal's origin.
    EXPECT_EQ(ball->x, 528.0f);
    EXPECT_EQ(ball->y, 1248.0f);
}

// --- The controller --------------------------------------------------------------------------------

TEST_F(GameBall, VolumeKeysKeepTheVolumeWithinZeroAndOne)
{
    StartLevel();
    CInstance* control = First(OBJ_CONTROL);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GlobalOf(G_strokes), 10.0);
    EXPECT_EQ(SlotOf(control, S_vol), 1.0);
    Keyboard_ResetMap();
    Keyboard_OnKeyDown(107, false); // plus at 1 stays 1
    Run_Frame();
    EXPECT_EQ(SlotOf(control, S_vol), 1.0);
    Keyboard_OnKeyUp(107);
    Keyboard_OnKeyDown(109, false); // minus, 25 steps and more: 0 and no lower
    for (int i = 0; i < 30; ++i)
        Run_Frame();
    EXPECT_EQ(SlotOf(control, S_vol), 0.0);
    Keyboard_OnKeyDown(107, false); // both: first lower, then raise
    Run_Frame();
    EXPECT_DOUBLE_EQ(SlotOf(control, S_vol), 0.05);
    const std::vector<LoggedCall> gains = CallsOf("audio_master_gain");
    ASSERT_FALSE(gains.empty());
    for (const LoggedCall& c : gains)
    {
        EXPECT_GE(c.args[0], 0.0);
        EXPECT_LE(c.args[0], 1.0);
    }
}

TEST_F(GameBall, DeactivationPassRunsAfterOneSecondThenEverySixSteps)
{
    StartLevel();
    Calls().clear();
    auto passes = [] { return CallsOf("instance_deactivate_all").size(); };
    EXPECT_EQ(FramesUntil([&] { return passes() == 1; }, 200), 60);
    // sec(0.1) at speed 60 arms the next pass 6 steps ahead.
    EXPECT_EQ(FramesUntil([&] { return passes() == 2; }, 200), 6);
    const std::vector<LoggedCall> kept = CallsOf("instance_activate_object");
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept[0].args[0], double(OBJ_PLAYER));
    EXPECT_EQ(kept[1].args[0], double(OBJ_BACK_DRAW));
}

// --- Title screen and the grid room ----------------------------------------------------------------

class GameScreens : public GameRun
{
};

TEST_F(GameScreens, TitleLeavesOnTheNextStepEarlyAnd101StepsAfterALateClick)
{
    struct Case
    {
        int clickFrame, leaveAfter;
    } cases[] = {{10, 1}, {100, 1}, {250, 101}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clickFrame);
        Start(GameContainer({}, {0}));
        ASSERT_NE(First(OBJ_TITLE), nullptr);
        int frame = 0;
        Answers()["mouse_check_button_pressed"] = [&](const std::vector<double>& a)
        { return frame == c.clickFrame && a[0] == -1 ? 1.0 : 0.0; };
        for (frame = 1; frame <= c.clickFrame; ++frame)
            Run_Frame();
        EXPECT_FALSE(RoomGotoCalled(ROOM_GAME));
        EXPECT_EQ(FramesUntil([] { return RoomGotoCalled(ROOM_GAME); }, 300), c.leaveAfter);
        TearDown();
        SetUp();
    }
}

TEST_F(GameScreens, EndScreenFadesTheMusicAndEndsTheGameAfterAClick)
{
    Start(GameContainer({}, {2}));
    ASSERT_NE(First(OBJ_END), nullptr);
    int frame = 0;
    Answers()["mouse_check_button_pressed"] = [&](const std::vector<double>&) { return frame == 5 ? 1.0 : 0.0; };
    Runner_SetRunning(true);
    for (frame = 1; frame <= 5; ++frame)
        Run_Frame();
    EXPECT_TRUE(Runner_IsRunning());
    EXPECT_TRUE(CallsOf("audio_sound_gain").empty());
    Calls().clear();
    Run_Frame(); // fade was still above 1: the first leaving step ends the game
    const std::vector<LoggedCall> gains = CallsOf("audio_sound_gain");
    ASSERT_EQ(gains.size(), 1u);
    EXPECT_EQ(gains[0].args, (std::vector<double>{SND_MUS, 0, 500}));
    EXPECT_FALSE(Runner_IsRunning());
}

TEST_F(GameScreens, GridRoomLaysOut96BoxesWithTheirHues)
{
    Answers()["make_colour_hsv"] = [](const std::vector<double>& a) { return a[0] * 65536 + a[1] * 256 + a[2]; };
    Start(GameContainer({}, {3}));
    EXPECT_EQ(CountOf(OBJ_BOX), 96);
    auto boxAt = [](float x, float y) -> CInstance*
    {
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            if (i->object_index == OBJ_BOX && i->x == x && i->y == y) return i;
        return nullptr;
    };
    struct Case
    {
        float x, y;
        double hue;
    } cases[] = {{-32, -32, 0}, {672, 416, 105}, {32, -32, 20}, {-32, 416, 140}};
    for (const Case& c : cases)
    {
        CInstance* box = boxAt(c.x, c.y);
        ASSERT_NE(box, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(SlotOf(box, S_col), c.hue * 65536 + 200 * 256 + 255) << c.x << "," << c.y;
        EXPECT_EQ(box->image_xscale, 1.8f);
    }
}
