// Gamepads and joysticks on SDL virtual devices, headless: discovery and loss events, the
// threshold, the dead zone, the triggers, pressed-for-one-poll, rumble, the joystick members and
// the joystick events of the step.
#include "Function/BuiltinTestSupport.h"
#include "Runner/GameFixture.h"

#include "Room/Room_Startup.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"

#include "Function/Function_Register.h"
#include "IO/IO_Gamepad.h"
#include "IO/IO_Input.h"
#include "Networking/Networking_Async.h"
#include "Run/Run_Main.h"
#include "Runner/Runner_Form.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace
{
// Collects the (low, high) motor strengths SDL passes to the virtual controller, in call order, so
// a test can check both the values and how many requests reached the device.
struct RumbleLog
{
    std::vector<std::pair<int, int>> calls;
};
// Global because SDL calls Rumble through a plain function pointer that cannot carry the fixture;
// SetUp empties it, as it outlives each test.
RumbleLog g_rumble;

// The first argument is the descriptor's user data, which AttachController leaves null. Returning
// 0 tells SDL the rumble succeeded.
int SDLCALL Rumble(void*, Uint16 low, Uint16 high)
{
    g_rumble.calls.emplace_back(low, high);
    return 0;
}

// Runs the script functions against SDL virtual devices. A test attaches a controller, sets raw
// values on the returned joystick, calls Poll to carry them into the gamepad state and then reads
// them through the builtins.
class GamepadTest : public BuiltinTest
{
  protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // Saved before the bit is added, because GameLoad is global and TearDown has to put the
        // old mask back.
        m_features = GameLoad.featureMask;
        GameLoad.featureMask |= 4; // the game uses gamepads
        Use(GamepadFunctions_Register);
        InteractionFunctions_Register(); // the joystick members
        ASSERT_TRUE(GamepadXInput_IsLoaded());
        g_rumble.calls.clear();
    }
    void TearDown() override
    {
        // Handles are closed before their devices are detached. A test that unplugs its controller
        // must clear both lists itself, or this would close and detach a second time.
        for (SDL_Joystick* j : m_opened)
            SDL_JoystickClose(j);
        for (int d : m_attached)
            SDL_JoystickDetachVirtual(d);
        Gamepad_Shutdown();
        Async_Clear();
        GameLoad.featureMask = m_features;
        BuiltinTest::TearDown();
    }

    // A virtual controller (with one hat); its SDL joystick for setting values.
    SDL_Joystick* AttachController()
    {
        // Value-initialised, so the callbacks that are not set below stay null.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.nhats = 1;
        desc.Rumble = Rumble;
        // Gives a device index, or a negative value on failure; the same index opens the joystick
        // here and detaches it later.
        int device = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(device, 0) << SDL_GetError();
        m_attached.push_back(device);
        SDL_Joystick* j = SDL_JoystickOpen(device);
        m_opened.push_back(j);
        // SDL has to process the arrival first; then both the gamepad and the joystick side look
        // for devices, since the tests use either set of functions.
        SDL_PumpEvents();
        GamepadXInput_Detect();
        Joystick_DetectConnected();
        return j;
    }

    // The order matters: SetVirtual calls only store pending values, SDL_JoystickUpdate makes them
    // current, and the gamepad poll then reads them. One call counts as one poll for the pressed
    // and released checks.
    static void Poll()
    {
        SDL_JoystickUpdate();
        GamepadXInput_Poll();
    }

    // The system events posted so far, as "event_type:pad_index", oldest first.
    static std::vector<std::string> Events()
    {
        std::vector<std::string> out;
        for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r; r = r->next)
        {
            auto* p = static_cast<AsyncEventPayload*>(r->userData);
            // Other asynchronous entries may share the list, so those with no payload or another
            // subtype are passed over.
            if (!p || p->subtype != 75) continue;
            CDS_Map* map = DsMapTable.Get(p->mapId);
            if (!map) continue;
            Value typeKey, padKey;
            Value_SetString(typeKey, "event_type");
            Value_SetString(padKey, "pad_index");
            DsMapEntry* type = map->Find(typeKey);
            DsMapEntry* pad = map->Find(padKey);
            // The keys were only needed for the lookups; the entries found are still read below.
            Value_Release(typeKey);
            Value_Release(padKey);
            // Inserting at the front reverses the list's order, which turns its newest-first chain
            // into oldest first. A missing or wrongly typed field shows as "?" or -9, so a bad
            // event fails the comparison instead of crashing the test.
            out.insert(out.begin(),
                       std::string(type && type->value.Kind() == VALUE_STRING ? type->value.str : "?") + ":" +
                           std::to_string(int(pad && pad->value.Kind() == VALUE_REAL ? pad->value.real : -9)));
        }
        return out;
    }

    uint64_t m_features = 0;
    std::vector<int> m_attached;
    std::vector<SDL_Joystick*> m_opened;
};
} // namespace

// Nothing is attached here, so this fixes the answers for empty slots and bad arguments.
TEST_F(GamepadTest, PadsWithoutControllersAndOutOfRange)
{
    // The count is of slots, 0 to 3, not of connected pads; indices 4 and -1 therefore lie just
    // outside and must give 0 without raising an error.
    EXPECT_EQ(CallReal("gamepad_get_device_count", {}), 4);
    EXPECT_EQ(CallReal("gamepad_is_connected", {R(4)}), 0);
    EXPECT_EQ(CallReal("gamepad_is_connected", {R(-1)}), 0);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(CallReal("gamepad_button_count", {R(0)}), 0);
    // A refused threshold must leave the old one in force, so the read below still gives the
    // initial 0.5.
    EXPECT_EQ(CallReal("gamepad_set_button_threshold", {R(0), R(1.5)}), 0);
    EXPECT_STREQ(ErrorLast, "Button threshold is outside the accepted range");
    EXPECT_FLOAT_EQ(CallReal("gamepad_get_button_threshold", {R(0)}), 0.5f);
    Call("gamepad_axis_value", {R(0)});
    EXPECT_STREQ(ErrorLast, "Wrong number of arguments to function or script.");
    // 101 is the keypad 5 key, the centre direction, counting from 96 for keypad 0; an absent
    // stick reads as centred, and its hat as -1.
    EXPECT_EQ(CallReal("joystick_direction", {R(1)}), 101);
    EXPECT_EQ(CallReal("joystick_exists", {R(2)}), 0);
    EXPECT_EQ(CallReal("joystick_pov", {R(1)}), -1);
}

TEST_F(GamepadTest, ControllerValuesThroughTheBuiltins)
{
    SDL_Joystick* j = AttachController();
    ASSERT_EQ(CallReal("gamepad_is_connected", {R(0)}), 1);
    EXPECT_EQ(CallText("gamepad_get_description", {R(0)}), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    EXPECT_EQ(Events(), std::vector<std::string>{"gamepad discovered:0"});
    EXPECT_EQ(CallReal("gamepad_button_count", {R(0)}), 16);

    // Left stick pushed up (SDL's y is negative upwards): the vertical axis reads negative.
    const double axislv = 32786, shoulderlb = 32775, face1 = 32769;
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -19661); // 0.6 of the range
    // Trigger axes of a virtual controller map -32768..32767 onto 0..32767: raw 130 is 128 of 255.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 130);
    Poll();
    EXPECT_NEAR(CallReal("gamepad_axis_value", {R(0), R(axislv)}), -0.6, 1e-4);
    // Beyond the dead zone the rest of the range is stretched back to 0..1 with the sign kept:
    // (0.6 - 0.2) / (1 - 0.2) = 0.5, read as -0.5. No new poll is needed for the setting to apply.
    Call("gamepad_set_axis_deadzone", {R(0), R(0.2)});
    EXPECT_NEAR(CallReal("gamepad_axis_value", {R(0), R(axislv)}), -0.5, 1e-4);
    // 3277 / 32768 is about 0.1, inside the dead zone of 0.2, so the axis reads exactly 0.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -3277); // 0.1
    Poll();
    EXPECT_EQ(CallReal("gamepad_axis_value", {R(0), R(axislv)}), 0);
    // A dead zone of 1 makes the divisor 1 - 1 = 0.
    Call("gamepad_set_axis_deadzone", {R(0), R(1)});
    EXPECT_EQ(CallReal("gamepad_axis_value", {R(0), R(axislv)}), 0); // no division by zero
    // The trigger has held its value since the first poll. Read as a button, 0.5 already counts as
    // down at the initial threshold of 0.5.
    EXPECT_EQ(CallReal("gamepad_button_check", {R(0), R(shoulderlb)}), 1);
    EXPECT_DOUBLE_EQ(CallReal("gamepad_button_value", {R(0), R(shoulderlb)}), 0.5);

    // Pressed for exactly one poll, then down; released for one poll.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    Poll();
    EXPECT_EQ(CallReal("gamepad_button_check_pressed", {R(0), R(face1)}), 1);
    Poll();
    EXPECT_EQ(CallReal("gamepad_button_check_pressed", {R(0), R(face1)}), 0);
    EXPECT_EQ(CallReal("gamepad_button_check", {R(0), R(face1)}), 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
    Poll();
    EXPECT_EQ(CallReal("gamepad_button_check_released", {R(0), R(face1)}), 1);

    // Rumble goes out on change and is renewed while not zero (SDL extends a repeated request
    // without calling the device again).
    Call("gamepad_set_vibration", {R(0), R(0.5), R(2)});
    // 0.5 becomes 32767 (65535 / 2, fraction dropped) and 2 is limited to full strength, 65535.
    // Four polls follow two settings, yet only two device calls may be logged.
    Poll();
    Poll();
    Call("gamepad_set_vibration", {R(0), R(0), R(0)});
    Poll();
    Poll();
    EXPECT_EQ(g_rumble.calls, (std::vector<std::pair<int, int>>{{32767, 65535}, {0, 0}}));

    // Unplugged: one "lost" event and values of 0.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    Poll();
    SDL_JoystickClose(j);
    // Emptied so that TearDown does not close the handle again.
    m_opened.clear();
    SDL_JoystickDetachVirtual(m_attached.back());
    m_attached.clear();
    // SDL processes the removal here; the poll after it notices that the pad is gone.
    SDL_PumpEvents();
    Poll();
    EXPECT_EQ(Events(), (std::vector<std::string>{"gamepad discovered:0", "gamepad lost:0"}));
    EXPECT_EQ(CallReal("gamepad_button_value", {R(0), R(face1)}), 0);
    EXPECT_EQ(CallReal("gamepad_is_connected", {R(0)}), 0);
}

TEST_F(GamepadTest, JoystickMembers)
{
    SDL_Joystick* j = AttachController();
    // Joysticks are numbered from 1, while the gamepad functions number from 0, so this is the
    // same device as pad 0.
    ASSERT_EQ(CallReal("joystick_exists", {R(1)}), 1);
    EXPECT_EQ(CallReal("joystick_axes", {R(1)}), SDL_CONTROLLER_AXIS_MAX);
    EXPECT_EQ(CallReal("joystick_has_pov", {R(1)}), 1);
    EXPECT_EQ(CallReal("joystick_pov", {R(1)}), -1); // centred
    EXPECT_EQ(CallReal("joystick_direction", {R(1)}), 101);
    // Hat angles run clockwise in degrees from up, which makes right 90.
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualAxis(j, 0, -32768);
    SDL_JoystickSetVirtualAxis(j, 1, 32767);
    SDL_JoystickSetVirtualButton(j, 2, 1);
    // No gamepad poll follows: the joystick functions must see the new values after SDL's update
    // alone.
    SDL_JoystickUpdate();
    EXPECT_EQ(CallReal("joystick_pov", {R(1)}), 90);
    EXPECT_EQ(CallReal("joystick_direction", {R(1)}), 97); // left and down: key 1 of the keypad
    EXPECT_NEAR(CallReal("joystick_xpos", {R(1)}), -1.0, 1e-4);
    EXPECT_NEAR(CallReal("joystick_ypos", {R(1)}), 1.0, 1e-4);
    // Script buttons also count from 1, so SDL's button 2 is button 3 here.
    EXPECT_EQ(CallReal("joystick_check_button", {R(1), R(3)}), 1);
    EXPECT_EQ(CallReal("joystick_check_button", {R(1), R(33)}), 0);
    // Of the first two joysticks only the first is present, so just bit 0 is set.
    EXPECT_EQ(JoystickPresentMask & 3u, 1u);
}

namespace
{
std::vector<int32_t> g_joystickEvents;
void JoystickEventLog(CInstance*, CInstance*)
{
    // One script serves all the listener's events, so the current event number is what tells them
    // apart.
    g_joystickEvents.push_back(CurrentEventNumber);
}
ScriptTableEntry g_joystickTable[] = {{"joystick_event", JoystickEventLog, nullptr}};
} // namespace

TEST_F(GamepadTest, JoystickStepEvents)
{
    FormWriter w = MinimalGame();
    FormObject& o = w.AddObject("listener");
    // Each listed event runs script 0 of g_joystickTable. The numbers not expected below are
    // registered too, so that a wrongly fired event would be logged.
    for (int32_t n : {16, 17, 18, 19, 21, 22, 23, 31})
        o.events[EVENT_MOUSE].push_back({n, 0});
    FormRoomInstance i;
    i.id = 100001;
    w.rooms[0]->instances = {i};
    CompiledGameDescriptor d{nullptr, 0, 0, 1, 1, nullptr, nullptr, g_joystickTable};
    ASSERT_TRUE(LoadContainer(w.Build(), &d));
    // Set again after loading, so that the bit is on whatever mask the load left behind.
    GameLoad.featureMask |= 4;
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    Run_Start();
    SDL_Joystick* j = AttachController();
    SDL_JoystickSetVirtualAxis(j, 0, -32768); // left
    SDL_JoystickSetVirtualAxis(j, 1, 32767);  // down
    SDL_JoystickSetVirtualButton(j, 1, 1);    // button 2
    SDL_JoystickUpdate();
    // Drops anything logged while the game started; only the direct call below counts.
    g_joystickEvents.clear();
    Events_Joystick();
    // Left gives 16, down 19 and button 2 gives 22. The opposite directions (17, 18), the
    // neighbouring buttons (21, 23) and 31 must stay silent.
    EXPECT_EQ(g_joystickEvents, (std::vector<int32_t>{16, 19, 22}));
    Run_FinishGame();
    Room_Free();
    ResetGameState();
    Runner_SetRunning(false);
}
