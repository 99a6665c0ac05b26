// Run_Main: run-wide state, the frame and the step, game and room start and end, the live rooms
// and the carry list.
#include "Run/Run_Main.h"
#include "Run/Run_GameSave.h"

#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Debug/Debug_Profiler.h"
#include "Debug/Debug_Remote.h"
#include "Debug/Debug_Startup.h"
#include "Extension/Extension_Main.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_Room.h"
#include "IO/IO_Frame.h"
#include "IO/IO_Main.h"
#include "Linux/Platform.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Networking/Networking_Async.h"
#include "Option/Option_Main.h"
#include "Particle/Particle_Startup.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/Room_Current.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Hooks.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Main.h"
#include "Support/Support_File.h"
#include "Variable/Variable_Global.h"

#include <cmath>

// Drives the game from frame to frame: Run_Frame waits out the room speed, runs one Run_Step and
// then acts on RoomChangeState, the shared variable through which events ask for another room, a
// restart, a load or the end. Run_Step goes through the event stages in a fixed order and breaks
// off once such a request is pending. A room change is Run_RoomEnd followed by StartRoom;
// persistent instances cross between them as copies in the carry list, and persistent rooms wait
// in the live-room array until they are entered again.
int32_t RoomChangeState = -1;
RunGlobalState RunGlobal = {};
// Borrowed: the live-room array owns the room. Null while no room is entered, which the frame and
// step allow for.
CRoom* Run_Room = nullptr;
int32_t Run_RoomIndex = 0;

namespace
{
// Live rooms by room index.
CRoom** g_live = nullptr;
int32_t g_liveCount = 0;

// Persistent instances carried from one room to the next.
CInstance** g_carry = nullptr;
int32_t g_carryCount = 0;
int32_t g_carryCapacity = 0;

// Serves two uses, emptying (n of 0 deletes the rooms) and growing (new slots start as null,
// meaning not yet entered). A smaller length other than 0 would drop the pointers at the tail
// without deleting their rooms, so callers pass 0 or a greater length.
void Live_SetLength(int32_t n)
{
    if (n == g_liveCount) return;
    if (n == 0)
    {
        for (int32_t i = 0; i < g_liveCount; ++i)
            delete g_live[i];
        if (g_live) MemoryManager_Free(g_live);
        g_live = nullptr;
        g_liveCount = 0;
        return;
    }
    g_live = static_cast<CRoom**>(MM_Realloc(g_live, sizeof(CRoom*) * n));
    for (int32_t i = g_liveCount; i < n; ++i)
        g_live[i] = nullptr;
    g_liveCount = n;
}

// Takes ownership of the instance. The array grows by five when full: from the 10 slots of
// Carry_Reset, the eleventh append makes it 15.
void Carry_Append(CInstance* instance)
{
    if (g_carryCount == g_carryCapacity)
    {
        g_carryCapacity = g_carryCount + 5;
        g_carry = static_cast<CInstance**>(MM_Realloc(g_carry, sizeof(CInstance*) * g_carryCapacity));
    }
    g_carry[g_carryCount++] = instance;
}

// Frees the array but not the instances in it, so the entries must have been handed over or
// deleted before this call.
void Carry_Reset()
{
    if (g_carry) MemoryManager_Free(g_carry);
    g_carryCapacity = 10;
    g_carry = static_cast<CInstance**>(MM_Alloc(sizeof(CInstance*) * g_carryCapacity, false));
    g_carryCount = 0;
}

void DeleteMarked()
{
    if (Run_Room) Run_Room->DeleteMarked();
}

// Ends the step when a room change is pending.
bool StageDone()
{
    // Runs before the test, so the pending list changes of a stage are applied even when the step
    // ends here.
    Run_UpdateActiveLists();
    return RoomChangeState != -1;
}
} // namespace

// --- Run-wide state -----------------------------------------------------------------------------
void RequestGameEnd()
{
    RoomChangeState = -100;
}

void RunGlobal_Init()
{
    // Wipes every field, so it has to come before the assignments below, which set the fields
    // whose starting value is not zero.
    RunGlobal = {};
    Runner_SetRunning(false);
    RunGlobal.lives = -1.0;
    RunGlobal.health = 100.0;
    RunGlobal.show_score = true;
    RunGlobal.cursor_sprite = -1;
    RunGlobal.drawEnabled = true;
    RunGlobal.framePacing = true;
    ApplicationSurface_Reset();
}

void RunGlobal_Reset()
{
    GameSave_Reset();
    RunGlobal.game_id = 0;
    // The next pass may load a game from another folder.
    WorkingDirectory_Free();
    FileArea_SetWorkingDirectory(nullptr);
    ApplicationSurface_Reset();
}

void PendingLists_Clear()
{
    InstancePendingList_Clear(PendingObjectChanges);
    InstancePendingList_Clear(PendingDepthChanges);
    InstancePendingList_Clear(PendingActivationChanges);
}

// Deletes the carried instances as well as the array, unlike Carry_Reset. Capacity goes back to 0
// with the pointer, so a later append would allocate afresh.
void CarryList_Free()
{
    for (int32_t i = 0; i < g_carryCount; ++i)
        delete g_carry[i];
    if (g_carry) MemoryManager_Free(g_carry);
    g_carry = nullptr;
    g_carryCount = g_carryCapacity = 0;
}

int32_t CarryList_Count()
{
    return g_carryCount;
}

int32_t Room_CurrentSpeed()
{
    return Run_Room ? Run_Room->speed : 0;
}

// Changes the room and the active instance list together; assigning Run_Room alone would leave the
// active list on the previous room's instances.
void Run_SetCurrentRoom(CRoom* room)
{
    Run_Room = room;
    Instance_SetActiveList(room ? &room->instances : nullptr);
}

CRoom* Run_GetLiveRoom(int32_t index)
{
    return index >= 0 && index < g_liveCount ? g_live[index] : nullptr;
}

int32_t Run_LiveRoomCount()
{
    return g_liveCount;
}

// Takes over the array and its rooms, so the array must come from the memory manager, which later
// frees or resizes it. Run_Room is left as it was: if it pointed at one of the deleted rooms, the
// caller has to set it again.
void Run_ReplaceLiveRooms(CRoom** rooms, int32_t count)
{
    for (int32_t i = 0; i < g_liveCount; ++i)
        delete g_live[i];
    if (g_live) MemoryManager_Free(g_live);
    g_live = rooms;
    g_liveCount = rooms ? count : 0;
}

// --- Start and end ------------------------------------------------------------------------------
void Run_EnterMainLoop()
{
    int64_t now = Timing_Time();
    // All the clocks start from one reading, so the time spent loading counts neither as a late
    // first frame nor in the first step's delta_time.
    RunGlobal.lastFrameTime = RunGlobal.fpsSecondStart = RunGlobal.lastStepTime = now;
    RunGlobal.fps = RunGlobal.fpsFrameCounter = 0;
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
}

void Run_Start()
{
    if (!Runner_IsRunning())
    {
        Runner_SetRunning(true);
        StartGame();
    }
    Runner_SetRunning(true);
    RunGlobal.waitingForDebugger = false;
    Run_EnterMainLoop();
    Profiler_StartFromCommandLine();
}

void StartGame()
{
    DebugConsole->Output("StartGame()\n");
    ObjectLists_Build();
    RunGlobal.score = 0;
    RunGlobal.lives = -1;
    RunGlobal.cursor_sprite = -1;
    RunGlobal.stepCounter = 0;
    RunGlobal.transition_kind = 0;
    Library_RunInitCode();
    // A missing extension initialiser stops the start before any room: the frame then only paces.
    if (!Extension_RunInitFunctions())
    {
        Run_SetCurrentRoom(nullptr);
        return;
    }
    Window_SetCursor(Options.showCursor ? 0 : -1);
    // Emptying first deletes the rooms of an earlier run. Setting the new length alone would
    // return at once when the room count is unchanged, and those rooms would be entered again as
    // they were left.
    Live_SetLength(0);
    Live_SetLength(Room_Count());
    // A restart begins without the persistent instances the game end carried out of its room.
    CarryList_Free();
    Carry_Reset();
    StartRoom(Room_First(), true);
    DebugConsole->Output("StartGame() - DONE\n");
    MemoryManager_PrintTotal();
}

// Enters a room: finds or builds its live copy, merges the carried instances, then runs the create
// events and creation codes, and last the entry events. A persistent room entered again skips the
// creation part.
void StartRoom(int32_t index, bool first)
{
    // Run_RoomEnd puts the old request back, so without this the same change would run again after
    // the next step. Cleared this early, it also lets the events below ask for a further change,
    // which the next frame handles.
    RoomChangeState = -1;
    if (first) IO_Clear();
    Effect_Clear();
    if (index < 0 || !Room_Exists(index))
    {
        // No room to enter (an empty room order): the frame then runs without a room.
        Run_SetCurrentRoom(nullptr);
        return;
    }
    if (index >= g_liveCount) Live_SetLength(index + 1);
    Run_RoomIndex = index;
    CRoom* live = g_live[index];
    bool isNew = live == nullptr;
    if (!isNew)
    {
        Run_SetCurrentRoom(live);
        // Undoes what Run_RoomEnd did when it left this persistent room: its instances were taken
        // out of the object lists and the id hash.
        for (CInstance* i = live->instances.first; i; i = i->activeNext)
        {
            i->EnterObjectLists();
            InstanceHash_Add(i);
        }
    }
    else
    {
        live = new CRoom();
        g_live[index] = live;
        Run_SetCurrentRoom(live);
        Room_CopyFromTemplate(live, Room_Get(index), true);
    }
    Room_ApplyDisplaySize();

    // A carried instance whose id already exists in the room overwrites that instance, so an id
    // never stands for two of them. With id 100012 in both, the room's own takes the carried
    // state; if the room has no 100012, a new instance is made and inserted.
    for (int32_t k = 0; k < g_carryCount; ++k)
    {
        CInstance* carried = g_carry[k];
        CInstance* target = nullptr;
        for (CInstance* i = live->instances.first; i && !target; i = i->activeNext)
            if (i->id == carried->id) target = i;
        if (target)
        {
            target->CopyFrom(*carried, true);
        }
        else
        {
            target = new CInstance(carried->x, carried->y, carried->id, carried->object_index, false);
            target->CopyFrom(*carried, true);
            live->instances.Insert(target);
            InstanceHash_Add(target);
        }
        target->RecreatePhysicsBody(live);
        // Tells the creation loop below that this instance was created in an earlier room, so its
        // create event and creation code don't run again.
        target->carried_over = true;
        delete carried;
    }
    // The copies were deleted one by one above; a count left standing would make CarryList_Free
    // delete them a second time.
    g_carryCount = 0;

    if (isNew)
    {
        for (int32_t k = 0; k < live->created_count; ++k)
        {
            // Looked up by id on each turn instead of through a kept pointer, because the events
            // of the instances before it may have removed this one.
            CInstance* i = Instance_FindById(live->created_ids[k]);
            if (i == nullptr) continue;
            if (i->carried_over)
            {
                i->carried_over = false;
                continue;
            }
            if (i->marked) continue;
            PerformObjectEvent(i, i, i->object_index, EVENT_CREATE, 0);
            if (i->creation_code)
            {
                Value result{};
                Code_ExecuteReport(i, i, i->creation_code, result);
                Value_Release(result);
            }
            i->create_done = true;
        }
        // The ids serve only the first entry; a persistent room entered again is not new and never
        // reads them.
        if (live->created_ids) MemoryManager_Free(live->created_ids);
        live->created_ids = nullptr;
        live->created_count = 0;
    }
    live->DeleteMarked();
    if (first)
    {
        PerformEventForAll(EVENT_OTHER, 2);
        DeleteMarked();
    }
    // The events above can run game code, so the room is checked to be still the current one.
    if (isNew && live->creation_code && Run_Room == live)
    {
        // The code needs an instance to run on, and a room has none of its own. This one lives on
        // the stack, is never put in the room's list and is gone after the block.
        CInstance scratch(0.0f, 0.0f, 0, 0, false);
        Value result{};
        Code_ExecuteReport(&scratch, &scratch, live->creation_code, result);
        Value_Release(result);
    }
    // Sent on every entry, to new and kept rooms alike, whereas the create events need a new room
    // and event 2 above only goes out for the first room of a game.
    PerformEventForAll(EVENT_OTHER, 4);
    DeleteMarked();
}

void Run_RoomEnd(bool gameEnd)
{
    CRoom* live = Run_Room;
    if (live == nullptr) return;
    live->DeleteMarked();
    // Cleared while the end events run and put back after them, so a request made by those events
    // is dropped. With a change to room 3 pending, a RequestGameEnd call in a handler sets -100,
    // and the restore makes it 3 again.
    int32_t saved = RoomChangeState;
    RoomChangeState = -1;
    PerformEventForAll(EVENT_OTHER, 5);
    live->DeleteMarked();
    if (gameEnd)
    {
        PerformEventForAll(EVENT_OTHER, 3);
        live->DeleteMarked();
    }
    RoomChangeState = saved;
    VirtualKey_DeleteAll();

    Carry_Reset();
    for (CInstance* i = live->instances.first; i; i = i->activeNext)
    {
        // Deactivated persistent instances are not carried; they stay behind with the room.
        if (i->marked || i->deactivated || !i->persistent) continue;
        // The carry list gets a copy because the original belongs to the room's list; marking the
        // original lets the DeleteMarked below remove it, so the two don't both live on.
        CInstance* copy = new CInstance(i->x, i->y, i->id, i->object_index, false);
        copy->CopyFrom(*i, false);
        Carry_Append(copy);
        i->marked = true;
    }
    live->DeleteMarked();

    if (live->persistent)
    {
        // The room stays in the live array with its instances, but they must not be found through
        // the object lists or by id while another room runs. StartRoom enters them again.
        for (CInstance* i = live->instances.first; i; i = i->activeNext)
        {
            if (i->marked || i->deactivated || i->persistent) continue;
            i->LeaveObjectLists();
            InstanceHash_Remove(i);
        }
        Run_SetCurrentRoom(nullptr);
    }
    else
    {
        Run_SetCurrentRoom(nullptr);
        // The slot must be null before the room is deleted: StartRoom takes a non-null slot for a
        // room to return to, and Live_SetLength would delete it again.
        for (int32_t k = 0; k < g_liveCount; ++k)
            if (g_live[k] == live) g_live[k] = nullptr;
        delete live;
    }
}

void Run_ChangeRoom(int32_t index)
{
    Run_RoomEnd(false);
    StartRoom(index, false);
}

void Run_FinishGame()
{
    Run_RoomEnd(true);
    Run_SetCurrentRoom(nullptr);
    // Persistent rooms that were left earlier are still in the array; this is where they are
    // deleted.
    Live_SetLength(0);
    // Game end and restart silence every voice at once.
    if (Extension_RunFinalFunctions())
    {
        Window_SetCursor(0);
        Audio_StopAll(true);
    }
}

void Run_LoadGame()
{
    // The runner never sets this state itself; a restored stream may carry it, and then the
    // pending file (if any) is queued for the next step.
    RoomChangeState = -1;
    IO_Clear();
    GameSave_LoadFile(GameSave_PendingFile());
}

// --- Frame --------------------------------------------------------------------------------------
void Run_DisplayCountdownTick()
{
    // One counter for every source of display changes: the window's own size notifications,
    // window_set_size and the display built-ins all set it, and only the frame loop consumes it.
    if (g_DisplayChangeCountdown > 1)
    {
        // The reset waits until the counter has run down: set to 3, it gives two frames that only
        // update the window size and a third that resets the display. Setting the counter again
        // before then puts the reset off, so a run of size changes ends in one reset.
        GR_UpdateWindowSize();
        --g_DisplayChangeCountdown;
    }
    else if (g_DisplayChangeCountdown == 1)
    {
        GR_DisplayReset();
        g_DisplayChangeCountdown = 0;
    }
}

// Runs one frame and returns the room speed used for it, 60 when there is no room. Each way out
// calls Profiler.FrameEnd, to match the FrameStart at the top.
int Run_Frame()
{
    Profiler.FrameStart();
    MemoryManager_FrameTick();
    // A paced frame starts once the renderer has drawn the frames before it (the time it takes
    // comes off the wait below): a software renderer would otherwise hold their binned triangles
    // while this frame bins its own. Unpaced frames keep the overlap.
    if (RunGlobal.framePacing) Graphics_FinishPresentedFrames();
    int64_t now = Timing_Time();
    // If the clock went backwards, the elapsed time becomes zero instead of negative, which would
    // lengthen the wait.
    if (now < RunGlobal.lastFrameTime) RunGlobal.lastFrameTime = now;
    int32_t speed = 60;
    if (Run_Room)
    {
        // Written back to the room, so the speed read elsewhere agrees; a zero would also divide
        // by zero in the wait below.
        if (Run_Room->speed <= 0) Run_Room->speed = 1;
        speed = Run_Room->speed;
    }
    // The profiler's own time last frame is not the game's: the wait makes up for it.
    const int64_t overhead = ProfileThisFrame ? Profiler.PublishedOverhead() : 0;
    double elapsed = static_cast<double>(now - RunGlobal.lastFrameTime - overhead);
    // Times are in microseconds. At speed 50 a frame has 20000; with 5000 already spent the wait
    // is 15000. A late frame waits 0, and no wait is longer than one second.
    double waitD = 1000000.0 / speed - elapsed;
    waitD = waitD < 0.0 ? 0.0 : waitD > 1000000.0 ? 1000000.0 : waitD;
    int64_t wait = static_cast<int64_t>(waitD);
    if (RunGlobal.framePacing)
    {
        ProfileMark mark(PROFILE_PHASE, PHASE_ROOM_SPEED_SYNC);
        Common_Sleep(wait);
    }
    else
    {
        wait = 0;
    }
    if (!Runner_IsRunning())
    {
        Profiler.FrameEnd();
        return speed;
    }

    // The planned end of the wait, not the time measured after it. If the sleep overruns by 300,
    // those 300 count as elapsed in the next frame and shorten its wait, so the error doesn't add
    // up.
    RunGlobal.lastFrameTime = now + wait;
    if (RunGlobal.lastFrameTime < RunGlobal.fpsSecondStart)
        RunGlobal.fpsSecondStart = RunGlobal.lastFrameTime;
    // Compares whole seconds of the clock: going from 5999000 to 6001000 crosses from 5 to 6, so
    // the frames counted until then become the fps. The current frame is the first one of the new
    // count.
    if (RunGlobal.lastFrameTime / 1000000 > RunGlobal.fpsSecondStart / 1000000)
    {
        RunGlobal.fps = RunGlobal.fpsFrameCounter;
        RunGlobal.fpsFrameCounter = 0;
        RunGlobal.fpsSecondStart = RunGlobal.lastFrameTime;
    }
    ++RunGlobal.fpsFrameCounter;
    SoundTick();

    if (!RunGlobal.waitingForDebugger)
    {
        Run_DisplayCountdownTick();
        // Without a live room (StartGame found none to enter) the frame only paces.
        if (Run_Room)
        {
            Start_Frame();
            if (ProfileThisFrame) Profiler.StepBegin();
            Run_Step();
            if (ProfileThisFrame) Profiler.StepEnd();
            VirtualKey_Draw();
            // With a room change pending the state is 0 or above, so End_Frame gets false for that
            // frame, as it does when drawing is off.
            End_Frame(RoomChangeState < 0 && RunGlobal.drawEnabled);
        }
        if (Runner_IsGameChangePending()) RoomChangeState = -400;
        // Values from 0 up are room indexes, -1 means nothing is pending, and the other negative
        // values name the cases below. Tested from a copy, as the handlers set RoomChangeState
        // themselves.
        int32_t change = RoomChangeState;
        switch (change)
        {
        case -1:
            break;
        case -100:
        case -400:
            Runner_SetRunning(false);
            Profiler.FrameEnd();
            return speed;
        case -200:
            // A quit taken during the step, or a quit signal waiting, ends the game instead (the
            // runner runs its end).
            if (!Runner_IsRunning() || Platform_QuitSignalled()) break;
            Run_FinishGame();
            StartGame();
            break;
        case -300:
            Run_LoadGame();
            break;
        default:
            if (change >= 0 && Room_Exists(change))
            {
                Run_ChangeRoom(change);
            }
            else
            {
                // Only a damaged saved game can leave such a value; it must never index a room.
                Error_ReportRuntime(Run_MessageWithNumber("Unexisting room number: ", change), true);
                RoomChangeState = -400;
                Runner_SetRunning(false);
                Profiler.FrameEnd();
                return speed;
            }
            break;
        }
    }
    Profiler.FrameEnd();
    Debug_Update();
    return speed;
}

// --- Step ---------------------------------------------------------------------------------------
void Run_Step()
{
    int64_t now = Timing_Time();
    RunGlobal.delta_time = now - RunGlobal.lastStepTime;
    // Updated before the pause test below, so time spent inactive doesn't pile up into one large
    // delta_time when the window is active again.
    RunGlobal.lastStepTime = now;
    GameSave_Apply();
    IO_StartFrame();
    Platform_Tick();
    if (Options.pauseWhileInactive && !Window_IsActive()) return;
    CRoom* room = Run_Room;
    if (room == nullptr) return;

    bool someTimeline = false, somePath = false;
    for (CInstance* i = room->instances.first; i; i = i->activeNext)
    {
        // Taken before this step's events and movement, so the previous values are those the last
        // step ended with.
        i->xprevious = i->x;
        i->yprevious = i->y;
        i->path_positionprevious = i->path_position;
        i->image_index = static_cast<float>(static_cast<double>(i->image_index) + i->image_speed);
        int32_t n = i->GetImageNumber();
        // The index wraps by one animation length: with 4 images, 3.8 plus a speed of 0.5 gives
        // 4.3, which becomes 0.3 and sends the event. Running backwards, -0.2 becomes 3.8. It is
        // done once per step, so a speed above the image count can leave the index out of range.
        if (Real_TruncToInt32OrMin(i->image_index) >= n)
        {
            i->image_index -= static_cast<float>(n);
            PerformInstanceEvent(i, i, EVENT_OTHER, 7);
        }
        else if (i->image_index < 0.0f)
        {
            i->image_index += static_cast<float>(n);
            PerformInstanceEvent(i, i, EVENT_OTHER, 7);
        }
        // Gathered after the event above, so a timeline or path started there counts. They let the
        // step skip the timeline stage when nobody needs it, and tell the movement stage whether
        // some instance is on a path.
        someTimeline |= i->timeline_running;
        somePath |= i->path_index >= 0;
    }

    HandleStep(1);
    if (StageDone()) return;
    Network_Update();
    Steam_Tick();
    if (StageDone()) return;
    if (someTimeline)
    {
        Events_Timelines();
        if (StageDone()) return;
    }
    HandleAlarm();
    if (StageDone()) return;
    Events_Keyboard();
    if (StageDone()) return;
    Events_Joystick();
    if (StageDone()) return;
    HandleMouse();
    if (StageDone()) return;
    HandleStep(0);
    if (StageDone()) return;
    // True means that the physics step has run, and the separate collision stage further down is
    // then left out.
    bool physicsStepped = HandleInstanceMovement(somePath);
    if (StageDone()) return;
    HandleOther();
    if (StageDone()) return;
    Async_Process();
    if (StageDone()) return;
    if (!physicsStepped)
    {
        HandleCollision();
        if (StageDone()) return;
    }
    HandleStep(2);
    if (StageDone()) return;
    ParticleSystem_UpdateAll();

    // Read again rather than using the local room, since the stages in between run game code.
    if (Run_Room == nullptr) return;
    Run_Room->DeleteMarked();
    if (RunGlobal.drawEnabled)
    {
        DrawRoom();
        Run_UpdateActiveLists();
    }
    if (Run_Room) Run_Room->ScrollBackgrounds();
    Run_UpdateActiveLists();
    // Counts only steps that got to the end; one cut short by a room change or by the pause is not
    // counted.
    ++RunGlobal.stepCounter;
}

void Run_UpdateActiveLists()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_UPDATE_ACTIVE_LISTS);
    if (PendingObjectChanges.count > 0)
    {
        // Each change may not add entries; walk a snapshot of the count.
        for (int32_t k = 0; k < PendingObjectChanges.count; ++k)
            PendingObjectChanges.items[k]->ApplyObjectChange();
        InstancePendingList_Reset(PendingObjectChanges);
    }
    if (PendingDepthChanges.count > 0)
    {
        // Every instance is taken out before the first goes back in. Remove looks up the old depth
        // in list_depth, which Insert wrote, so it works although depth has already changed.
        // Insert puts each behind the members of equal depth: with A at 10, B and C moving to 10
        // in that order end up as A, B, C.
        for (int32_t k = 0; k < PendingDepthChanges.count; ++k)
        {
            CInstance* i = PendingDepthChanges.items[k];
            if (!i->deactivated && i->list) i->list->Remove(i);
        }
        for (int32_t k = 0; k < PendingDepthChanges.count; ++k)
        {
            CInstance* i = PendingDepthChanges.items[k];
            // Insert doesn't check whether the instance is already linked, so this relies on the
            // pass above having unlinked it and on each instance being pending only once.
            if (!i->deactivated) Instance_ActiveList().Insert(i);
        }
        InstancePendingList_Reset(PendingDepthChanges);
    }
    if (PendingActivationChanges.count > 0)
    {
        // Without a room there is nothing to apply the changes to, and the entries are just
        // dropped.
        if (Run_Room) Run_Room->ApplyActivation();
        InstancePendingList_Reset(PendingActivationChanges);
    }
}
