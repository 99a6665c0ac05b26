// Whole frames on small written games: room start, event stages, creation and destruction during
// events, depth order, alarms, room changes, persistent instances, game end, with-iteration, the
// asynchronous list, the event built-ins and the keyboard stage; plus the ROOM chunk round trip,
// the room order queries, instance motion and the saved instance record.
#include "Runner/GameFixture.h"
#include "Graphics/FakeDevice.h"

#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Code/Code_With.h"
#include "Function/Function_Register.h"
#include "IO/IO_Frame.h"
#include "Networking/Networking_Async.h"
#include "Room/Room_Main.h"
#include "Room/Room_Readers.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "IO/IO_Input.h"
#include "IO/IO_Main.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The handlers below append to this log and the tests compare its whole contents, so a wrong
// order, an extra call and a missing call all show up. Tests that look at one frame clear it
// first, because entering the first room already logs create and room start events.
std::vector<std::string> g_log;

// A null self gives "-1", so a handler called without an instance still leaves a readable entry.
std::string Tag(const char* what, CInstance* self)
{
    return std::string(what) + ":" + std::to_string(self ? self->id : -1);
}

// Script table entries; code index N binds entry N.
void StepLog(CInstance* self, CInstance*)
{
    g_log.push_back(Tag("step", self));
}
void CreateLog(CInstance* self, CInstance*)
{
    g_log.push_back(Tag("create", self));
}
// The spawner's step creates one instance of object 0 and destroys itself in its first step.
void SpawnerStep(CInstance* self, CInstance*)
{
    // Logged before the two calls because the create and destroy events run inside them. One step
    // therefore gives "spawner", "create", "destroy" in that order.
    g_log.push_back(Tag("spawner", self));
    Run_CreateInstance(0, 5.0f, 5.0f);
    Run_DestroyInstance(self);
    Run_DestroyInstance(self); // the second call does nothing
}
void DestroyLog(CInstance* self, CInstance*)
{
    g_log.push_back(Tag("destroy", self));
}
void AlarmLog(CInstance* self, CInstance*)
{
    g_log.push_back(Tag("alarm", self));
}
void RoomStartLog(CInstance* self, CInstance*)
{
    // The room index is read while the event runs, so "roomstart:100001@1" also proves that the
    // new room was already current when its room start event fired.
    g_log.push_back(Tag("roomstart", self) + "@" + std::to_string(Run_RoomIndex));
}
void GameEndLog(CInstance* self, CInstance*)
{
    g_log.push_back(Tag("gameend", self));
}
void KeyPress(CInstance* self, CInstance*)
{
    g_log.push_back(Tag("key160", self));
}
void ParentOther(CInstance* self, CInstance*)
{
    // CurrentEventObject is the object whose handler is running, which may be an ancestor of the
    // instance's own object. For an instance of object 2 that inherits the handler from object 0,
    // the entry ends in "#0".
    g_log.push_back(Tag("parent", self) + "#" + std::to_string(CurrentEventObject));
}
void ChildOther(CInstance* self, CInstance* other)
{
    // Logged before the inherited call, so the child's entry precedes the parent's.
    g_log.push_back(Tag("child", self));
    int32_t id = -1;
    // The built-in is called by table index, so its name has to be resolved first. A failed
    // assertion returns from this handler alone, not from the test that triggered the event.
    ASSERT_TRUE(Code_Function_Find("event_inherited", &id));
    Value result{};
    Builtin_CallByIndex(self, other, result, 0, id, nullptr);
}
void AsyncLog(CInstance* self, CInstance*)
{
    // The map must still be live while its event runs.
    const int32_t map = Async_LoadMapId();
    // A map that is already gone adds a suffix, which makes the comparison with the expected entry
    // fail.
    g_log.push_back(Tag("async", self) + "=" + std::to_string(map) + (DsMapTable.Get(map) ? "" : " (no map)"));
}
void SetupAlarm(CInstance* self, CInstance*)
{
    // Used as a create event, so the count of 3 is in place before the first frame runs.
    self->SetAlarm(0, 3);
}

// The position in this table is the code index that the tests give as the second number of an
// event entry: {4, 5} binds sub-event 4 to roomstart_log. Inserting or moving a row changes the
// meaning of those numbers, so new handlers belong at the end, and the count in Start must grow
// with them.
ScriptTableEntry g_table[] = {
    {"step_log", StepLog, nullptr},           // 0
    {"create_log", CreateLog, nullptr},       // 1
    {"spawner_step", SpawnerStep, nullptr},   // 2
    {"destroy_log", DestroyLog, nullptr},     // 3
    {"alarm_log", AlarmLog, nullptr},         // 4
    {"roomstart_log", RoomStartLog, nullptr}, // 5
    {"gameend_log", GameEndLog, nullptr},     // 6
    {"key_press", KeyPress, nullptr},         // 7
    {"parent_other", ParentOther, nullptr},   // 8
    {"child_other", ChildOther, nullptr},     // 9
    {"async_log", AsyncLog, nullptr},         // 10
    {"setup_alarm", SetupAlarm, nullptr},     // 11
};

// Each test describes a game in a FormWriter, passes it to Start and then drives it with
// Run_Frame. The game state is global, so TearDown has to undo whatever a test leaves behind.
class RunTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_log.clear();
        int32_t id;
        // The function table outlives a single test. Finding one known name shows that
        // registration has already happened, so it is not repeated.
        if (!Code_Function_Find("event_inherited", &id)) MiscFunctions_Register();
    }
    void TearDown() override
    {
        // Tests that finish the game themselves leave Run_Room null and skip this. A live room is
        // closed before Room_Free drops the room table further down.
        if (Run_Room) Run_FinishGame();
        CarryList_Free();
        Async_Clear();
        // The key arrays are globals, and a key left down here would still be down in the next
        // test.
        memset(Keyboard_Down, 0, sizeof Keyboard_Down);
        memset(Keyboard_Pressed, 0, sizeof Keyboard_Pressed);
        Room_Free();
        ResetGameState();
        Runner_SetRunning(false);
    }

    // Loads the game and enters its first room with pacing off.
    void Start(FormWriter& w)
    {
        // The 12 is the number of rows in g_table and has to match it.
        CompiledGameDescriptor d{nullptr, 0, 0, 1, 12, nullptr, nullptr, g_table};
        ASSERT_TRUE(LoadContainer(w.Build(), &d));
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        // The first room is entered here, so its create and room start events are already in g_log
        // when Start returns.
        Run_Start();
    }

    // Front to back in the active list, which is depth order. Tests that care only about which
    // instances exist sort the result.
    static std::vector<int32_t> ActiveIds()
    {
        std::vector<int32_t> ids;
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            ids.push_back(i->id);
        return ids;
    }

    // Fields not given here keep the defaults of FormRoomInstance. The x value can serve as a
    // marker to tell apart instances that share an id.
    static FormRoomInstance At(int32_t object, int32_t id, int32_t x = 0)
    {
        FormRoomInstance n;
        n.object = object;
        n.id = id;
        n.x = x;
        return n;
    }
};
} // namespace

// Follows one room through two stages: first the template read from the written record, then the
// live room built from that template when the game starts.
TEST_F(RunTest, RoomRecordRoundTripsThroughTheWriter)
{
    FormWriter w = MinimalGame();
    FormRoom& r = *w.rooms[0];
    r.caption = "Level";
    r.width = 1024, r.height = 1500, r.speed = 60, r.persistent = true, r.colour = 0x123456;
    // With these two bits set, the template must report views as enabled and clearing of the
    // display buffer as off.
    r.flags = 1 | 4;
    r.backgrounds.push_back({1, 0, 3, 10, -20, 1, 0, 2, -1, 0});
    FormRoomView v;
    v.visible = 1, v.wview = 640, v.hview = 360, v.object = 0;
    r.views.push_back(v);
    FormRoomInstance n = At(0, 100007, 12);
    n.colour = 0x80FF0000;
    n.xscale = -2.0f;
    n.rotation = 45.0f;
    // The record with object -1 is still counted in the template, which has two instance records,
    // but the live room gets one instance.
    r.instances = {n, At(-1, 100008)};
    FormRoomTile t;
    t.depth = 1000000, t.id = 10000005, t.colour = 0x40112233;
    r.tiles = {t};
    w.AddObject("obj");
    Start(w);

    CRoom* tmpl = Room_Get(0);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_STREQ(tmpl->caption, "Level");
    EXPECT_EQ(tmpl->width, 1024);
    EXPECT_EQ(tmpl->speed, 60);
    EXPECT_TRUE(tmpl->persistent);
    EXPECT_EQ(tmpl->colour, 0x123456);
    EXPECT_TRUE(tmpl->views_enabled);
    EXPECT_FALSE(tmpl->clear_display_buffer);
    EXPECT_TRUE(tmpl->backgrounds[0].visible);
    EXPECT_EQ(tmpl->backgrounds[0].index, 3);
    EXPECT_FLOAT_EQ(tmpl->backgrounds[0].y, -20.0f);
    EXPECT_FALSE(tmpl->backgrounds[0].vtiled);
    EXPECT_FLOAT_EQ(tmpl->views[0].hview, 360.0f);
    EXPECT_EQ(tmpl->views[0].object, 0);
    // Just one background was written, yet the template still has a second entry, and it must be
    // hidden.
    EXPECT_FALSE(tmpl->backgrounds[1].visible);
    // This test never sets gravity, so the 10 is a default.
    EXPECT_EQ(tmpl->gravity_y, 10);
    ASSERT_EQ(tmpl->instance_record_count, 2);
    EXPECT_EQ(tmpl->tile_record_count, 1);

    // The live room: one instance (object -1 creates nothing), one tile, colours split.
    ASSERT_NE(Run_Room, nullptr);
    ASSERT_EQ(ActiveIds(), std::vector<int32_t>{100007});
    CInstance* i = Instance_FindById(100007);
    // The record's colour 0x80FF0000 is split in two: the low 24 bits become the blend 0xFF0000,
    // and the top byte 0x80 becomes the alpha, 128 / 255 or about 0.502.
    EXPECT_EQ(i->image_blend, 0xFF0000u);
    EXPECT_NEAR(i->image_alpha, 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(i->image_xscale, -2.0f);
    EXPECT_FLOAT_EQ(i->image_angle, 45.0f);
    EXPECT_TRUE(i->create_done);
    ASSERT_EQ(Run_Room->tile_count, 1);
    EXPECT_EQ(Run_Room->tiles[0].id, 10000005);
    EXPECT_EQ(Run_Room->tiles[0].blend, 0x112233);
    EXPECT_FLOAT_EQ(Run_Room->tiles[0].depth, 1000000.0f);
}

TEST_F(RunTest, RoomOrderQueriesAndRunTimeRooms)
{
    FormWriter w = MinimalGame();
    for (const char* name : {"room1", "room2", "room3"})
        w.AddRoom(name);
    w.header.roomOrder = {0, 1, 2};
    Start(w);
    // Both ends of the order give -1 instead of wrapping. Room 3 exists but is not in the order,
    // and room 7 does not exist; neither has neighbours.
    struct
    {
        int32_t room, previous, next;
    } cases[] = {{0, -1, 1}, {1, 0, 2}, {2, 1, -1}, {3, -1, -1}, {7, -1, -1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
    }
    EXPECT_EQ(Room_Find("room2"), 2);
    // Names are matched with case.
    EXPECT_EQ(Room_Find("ROOM2"), -1);
    // Rooms 0 to 3 exist, so the added one gets index 4, which also forms its default name.
    EXPECT_EQ(Room_Add(), 4);
    EXPECT_STREQ(Room_GetName(4), "__newroom4");
    // Duplicating a missing room returns -1 and adds nothing, which is why the next duplicate gets
    // index 5 and the count ends at 6.
    EXPECT_EQ(Room_Duplicate(9), -1);
    EXPECT_EQ(Room_Duplicate(1), 5);
    EXPECT_EQ(Room_Count(), 6);
    EXPECT_EQ(Room_Get(4)->speed, 30);
    // The new order replaces the old one entirely. Room 3 is now its sole member, so it has
    // neither a previous nor a next room.
    int32_t one[] = {3};
    Room_SetOrder(one, 1);
    EXPECT_EQ(Room_Previous(3), -1);
    EXPECT_EQ(Room_Next(3), -1);
}

TEST_F(RunTest, CreateAndDestroyDuringEventsAndDepthOrder)
{
    FormWriter w = MinimalGame();
    FormObject& plain = w.AddObject("plain"); // 0: logs step and create
    plain.events[EVENT_STEP].push_back({0, 0});
    plain.events[EVENT_CREATE].push_back({0, 1});
    plain.depth = 5;
    FormObject& spawner = w.AddObject("spawner"); // 1
    spawner.events[EVENT_STEP].push_back({0, 2});
    spawner.events[EVENT_DESTROY].push_back({0, 3});
    spawner.depth = 5;
    w.rooms[0]->instances = {At(0, 100001), At(1, 100002), At(0, 100003)};
    // New ids continue from this value, so the instance created during the first frame is 100004.
    w.header.lastInstanceId = 100003;
    Start(w);
    // Equal depths keep their creation order; create events ran in record order.
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002, 100003}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"create:100001", "create:100003"}));

    g_log.clear();
    // The step stage goes object by object: both instances of object 0 step before the spawner,
    // although 100002 stands between them in the active list.
    Run_Frame();
    // The new instance gets its create event at once but not this stage's step event; the
    // spawner's destroy event runs once and it is gone after the step.
    EXPECT_EQ(g_log, (std::vector<std::string>{"step:100001", "step:100003", "spawner:100002",
                                               "create:100004", "destroy:100002"}));
    EXPECT_EQ(Instance_FindById(100002), nullptr);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100003, 100004}));

    g_log.clear();
    Run_Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"step:100001", "step:100003", "step:100004"}));

    // A depth change puts the instance behind all others of its new depth at the next update.
    Instance_FindById(100001)->SetDepth(5.0f);
    // The call above set 100001 to the depth it already had. That is not a change, so it keeps its
    // place ahead of 100004, while 100003 moves to the front.
    Instance_FindById(100003)->SetDepth(-1.0f);
    Run_UpdateActiveLists();
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100003, 100001, 100004}));
    // Going from 5 to 6 and back ends at the old depth but still counts as a change, so 100001 is
    // placed again and lands behind 100004.
    Instance_FindById(100001)->SetDepth(6.0f);
    Instance_FindById(100001)->SetDepth(5.0f);
    Run_UpdateActiveLists();
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100003, 100004, 100001}));
}

// A paced frame first lets the renderer finish the frames presented before it (a software
// renderer holds each one's binned triangles until then); unpaced frames keep drawing ahead.
TEST_F(RunTest, PacedFramesWaitForThePresentedFramesFirst)
{
    // Declared before Start so that the fake device is in place when the room is entered and its
    // call list covers the frames.
    FakeDeviceScope scope;
    FormWriter w = MinimalGame();
    FormObject& plain = w.AddObject("plain");
    plain.events[EVENT_STEP].push_back({0, 0});
    w.rooms[0]->instances = {At(0, 100001)};
    w.header.lastInstanceId = 100001;
    Start(w);
    auto finishes = [&]
    {
        const std::vector<std::string>& calls = scope.device.calls;
        return std::count(calls.begin(), calls.end(), std::string("FinishPresentedFrames"));
    };
    // Drops the calls made while the game started, so the counts below belong to the frames alone.
    scope.device.calls.clear();
    Run_Frame();
    EXPECT_EQ(finishes(), 0);
    RunGlobal.framePacing = true;
    g_log.clear();
    Run_Frame();
    Run_Frame();
    RunGlobal.framePacing = false;
    EXPECT_EQ(finishes(), 2);
    // Waiting must not swallow a frame: both paced frames still ran their step event.
    EXPECT_EQ(g_log, (std::vector<std::string>{"step:100001", "step:100001"}));
}

// Both objects set alarm 0 to 3 in their create event, but just the first has an alarm handler.
TEST_F(RunTest, AlarmsCountDownOnlyForObjectsWithTheHandler)
{
    FormWriter w = MinimalGame();
    FormObject& a = w.AddObject("alarmed");
    a.events[EVENT_ALARM].push_back({0, 4});
    a.events[EVENT_CREATE].push_back({0, 11});
    w.AddObject("silent").events[EVENT_CREATE].push_back({0, 11});
    w.rooms[0]->instances = {At(0, 100001), At(1, 100002)};
    Start(w);
    std::vector<int32_t> alarms;
    for (int f = 0; f < 4; ++f)
    {
        Run_Frame();
        alarms.push_back(Instance_FindById(100001)->alarm[0]);
    }
    // After each frame the alarm reads 2, 1, 0 and then -1, its idle value. The event is logged
    // once over the four frames.
    EXPECT_EQ(alarms, (std::vector<int32_t>{2, 1, 0, -1}));
    EXPECT_EQ(g_log, std::vector<std::string>{"alarm:100001"});
    // Without a handler the count is not touched, so it still holds the 3 from the create event.
    EXPECT_EQ(Instance_FindById(100002)->alarm[0], 3);
    // Index 12 is one past the last alarm, 11. Reading it gives -1, and the write that follows
    // must do no harm.
    EXPECT_EQ(Instance_FindById(100001)->GetAlarm(12), -1);
    Instance_FindById(100001)->SetAlarm(12, 5);
}

TEST_F(RunTest, RoomChangesCarryPersistentInstancesAndGameEnds)
{
    FormWriter w = MinimalGame();
    w.AddRoom("room1");
    w.AddRoom("room2");
    w.header.roomOrder = {0, 1, 2};
    FormObject& keeper = w.AddObject("keeper"); // 0: persistent
    keeper.persistent = true;
    keeper.events[EVENT_CREATE].push_back({0, 1});
    keeper.events[EVENT_OTHER].push_back({4, 5});
    keeper.events[EVENT_OTHER].push_back({3, 6});
    FormObject& local = w.AddObject("local"); // 1
    local.events[EVENT_OTHER].push_back({4, 5});
    w.rooms[0]->instances = {At(0, 100001), At(1, 100002)};
    w.rooms[1]->instances = {At(1, 100003)};
    w.rooms[2]->instances = {At(0, 100001)}; // replaced by the carried keeper: no second create
    Start(w);
    EXPECT_EQ(g_log, (std::vector<std::string>{"create:100001", "roomstart:100001@0", "roomstart:100002@0"}));

    // Each row is a request, the room it must lead to and the ids expected there. The rows build
    // on one another, since every request starts from the room the previous one reached.
    struct Step
    {
        void (*request)();
        int32_t room;
        std::vector<int32_t> ids;
    } steps[] = {
        {Run_RoomGotoNext, 1, {100001, 100003}},
        {Run_RoomGotoNext, 2, {100001}},
        {Run_RoomGotoPrevious, 1, {100001, 100003}},
        {Run_RoomRestart, 1, {100001, 100003}},
    };
    for (const Step& s : steps)
    {
        g_log.clear();
        s.request();
        // The request merely records the change and Run_Frame carries it out, so the keeper is
        // still in the old room here. One step per row takes its x from 0 to 4, which would be
        // lost if a room built it afresh.
        Instance_FindById(100001)->x += 1.0f;
        Run_Frame();
        EXPECT_EQ(Run_RoomIndex, s.room);
        std::vector<int32_t> ids = ActiveIds();
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, s.ids);
        // The keeper must arrive as the same instance. A create entry would mean that it had been
        // made again, for example from the record with the same id in room 2.
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "create:100001"), 0);
    }
    // The keeper's state travelled with it.
    EXPECT_FLOAT_EQ(Instance_FindById(100001)->x, 4.0f);

    // Going past the last room is a fatal error (quit), not a wrap.
    {
        ErrorCapture capture;
        // Moves to the last room first, so that the next request has nowhere to go. The error is
        // raised by the request itself, before another frame runs.
        Run_RoomGoto(2);
        Run_Frame();
        Run_RoomGotoNext();
        EXPECT_EQ(RoomChangeState, -400);
        EXPECT_NE(std::string(Error_LastReportForTest()).find("Moving to next room after the last room."),
                  std::string::npos);
    }

    g_log.clear();
    // Set to true so that the later check proves the frame turned it off.
    Runner_SetRunning(true);
    Run_RequestGameEnd();
    Run_Frame();
    EXPECT_FALSE(Runner_IsRunning());
    Run_FinishGame();
    // The log is checked after both calls: the game end event must have run exactly once across
    // the final frame and Run_FinishGame.
    EXPECT_EQ(g_log, std::vector<std::string>{"gameend:100001"});
    EXPECT_EQ(Run_Room, nullptr);
}

TEST_F(RunTest, PendingChangeOutsideTheRoomTableEndsTheGame)
{
    // Only a damaged saved game can leave such values; they must never index the live rooms.
    for (int32_t bad : {-7, -1000, 1, 100000})
    {
        FormWriter w = MinimalGame();
        Start(w);
        ErrorCapture capture;
        // Written directly, since the normal request functions are not how such a value gets here.
        RoomChangeState = bad;
        Run_Frame();
        EXPECT_FALSE(Runner_IsRunning()) << bad;
        EXPECT_NE(std::string(Error_LastReportForTest()).find("Unexisting room number: " + std::to_string(bad)),
                  std::string::npos)
            << bad;
        // Each pass loads a new game, so the old one is taken down by hand in the same order as in
        // TearDown.
        Run_FinishGame();
        Room_Free();
        ResetGameState();
    }
}

TEST_F(RunTest, RestartRunsGameEndAndStartsAtTheFirstRoom)
{
    FormWriter w = MinimalGame();
    w.AddRoom("room1");
    // The first room in the order is room 1, so a restart that simply went to index 0 would be
    // caught.
    w.header.roomOrder = {1, 0};
    FormObject& o = w.AddObject("o");
    o.persistent = true; // carried out of the room by the game end, then dropped by the restart
    o.events[EVENT_OTHER].push_back({3, 6});
    o.events[EVENT_OTHER].push_back({4, 5});
    w.rooms[1]->instances = {At(0, 100001)};
    Start(w);
    // Leaves the starting room first. The instance is carried into room 0, and the restart then
    // has to drop it instead of bringing it back.
    Run_RoomGoto(0);
    Run_Frame();
    EXPECT_EQ(Run_RoomIndex, 0);
    g_log.clear();
    Run_RequestGameRestart();
    Run_Frame();
    EXPECT_EQ(Run_RoomIndex, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"gameend:100001", "roomstart:100001@1"}));
    EXPECT_EQ(CarryList_Count(), 0);
    // One instance means that room 1 was built from its own record, with no carried copy beside
    // it.
    EXPECT_EQ(Run_Room->instances.count, 1);
}

TEST_F(RunTest, WithWalksSelectorsInReverseCollectionOrder)
{
    FormWriter w = MinimalGame();
    w.AddObject("a");
    w.AddObject("b", 0); // child of a
    w.rooms[0]->instances = {At(0, 100001), At(1, 100002), At(0, 100003)};
    Start(w);
    CInstance* a1 = Instance_FindById(100001);
    // A marked instance stays in the lists but must be skipped by the walk.
    Instance_FindById(100003)->marked = true;

    // Runs one complete walk and returns the visited ids. With_Begin already moves self to the
    // first instance, so the body runs before With_Next is asked for another, and it must not run
    // at all when the count is 0 or -1.
    auto walk = [&](int32_t selector, int32_t* count)
    {
        CInstance* self = a1;
        CInstance* other = nullptr;
        WithState state;
        std::vector<int32_t> ids;
        *count = With_Begin(&state, &self, &other, selector);
        if (*count > 0) do
            {
                // Inside the walk, other is the instance that started it.
                EXPECT_EQ(other, a1);
                ids.push_back(self->id);
            } while (With_Next(&state, &self));
        // Called even when nothing was visited, because it restores the self and other that
        // With_Begin may have replaced.
        With_End(&state, &self, &other);
        EXPECT_EQ(self, a1);
        EXPECT_EQ(other, nullptr);
        return ids;
    };
    // Selector -4 gives a count of -1, while a selector that matches nothing, such as 55, gives 0.
    // Both visit no instance.
    struct
    {
        int32_t selector;
        int32_t count;
        std::vector<int32_t> ids;
    } cases[] = {
        {-3, 2, {100002, 100001}}, // all: last in list order first; the marked one is skipped
        {0, 2, {100002, 100001}},  // object 0 with its child's instance
        {1, 1, {100002}},          {100002, 1, {100002}}, {100003, 0, {}}, // marked
        {-1, 1, {100001}},         {-4, -1, {}},          {-9, 0, {}},     {55, 0, {}},
    };
    for (const auto& c : cases)
    {
        int32_t count;
        EXPECT_EQ(walk(c.selector, &count), c.ids) << c.selector;
        EXPECT_EQ(count, c.count) << c.selector;
    }
}

TEST_F(RunTest, AsyncListDeliversNewestFirstWithAsyncLoadSetAndReset)
{
    FormWriter w = MinimalGame();
    FormObject& o = w.AddObject("listener");
    o.events[EVENT_OTHER].push_back({72, 10});
    w.rooms[0]->instances = {At(0, 100001)};
    Start(w);
    // Taken before posting: the three records get first, first + 1 and first + 2. The list head
    // has the last of these, so new records go in at the front.
    int32_t first = AsyncRequestIdCounter;
    const char* none = nullptr;
    const int32_t older = DsMap_CreateFromTriples(1, "n", 1.0, none);
    const int32_t newer = DsMap_CreateFromTriples(1, "n", 2.0, none);
    const int32_t ignored = DsMap_CreateFromTriples(1, "n", 3.0, none);
    Async_PostEvent(older, 72);
    Async_PostEvent(newer, 72);
    Async_PostEvent(ignored, 40); // below 60: no event, but still consumed
    EXPECT_EQ(Async_ListHead()->id, first + 2);
    // Posting alone does not set the current map. It is set while an event is being delivered and
    // is -1 before and after.
    EXPECT_EQ(Async_LoadMapId(), -1);
    Run_Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"async:100001=" + std::to_string(newer),
                                               "async:100001=" + std::to_string(older)}));
    EXPECT_EQ(Async_LoadMapId(), -1);
    EXPECT_EQ(Async_ListHead(), nullptr);
    for (int32_t map : {older, newer, ignored})
        EXPECT_EQ(DsMapTable.Get(map), nullptr) << "map " << map << " outlived its event";

    // A receiving record without a completion callback stays and posts nothing.
    HTTP_REQ_CONTEXT* pending = new HTTP_REQ_CONTEXT("http://x", 4, nullptr, nullptr, nullptr);
    pending->status = ASYNC_STATUS_RECEIVING;
    EXPECT_EQ(pending->data[3], 0xFF);
    g_log.clear();
    Run_Frame();
    EXPECT_TRUE(g_log.empty());
    // The record must survive the frame and still be found by its id. It is then removed by hand,
    // so the list is empty again.
    EXPECT_EQ(Async_FindRequest(pending->id), pending);
    Async_RemoveRequest(pending);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(RunTest, EventInheritedWalksTheParentChain)
{
    FormWriter w = MinimalGame();
    w.AddObject("grand").events[EVENT_OTHER].push_back({10, 8});
    w.AddObject("parent", 0);                                       // inherits user event 0
    w.AddObject("child", 1).events[EVENT_OTHER].push_back({10, 9}); // calls event_inherited
    w.rooms[0]->instances = {At(2, 100001)};
    Start(w);
    CInstance* c = Instance_FindById(100001);
    // The child's handler calls event_inherited. Object 1 has no handler of its own, so the search
    // goes on to object 0, whose code runs with the child instance still as self.
    PerformInstanceEvent(c, c, EVENT_OTHER, 10);
    EXPECT_EQ(g_log, (std::vector<std::string>{"child:100001", "parent:100001#0"}));

    // event_user n performs user event n (other 10 + n).
    g_log.clear();
    int32_t id;
    ASSERT_TRUE(Code_Function_Find("event_user", &id));
    Value arg;
    Value_SetReal(arg, 0.0);
    Value* args[] = {&arg};
    Value result{};
    Builtin_CallByIndex(c, c, result, 1, id, args);
    // Argument 0 selects sub-event 10, the same event as above, so the child and inherited
    // handlers both log again.
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(RunTest, KeyPressEventFiresForKeysAbove128)
{
    FormWriter w = MinimalGame();
    w.AddObject("k").events[EVENT_KEYPRESS].push_back({160, 7});
    w.rooms[0]->instances = {At(0, 100001)};
    Start(w);
    Keyboard_ResetMap();
    Run_Frame(); // the first step's latch starts input from a clean state
    g_log.clear();
    Keyboard_OnKeyDown(160, false);
    Run_Frame();
    EXPECT_EQ(g_log, std::vector<std::string>{"key160:100001"});
}

TEST_F(RunTest, InstanceMotionAndAngles)
{
    FormWriter w = MinimalGame();
    w.AddObject("o");
    Start(w);
    CInstance* i = Run_CreateInstance(0, 10.0f, 10.0f);
    ASSERT_NE(i, nullptr);
    i->SetDirection(-90.0f);
    EXPECT_FLOAT_EQ(i->direction, 270.0f);
    // Near 1e30 a float is far too coarse for a step of 360 to change it, so wrapping by repeated
    // subtraction would never finish.
    i->SetDirection(1e30f); // must not loop for ever
    EXPECT_TRUE(i->direction >= 0.0f && i->direction < 360.0f);
    // Clears the earlier motion, so that the vertical speed alone decides direction and speed.
    i->SetHspeed(0.0f);
    i->SetSpeed(0.0f);
    i->SetVspeed(3.0f);
    // Positive vertical speed points down the screen, which is 270 degrees.
    EXPECT_FLOAT_EQ(i->direction, 270.0f);
    EXPECT_FLOAT_EQ(i->speed, 3.0f);
    // Friction larger than the speed stops the instance: 3 - 5 must give 0, not a reversed -2.
    i->friction = 5.0f;
    i->ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(i->speed, 0.0f);
    // Without a sprite the box is the truncated position.
    i->SetPosition(3.7f, -2.5f);
    i->RefreshBoundingBox();
    // Truncation goes towards zero: 3.7 becomes 3 and -2.5 becomes -2, where rounding down would
    // give -3.
    EXPECT_EQ(i->bbox_left, 3);
    EXPECT_EQ(i->bbox_bottom, -2);
    // Without a sprite the point test fails even at (3, -2) on the box itself, while the rectangle
    // test still reports a hit.
    EXPECT_FALSE(i->ContainsPoint(3.0f, -2.0f, false));
    EXPECT_TRUE(i->CollidesRectangle(0.0f, -5.0f, 10.0f, 0.0f, false));
    // move_snap: ties to even.
    i->SetPosition(8.0f, 7.0f);
    // 8 / 16 is 0.5 and goes to 0, while 24 / 16 is 1.5 and goes to 2, giving x = 32. A grid step
    // of 0 leaves that axis alone, so y stays 7.
    Run_Snap(i, 16.0f, 0.0f);
    EXPECT_FLOAT_EQ(i->x, 0.0f);
    i->SetPosition(24.0f, 7.0f);
    Run_Snap(i, 16.0f, 0.0f);
    EXPECT_FLOAT_EQ(i->x, 32.0f);
    EXPECT_FLOAT_EQ(i->y, 7.0f);
    {
        ErrorCapture capture;
        // An unknown object index reports an error and returns null; nothing is created.
        EXPECT_EQ(Run_CreateInstance(9, 0.0f, 0.0f), nullptr);
    }
}

TEST_F(RunTest, SavedInstanceRecordRoundTrips)
{
    FormWriter w = MinimalGame();
    w.AddObject("o");
    Start(w);
    CInstance* i = Run_CreateInstance(0, 10.5f, -3.0f);
    i->SetDirection(45.0f);
    i->SetSpeed(2.0f);
    i->SetAlarm(11, 7);
    i->image_blend = 0xABCDEF;
    i->timeline_loop = true;
    Value_SetReal(i->slots[0], 42.0);
    // The record is longer than these 16 bytes, so saving also exercises the growing of the
    // buffer.
    IBuffer buffer(16, BUFFER_GROW, 1);
    i->Save(&buffer);
    // Saving leaves the position after the record, so it has to go back to the start before
    // loading.
    buffer.Seek(0, 0);
    CInstance copy(0.0f, 0.0f, 0, 0, false);
    ASSERT_TRUE(copy.Load(&buffer, false));
    EXPECT_EQ(copy.id, i->id);
    EXPECT_FLOAT_EQ(copy.x, 10.5f);
    EXPECT_FLOAT_EQ(copy.direction, 45.0f);
    EXPECT_FLOAT_EQ(copy.hspeed, i->hspeed);
    EXPECT_EQ(copy.alarm[11], 7);
    EXPECT_EQ(copy.image_blend, 0xABCDEFu);
    EXPECT_TRUE(copy.timeline_loop);
    EXPECT_DOUBLE_EQ(Value_AsReal(copy.slots[0]), 42.0);
    // The copy has the same id as the live instance and lives on the stack. Loading with false
    // must keep it out of the object lists, which would otherwise hold a pointer to it after the
    // test.
    EXPECT_FALSE(copy.inObjectLists);
}

TEST_F(RunTest, SlotsThroughSelectorsInALiveRoom)
{
    FormWriter w = MinimalGame();
    w.AddObject("a");
    w.AddObject("b");
    w.rooms[0]->instances = {At(0, 100001), At(1, 100002), At(1, 100003)};
    Start(w);
    auto set = [](int32_t selector, double d)
    {
        Value v;
        Value_SetReal(v, d);
        return Variable_SetSlotBySelector(selector, 0, ARRAY_INDEX_NONE, v);
    };
    // Starts from undefined and checks the result, so a selector that finds nothing fails here
    // instead of passing with a stale value.
    auto get = [](int32_t selector)
    {
        Value v = Value_MakeUndefined();
        EXPECT_TRUE(Variable_GetSlotBySelector(selector, 0, ARRAY_INDEX_NONE, v)) << selector;
        return Value_AsReal(v);
    };
    EXPECT_TRUE(set(-3, 1.0)); // all
    EXPECT_EQ(get(100001), 1.0);
    EXPECT_EQ(get(100003), 1.0);
    EXPECT_TRUE(set(1, 2.0)); // every instance of object 1
    EXPECT_EQ(get(100001), 1.0);
    EXPECT_EQ(get(100002), 2.0);
    EXPECT_EQ(get(100003), 2.0);
    EXPECT_TRUE(set(100003, 3.0)); // one instance by id
    EXPECT_EQ(get(100002), 2.0);
    EXPECT_EQ(get(100003), 3.0);
    EXPECT_EQ(get(0), 1.0);
    // A destroyed instance is no longer reached by its id; the step then removes it.
    Run_DestroyInstance(Instance_FindById(100003));
    Value out = Value_MakeUndefined();
    EXPECT_FALSE(Variable_GetSlotBySelector(100003, 0, ARRAY_INDEX_NONE, out));
    Run_Frame();
    EXPECT_EQ(Instance_FindById(100003), nullptr);
    // The remaining instance of object 1, 100002, still answers for the object.
    EXPECT_EQ(get(1), 2.0);
}

// Depth order of the active list: each instance goes before the first one of a greater depth,
// so smallest first and equal depths in placing order. Nothing is greater than NaN, and NaN is
// greater than nothing: an instance whose depth is NaN goes to the end, and the ones placed after
// it still go before the first greater depth, past it when that lies beyond.
TEST_F(RunTest, DepthListInsertionOrder)
{
    const float nan = std::nanf("");
    // Traced for the last case: 2, NaN and 5 line up as placed; 3 goes before 5; the second NaN
    // goes to the end; the final 2 passes the equal 2 and the first NaN and stops before 3. The
    // result is 0, 1, 5, 3, 2, 4.
    const struct Case
    {
        std::vector<float> depths;
        std::vector<int> order; // indexes into depths, front to back
    } cases[] = {
        {{5, 3, 5, 7, 3, 5}, {1, 4, 0, 2, 5, 3}},
        {{-1, -1, -1}, {0, 1, 2}},
        {{2, nan, 1, 3}, {2, 0, 1, 3}},
        {{2, nan, 5, 3, nan, 2}, {0, 1, 5, 3, 2, 4}},
    };
    for (const Case& c : cases)
    {
        InstanceList list;
        std::vector<CInstance*> made;
        for (float d : c.depths)
        {
            // The id encodes the position in depths, so subtracting 200000 while walking the list
            // gives the order back.
            CInstance* i = new CInstance(0, 0, 200000 + int32_t(made.size()), -1, false);
            i->depth = d;
            list.Insert(i);
            made.push_back(i);
        }
        std::vector<int> order;
        for (CInstance* i = list.first; i; i = i->activeNext)
            order.push_back(i->id - 200000);
        EXPECT_EQ(order, c.order);
        for (CInstance* i : made)
        {
            // The list is linked through the instances themselves, so each one is taken out before
            // it is deleted.
            list.Remove(i);
            delete i;
        }
        EXPECT_EQ(list.count, 0);
        // Both counters must return to zero, including after the cases with NaN depths.
        EXPECT_EQ(list.unordered, 0);
    }
}

TEST_F(RunTest, SharedIdFindsTheFirstInstanceUntilItIsGone)
{
    FormWriter w = MinimalGame();
    w.AddObject("a");
    // The x values 1, 2 and 3 tell the instances apart, since two of them share an id.
    w.rooms[0]->instances = {At(0, 100001, 1), At(0, 100001, 2), At(0, 100002, 3)};
    Start(w);
    CInstance* first = Instance_FindById(100001);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 1.0f) << "a later instance with the same id does not replace the first";
    Run_DestroyInstance(first);
    // The frame removes the destroyed instance, after which the lookup must move on to the second
    // holder of the id.
    Run_Frame();
    CInstance* next = Instance_FindById(100001);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->x, 2.0f) << "the next one with the id takes its place";
    Run_DestroyInstance(next);
    Run_Frame();
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    // Losing both holders of the shared id must not disturb the lookup of a different one.
    ASSERT_NE(Instance_FindById(100002), nullptr);
}
