// The action built-ins: the script form of the ready-made event actions (move, create, test, draw
// ...). Each reads its arguments, applies the relative flag and calls the same operation as the
// matching built-in; the few with logic of their own are the pattern move, object creation, the
// comparisons, the dice, the health bar colours and the particle slots.
// Depends on: Motion, Run commands, Object events, the drawing, text, sprite and background layers,
// the legacy sound table and the audio engine, particles, saves, high scores, dialogs.
// Main thread only.
#include "Function/Function_Action.h"

#include "Background/Background_Main.h"
#include "Base/Base_Common.h"
#include "Base/Base_Random.h"
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Font/Font_Text.h"
#include "Function/Function_Math.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Room.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "IO/IO_InputQuery.h"
#include "IO/IO_Main.h"
#include "Motion/Motion_Main.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Particle/Particle_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/Room_Main.h"
#include "Run/Run_GameSave.h"
#include "Run/Run_HighScore.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Runner/Runner_Main.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_CD.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_File.h"
#include "Support/Support_Splash.h"
#include "Variable/Variable_Global.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

// The one particle system that the particle actions share, with a table of types and one of
// emitters addressed by slot number. An id of -1 means that nothing has been created yet.
ActionParticleState ActionParticles;

namespace
{
constexpr uint32_t kWhite = 0xFFFFFF;
// Handed to the text calls for both separation and width.
constexpr int32_t kDefaultText = -1; // separation or wrap width not given

// Argument readers as the game built-ins have them: a missing argument reads as 0.
struct Args
{
    // The number of arguments really passed; each reader compares its index with it before
    // touching the array.
    int argc;
    const Value* v;
    double R(int k) const { return k < argc ? Value_AsReal(v[k]) : 0.0; }
    float F(int k) const { return float(R(k)); }
    // Indices, colours and choice codes: nearest integer, halves to even, checked.
    int32_t I(int k) const { return Real_ToInt32Round(R(k)); }
    // Goes through the signed reader, so -1 turns into 0xFFFFFFFF.
    uint32_t C(int k) const { return uint32_t(I(k)); }
    // True from 0.5 upwards, so 0.4 and all negative numbers are false.
    bool B(int k) const { return R(k) >= 0.5; }
    // Null for a missing argument and for a number. The text still belongs to the argument, so it
    // must be neither changed nor freed.
    const char* Str(int k) const { return k < argc && Value_IsString(v[k]) ? v[k].str : nullptr; }
};

// Gives each action the signature that the built-in table expects. Since it opens with the return
// type, a template header can be put in front of it.
#define ACTION(name)                                                                                         \
    void name([[maybe_unused]] Value& result, [[maybe_unused]] CInstance* self,                              \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] Value* argv)
// Declares the reader under the name a, which the action bodies rely on.
#define ARGS                                                                                                 \
    const Args a                                                                                             \
    {                                                                                                        \
        argc, argv                                                                                           \
    }

// A managed text of an argument: its own text for a string, the printed value otherwise.
class ArgText
{
  public:
    ArgText(const Args& a, int k)
    {
        // A missing argument is printed as an undefined value, not as an empty text.
        const Value v = k < a.argc ? a.v[k] : Value_MakeUndefined();
        ValueTextMade made = ValueTextMade::Whole;
        // Both branches yield a text owned by this object, so it can be edited in place and is
        // freed by the destructor.
        m_text = Value_IsString(v) ? String_Duplicate(v.str ? v.str : "") : Value_ToString(v, &made);
        if (made == ValueTextMade::TooLong) Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
    }
    ~ArgText() { MemoryManager_Free(m_text); }
    // A copy would hold the same pointer and free it twice.
    ArgText(const ArgText&) = delete;
    ArgText& operator=(const ArgText&) = delete;
    // Never null, so callers can pass the text on unchecked.
    char* Get() { return m_text ? m_text : const_cast<char*>(""); }

  private:
    char* m_text = nullptr;
};

double Truth(bool b)
{
    return b ? 1.0 : 0.0;
}

// The caller's position, added to coordinates while the relative flag is set.
float RelX(const CInstance* self)
{
    // Zero when the flag is off or there is no caller, so actions can add it without a test of
    // their own.
    return ArgumentRelative && self ? self->x : 0.0f;
}
float RelY(const CInstance* self)
{
    return ArgumentRelative && self ? self->y : 0.0f;
}

// A frame unscaled, unrotated, white and opaque. At full draw alpha that is exactly the simple
// draw's quad, which skips the rotation work of the general one.
void DrawUnscaled(CSprite* s, int32_t frame, float x, float y)
{
    // The shortcut is taken only at a draw alpha of exactly 1; any other value needs the general
    // call.
    if (Draw_GetAlpha() == 1.0f) s->SpriteDrawSimple(frame, x, y);
    else s->SpriteDraw(frame, x, y, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
}

// --- Movement ------------------------------------------------------------------------------------
ACTION(A_Nothing) {}

ACTION(A_SetRelative)
{
    ARGS;
    // The flag is global and not an argument of the later actions. It must therefore be set before
    // the action it is meant for, and it is read at the moment that action runs.
    ArgumentRelative = a.B(0);
}

// The pattern's positions follow the numeric keypad from the bottom row up; 4 is the centre (stop).
constexpr float kPatternDirection[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};

// Picks one of the marked directions at random and sends the caller that way. The pattern has one
// character for each of the nine directions, with '1' marking the allowed ones.
ACTION(A_Move)
{
    ARGS;
    const char* pattern = a.Str(0);
    // The length must be exactly 9, because the random index from 0 to 8 is used on the pattern
    // unchecked.
    if (pattern == nullptr || std::strlen(pattern) != 9)
    {
        Error_ReportRuntime("Wrong argument to action_move().", false);
        return;
    }
    // Without a single '1' the loop below would never end.
    if (self == nullptr || std::strchr(pattern, '1') == nullptr) return;
    self->SetSpeed(ArgumentRelative ? self->speed + a.F(1) : a.F(1));
    uint32_t pick;
    // Draws again until a marked place comes up, which gives each marked place the same chance.
    // The number of random draws therefore varies from call to call. The pattern "000000010" can
    // only end at index 7, direction 90.
    do
        pick = Random_Int(9);
    while (pattern[pick] != '1');
    // Only the centre holds a negative entry. It overrides the speed set above, so choosing it
    // stops the caller even in relative mode.
    if (kPatternDirection[pick] < 0.0f)
    {
        self->SetDirection(0.0f);
        self->SetSpeed(0.0f);
    }
    else
    {
        self->SetDirection(kPatternDirection[pick]);
    }
}

ACTION(A_SetMotion)
{
    ARGS;
    if (self == nullptr) return;
    // Relative mode hands both values to AddMotion in one call instead of adding to direction and
    // speed one by one.
    if (ArgumentRelative)
    {
        self->AddMotion(a.F(0), a.F(1));
        return;
    }
    self->SetDirection(a.F(0));
    self->SetSpeed(a.F(1));
}

ACTION(A_SetHspeed)
{
    ARGS;
    // The new value goes through the setter and not into the field, as with the vertical speed and
    // both reversals below.
    if (self) self->SetHspeed(ArgumentRelative ? self->hspeed + a.F(0) : a.F(0));
}

ACTION(A_SetVspeed)
{
    ARGS;
    if (self) self->SetVspeed(ArgumentRelative ? self->vspeed + a.F(0) : a.F(0));
}

ACTION(A_SetGravity)
{
    ARGS;
    if (self == nullptr) return;
    // Relative mode adds to both the direction and the strength: direction 270 with an argument of
    // 10 becomes 280.
    self->gravity_direction = ArgumentRelative ? self->gravity_direction + a.F(0) : a.F(0);
    self->gravity = ArgumentRelative ? self->gravity + a.F(1) : a.F(1);
}

ACTION(A_SetFriction)
{
    ARGS;
    if (self) self->friction = ArgumentRelative ? self->friction + a.F(0) : a.F(0);
}

ACTION(A_MovePoint)
{
    ARGS;
    // Only the target point is shifted by the relative flag; the third argument is passed on
    // unchanged.
    if (self) Run_MoveTowardsPoint(self, a.F(0) + RelX(self), a.F(1) + RelY(self), a.F(2));
}

ACTION(A_MoveTo)
{
    ARGS;
    if (self) self->SetPosition(a.F(0) + RelX(self), a.F(1) + RelY(self));
}

ACTION(A_MoveStart)
{
    if (self) self->SetPosition(self->xstart, self->ystart);
}

ACTION(A_MoveRandom)
{
    ARGS;
    Move_Random(self, a.F(0), a.F(1), 99);
}

ACTION(A_Snap)
{
    ARGS;
    if (self) Run_Snap(self, a.F(0), a.F(1));
}

ACTION(A_Wrap)
{
    ARGS;
    const int32_t how = a.I(0);
    // Code 0 sets the first flag, 1 the second and 2 both. Any other code sets neither.
    if (self) Run_Wrap(self, how == 0 || how == 2, how == 1 || how == 2);
}

ACTION(A_ReverseX)
{
    if (self) self->SetHspeed(-self->hspeed);
}

ACTION(A_ReverseY)
{
    if (self) self->SetVspeed(-self->vspeed);
}

ACTION(A_MoveContact)
{
    ARGS;
    Move_Contact(self, a.F(0), a.F(1), a.B(2));
}

ACTION(A_Bounce)
{
    ARGS;
    // Against everything only for exactly 1: any other value bounces off solid instances.
    Move_Bounce(self, a.B(0), a.R(1) == 1.0);
}

ACTION(A_Path)
{
    ARGS;
    // The last two script arguments change places here: argument 3 comes before argument 2 in
    // StartPath. The values 1 and 0 between them are fixed and cannot be set by the script.
    if (self) self->StartPath(a.I(0), a.F(1), 1.0f, 0.0f, a.B(3), a.I(2));
}

ACTION(A_PathEnd)
{
    // Stops following a path by starting the index -1 at speed 0.
    if (self) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

ACTION(A_PathPosition)
{
    ARGS;
    if (self) self->SetPathPosition(ArgumentRelative ? self->path_position + a.F(0) : a.F(0));
}

ACTION(A_PathSpeed)
{
    ARGS;
    if (self) self->SetPathSpeed(ArgumentRelative ? self->path_speed + a.F(0) : a.F(0));
}

ACTION(A_LinearStep)
{
    ARGS;
    // The goal is absolute unless the relative flag is set. The fourth argument is passed beside
    // the fixed target TARGET_ALL, as it is in the potential step.
    if (self) MP_LinearStep(self, a.F(0) + RelX(self), a.F(1) + RelY(self), a.F(2), TARGET_ALL, a.B(3));
}

ACTION(A_PotentialStep)
{
    ARGS;
    if (self) MP_PotentialStep(self, a.F(0) + RelX(self), a.F(1) + RelY(self), a.F(2), TARGET_ALL, a.B(3));
}

// --- Instances, sprites and sounds ----------------------------------------------------------------
ACTION(A_CreateObject)
{
    ARGS;
    Run_CreateInstance(a.I(0), a.F(1) + RelX(self), a.F(2) + RelY(self));
}

// Creates an instance that already moves. It goes to the room directly, so it has to check the
// object, run the create event and mark the instance as created by itself.
ACTION(A_CreateObjectMotion)
{
    ARGS;
    const int32_t object = a.I(0);
    // Reported with the object's number, before the room is asked for an instance.
    if (!Object_Exists(object))
    {
        Error_ReportRuntime(Run_MessageWithNumber("Creating instance for non-existing object: ", object), false);
        return;
    }
    if (Run_Room == nullptr) return;
    // The motion is set before the create event runs, so that event sees (and may change) it.
    CInstance* i = Run_Room->CreateInstance(a.F(1) + RelX(self), a.F(2) + RelY(self), object);
    i->SetSpeed(a.F(3));
    // The direction is set after the speed; both come straight from the arguments and ignore the
    // relative flag.
    i->SetDirection(a.F(4));
    PerformInstanceEvent(i, i, EVENT_CREATE, 0);
    i->create_done = true;
}

// Takes four candidate objects and creates one of those that exist. A repeated index weighs more:
// with 5, 5, 7 and a missing object, 5 is chosen two times out of three.
ACTION(A_CreateObjectRandom)
{
    ARGS;
    int32_t objects[4];
    bool any = false;
    for (int k = 0; k < 4; ++k)
    {
        objects[k] = a.I(k);
        any = any || Object_Exists(objects[k]);
    }
    // Ends silently when no candidate exists; the loop below would otherwise never finish.
    if (!any) return;
    uint32_t pick;
    do
        pick = Random_Int(4);
    while (!Object_Exists(objects[pick]));
    Run_CreateInstance(objects[pick], a.F(4) + RelX(self), a.F(5) + RelY(self));
}

ACTION(A_ChangeObject)
{
    ARGS;
    if (self) Run_ChangeInstance(self, a.I(0), a.B(1));
}

ACTION(A_KillObject)
{
    // The result is written after the destroy call, so nothing here may read the caller in
    // between.
    Run_DestroyInstance(self);
    Value_SetReal(result, 0.0);
}

ACTION(A_KillPosition)
{
    ARGS;
    Position_Destroy(a.F(0) + RelX(self), a.F(1) + RelY(self));
}

ACTION(A_SetSprite)
{
    ARGS;
    if (self == nullptr) return;
    Run_SetInstanceSprite(self, a.I(0));
    const float scale = a.F(1);
    // A scale of 0 or less, which includes a missing argument, keeps the current scale. Otherwise
    // both axes get the same value.
    if (scale > 0.0f)
    {
        self->SetImageXScale(scale);
        self->SetImageYScale(scale);
    }
}

ACTION(A_SpriteSet)
{
    ARGS;
    if (self == nullptr) return;
    Run_SetInstanceSprite(self, a.I(0));
    // A negative frame keeps the current image_index, so the sprite can change without restarting
    // its animation. The speed is always replaced.
    if (a.F(1) >= 0.0f) self->image_index = a.F(1);
    self->image_speed = a.F(2);
}

ACTION(A_SpriteTransform)
{
    ARGS;
    if (self == nullptr) return;
    self->SetImageXScale(a.F(0));
    self->SetImageYScale(a.F(1));
    self->SetImageAngle(a.F(2));
    const int32_t mirror = a.I(3);
    // Mirror code 1 flips x, 2 flips y and 3 flips both. It negates the scale set just above, so a
    // scale of 2 with code 3 ends as -2. This has to come after the scales are set.
    if (mirror == 1 || mirror == 3) self->SetImageXScale(-self->image_xscale);
    if (mirror == 2 || mirror == 3) self->SetImageYScale(-self->image_yscale);
}

ACTION(A_SpriteColour)
{
    ARGS;
    if (self == nullptr) return;
    self->image_blend = a.C(0);
    self->image_alpha = a.F(1);
}

ACTION(A_Sound)
{
    ARGS;
    const int32_t sound = a.I(0);
    // One global switch chooses between the two sound systems. The new one is given the sound's
    // index; the old one needs the sound's record for its file name and hardware handle, so only
    // that way reports a missing sound here.
    if (g_UseNewAudio)
    {
        Audio_PlaySound(sound, 1.0, a.B(1) ? 1 : 0);
        return;
    }
    CSound* s = Sound_Data(sound);
    if (s == nullptr)
    {
        Error_ReportRuntime("Trying to play non-existing sound.", false);
        return;
    }
    SoundSystem_Play(s->fileName, s->GetHardwareSound(), a.B(1));
}

ACTION(A_EndSound)
{
    ARGS;
    const int32_t sound = a.I(0);
    // Must follow the same switch as A_Sound, or the stop would go to a system that is not playing
    // the sound.
    if (g_UseNewAudio)
    {
        Audio_StopSound(sound);
        return;
    }
    CSound* s = Sound_Data(sound);
    if (s == nullptr)
    {
        Error_ReportRuntime("Trying to stop non-existing sound.", false);
        return;
    }
    SoundSystem_Stop(s->fileName, s->GetHardwareSound());
}

ACTION(A_IfSound)
{
    ARGS;
    const int32_t sound = a.I(0);
    if (g_UseNewAudio)
    {
        Value_SetReal(result, Truth(Audio_IsPlaying(sound)));
        return;
    }
    CSound* s = Sound_Data(sound);
    // A missing sound simply counts as not playing; unlike play and stop, the test reports no
    // error.
    Value_SetReal(result, Truth(s != nullptr && SoundSystem_IsPlaying(s->fileName, s->GetHardwareSound())));
}

// The file a replacement loads, tested where the load reads it (save area, then program area).
bool ReplacementFileExists(const char* file)
{
    if (file != nullptr && (SaveArea_FileExists(file) || ProgramArea_FileExists(file))) return true;
    Error_ReportRuntime("File does not exist.", false);
    return false;
}

// Returns nothing, so the replace actions can report and leave in a single return statement.
void ReportMissingResource()
{
    Error_ReportRuntime("Trying to replace non-existing resource.", false);
}

ACTION(A_ReplaceSprite)
{
    ARGS;
    const int32_t index = a.I(0);
    // The lookup happens only for an index that exists, and its pointer is tested as well before
    // the flags are read from it.
    CSprite* s = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    if (s == nullptr) return ReportMissingResource();
    // Tested before the replace call, so a wrong file name leaves the resource as it was. The
    // helper has already reported the error.
    if (!ReplacementFileExists(a.Str(1))) return;
    // The new frames keep the sprite's flags and origin.
    Sprite_Replace(index, a.Str(1), a.I(2), s->precise, s->transparent, s->smooth, s->preload, s->xOrigin,
                   s->yOrigin);
}

ACTION(A_ReplaceSound)
{
    ARGS;
    const int32_t index = a.I(0);
    CSound* s = Sound_Data(index);
    if (s == nullptr) return ReportMissingResource();
    if (!ReplacementFileExists(a.Str(1))) return;
    // The sound keeps its kind and preload setting; only the file behind it changes.
    Sound_Replace(index, a.Str(1), s->kind, s->preload);
}

ACTION(A_ReplaceBackground)
{
    ARGS;
    const int32_t index = a.I(0);
    CBackground* b = Background_Exists(index) ? Background_Data(index) : nullptr;
    if (b == nullptr) return ReportMissingResource();
    if (!ReplacementFileExists(a.Str(1))) return;
    Background_Replace(index, a.Str(1), b->transparent, b->smooth, b->preload);
}

// --- Rooms, timing and the game -----------------------------------------------------------------
ACTION(A_AnotherRoom)
{
    ARGS;
    // The table registers two arguments, but only the first, the room index, is read.
    Run_RoomGoto(a.I(0));
}

ACTION(A_CurrentRoom)
{
    Run_RoomRestart();
}

ACTION(A_PreviousRoom)
{
    Run_RoomGotoPrevious();
}

ACTION(A_NextRoom)
{
    Run_RoomGotoNext();
}

ACTION(A_IfPreviousRoom)
{
    // Compared with the first room of the order, so the test is true in any other room.
    Value_SetReal(result, Truth(Run_RoomIndex != Room_First()));
}

ACTION(A_IfNextRoom)
{
    Value_SetReal(result, Truth(Run_RoomIndex != Room_Last()));
}

ACTION(A_SetAlarm)
{
    ARGS;
    if (self == nullptr) return;
    // The script passes the steps first and the alarm's index second, the reverse of SetAlarm.
    const int32_t index = a.I(1), steps = a.I(0);
    const int32_t current = self->GetAlarm(index);
    // A running alarm (0 or more) is extended; a stopped one (-1) is simply set.
    if (ArgumentRelative && current >= 0)
        self->SetAlarm(index, int32_t(std::clamp(int64_t(current) + steps, int64_t(INT32_MIN), int64_t(INT32_MAX))));
    else
        self->SetAlarm(index, steps);
}

ACTION(A_Sleep)
{
    ARGS;
    // Draws the room and completes a frame first, so the screen shows the current state during the
    // pause. A new frame is then begun, because the caller's drawing goes on after the sleep.
    if (a.B(1))
    {
        DrawRoom();
        End_Frame(true);
        Start_Frame();
    }
    // The argument is in seconds: 0.5 becomes 500.
    Timing_Sleep(Real_ToInt64Round(a.R(0) * 1000.0)); // Timing_Sleep waits 3 seconds at most
}

ACTION(A_SetTimeline)
{
    ARGS;
    if (self == nullptr) return;
    self->timeline_index = a.I(0);
    self->timeline_position = float(a.I(1));
    // Setting a timeline also starts it, even if the previous one was paused.
    self->timeline_running = true;
}

ACTION(A_SetTimelinePosition)
{
    ARGS;
    if (self == nullptr) return;
    // The argument is rounded to a whole number, halves to even, so 2.5 moves by 2. The position
    // itself may hold a fraction and keeps it in relative mode.
    const float position = float(a.I(0));
    self->timeline_position = ArgumentRelative ? self->timeline_position + position : position;
}

ACTION(A_SetTimelineSpeed)
{
    ARGS;
    if (self) self->timeline_speed = ArgumentRelative ? self->timeline_speed + a.F(0) : a.F(0);
}

ACTION(A_TimelineSet)
{
    ARGS;
    if (self == nullptr) return;
    self->timeline_index = a.I(0);
    self->timeline_position = float(a.I(1));
    // The two codes work in opposite ways: 0 in the third argument starts the timeline, while only
    // 1 in the fourth makes it loop. A missing third argument therefore means running.
    self->timeline_running = a.I(2) == 0;
    self->timeline_loop = a.I(3) == 1;
}

ACTION(A_TimelineStart)
{
    if (self) self->timeline_running = true;
}

ACTION(A_TimelinePause)
{
    if (self) self->timeline_running = false;
}

ACTION(A_TimelineStop)
{
    if (self == nullptr) return;
    // Stopping also returns to the start, whereas the pause action keeps the position for a later
    // start.
    self->timeline_position = 0.0f;
    self->timeline_running = false;
}

ACTION(A_Message)
{
    ARGS;
    char* text;
    if (a.Str(0) != nullptr)
    {
        // A copy is needed because the line breaks are put in place, and the argument's own text
        // must not change.
        text = String_Duplicate(a.Str(0));
        String_HashToNewline(text);
    }
    else
    {
        char number[64];
        // Numbers are shown in exponent form: 12 appears as 1.200000e+01. A missing argument
        // prints as zero.
        std::snprintf(number, sizeof number, "%e", a.R(0));
        text = String_Duplicate(number);
    }
    ShowMessageBox(text);
    MemoryManager_Free(text);
    // Called once the box has closed, not before it opens.
    IO_Clear();
    Value_SetReal(result, 1.0);
}

ACTION(A_ShowInfo)
{
    IO_Clear();
}

// The video full-screen flag: kept for the video player, which plays nothing on this platform.
bool s_VideoFullScreen = false;

ACTION(A_ShowVideo)
{
    ARGS;
    // Full screen is the case for 0, for a negative code and for a missing argument.
    s_VideoFullScreen = a.I(1) <= 0;
    ArgText file(a, 0);
    if (!Splash_ShowVideo(file.Get(), a.I(2) > 0))
        Error_ReportRuntime("Video file not found (or name too long).", false);
    IO_Clear();
}

ACTION(A_EndGame)
{
    Run_RequestGameEnd();
}

ACTION(A_RestartGame)
{
    Run_RequestGameRestart();
}

ACTION(A_SaveGame)
{
    ARGS;
    if (a.Str(0)) GameSave_WriteFile(a.Str(0));
}

ACTION(A_LoadGame)
{
    ARGS;
    if (a.Str(0)) GameSave_LoadFile(a.Str(0));
}

// Runs a script with exactly five arguments, taken from the values behind the script's index.
// Those not given reach the script as undefined.
ACTION(A_ExecuteScript)
{
    ARGS;
    Value copies[5];
    for (int k = 0; k < 5; ++k)
    {
        // Each slot gets a valid value before the copy, so the release at the end holds for unused
        // slots too.
        copies[k] = Value_MakeUndefined();
        if (k + 1 < argc) Value_Copy(copies[k], argv[k + 1]);
    }
    // Cleared first, so that an error left from earlier code is not reported as this script's own.
    CodeErrorPending = false;
    Script_Perform(a.I(0), self, other, 5, result, copies);
    if (CodeErrorPending && CodeErrorText) Error_ReportRuntime(CodeErrorText, false);
    // The script worked on copies, which belong to this action and are released after the error
    // has been reported.
    for (Value& v : copies) Value_Release(v);
}

ACTION(A_Inherited)
{
    // The parent is looked up from the object whose event is running and not from the caller's own
    // object. That lets an inherited event pass on to the next ancestor instead of finding the
    // same parent again.
    CObject* object = Object_GetByIndex(CurrentEventObject);
    if (object == nullptr || object->parent == nullptr) return;
    PerformObjectEvent(self, other, object->parent->index, CurrentEventType, CurrentEventNumber);
}

ACTION(A_SetCursor)
{
    ARGS;
    RunGlobal.cursor_sprite = a.I(0);
    Options.showCursor = a.B(1);
    // The choice is also kept in the options; the window gets 0 for a visible cursor and -1 for a
    // hidden one.
    Window_SetCursor(Options.showCursor ? 0 : -1);
}

// Only web and mail addresses: a script's text must not open local files or start programs.
bool IsWebAddress(const char* url)
{
    const char* colon = url ? std::strchr(url, ':') : nullptr;
    if (colon == nullptr) return false;
    // The scheme is the part before the first colon. Its length must match too, so "http" does not
    // pass for a longer word that begins the same way. Case does not matter, and a text without a
    // colon is refused.
    const size_t n = size_t(colon - url);
    auto is = [&](const char* scheme) { return std::strlen(scheme) == n && strncasecmp(url, scheme, n) == 0; };
    return is("http") || is("https") || is("mailto");
}

ACTION(A_Webpage)
{
    ARGS;
    const char* url = a.Str(0);
    char folder[kFilePathMax];
    // An unreadable current directory becomes an empty folder name and does not stop the action.
    if (!Directory_GetCurrentInto(folder, sizeof folder)) folder[0] = '\0';
    // The scheme is tested first, so a refused text never reaches Shell_Open. Both failures give
    // the same message.
    if (!IsWebAddress(url) || !Shell_Open(url, "", folder))
        Error_ReportRuntime("Failed to open the webpage.", false);
}

ACTION(A_Fullscreen)
{
    ARGS;
    const int32_t mode = a.I(0);
    // Mode 1 asks for a window and 2 for full screen. Any other code switches to the opposite of
    // the current state.
    Window_SetFullScreen(mode == 1 ? false : mode == 2 ? true : !Window_GetFullScreen());
}

ACTION(A_Snapshot)
{
    ARGS;
    if (a.Str(0)) Run_ScreenSave(a.Str(0));
}

ACTION(A_CdPlay)
{
    ARGS;
    CD_Play(a.I(0), a.I(1));
}

// The operation is a template argument, so stop, pause and resume share one body and still have
// separate handlers for the table.
template <void (*Op)()> ACTION(A_CdDo)
{
    Op();
}

template <bool (*Op)()> ACTION(A_CdFlag)
{
    Value_SetReal(result, Truth(Op()));
}

// --- Tests ----------------------------------------------------------------------------------------
ACTION(A_If)
{
    // The old result is released before it is overwritten. The argument is passed on as it is,
    // without being turned into 0 or 1.
    Value_Release(result);
    if (argc > 0) Value_Copy(result, argv[0]);
    else Value_SetReal(result, 0.0);
}

// Shared by the empty and the collision test, so that the two stay exact opposites for the same
// arguments. The third argument chooses which of the two place tests is used.
bool IfEmpty(CInstance* self, const Args& a)
{
    const float x = a.F(0) + RelX(self), y = a.F(1) + RelY(self);
    return a.I(2) != 0 ? Place_Empty(self, x, y) : Place_Free(self, x, y);
}

ACTION(A_IfEmpty)
{
    ARGS;
    Value_SetReal(result, Truth(IfEmpty(self, a)));
}

ACTION(A_IfCollision)
{
    ARGS;
    Value_SetReal(result, Truth(!IfEmpty(self, a)));
}

ACTION(A_IfObject)
{
    ARGS;
    // The object comes first in the arguments and the position after it, so the offsets apply to
    // arguments 1 and 2.
    Value_SetReal(result, Truth(Instance_Place(self, a.F(1) + RelX(self), a.F(2) + RelY(self), a.I(0)) != nullptr));
}

// op 1: less, op 2: greater, anything else: equal.
bool CompareBy(int32_t op, double value, double with)
{
    if (op == 1) return value < with;
    if (op == 2) return value > with;
    return value == with;
}

ACTION(A_IfNumber)
{
    ARGS;
    Value_SetReal(result, Truth(CompareBy(a.I(2), Instance_Number(a.I(0)), a.R(1))));
}

ACTION(A_IfQuestion)
{
    ARGS;
    // Holds its own copy of the text, so the line breaks can be put in place; it is freed when the
    // action ends.
    ArgText text(a, 0);
    String_HashToNewline(text.Get());
    Value_SetReal(result, Truth(ShowQuestionDialog("", text.Get())));
    IO_Clear();
}

ACTION(A_IfDice)
{
    ARGS;
    const double sides = a.R(0);
    bool hit = true;
    // One side or less always hits and takes no random number. Six sides draw from 0 to 5999 and
    // hit on 0 to 1000. Scaling by 1000 lets a fraction such as 2.5 sides work too.
    if (!(sides <= 1.0)) hit = Random_Int(Real_ToInt32Round(sides * 1000.0)) <= 1000u;
    Value_SetReal(result, Truth(hit));
}

ACTION(A_IfMouse)
{
    ARGS;
    const int32_t button = a.I(0);
    bool hit;
    // Codes 1 to 3 hit while that button is down and also when it has been released. Any other
    // code asks for no button at all.
    if (button >= 1 && button <= 3) hit = Mouse_ButtonDown(button, 0) || Mouse_ButtonReleased(button, 0);
    else hit = Mouse_GetButton(0) == 0;
    Value_SetReal(result, Truth(hit));
}

ACTION(A_IfAligned)
{
    ARGS;
    Value_SetReal(result, Truth(Place_Snapped(self, a.F(0), a.F(1))));
}

ACTION(A_IfVariable)
{
    ARGS;
    const Value undefined = Value_MakeUndefined();
    // A missing operand takes part as undefined, so comparing it with a string or a real number
    // reports an error and answers 0.
    Value_SetReal(result, Truth(Action_Compare(argc > 0 ? argv[0] : undefined, argc > 1 ? argv[1] : undefined, a.I(2))));
}

// The member pointer picks the global to test, so score, lives and health share one body. The
// operation is the second argument and the value to compare with the first.
template <double RunGlobalState::*Field> ACTION(A_IfGlobal)
{
    ARGS;
    Value_SetReal(result, Truth(CompareBy(a.I(1), RunGlobal.*Field, a.R(0))));
}

// --- Score, lives and health --------------------------------------------------------------------
ACTION(A_SetScore)
{
    ARGS;
    // Rounded to a whole number before it is added or set, as for lives; health keeps its
    // fraction.
    const double amount = double(a.I(0));
    RunGlobal.score = ArgumentRelative ? RunGlobal.score + amount : amount;
}

// Draws the caption with the number directly behind it. The value is rounded only for display, so
// 99.6 is shown as 100.
void DrawCaptioned(CInstance* self, const Args& a, double value)
{
    ArgText caption(a, 2);
    char number[32];
    std::snprintf(number, sizeof number, "%d", Real_ToInt32Round(value));
    char* text = String_Concat(caption.Get(), number);
    Text_Draw(a.F(0) + RelX(self), a.F(1) + RelY(self), text, kDefaultText, kDefaultText);
    // The joined text is a block of its own, apart from the caption that ArgText frees.
    MemoryManager_Free(text);
}

ACTION(A_DrawScore)
{
    ARGS;
    DrawCaptioned(self, a, RunGlobal.score);
}

ACTION(A_HighscoreShow)
{
    // The table lies in a box of 200 by 200 around the centre of the room: a room of 640 by 480
    // gives 220, 140 to 420, 340. The registered arguments are not read.
    const int32_t cx = Run_Room ? Run_Room->width / 2 : 0, cy = Run_Room ? Run_Room->height / 2 : 0;
    HighScore_Draw(cx - 100, cy - 100, cx + 100, cy + 100);
}

ACTION(A_HighscoreClear)
{
    HighScore_Clear();
}

// Numbers of the events sent to all instances when lives or health run out.
constexpr int32_t kNoMoreLives = 6, kNoMoreHealth = 9;

ACTION(A_SetLife)
{
    ARGS;
    const double old = RunGlobal.lives, amount = double(a.I(0));
    RunGlobal.lives = ArgumentRelative ? old + amount : amount;
    // Fires only when the value crosses from above zero to zero or below. Going from 1 to 0 raises
    // the event, from 0 to -1 does not. The new value is stored first, so the event's code sees it
    // and may change it.
    if (old > 0 && RunGlobal.lives <= 0) PerformEventForAll(EVENT_OTHER, kNoMoreLives);
}

ACTION(A_DrawLife)
{
    ARGS;
    DrawCaptioned(self, a, RunGlobal.lives);
}

ACTION(A_DrawLifeImages)
{
    ARGS;
    const int32_t index = a.I(2);
    CSprite* s = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    if (s == nullptr) return;
    const float x = a.F(0) + RelX(self), y = a.F(1) + RelY(self);
    const int32_t lives = Real_ToInt32Round(RunGlobal.lives);
    // Images stand one sprite width apart: width 32 from x 10 puts three lives at 10, 42 and 74.
    // Zero or negative lives draw nothing.
    for (int32_t k = 0; k < lives; ++k)
        DrawUnscaled(s, 0, x + float(k) * float(s->width), y);
}

ACTION(A_SetHealth)
{
    ARGS;
    const double old = RunGlobal.health;
    RunGlobal.health = ArgumentRelative ? old + a.R(0) : a.R(0);
    // Same crossing rule as for lives: health that is already at zero or below does not raise the
    // event again.
    if (old > 0 && RunGlobal.health <= 0) PerformEventForAll(EVENT_OTHER, kNoMoreHealth);
}

ACTION(A_DrawHealth)
{
    ARGS;
    // The two codes are turned into one back colour and three bar colours, which Draw_Healthbar
    // takes separately.
    const HealthBarColours c = Action_HealthBarColours(a.I(4), a.I(5));
    const float dx = RelX(self), dy = RelY(self);
    Draw_Healthbar(a.F(0) + dx, a.F(1) + dy, a.F(2) + dx, a.F(3) + dy, RunGlobal.health, c.back, c.minimum, c.middle,
                   c.maximum, 0, a.B(4), true);
}

ACTION(A_SetCaption)
{
    ARGS;
    // Each item is shown only for exactly 1. The caption is set in either case, and a caption that
    // is no string arrives as null.
    RunGlobal.show_score = a.I(0) == 1;
    RunCaptions.showScoreSet = true;
    RunCaption_Set(CAPTION_SCORE, a.Str(1));
    RunGlobal.show_lives = a.I(2) == 1;
    RunCaption_Set(CAPTION_LIVES, a.Str(3));
    RunGlobal.show_health = a.I(4) == 1;
    RunCaption_Set(CAPTION_HEALTH, a.Str(5));
}

// --- Drawing --------------------------------------------------------------------------------------
ACTION(A_DrawSprite)
{
    ARGS;
    const int32_t index = a.I(0);
    CSprite* s = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    if (s == nullptr)
    {
        Error_ReportRuntime("Trying to draw a non-existing sprite.", false);
        return;
    }
    double subimage = a.R(3);
    // A negative frame means the caller's current one, or frame 0 without a caller.
    if (subimage < 0.0) subimage = self ? self->image_index : 0.0;
    // The fraction is cut off downwards, so an image_index of 2.9 draws frame 2.
    DrawUnscaled(s, Real_TruncToInt32OrMin(std::floor(subimage)), a.F(1) + RelX(self), a.F(2) + RelY(self));
}

ACTION(A_DrawBackground)
{
    ARGS;
    const int32_t index = a.I(0);
    CBackground* b = Background_Exists(index) ? Background_Data(index) : nullptr;
    if (b == nullptr)
    {
        Error_ReportRuntime("Trying to draw a non-existing background.", false);
        return;
    }
    // The room's size is passed along for the tiling and becomes 0 when there is no room.
    const float w = Run_Room ? float(Run_Room->width) : 0.0f, h = Run_Room ? float(Run_Room->height) : 0.0f;
    const bool tiled = a.B(3);
    // The one flag switches tiling in both directions together.
    b->DrawTiled(a.F(1) + RelX(self), a.F(2) + RelY(self), 1.0f, 1.0f, tiled, tiled, 0.0f, 0.0f, w, h, kWhite, 1.0f);
}

ACTION(A_DrawText)
{
    ARGS;
    ArgText text(a, 0);
    Text_Draw(a.F(1) + RelX(self), a.F(2) + RelY(self), text.Get(), kDefaultText, kDefaultText);
}

ACTION(A_DrawTextTransformed)
{
    ARGS;
    // Kept in a variable so that the text lives until the draw call has returned.
    ArgText text(a, 0);
    Text_DrawTransformed(a.F(1) + RelX(self), a.F(2) + RelY(self), text.Get(), kDefaultText, kDefaultText, a.F(3),
                         a.F(4), a.F(5));
}

// The four corners of a shape action, moved by the caller's position when relative.
struct Corners
{
    float x1, y1, x2, y2;
};
// Both corners get the same offset, so a relative shape moves without changing its size.
Corners CornersOf(CInstance* self, const Args& a)
{
    const float dx = RelX(self), dy = RelY(self);
    return {a.F(0) + dx, a.F(1) + dy, a.F(2) + dx, a.F(3) + dy};
}

ACTION(A_DrawRectangle)
{
    ARGS;
    const Corners c = CornersOf(self, a);
    Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, a.B(4));
}

ACTION(A_DrawGradientHor)
{
    ARGS;
    const Corners c = CornersOf(self, a);
    // The four colours go round the corners. The order 4, 5, 5, 4 gives the two ends of each
    // horizontal edge different colours; the vertical form uses 4, 4, 5, 5 and so varies along the
    // other axis.
    Draw_RectangleColour(c.x1, c.y1, c.x2, c.y2, a.C(4), a.C(5), a.C(5), a.C(4), false);
}

ACTION(A_DrawGradientVert)
{
    ARGS;
    const Corners c = CornersOf(self, a);
    Draw_RectangleColour(c.x1, c.y1, c.x2, c.y2, a.C(4), a.C(4), a.C(5), a.C(5), false);
}

ACTION(A_DrawEllipse)
{
    ARGS;
    const Corners c = CornersOf(self, a);
    Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, a.B(4));
}

ACTION(A_DrawEllipseGradient)
{
    ARGS;
    const Corners c = CornersOf(self, a);
    Draw_EllipseColour(c.x1, c.y1, c.x2, c.y2, a.C(4), a.C(5), false);
}

ACTION(A_DrawLine)
{
    ARGS;
    const Corners c = CornersOf(self, a);
    Draw_Line(c.x1, c.y1, c.x2, c.y2);
}

ACTION(A_DrawArrow)
{
    ARGS;
    const Corners c = CornersOf(self, a);
    Draw_Arrow(c.x1, c.y1, c.x2, c.y2, a.F(4));
}

ACTION(A_DrawVariable)
{
    ARGS;
    ValueTextMade made;
    char* text = Value_ToString(argc > 0 ? argv[0] : Value_MakeUndefined(), &made);
    // No text means that the conversion failed. Only a text that is too long is reported; other
    // cases draw nothing.
    if (!text)
    {
        if (made == ValueTextMade::TooLong) Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
        return;
    }
    Text_Draw(a.F(1) + RelX(self), a.F(2) + RelY(self), text, kDefaultText, kDefaultText);
    MemoryManager_Free(text);
}

ACTION(A_Colour)
{
    ARGS;
    Draw_SetColour(a.C(0));
}

ACTION(A_Font)
{
    ARGS;
    Text_SetFont(a.I(0));
    // The font action also sets the horizontal alignment, which therefore changes for later text
    // as well.
    Text_SetHAlign(a.I(1));
}

ACTION(A_Effect)
{
    ARGS;
    // The last script argument is turned round: 0 or a missing one makes the first parameter true.
    Effect_Create(a.R(5) < 0.5, a.I(0), a.F(1) + RelX(self), a.F(2) + RelY(self), a.I(3), a.C(4));
}

// --- Particles ------------------------------------------------------------------------------------
constexpr int32_t kSlots = ACTION_PARTICLE_SLOTS;

// Creates the shared system on first use, so the actions below work without an explicit create.
int32_t ParticleSystem()
{
    if (ActionParticles.system == -1) ActionParticles.system = ParticleSystem_Create();
    return ActionParticles.system;
}

bool SlotInRange(int32_t slot)
{
    return slot >= 0 && slot < kSlots;
}

// The particle type of a slot, created when the slot holds none; -1 for a slot outside the table.
int32_t TypeSlot(int32_t slot)
{
    ParticleSystem();
    if (!SlotInRange(slot)) return -1;
    // A reference into the table, so a newly made type is remembered for the next call with the
    // same slot.
    int32_t& type = ActionParticles.types[slot];
    if (type == -1) type = ParticleType_Create();
    return type;
}

ACTION(A_PartsystCreate)
{
    ARGS;
    const int32_t system = ParticleSystem();
    // An existing system is cleared and used again, not replaced. All slots are then forgotten, so
    // later calls make new types and emitters.
    ParticleSystem_Clear(system);
    ParticleSystem_SetDepth(system, float(a.I(0)));
    for (int32_t k = 0; k < kSlots; ++k) ActionParticles.types[k] = ActionParticles.emitters[k] = -1;
}

ACTION(A_PartsystDestroy)
{
    // Returns early so that destroying a system does not first create one.
    if (ActionParticles.system == -1) return;
    ParticleSystem_Destroy(ActionParticles.system);
    ActionParticles.system = -1;
}

ACTION(A_PartsystClear)
{
    // Unlike the create action, this leaves the depth and the slot tables alone.
    if (ActionParticles.system != -1) ParticleSystem_ClearParticles(ActionParticles.system);
}

ACTION(A_ParttypeCreateOld)
{
    ARGS;
    const int32_t type = TypeSlot(a.I(0));
    // Reached with -1 for a slot outside the table; the action is then skipped silently, as in the
    // other type actions.
    if (type == -1) return;
    ParticleType_SetShape(type, a.I(1));
    ParticleType_SetSize(type, a.F(2), a.F(3), 0.0f, 0.0f);
    ParticleType_SetColour2(type, a.C(4), a.C(5));
}

ACTION(A_ParttypeCreate)
{
    ARGS;
    const int32_t type = TypeSlot(a.I(0));
    if (type == -1) return;
    ParticleType_SetShape(type, a.I(1));
    // The sprite comes after the shape here, whereas the old form sets no sprite and gives two
    // colours instead.
    ParticleType_SetSprite(type, a.I(2), true, false, false);
    ParticleType_SetSize(type, a.F(3), a.F(4), a.F(5), 0.0f);
}

ACTION(A_ParttypeColour)
{
    ARGS;
    const int32_t type = TypeSlot(a.I(0));
    if (type == -1) return;
    // Code 0 uses the mix form and any other code the two-colour form, both with the same pair of
    // colours. Alpha is set in either case.
    if (a.I(1) == 0) ParticleType_SetColourMix(type, a.C(2), a.C(3));
    else ParticleType_SetColour2(type, a.C(2), a.C(3));
    ParticleType_SetAlpha2(type, a.F(4), a.F(5));
}

ACTION(A_ParttypeLife)
{
    ARGS;
    const int32_t type = TypeSlot(a.I(0));
    if (type != -1) ParticleType_SetLife(type, a.I(1), a.I(2));
}

ACTION(A_ParttypeSpeed)
{
    ARGS;
    const int32_t type = TypeSlot(a.I(0));
    if (type == -1) return;
    // The last argument slows the particles, so it goes in negated as the change of speed: 0.1
    // becomes -0.1.
    ParticleType_SetSpeed(type, a.F(1), a.F(2), -a.F(5), 0.0f);
    ParticleType_SetDirection(type, a.F(3), a.F(4), 0.0f, 0.0f);
}

ACTION(A_ParttypeGravity)
{
    ARGS;
    const int32_t type = TypeSlot(a.I(0));
    if (type != -1) ParticleType_SetGravity(type, a.F(1), a.F(2));
}

// The particle type a slot holds as it stands (-1 for none or a slot outside the table).
int32_t HeldType(int32_t slot)
{
    return SlotInRange(slot) ? ActionParticles.types[slot] : -1;
}

ACTION(A_ParttypeSecondary)
{
    ARGS;
    const int32_t type = TypeSlot(a.I(0));
    if (type == -1) return;
    // The other type is only looked up and not created, so an empty slot passes -1. In the script
    // each slot comes before its number, while the calls take the number first.
    ParticleType_SetStep(type, a.I(2), HeldType(a.I(1)));
    ParticleType_SetDeath(type, a.I(4), HeldType(a.I(3)));
}

ACTION(A_PartemitCreate)
{
    ARGS;
    const int32_t system = ParticleSystem();
    const int32_t slot = a.I(0);
    if (!SlotInRange(slot)) return;
    int32_t& emitter = ActionParticles.emitters[slot];
    // An emitter already in the slot is kept and only gets the new region, so the action can be
    // called again to move it.
    if (emitter == -1) emitter = ParticleEmitter_Create(system);
    // The shape is the second script argument but follows the region here.
    ParticleEmitter_SetRegion(system, emitter, a.F(2), a.F(3), a.F(4), a.F(5), a.I(1), 0);
}

ACTION(A_PartemitDestroy)
{
    ARGS;
    const int32_t system = ParticleSystem();
    const int32_t slot = a.I(0);
    // The slot's range is tested before the table is read; an empty slot is not an error.
    if (SlotInRange(slot) && ActionParticles.emitters[slot] != -1)
        ParticleEmitter_Destroy(system, ActionParticles.emitters[slot]);
}

// Burst and stream differ only in the final call, which is given as a template argument.
template <void (*Op)(int32_t, int32_t, int32_t, int32_t)> ACTION(A_PartemitEmit)
{
    ARGS;
    const int32_t system = ParticleSystem();
    const int32_t slot = a.I(0), typeSlot = a.I(1);
    // Both slots are checked before anything is made, because they index the tables directly.
    if (!SlotInRange(slot) || !SlotInRange(typeSlot)) return;
    const int32_t type = TypeSlot(typeSlot); // made for the slot even when the emitter is missing
    if (ActionParticles.emitters[slot] == -1)
    {
        // Unlike a type, an emitter is not made on demand, since it would have no region yet.
        Error_ReportRuntime("The particle emitter must first be created.", false);
        return;
    }
    Op(system, ActionParticles.emitters[slot], type, a.I(2));
}

#undef ARGS
#undef ACTION

// One row of the table that ActionFunctions_Register walks; the count is the one given to
// Code_Function_Add.
struct Registration
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

// The fixed order of the table: compiled games bind to these by position.
const Registration kActionBuiltins[] = {
    // Actions that survive only for old games: they do nothing.
    {"action_path_old", A_Nothing, 3},
    {"action_draw_font", A_Nothing, 1},
    {"action_draw_font_old", A_Nothing, 6},
    {"action_fill_color", A_Nothing, 1},
    {"action_fill_colour", A_Nothing, 1},
    {"action_line_color", A_Nothing, 1},
    {"action_line_colour", A_Nothing, 1},
    {"action_highscore", A_Nothing, 0},
    // Movement.
    {"action_set_relative", A_SetRelative, 1},
    {"action_move", A_Move, 2},
    {"action_set_motion", A_SetMotion, 2},
    {"action_set_hspeed", A_SetHspeed, 1},
    {"action_set_vspeed", A_SetVspeed, 1},
    {"action_set_gravity", A_SetGravity, 2},
    {"action_set_friction", A_SetFriction, 1},
    {"action_move_point", A_MovePoint, 3},
    {"action_move_to", A_MoveTo, 2},
    {"action_move_start", A_MoveStart, 0},
    {"action_move_random", A_MoveRandom, 2},
    {"action_snap", A_Snap, 2},
    {"action_wrap", A_Wrap, 1},
    {"action_reverse_xdir", A_ReverseX, 0},
    {"action_reverse_ydir", A_ReverseY, 0},
    {"action_move_contact", A_MoveContact, 3},
    {"action_bounce", A_Bounce, 2},
    {"action_path", A_Path, 4},
    {"action_path_end", A_PathEnd, 0},
    {"action_path_position", A_PathPosition, 1},
    {"action_path_speed", A_PathSpeed, 1},
    {"action_linear_step", A_LinearStep, 4},
    {"action_potential_step", A_PotentialStep, 4},
    // Instances, sprites and sounds.
    {"action_create_object", A_CreateObject, 3},
    {"action_create_object_motion", A_CreateObjectMotion, 5},
    {"action_create_object_random", A_CreateObjectRandom, 6},
    {"action_change_object", A_ChangeObject, 2},
    {"action_kill_object", A_KillObject, 0},
    {"action_kill_position", A_KillPosition, 2},
    {"action_set_sprite", A_SetSprite, 2},
    {"action_sprite_set", A_SpriteSet, 3},
    {"action_sprite_transform", A_SpriteTransform, 4},
    {"action_sprite_color", A_SpriteColour, 2},
    {"action_sprite_colour", A_SpriteColour, 2},
    {"action_sound", A_Sound, 2},
    {"action_end_sound", A_EndSound, 1},
    {"action_if_sound", A_IfSound, 1},
    {"action_replace_sprite", A_ReplaceSprite, 3},
    {"action_replace_sound", A_ReplaceSound, 2},
    {"action_replace_background", A_ReplaceBackground, 2},
    // Rooms, timing and the game.
    {"action_another_room", A_AnotherRoom, 2},
    {"action_current_room", A_CurrentRoom, 1},
    {"action_previous_room", A_PreviousRoom, 1},
    {"action_next_room", A_NextRoom, 1},
    {"action_if_previous_room", A_IfPreviousRoom, 0},
    {"action_if_next_room", A_IfNextRoom, 0},
    {"action_set_alarm", A_SetAlarm, 2},
    {"action_sleep", A_Sleep, 2},
    {"action_set_timeline", A_SetTimeline, 2},
    {"action_set_timeline_position", A_SetTimelinePosition, 1},
    {"action_set_timeline_speed", A_SetTimelineSpeed, 1},
    {"action_timeline_set", A_TimelineSet, 4},
    {"action_timeline_start", A_TimelineStart, 0},
    {"action_timeline_pause", A_TimelinePause, 0},
    {"action_timeline_stop", A_TimelineStop, 0},
    {"action_message", A_Message, 1},
    {"action_show_info", A_ShowInfo, 0},
    {"action_show_video", A_ShowVideo, 3},
    {"action_end_game", A_EndGame, 0},
    {"action_restart_game", A_RestartGame, 0},
    {"action_save_game", A_SaveGame, 1},
    {"action_load_game", A_LoadGame, 1},
    {"action_execute_script", A_ExecuteScript, 6},
    {"action_inherited", A_Inherited, 0},
    {"action_set_cursor", A_SetCursor, 2},
    {"action_webpage", A_Webpage, 1},
    {"action_fullscreen", A_Fullscreen, 1},
    {"action_snapshot", A_Snapshot, 1},
    {"action_cd_play", A_CdPlay, 2},
    {"action_cd_stop", A_CdDo<CD_Stop>, 0},
    {"action_cd_pause", A_CdDo<CD_Pause>, 0},
    {"action_cd_resume", A_CdDo<CD_Resume>, 0},
    {"action_cd_present", A_CdFlag<CD_Present>, 0},
    {"action_cd_playing", A_CdFlag<CD_Playing>, 0},
    // Tests.
    {"action_if", A_If, 1},
    {"action_if_empty", A_IfEmpty, 3},
    {"action_if_collision", A_IfCollision, 3},
    {"action_if_object", A_IfObject, 3},
    {"action_if_number", A_IfNumber, 3},
    {"action_if_question", A_IfQuestion, 1},
    {"action_if_dice", A_IfDice, 1},
    {"action_if_mouse", A_IfMouse, 1},
    {"action_if_aligned", A_IfAligned, 2},
    {"action_if_variable", A_IfVariable, 3},
    {"action_if_score", A_IfGlobal<&RunGlobalState::score>, 2},
    {"action_if_life", A_IfGlobal<&RunGlobalState::lives>, 2},
    {"action_if_health", A_IfGlobal<&RunGlobalState::health>, 2},
    // Score, lives and health.
    {"action_set_score", A_SetScore, 1},
    {"action_draw_score", A_DrawScore, 3},
    {"action_highscore_show", A_HighscoreShow, 11},
    {"action_highscore_clear", A_HighscoreClear, 0},
    {"action_set_life", A_SetLife, 1},
    {"action_draw_life", A_DrawLife, 3},
    {"action_draw_life_images", A_DrawLifeImages, 3},
    {"action_set_health", A_SetHealth, 1},
    {"action_draw_health", A_DrawHealth, 6},
    {"action_set_caption", A_SetCaption, 6},
    // Drawing.
    {"action_draw_sprite", A_DrawSprite, 4},
    {"action_draw_background", A_DrawBackground, 4},
    {"action_draw_text", A_DrawText, 3},
    {"action_draw_text_transformed", A_DrawTextTransformed, 6},
    {"action_draw_rectangle", A_DrawRectangle, 5},
    {"action_draw_gradient_hor", A_DrawGradientHor, 6},
    {"action_draw_gradient_vert", A_DrawGradientVert, 6},
    {"action_draw_ellipse", A_DrawEllipse, 5},
    {"action_draw_ellipse_gradient", A_DrawEllipseGradient, 6},
    {"action_draw_line", A_DrawLine, 4},
    {"action_draw_arrow", A_DrawArrow, 5},
    {"action_draw_variable", A_DrawVariable, 3},
    {"action_color", A_Colour, 1},
    {"action_colour", A_Colour, 1},
    {"action_font", A_Font, 2},
    {"action_effect", A_Effect, 6},
    // Particles.
    {"action_partsyst_create", A_PartsystCreate, 1},
    {"action_partsyst_destroy", A_PartsystDestroy, 0},
    {"action_partsyst_clear", A_PartsystClear, 0},
    {"action_parttype_create_old", A_ParttypeCreateOld, 6},
    {"action_parttype_create", A_ParttypeCreate, 6},
    {"action_parttype_color", A_ParttypeColour, 6},
    {"action_parttype_colour", A_ParttypeColour, 6},
    {"action_parttype_life", A_ParttypeLife, 3},
    {"action_parttype_speed", A_ParttypeSpeed, 6},
    {"action_parttype_gravity", A_ParttypeGravity, 3},
    {"action_parttype_secondary", A_ParttypeSecondary, 5},
    {"action_partemit_create", A_PartemitCreate, 6},
    {"action_partemit_destroy", A_PartemitDestroy, 1},
    {"action_partemit_burst", A_PartemitEmit<ParticleEmitter_Burst>, 3},
    {"action_partemit_stream", A_PartemitEmit<ParticleEmitter_SetStream>, 3},
};
// Both spellings of colour names count as entries of their own.
static_assert(sizeof(kActionBuiltins) / sizeof(kActionBuiltins[0]) == 136, "the action group holds 136 built-ins");
} // namespace

// Reduces both operands to a signed difference and then applies the operation to it. Texts compare
// only with texts, and other values only with their own kind.
bool Action_Compare(const Value& a, const Value& b, int32_t op)
{
    const bool aText = Value_IsString(a), bText = Value_IsString(b);
    if (aText != bText || (!aText && a.Kind() != b.Kind()))
    {
        Error_ReportRuntime("Cannot compare arguments.", false);
        return false;
    }
    double difference;
    if (aText)
    {
        const int c = std::strcmp(a.str ? a.str : "", b.str ? b.str : "");
        // strcmp promises no more than a sign, so it is reduced to -1, 0 or 1. "apple" against
        // "pear" gives -1, which holds for operations 1 and 3.
        difference = c < 0 ? -1.0 : (c > 0 ? 1.0 : 0.0);
    }
    else
    {
        difference = Value_AsReal(a) - Value_AsReal(b);
    }
    // Operations 3 and 4, with equality included, exist only here; the numeric tests through
    // CompareBy treat these codes as equal.
    switch (op)
    {
    case 1: return difference < 0.0;
    case 2: return difference > 0.0;
    case 3: return difference <= 0.0;
    case 4: return difference >= 0.0;
    default: return difference == 0.0;
    }
}

HealthBarColours Action_HealthBarColours(int32_t backCode, int32_t barCode)
{
    // One table serves both columns: the bar colour of code k is the back colour of code k - 1.
    static const uint32_t kColours[18] = {0,        0,        0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                          0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                          0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0};
    HealthBarColours c{};
    // Codes outside 0 to 17 fall back to 0 and do not read past the table.
    c.back = backCode >= 0 && backCode <= 17 ? kColours[backCode] : 0;
    // Codes 0 and 1 are the only ones with three different colours; the others fill the bar with a
    // single one.
    if (barCode == 0)
    {
        c.minimum = 0x0000FF, c.middle = 0x00FFFF, c.maximum = 0x00FF00;
    }
    else if (barCode == 1)
    {
        c.minimum = 0, c.middle = 0x808080, c.maximum = 0xFFFFFF;
    }
    else
    {
        // Starts at 2 because 0 and 1 are taken by the mixed bars. Code 6 reads entry 5, 0x000080,
        // and code 17 reads entry 16; anything else gives 0.
        const uint32_t one = barCode >= 2 && barCode <= 17 ? kColours[barCode - 1] : 0;
        c.minimum = c.middle = c.maximum = one;
    }
    return c;
}

void ActionFunctions_Register()
{
    // Set to -1 and not 0, because the tests in the particle actions would take 0 for a live id.
    ActionParticles.system = -1;
    for (int32_t k = 0; k < ACTION_PARTICLE_SLOTS; ++k) ActionParticles.types[k] = ActionParticles.emitters[k] = -1;
    for (const Registration& r : kActionBuiltins)
        Code_Function_Add(r.name, r.handler, r.argCount);
}
