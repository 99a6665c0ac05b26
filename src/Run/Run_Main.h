// Run_Main: the heart of the run. Run-wide state, the frame (pacing, frames per second, sound
// tick, scene begin and end, carrying out the pending room change), the step (animation, the fixed
// order of event stages, the list updates after each), StartGame, StartRoom, the room end, the
// live rooms and the carry list of persistent instances; the event stages themselves
// (Run_Stages.cpp) and the run commands behind the instance and room built-ins (Run_Commands.cpp).
// Depends on: Run_Instance, Room_Main, Object_Event, Code_Main, Timing. Main thread only.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;

// --- Run-wide state -----------------------------------------------------------------------------
struct RunGlobalState
{
    bool waitingForDebugger;
    int32_t transition_kind;
    double score;
    double lives;
    double health;
    bool show_score, show_lives, show_health;
    int32_t view_current;
    int64_t stepCounter;
    int32_t game_id;
    int32_t cursor_sprite;
    bool drawEnabled; // draw_enable_drawevent
    // Frame timing (microseconds).
    int64_t lastFrameTime;
    int64_t fpsSecondStart;
    int32_t fpsFrameCounter;
    int32_t fps;
    int64_t lastStepTime;
    int64_t delta_time;
    bool framePacing; // off: frames run as fast as they can (debugger, tests, benchmarks)
};
extern RunGlobalState RunGlobal;

// The frame's display-change countdown (`g_DisplayChangeCountdown`, set by the window layer and the
// window and display built-ins): above 1 the pending window size is applied and it counts down;
// at exactly 1 the display is reset and it becomes 0.
void Run_DisplayCountdownTick();

// The live room and its index (built-in `room`).
extern CRoom* Run_Room;
extern int32_t Run_RoomIndex;
void Run_SetCurrentRoom(CRoom* room);
// The live room of an index (null when that room is not live).
CRoom* Run_GetLiveRoom(int32_t index);
// The length of the live-room array (one slot a room index).
int32_t Run_LiveRoomCount();
// Deletes every live room and takes `rooms` (a managed array of count slots, null for none) in
// their place (a restored saved game).
void Run_ReplaceLiveRooms(CRoom** rooms, int32_t count);

void StartGame();
void StartRoom(int32_t index, bool first);
void Run_RoomEnd(bool gameEnd);
void Run_ChangeRoom(int32_t index);
void Run_LoadGame();
void Run_Step();
void Run_EnterMainLoop();
void Run_UpdateActiveLists();
// Number of persistent instances waiting in the carry list.
int32_t CarryList_Count();

// --- Stages (Run_Stages.cpp) ------------------------------------------------------------------
void HandleStep(int32_t number);
void HandleAlarm();
void Events_Timelines();
void Events_Keyboard();
void Events_Joystick();
void HandleMouse();
bool HandleInstanceMovement(bool someFollowPath);
void HandleOther();
void Async_Process();
void HandleCollision();
void Events_AsyncOther(int32_t subtype);
// The in-app purchase event (other 66) with iap_data already set; instances created during the
// delivery wait for the next one.
void Events_IAP();
// The network event (other 68): data events reach instances even while a room change is pending.
void Events_Network(bool dataEvent);
// Joystick presence: bit 0 joystick 1, bit 1 joystick 2, 0x10000 asks for detection again.
extern uint32_t JoystickPresentMask;

// --- Run commands (Run_Commands.cpp) ------------------------------------------------------------
CInstance* Run_CreateInstance(int32_t objectIndex, float x, float y);
void Run_DestroyInstance(CInstance* instance);
void Run_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents);
void Run_SetInstanceSprite(CInstance* instance, int32_t sprite);
void Run_Snap(CInstance* instance, float hsnap, float vsnap);
void Run_Wrap(CInstance* instance, bool horizontal, bool vertical);
void Run_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
void Run_RoomGoto(int32_t room);
void Run_RoomGotoPrevious();
void Run_RoomGotoNext();
void Run_RoomRestart();
void Run_RequestGameEnd();
void Run_RequestGameRestart();
void Run_ScreenSave(const char* fileName);
// Unpacks every entry of the archive (an already mapped path) below the folder in the save area;
// answers the number of entries, folders included, less those refused or not written. An
// archive that cannot be opened gives 0 (src/Linux/ZipM.cpp). One call unpacks at most
// ZIP_UNZIP_MAX_BYTES of entry data from at most ZIP_UNZIP_MAX_ENTRIES entries: it stops before
// the entry that would pass either bound, with a console line, and the entries left are not counted.
constexpr uint64_t ZIP_UNZIP_MAX_BYTES = 256ull << 20;
constexpr int32_t ZIP_UNZIP_MAX_ENTRIES = 16384;
int32_t Zip_Unzip(const char* archive, const char* folder);
// Other bounds for the calls that follow (tests); 0 restores the default of either.
void Zip_SetLimits(uint64_t maxBytes, int32_t maxEntries);
const char* Run_MessageWithNumber(const char* text, double number);
