// A small written container with the game's twelve objects, their events bound to the game's
// script table, and its four rooms; the game runs in it frame by frame. Built-ins whose effect a
// test decides (collisions, the mouse, room changes, drawing, audio) answer through test doubles
// that log their calls; the arithmetic, list and event built-ins are the runner's own. Built-in
// instance variables the runner does not register yet are stood in for by doubles over the
// instance's fields.
#pragma once
#include "Runner/GameFixture.h"

#include "Base/Convert.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Game/Game_Common.h"
#include "Game/Game_Events.h"
#include "IO/IO_Main.h"
#include "Networking/Networking_Async.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Global.h"
#include "Variable/Variable_Startup.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace GameTest
{
// One entry per call a double took, in call order. The arguments are kept as reals, and args is
// only as long as the call's argument count, so a test must know that count before it indexes into
// it.
struct LoggedCall
{
    std::string name;
    std::vector<double> args;
};

// What the doubles answer, by built-in name; a name without an answer gives its default.
inline std::map<std::string, std::function<double(const std::vector<double>&)>>& Answers()
{
    // The static lives for the whole process, so answers would carry over from one test to the
    // next if GameRun did not clear them in SetUp and TearDown.
    static std::map<std::string, std::function<double(const std::vector<double>&)>> answers;
    return answers;
}
inline std::vector<LoggedCall>& Calls()
{
    static std::vector<LoggedCall> calls;
    return calls;
}
// Names the runner does not register yet: the doubles stand in for them.
inline std::set<std::string>& AddedByTests()
{
    // Not cleared between tests, because a name added with Code_Function_Add stays in the function
    // table: the next Load finds it there and would not record it again.
    static std::set<std::string> added;
    return added;
}

// The defaults describe a quiet world: lines and points hit nothing, surfaces exist, and the GUI
// has the 640 by 360 size of the rooms' views. Any other name gives 0, so place_meeting reports no
// contact and mouse_check_button_pressed no click until a test sets an answer.
inline double DefaultAnswer(const std::string& name)
{
    if (name == "collision_line" || name == "instance_position") return -4; // noone
    if (name == "surface_create") return 1;
    if (name == "surface_exists") return 1;
    if (name == "display_get_gui_width") return 640;
    if (name == "display_get_gui_height") return 360;
    return 0;
}

// One handler serves every doubled built-in, so it has to learn from CurrentBuiltin which name it
// is answering for. The result is always a real.
inline void Double(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const std::string name = CurrentBuiltin ? CurrentBuiltin->name : "";
    std::vector<double> values;
    for (int i = 0; i < argc; ++i)
        values.push_back(Value_AsReal(args[i]));
    // Logged before the answer is worked out, so an answer function that looks at Calls() already
    // finds its own call there.
    Calls().push_back({name, values});
    auto it = Answers().find(name);
    Value_SetReal(result, it != Answers().end() ? it->second(values) : DefaultAnswer(name));
}

// Built-ins that keep the runner's handler.
inline bool RunnerOwn(const std::string& name)
{
    // The game logic depends on the true results of these, such as distances, list contents and
    // the parent's event. A name listed here still gets a double if no registrar supplies it,
    // because Load checks the table first.
    static const std::set<std::string> own = {"point_distance", "sin", "max", "min", "median", "string",
                                              "event_inherited", "ds_list_create", "ds_list_add", "merge_colour",
                                              "ds_list_size", "ds_list_delete", "ds_list_find_value"};
    return own.count(name) != 0;
}

// --- Built-in variable doubles over the instance fields ----------------------------------------
inline bool GetField(CInstance* self, const char* name, int32_t index, Value& out)
{
    // A name without a branch below reads as 0; image_single and delta_time are registered that
    // way. A null self also reads as 0 and still returns true, whereas SetField returns false for
    // it. An alarm read without an index means alarm 0.
    const std::string n = name;
    double d = 0;
    if (self == nullptr) d = 0;
    else if (n == "x") d = self->x;
    else if (n == "y") d = self->y;
    else if (n == "xstart") d = self->xstart;
    else if (n == "ystart") d = self->ystart;
    else if (n == "depth") d = self->depth;
    else if (n == "image_blend") d = self->image_blend;
    else if (n == "image_xscale") d = self->image_xscale;
    else if (n == "image_yscale") d = self->image_yscale;
    else if (n == "image_angle") d = self->image_angle;
    else if (n == "object_index") d = self->object_index;
    else if (n == "visible") d = self->visible ? 1 : 0;
    else if (n == "id") d = self->id;
    else if (n == "alarm") d = self->GetAlarm(index == ARRAY_INDEX_NONE ? 0 : index);
    Value_SetReal(out, d);
    return true;
}
inline bool SetField(CInstance* self, const char* name, int32_t index, const Value& in)
{
    if (!self) return false;
    const std::string n = name;
    const double d = Value_AsReal(in);
    // SetPosition takes both coordinates, so a write to one passes the other's present value
    // along. Names without a branch, such as xstart, id and object_index, drop the write and still
    // report success. Alarm values are rounded to whole steps.
    if (n == "x") self->SetPosition(float(d), self->y);
    else if (n == "y") self->SetPosition(self->x, float(d));
    else if (n == "depth") self->SetDepth(float(d));
    else if (n == "image_blend") self->image_blend = uint32_t(d);
    else if (n == "image_xscale") self->SetImageXScale(float(d));
    else if (n == "image_yscale") self->SetImageYScale(float(d));
    else if (n == "image_angle") self->SetImageAngle(float(d));
    else if (n == "visible") self->visible = d > 0.5;
    else if (n == "alarm") self->SetAlarm(index == ARRAY_INDEX_NONE ? 0 : index, Real_ToInt32Round(d));
    return true;
}
// The accessor signatures carry no variable name, so each entry gets its own pair of lambdas with
// the name baked in as text. They capture nothing, which lets them convert to plain function
// pointers.
#define GAME_TEST_FIELD(N)                                                                                  \
    {#N, [](CInstance* s, int32_t i, Value& o) { return GetField(s, #N, i, o); },                            \
     [](CInstance* s, int32_t i, const Value& v) { return SetField(s, #N, i, v); }}
struct FieldDouble
{
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};
inline const std::vector<FieldDouble>& FieldDoubles()
{
    // Load registers an entry only when Variable_FindBuiltin does not know the name, so a variable
    // the runner supplies itself takes precedence over its double.
    static const std::vector<FieldDouble> doubles = {
        GAME_TEST_FIELD(x),           GAME_TEST_FIELD(y),           GAME_TEST_FIELD(xstart),
        GAME_TEST_FIELD(ystart),      GAME_TEST_FIELD(depth),       GAME_TEST_FIELD(image_blend),
        GAME_TEST_FIELD(image_xscale), GAME_TEST_FIELD(image_yscale), GAME_TEST_FIELD(image_angle),
        GAME_TEST_FIELD(object_index), GAME_TEST_FIELD(visible),    GAME_TEST_FIELD(id),
        GAME_TEST_FIELD(alarm),       GAME_TEST_FIELD(image_single), GAME_TEST_FIELD(delta_time),
    };
    return doubles;
}
#undef GAME_TEST_FIELD

// The runner's own registrars this game's built-ins come from, each once per process.
inline void RegisterRunnerBuiltins()
{
    // One name stands for each registrar: if it is found, the whole group is skipped. This must
    // run before Load adds doubles, or a double under a probe name such as audio_play_sound would
    // keep the real group from being registered. The id itself is not used.
    int32_t id;
    if (!Code_Function_Find("sin", &id)) MathFunctions_Register();
    if (!Code_Function_Find("ds_list_create", &id)) DSFunctions_Register();
    if (!Code_Function_Find("event_inherited", &id)) MiscFunctions_Register();
    if (!Code_Function_Find("audio_play_sound", &id)) SoundFunctions_Register();
    if (!Code_Function_Find("mouse_check_button", &id)) InteractionFunctions_Register();
    if (!Code_Function_Find("base64_encode", &id)) PlatformBuiltins_Register();
    if (!Code_Function_Find("instance_destroy", &id)) GameFunctions_Register();
    if (!Code_Function_Find("draw_set_colour", &id)) GraphicsFunctions_Register();
    if (!Code_Function_Find("draw_enable_alphablend", &id)) D3DFunctions_Register();
}

// Object o's events: (event type, number, code index).
struct EventBinding
{
    // The code is a row of the script table that CompiledGame_FillDescriptor supplies. Row 0 is
    // the seconds script, so event codes start at 1.
    int32_t object, type, number, code;
};
inline const std::vector<EventBinding>& EventBindings()
{
    // The codes run from 1 to 35 in script table order, so {1, EVENT_OTHER, 3, 12} reaches row 12,
    // objControl_Other_3. A changed table order has to be followed here. Objects 5 and 6 bind no
    // events of their own.
    static const std::vector<EventBinding> bindings = {
        {0, EVENT_CREATE, 0, 1},   {0, EVENT_ALARM, 1, 2},   {0, EVENT_ALARM, 0, 3},    {0, EVENT_STEP, 0, 4},
        {0, EVENT_DRAW, 73, 5},    {0, EVENT_DRAW, 0, 6},    {1, EVENT_CREATE, 0, 7},   {1, EVENT_ALARM, 0, 8},
        {1, EVENT_STEP, 2, 9},     {1, EVENT_STEP, 1, 10},   {1, EVENT_STEP, 0, 11},    {1, EVENT_OTHER, 3, 12},
        {1, EVENT_DRAW, 72, 13},   {1, EVENT_DRAW, 64, 14},  {2, EVENT_ALARM, 1, 15},   {2, EVENT_STEP, 0, 16},
        {3, EVENT_CREATE, 0, 17},  {3, EVENT_ALARM, 2, 18},  {3, EVENT_STEP, 0, 19},    {3, EVENT_DRAW, 0, 20},
        {4, EVENT_CREATE, 0, 21},  {4, EVENT_STEP, 0, 22},   {7, EVENT_DRAW, 0, 23},    {8, EVENT_CREATE, 0, 24},
        {8, EVENT_STEP, 0, 25},    {9, EVENT_CREATE, 0, 26}, {9, EVENT_STEP, 0, 27},    {10, EVENT_CREATE, 0, 28},
        {10, EVENT_STEP, 0, 29},   {10, EVENT_DRAW, 64, 30}, {10, EVENT_DRAW, 0, 31},   {11, EVENT_CREATE, 0, 32},
        {11, EVENT_STEP, 0, 33},   {11, EVENT_DRAW, 64, 34}, {11, EVENT_DRAW, 0, 35},
    };
    return bindings;
}

// The code is the script table row of the instance's creation code, for example 38 for the ball;
// tests pass -1 for an instance without one.
inline FormRoomInstance Placed(int32_t object, int32_t id, int32_t x, int32_t y, int32_t code, float xs = 0.5f,
                               float ys = 0.5f)
{
    FormRoomInstance n;
    n.object = object;
    n.id = id;
    n.x = x;
    n.y = y;
    n.creationCode = code;
    n.xscale = xs;
    n.yscale = ys;
    return n;
}

// The game's objects and rooms; the level holds what the test places.
inline FormWriter GameContainer(std::vector<FormRoomInstance> levelInstances, std::vector<int32_t> order)
{
    FormWriter w;
    static const char* const kObjects[] = {"objBox",     "objControl", "objBoxRot", "objPlayer",
                                           "objHurt",    "objSolidBox", "objDeath", "objBackDraw",
                                           "objCheck",   "objFinish",  "objTitle",  "objEnd"};
    for (int32_t i = 0; i < 12; ++i)
    {
        // These six have objBox, index 0, as parent, and so can reach its events through
        // inheritance; the others get -100, no parent.
        const bool child = i == 2 || i == 3 || i == 4 || i == 5 || i == 8 || i == 9;
        FormObject& o = w.AddObject(kObjects[i], child ? 0 : -100);
        o.visible = !(i == 4 || i == 6);
        // A larger depth is drawn earlier, so objBackDraw comes behind everything of lesser depth.
        if (i == 7) o.depth = 100000001;
    }
    for (const EventBinding& e : EventBindings())
        w.objects[size_t(e.object)]->events[size_t(e.type)].push_back({e.number, e.code});
    static const char* const kRooms[] = {"room2", "game", "rend", "room1"};
    // Rows 38 to 262, between the second and third entry, are the creation codes of instances in
    // the game room.
    static const int32_t kRoomCode[] = {36, 37, 263, 264};
    for (int32_t i = 0; i < 4; ++i)
    {
        w.AddRoom(kRooms[i]);
        FormRoom& room = *w.rooms[size_t(i)];
        // At speed 60 one second is 60 steps; the step counts the tests expect rest on this.
        room.speed = 60;
        room.width = i == 1 ? 1024 : 640;
        room.height = i == 1 ? 1500 : 360;
        room.creationCode = kRoomCode[i];
        room.flags = 1;
        FormRoomView view;
        view.visible = 1;
        // View and port have the same size, so the picture is not scaled.
        view.wview = view.wport = 640;
        view.hview = view.hport = 360;
        room.views = {view};
    }
    // Only the game room receives placed instances; the other three start without any.
    w.rooms[1]->instances = std::move(levelInstances);
    // Kept above the ids the tests place, such as 100001, so that instances created during play do
    // not collide with them.
    w.header.lastInstanceId = 200000;
    // The first entry is the room that Start enters: {1} begins in the game room, {0} on the title
    // screen.
    w.header.roomOrder = std::move(order);
    return w;
}

// A test calls Start once, then drives the game with Run_Frame. Tests that loop over cases call
// TearDown and SetUp by hand between them, so both must work repeatedly within one test.
class GameRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Answers().clear();
        Calls().clear();
    }
    void TearDown() override
    {
        // Run_Room is null when nothing was started or the load failed. The game is finished
        // first, while its rooms and the doubled handlers are still in place.
        if (Run_Room) Run_FinishGame();
        CarryList_Free();
        Async_Clear();
        Keyboard_ResetMap();
        Room_Free();
        // The function table is shared by the whole process, so handlers left doubled would reach
        // later tests. The bound skips ids that no longer lie within the table.
        for (auto& [id, handler] : m_saved)
            if (id < BuiltinFunctionCount) BuiltinFunctions[id].handler = handler;
        m_saved.clear();
        ResetGameState();
        Runner_SetRunning(false);
        Answers().clear();
    }

    // Registers what the game binds and loads the container; doubles take over the built-ins a
    // test decides. False when the load fails.
    bool Load(const FormWriter& w)
    {
        ResetGameState();
        BuiltinVariables_Init();
        for (const FieldDouble& f : FieldDoubles())
            if (Variable_FindBuiltin(f.name) < 0) Variable_RegisterBuiltin(f.name, f.getter, f.setter);
        // Has to precede the loop below, which decides by lookup whether a name is added, doubled
        // or left to the runner.
        RegisterRunnerBuiltins();
        for (int32_t i = 0; i < Quenbo::FUNCTION_RECORD_COUNT; ++i)
        {
            CompiledGameDescriptor d{};
            CompiledGame_FillDescriptor(&d);
            const char* name = d.functionNames[i]->name;
            int32_t id = -1;
            if (!Code_Function_Find(name, &id) || id < 0)
            {
                Code_Function_Add(name, Double, -1);
                // Recorded so that the binding test can list these names and skip instead of
                // passing.
                AddedByTests().insert(name);
            }
            else if (!RunnerOwn(name))
            {
                // The original is saved before it is overwritten. A second Load without a TearDown
                // between them would save Double as the original.
                m_saved.push_back({id, BuiltinFunctions[id].handler});
                BuiltinFunctions[id].handler = Double;
            }
        }
        // The descriptor's own data pointer is null, so the container bytes are handed over
        // separately through Game_SetData.
        CompiledGameDescriptor d{};
        CompiledGame_FillDescriptor(&d);
        Game_SetDescriptor(d);
        const std::vector<uint8_t> bytes = w.Build();
        Game_SetData(bytes.data(), uint32_t(bytes.size()));
        // The stages depend on one another, and && stops at the first that fails.
        return Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame();
    }

    // Loads and enters the first room of the order, pacing off.
    void Start(const FormWriter& w)
    {
        // A failed assertion leaves only Start, not the calling test, so tests check the instances
        // they look up before using them.
        ASSERT_TRUE(Load(w));
        RunGlobal_Init();
        // Set after RunGlobal_Init has prepared the structure and before the first frame can run.
        RunGlobal.framePacing = false;
        Run_Start();
    }

    // Compares the exact object index, so a child such as objPlayer is not found when asking for
    // objBox. Only the active list is walked; null means no match.
    static CInstance* First(int32_t object)
    {
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            if (i->object_index == object) return i;
        return nullptr;
    }
    static int32_t CountOf(int32_t object)
    {
        int32_t n = 0;
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            if (i->object_index == object) ++n;
        return n;
    }
    // Reads the slot directly, without a null check: the caller makes sure the instance exists.
    static double SlotOf(CInstance* i, Quenbo::InstanceSlot s) { return Value_AsReal(i->slots[s]); }
    static void SetSlot(CInstance* i, Quenbo::InstanceSlot s, double d) { Quenbo::PutReal(i->slots[s], d); }
    static double GlobalOf(Quenbo::GlobalSlot g) { return Value_AsReal(GlobalSlots[g]); }
    static void SetGlobalSlot(Quenbo::GlobalSlot g, double d) { Quenbo::PutReal(GlobalSlots[g], d); }
    // Calls of a double since the last clear.
    static std::vector<LoggedCall> CallsOf(const std::string& name)
    {
        // Returns copies in call order, which stay valid when the test clears the log afterwards.
        std::vector<LoggedCall> out;
        for (const LoggedCall& c : Calls())
            if (c.name == name) out.push_back(c);
        return out;
    }

  private:
    // Function id and former handler, filled by Load and emptied by TearDown.
    std::vector<std::pair<int32_t, BuiltinHandler>> m_saved;
};
} // namespace GameTest
