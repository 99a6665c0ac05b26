// The built-in variable table's registration and the global built-in variables: script
// arguments, the game and run, the current room with its background layers and views, input, the
// frame counters, the date, events, errors and the application surface. The values they stand
// for live in their areas (run state, room, input, error state, drawing layer); this file owns
// only the working directory and the score, lives and health captions.
#include "Variable/Variable_Global.h"
#include "Background/Background_Main.h"
#include "Base/Base_UTF8.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Function/Function_Platform_Services.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_Room.h"
#include "Graphics/Graphics_Surface.h"
#include "IO/IO_Main.h"
#include "Object/Object_Event.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Run/Run_Score.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Script/Script_Main.h"
#include "Support/Support_File.h"
#include "Variable/Variable_Convert.h"
#include "Variable/Variable_Startup.h"

#include <algorithm>
#include <cstring>

using namespace VariableConvert;

// Gives scripts their global built-in variables as small getter and setter functions, which turn
// run, room, input and error state into a Value and back. BuiltinVariables_Init fills the table
// with these functions, and from then on a variable is reached through its entry's function
// pointers. The getters and setters here ignore the instance they are given, and the ones for
// single variables ignore the array index too. Setters that need a current room do nothing without
// one. Captions and the working directory are heap strings owned here, each with its own init and
// free.
RunCaptionState RunCaptions;
// Starts at the full slot count, so the raise in MarkArgumentInUse changes it only after it has
// been set lower.
int32_t ScriptArgumentsInUse = SCRIPT_ARGUMENT_SLOTS;

namespace
{
// Null until WorkingDirectory_Init has run; the readers turn null into the empty text.
char* g_workingDirectory = nullptr;

// The result is true whatever the number, so a getter can fill its Value and report success in one
// return.
bool SetReal(Value& out, double v)
{
    return Real(out, v);
}

bool SetText(Value& out, const char* text)
{
    return Text(out, text);
}

// Shared by the variables with no state behind them here: transition_steps, event_action and
// secure_mode.
bool ReadOnlyZero(CInstance*, int32_t, Value& out)
{
    return SetReal(out, 0.0);
}

// --- Script arguments --------------------------------------------------------------------------
bool GetArgumentRelative(CInstance*, int32_t, Value& out)
{
    return SetReal(out, ArgumentRelative ? 1.0 : 0.0);
}

// Two limits apply: the number of arguments passed decides whether the error is reported, the
// number of slots whether anything is copied. With two arguments passed, argument[5] reports the
// error and, if the report returns, still copies slot 5. A missing index is a negative number, so
// it is reported as well and copies nothing.
bool GetArgument(CInstance*, int32_t index, Value& out)
{
    if (index < 0 || index >= ScriptArgumentCount)
        Error_ReportRuntime("illegal access of argument, argument is not provided to script", true);
    if (index >= 0 && index < SCRIPT_ARGUMENT_SLOTS) Value_Copy(out, ScriptArguments[index]);
    return true;
}

// A slot written is in use from now on (see ScriptArgumentsInUse).
void MarkArgumentInUse(int32_t k)
{
    // Storing into slot 5 makes at least 6 slots count as in use; storing into a lower slot leaves
    // a larger number alone.
    ScriptArgumentsInUse = std::max(ScriptArgumentsInUse, k + 1);
}

// Unlike the getter, a bad index is not reported: Element turns it into 0, so argument[-1] = 7
// overwrites the first argument.
bool SetArgument(CInstance*, int32_t index, const Value& in)
{
    const int32_t k = Element(index, SCRIPT_ARGUMENT_SLOTS);
    MarkArgumentInUse(k);
    Value& slot = ScriptArguments[k];
    Value_Release(slot);
    Value_Copy(slot, in);
    return true;
}

// A table entry holds a bare function pointer that can carry no data, so the slot number is fixed
// at compile time and each argumentK gets its own function. The array index selects an element
// inside the value of slot K, not another argument, and the number of arguments passed is not
// checked here.
template <int K> bool GetArgumentK(CInstance*, int32_t index, Value& out)
{
    Value_GetElement(out, ScriptArguments[K], index);
    return true;
}

// The new value is copied before the slot is touched, because in may refer to data held by that
// same slot, which Value_SetElement is about to change. The copy is this function's own and is
// released at the end.
template <int K> bool SetArgumentK(CInstance*, int32_t index, const Value& in)
{
    Value copy;
    // Gives the local a plain number first, so that Value_Copy writes over a value that owns
    // nothing.
    Value_SetReal(copy, 0.0);
    Value_Copy(copy, in);
    MarkArgumentInUse(K);
    Value_SetElement(ScriptArguments[K], copy, index);
    Value_Release(copy);
    return true;
}

bool GetArgumentCount(CInstance*, int32_t, Value& out)
{
    return SetReal(out, ScriptArgumentCount);
}

// --- Game and run ------------------------------------------------------------------------------
bool GetDebugMode(CInstance*, int32_t, Value& out)
{
    // The loaded flag has the opposite sense: debugOff set reads as 0.
    return SetReal(out, GameLoad.debugOff ? 0.0 : 1.0);
}

bool GetPointerInvalid(CInstance*, int32_t, Value& out)
{
    // An address with all bits set, so it differs from the null that pointer_null gives.
    Value_SetPtr(out, reinterpret_cast<void*>(intptr_t(-1)));
    return true;
}

bool GetPointerNull(CInstance*, int32_t, Value& out)
{
    Value_SetPtr(out, nullptr);
    return true;
}

bool GetUndefined(CInstance*, int32_t, Value& out)
{
    Value_SetUndefined(out);
    return true;
}

bool GetTransitionKind(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.transition_kind);
}

// Whatever is assigned, the kind ends as 0. The rounded value stands only while the console
// message is written, so transition_kind = 5 reads back as 0.
bool SetTransitionKind(CInstance*, int32_t, const Value& in)
{
    RunGlobal.transition_kind = Real_ToInt32Round(RealOf(in));
    DebugConsole->Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                         "SV_TransitionKind() .\n");
    RunGlobal.transition_kind = 0;
    return true;
}

// Lets transition_steps be assigned without effect. Registering null in its place would clear
// canSet and make the variable read only.
bool SetNothing(CInstance*, int32_t, const Value&)
{
    return true;
}

bool GetScore(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.score);
}

// Keeps whole numbers only, with halves going to the even neighbour: 2.5 stores 2 and 3.5 stores
// 4. A text counts as 0 and so resets the score.
bool SetScore(CInstance*, int32_t, const Value& in)
{
    RunGlobal.score = RoundOf(in);
    return true;
}

bool GetLives(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.lives);
}

bool SetLives(CInstance*, int32_t, const Value& in)
{
    // The run state keeps lives as a Real; the variable stores whole numbers only.
    double old = RunGlobal.lives;
    RunGlobal.lives = RoundOf(in);
    // Raised only on the step from above zero to zero or below: going from 1 to 0 raises it, going
    // from 0 to -1 does not. The new number is stored first, so code run by the event already
    // reads it.
    if (old > 0 && RunGlobal.lives <= 0) PerformEventForAll(7, 6);
    return true;
}

bool GetHealth(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.health);
}

bool SetHealth(CInstance*, int32_t, const Value& in)
{
    double old = RunGlobal.health;
    // Health keeps its fraction, unlike lives. Setting health to 0.4 leaves it above zero and
    // raises nothing, while lives = 0.4 rounds to 0 and can raise its event.
    RunGlobal.health = RealOf(in);
    if (old > 0 && RunGlobal.health <= 0) PerformEventForAll(7, 9);
    return true;
}

bool GetGameId(CInstance*, int32_t, Value& out)
{
    return SetReal(out, GameLoad.gameId);
}

bool GetGameGuid(CInstance*, int32_t, Value& out)
{
    return SetText(out, nullptr);
}

bool GetDisplayName(CInstance*, int32_t, Value& out)
{
    return SetText(out, GameLoad.displayName);
}

bool GetProjectName(CInstance*, int32_t, Value& out)
{
    return SetText(out, GameLoad.projectName);
}

bool GetSaveId(CInstance*, int32_t, Value& out)
{
    return SetText(out, GetSaveAreaPath());
}

bool GetWorkingDirectory(CInstance*, int32_t, Value& out)
{
    return SetText(out, g_workingDirectory ? g_workingDirectory : "");
}

// TempDirectory_Get hands over a buffer that must be freed here, or each read of temp_directory
// would leak one.
bool GetTempDirectory(CInstance*, int32_t, Value& out)
{
    char* temp = TempDirectory_Get();
    SetText(out, temp);
    MemoryManager_Free(temp);
    return true;
}

bool GetProgramDirectory(CInstance*, int32_t, Value& out)
{
    const char* exe = GetExecutablePath();
    // A path with no separator of either kind has no directory part, so the answer is the empty
    // text.
    if (!exe || (!std::strchr(exe, '\\') && !std::strchr(exe, '/'))) return SetText(out, "");
    char* dir = FilePath_GetDirectory(exe);
    if (dir)
    {
        // Trailing separators of both kinds are cut one by one: "/opt/game/" becomes "/opt/game".
        // The loop may run down to length 0, so a lone "/" becomes the empty text.
        size_t n = std::strlen(dir);
        while (n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) dir[--n] = '\0';
    }
    SetText(out, dir ? dir : "");
    MemoryManager_Free(dir);
    return true;
}

bool GetCurrentTime(CInstance*, int32_t, Value& out)
{
    // The division comes before the conversion to double, so with a whole-number clock the
    // remainder is dropped: 1999 gives 1.
    return SetReal(out, double(Timing_Time() / 1000));
}

bool GetEventType(CInstance*, int32_t, Value& out)
{
    return SetReal(out, CurrentEventType);
}

bool GetEventNumber(CInstance*, int32_t, Value& out)
{
    return SetReal(out, CurrentEventNumber);
}

bool GetEventObject(CInstance*, int32_t, Value& out)
{
    return SetReal(out, CurrentEventObject);
}

bool GetErrorOccurred(CInstance*, int32_t, Value& out)
{
    return SetReal(out, ErrorOccurred ? 1.0 : 0.0);
}

bool SetErrorOccurred(CInstance*, int32_t, const Value& in)
{
    // Compared with 0.5 directly and not through FlagOf, which rounds halves to even: 0.5 sets the
    // flag here, while FlagOf would turn it into 0.
    ErrorOccurred = RealOf(in) >= 0.5;
    return true;
}

bool GetErrorLast(CInstance*, int32_t, Value& out)
{
    return SetText(out, ErrorLast);
}

// ErrorLast is an owned heap string, so the old one is freed and the new one is a duplicate. A
// value that is not a text leaves null: error_last = 5 clears the message.
bool SetErrorLast(CInstance*, int32_t, const Value& in)
{
    MemoryManager_Free(ErrorLast);
    const char* text = TextOf(in);
    ErrorLast = text ? String_Duplicate(text) : nullptr;
    return true;
}

// --- The current room -----------------------------------------------------------------------------
bool GetRoom(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Run_RoomIndex);
}

// As room_goto: the change is requested for the end of the frame and the transition is dropped.
bool SetRoom(CInstance*, int32_t, const Value& in)
{
    Run_RoomGoto(RoundOf(in));
    return true;
}

bool GetRoomFirst(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Room_First());
}

bool GetRoomLast(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Room_Last());
}

bool GetInstanceCount(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Instance_ActiveList().count);
}

// The i-th instance of the active list from its first, destroyed ones not yet removed included.
bool GetInstanceId(CInstance*, int32_t index, Value& out)
{
    const InstanceList& list = Instance_ActiveList();
    // A missing index is negative and ends here too, so instance_id without an index answers -4
    // and not the first instance.
    if (index < 0 || index >= list.count) return SetReal(out, -4.0);
    const CInstance* inst = list.first;
    // The list has no random access, so index i follows i links. A script that reads
    // instance_id[0] to instance_id[99] follows 4950 links in all. The null test ends the walk if
    // the chain is shorter than its count.
    for (int32_t i = 0; i < index && inst; ++i) inst = inst->activeNext;
    return SetReal(out, inst ? inst->id : -4.0);
}

// --- Background layers of the current room ---------------------------------------------------------
// Without a current room the layers read 0 and writes change nothing.
RoomBackground* Layer(int32_t index)
{
    // There are eight layers, 0 to 7. A missing index is negative, so background_x alone and
    // background_x[9] both reach layer 0. The pointer leads into the current room and should be
    // fetched again for each access, as the callers do.
    return Run_Room ? &Run_Room->backgrounds[Element(index, 8)] : nullptr;
}

bool GetBackgroundColour(CInstance*, int32_t, Value& out)
{
    // The cast to unsigned keeps a colour with its top bit set from reading as negative: a stored
    // -1 reads as 4294967295.
    return SetReal(out, Run_Room ? double(uint32_t(Run_Room->colour)) : 0.0);
}

bool SetBackgroundColour(CInstance*, int32_t, const Value& in)
{
    if (Run_Room) Run_Room->colour = RoundOf(in);
    return true;
}

bool GetBackgroundShowColour(CInstance*, int32_t, Value& out)
{
    return SetReal(out, (Run_Room && Run_Room->show_colour) ? 1.0 : 0.0);
}

bool SetBackgroundShowColour(CInstance*, int32_t, const Value& in)
{
    // FlagOf rounds before it compares, so 0.6 and 1 switch the colour on, while 0.5, which rounds
    // to 0, and -1 switch it off.
    if (Run_Room) Run_Room->show_colour = FlagOf(in);
    return true;
}

// Writes the getter and setter of one bool field of a layer. The function names are pasted
// together from the first parameter, so a search for GetBackgroundVisible finds its registration
// but no definition.
#define LAYER_FLAG(name, field)                                                                                    \
    bool Get##name(CInstance*, int32_t index, Value& out)                                                         \
    {                                                                                                              \
        const RoomBackground* b = Layer(index);                                                                    \
        return SetReal(out, (b && b->field) ? 1.0 : 0.0);                                                          \
    }                                                                                                              \
    bool Set##name(CInstance*, int32_t index, const Value& in)                                                    \
    {                                                                                                              \
        if (RoomBackground* b = Layer(index)) b->field = FlagOf(in);                                               \
        return true;                                                                                               \
    }

// The same for a number field, with convert naming the function that turns the Value into the
// field's type. It has to suit the field: RoundOf for whole numbers, FloatOf for single precision.
#define LAYER_VALUE(name, field, convert)                                                                          \
    bool Get##name(CInstance*, int32_t index, Value& out)                                                         \
    {                                                                                                              \
        const RoomBackground* b = Layer(index);                                                                    \
        return SetReal(out, b ? double(b->field) : 0.0);                                                           \
    }                                                                                                              \
    bool Set##name(CInstance*, int32_t index, const Value& in)                                                    \
    {                                                                                                              \
        if (RoomBackground* b = Layer(index)) b->field = convert(in);                                              \
        return true;                                                                                               \
    }

// Each line defines two functions, whose names BuiltinVariables_RegisterGlobal relies on. Index
// and blend are rounded, so background_index[0] = 1.5 stores 2. The other number fields keep
// fractions in single precision, so background_x[0] = 0.1 reads back as about 0.1000000015.
LAYER_FLAG(BackgroundVisible, visible)
LAYER_FLAG(BackgroundForeground, foreground)
LAYER_FLAG(BackgroundHtiled, htiled)
LAYER_FLAG(BackgroundVtiled, vtiled)
LAYER_VALUE(BackgroundIndex, index, RoundOf)
LAYER_VALUE(BackgroundX, x, FloatOf)
LAYER_VALUE(BackgroundY, y, FloatOf)
LAYER_VALUE(BackgroundXscale, xscale, FloatOf)
LAYER_VALUE(BackgroundYscale, yscale, FloatOf)
LAYER_VALUE(BackgroundHspeed, hspeed, FloatOf)
LAYER_VALUE(BackgroundVspeed, vspeed, FloatOf)
LAYER_VALUE(BackgroundAlpha, alpha, FloatOf)
LAYER_VALUE(BackgroundBlend, blend, RoundOf)

bool GetBackgroundWidth(CInstance*, int32_t index, Value& out)
{
    const RoomBackground* b = Layer(index);
    // Scripts can store any number in background_index, so the index must be checked before
    // Background_Data is used. The width is that of the background itself; the layer's xscale
    // plays no part.
    return SetReal(out, (b && Background_Exists(b->index)) ? Background_Data(b->index)->GetWidth() : 0);
}

bool GetBackgroundHeight(CInstance*, int32_t index, Value& out)
{
    const RoomBackground* b = Layer(index);
    return SetReal(out, (b && Background_Exists(b->index)) ? Background_Data(b->index)->GetHeight() : 0);
}

// --- Views of the current room -----------------------------------------------------------------------
RoomView* View(int32_t index)
{
    // Follows the rule of Layer: null without a current room, and view 0 for a missing index or
    // one outside 0 to 7.
    return Run_Room ? &Run_Room->views[Element(index, 8)] : nullptr;
}

bool GetViewEnabled(CInstance*, int32_t, Value& out)
{
    return SetReal(out, (Run_Room && Run_Room->views_enabled) ? 1.0 : 0.0);
}

bool SetViewEnabled(CInstance*, int32_t, const Value& in)
{
    if (Run_Room) Run_Room->views_enabled = FlagOf(in);
    return true;
}

bool GetViewCurrent(CInstance*, int32_t, Value& out)
{
    // Comes from the run state and not from the room, so unlike the other view variables it does
    // not depend on a current room.
    return SetReal(out, RunGlobal.view_current);
}

bool GetViewVisible(CInstance*, int32_t index, Value& out)
{
    const RoomView* v = View(index);
    return SetReal(out, (v && v->visible) ? 1.0 : 0.0);
}

bool SetViewVisible(CInstance*, int32_t index, const Value& in)
{
    if (RoomView* v = View(index)) v->visible = FlagOf(in);
    return true;
}

// LAYER_VALUE for views, going through View. The flag visible has its own pair above, because a
// getter made here would convert the field and not answer a plain 1 or 0.
#define VIEW_VALUE(name, field, convert)                                                                           \
    bool Get##name(CInstance*, int32_t index, Value& out)                                                         \
    {                                                                                                              \
        const RoomView* v = View(index);                                                                           \
        return SetReal(out, v ? double(v->field) : 0.0);                                                           \
    }                                                                                                              \
    bool Set##name(CInstance*, int32_t index, const Value& in)                                                    \
    {                                                                                                              \
        if (RoomView* v = View(index)) v->field = convert(in);                                                     \
        return true;                                                                                               \
    }

// The view's area and angle keep fractions, while the port and the fields after it are rounded:
// view_xview = 10.5 stays 10.5, but view_xport = 10.5 stores 10.
VIEW_VALUE(ViewXview, xview, FloatOf)
VIEW_VALUE(ViewYview, yview, FloatOf)
VIEW_VALUE(ViewWview, wview, FloatOf)
VIEW_VALUE(ViewHview, hview, FloatOf)
VIEW_VALUE(ViewAngle, angle, FloatOf)
VIEW_VALUE(ViewXport, xport, RoundOf)
VIEW_VALUE(ViewYport, yport, RoundOf)
VIEW_VALUE(ViewWport, wport, RoundOf)
VIEW_VALUE(ViewHport, hport, RoundOf)
VIEW_VALUE(ViewHborder, hborder, RoundOf)
VIEW_VALUE(ViewVborder, vborder, RoundOf)
VIEW_VALUE(ViewHspeed, hspeed, RoundOf)
VIEW_VALUE(ViewVspeed, vspeed, RoundOf)
VIEW_VALUE(ViewObject, object, RoundOf)
VIEW_VALUE(ViewSurfaceId, surface_id, RoundOf)

// --- Input -------------------------------------------------------------------------------------------
bool GetMouseX(CInstance*, int32_t, Value& out)
{
    // The mouse variables all work on device 0. Both positions are registered without a setter, so
    // scripts can read but not move them.
    return SetReal(out, Window_GetDeviceMouseRoomX(0));
}

bool GetMouseY(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Window_GetDeviceMouseRoomY(0));
}

bool GetMouseButton(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Mouse_GetButton(0));
}

bool SetMouseButton(CInstance*, int32_t, const Value& in)
{
    Mouse_SetButton(RoundOf(in), 0);
    return true;
}

bool GetMouseLastButton(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Mouse_GetLastButton(0));
}

bool SetMouseLastButton(CInstance*, int32_t, const Value& in)
{
    Mouse_SetLastButton(RoundOf(in), 0);
    return true;
}

bool GetKeyboardKey(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Keyboard_GetKey());
}

bool SetKeyboardKey(CInstance*, int32_t, const Value& in)
{
    Keyboard_SetKey(RoundOf(in));
    return true;
}

bool GetKeyboardLastKey(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Keyboard_GetLastKey());
}

bool SetKeyboardLastKey(CInstance*, int32_t, const Value& in)
{
    Keyboard_SetLastKey(RoundOf(in));
    return true;
}

// One character as UTF-8; the character 0 gives the empty text.
bool GetKeyboardLastChar(CInstance*, int32_t, Value& out)
{
    // A character takes at most four bytes in UTF-8, so the zeroed buffer still ends in a
    // terminator after encoding.
    char text[8] = {};
    char* cursor = text;
    // The encoder gets the address of a separate cursor, so text itself keeps pointing at the
    // first byte for SetText.
    UTF8_Encode(&cursor, uint32_t(Keyboard_GetLastChar()));
    return SetText(out, text);
}

// Only the first byte of the text counts; a value that is not a text changes nothing.
bool SetKeyboardLastChar(CInstance*, int32_t, const Value& in)
{
    // The empty text stores its terminator, 0, which the getter above gives back as the empty
    // text.
    if (const char* text = TextOf(in)) Keyboard_SetLastChar(text[0]);
    return true;
}

bool GetKeyboardString(CInstance*, int32_t, Value& out)
{
    return SetText(out, Keyboard_GetString());
}

bool SetKeyboardString(CInstance*, int32_t, const Value& in)
{
    // A number is not turned into digits: TextOf answers null for it, and the null is passed on.
    // This differs from keyboard_lastchar, where such a value is ignored.
    Keyboard_SetString(TextOf(in));
    return true;
}

// --- Score, lives and health display ------------------------------------------------------------------
bool GetShowScore(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.show_score ? 1.0 : 0.0);
}

bool SetShowScore(CInstance*, int32_t, const Value& in)
{
    RunGlobal.show_score = FlagOf(in);
    // Records that a script has set show_score, even to the value it already had. The lives and
    // health switches leave no such mark; RunCaptions_Free clears it.
    RunCaptions.showScoreSet = true;
    return true;
}

bool GetShowLives(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.show_lives ? 1.0 : 0.0);
}

bool SetShowLives(CInstance*, int32_t, const Value& in)
{
    RunGlobal.show_lives = FlagOf(in);
    return true;
}

bool GetShowHealth(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.show_health ? 1.0 : 0.0);
}

bool SetShowHealth(CInstance*, int32_t, const Value& in)
{
    RunGlobal.show_health = FlagOf(in);
    return true;
}

// The caption is a template parameter for the same reason as the slot in GetArgumentK: the table
// stores plain function pointers.
template <RunCaption C> bool GetCaption(CInstance*, int32_t, Value& out)
{
    return SetText(out, RunCaption_Get(C));
}

// A value that is not a text arrives as null and so removes the caption.
template <RunCaption C> bool SetCaption(CInstance*, int32_t, const Value& in)
{
    RunCaption_Set(C, TextOf(in));
    return true;
}

bool GetCursorSprite(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.cursor_sprite);
}

bool SetCursorSprite(CInstance*, int32_t, const Value& in)
{
    RunGlobal.cursor_sprite = RoundOf(in);
    return true;
}

// --- Frame counters and the date ------------------------------------------------------------------------
bool GetFps(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobal.fps);
}

bool GetFpsReal(CInstance*, int32_t, Value& out)
{
    return SetReal(out, DebugOverlay_GetFPSReal());
}

// F is a position in parts, from 0 for the year to 6 for the second, and must agree with the
// registrations of current_year to current_second. Each read calls Date_CurrentTime for itself, so
// current_hour and current_minute read one after the other need not belong to the same moment.
template <int F> bool GetDatePart(CInstance*, int32_t, Value& out)
{
    const std::tm t = Date_CurrentTime();
    // In std::tm the year counts from 1900 and the month from 0, so 124 becomes 2024 and 0 becomes
    // 1 for January. The weekday is passed on as it is, with 0 for Sunday.
    const int parts[] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
    return SetReal(out, parts[F]);
}

bool GetApplicationSurface(CInstance*, int32_t, Value& out)
{
    return SetReal(out, ApplicationSurface.id);
}

bool GetRoomWidth(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Run_Room ? Run_Room->width : 0);
}

bool SetRoomWidth(CInstance*, int32_t, const Value& in)
{
    // Gives the same result as RoundOf(in), so a width of 640.5 stores 640.
    if (Run_Room) Run_Room->width = Real_ToInt32Round(RealOf(in));
    return true;
}

bool GetRoomHeight(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Run_Room ? Run_Room->height : 0);
}

bool SetRoomHeight(CInstance*, int32_t, const Value& in)
{
    if (Run_Room) Run_Room->height = Real_ToInt32Round(RealOf(in));
    return true;
}

bool GetRoomCaption(CInstance*, int32_t, Value& out)
{
    return SetText(out, Run_Room ? Run_Room->caption : nullptr);
}

bool SetRoomCaption(CInstance*, int32_t, const Value& in)
{
    // The room replaces its own caption; a value that is not a text is handed over as null.
    if (Run_Room) Run_Room->SetCaption(TextOf(in));
    return true;
}

bool GetRoomSpeed(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Run_Room ? Run_Room->speed : 0);
}

// The only setter here that can answer false. The old speed then stays in force.
bool SetRoomSpeed(CInstance*, int32_t, const Value& in)
{
    int32_t speed = Real_ToInt32Round(RealOf(in));
    // The test is on the rounded speed: 0.6 becomes 1 and passes, while 0.5 becomes 0 and is
    // refused, as is a text, which counts as 0. It comes before the room check, so a bad speed is
    // reported even without a current room.
    if (speed < 1)
    {
        Error_ReportRuntime("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    if (Run_Room) Run_Room->speed = speed;
    return true;
}

bool GetRoomPersistent(CInstance*, int32_t, Value& out)
{
    return SetReal(out, (Run_Room && Run_Room->persistent) ? 1.0 : 0.0);
}

bool SetRoomPersistent(CInstance*, int32_t, const Value& in)
{
    if (Run_Room) Run_Room->persistent = Real_ToInt32Round(RealOf(in)) >= 1;
    return true;
}

// The number is used both as text and as template argument: ARG(3) registers "argument3" with
// GetArgumentK<3> and SetArgumentK<3>. It must therefore be a literal.
#define ARG(k) Variable_RegisterBuiltin("argument" #k, GetArgumentK<k>, SetArgumentK<k>)
} // namespace

// Appends one variable at the next free index, which becomes its id. Whether it can be set follows
// from the setter alone, so passing null is how a variable is made read only. The name is
// duplicated and belongs to the table until Variable_BuiltIn_Free.
void Variable_RegisterBuiltin(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                              const BuiltinInstanceField& field)
{
    // With the table full, the variable is reported and left out, and the count stays as it is, so
    // nothing is written past the last entry.
    if (BuiltinVariableCount >= BUILTIN_VARIABLE_MAX)
    {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariableEntry& e = BuiltinVariables[BuiltinVariableCount];
    // The table starts zeroed and Variable_BuiltIn_Free clears the entries it held, so the name
    // here is normally null; freeing it first prevents a leak if it is not.
    MemoryManager_Free(e.name);
    e.name = name ? String_Duplicate(name) : nullptr;
    e.getter = getter;
    e.setter = setter;
    e.canSet = setter != nullptr;
    e.field = field;
    // Must follow the assignment of the whole field. A variable without a setter could otherwise
    // keep a direct store kind, and a write would bypass the general routine that reports
    // read-only variables.
    if (setter == nullptr) e.field.store = BUILTIN_STORE_GENERAL;
    ++BuiltinVariableCount;
}

// Can be run again, since the old table is emptied first and ids restart at 0. The instance group
// is registered before the global one, so its variables take the lower ids; swapping the two calls
// would change the id of every variable in both.
void BuiltinVariables_Init()
{
    Variable_BuiltIn_Free();
    RunCaptions_Init();
    BuiltinVariables_RegisterInstance();
    BuiltinVariables_RegisterGlobal();
}

// The order of these calls decides the ids: a line inserted in the middle moves every later
// variable up by one. A null setter marks a read-only variable. Each name must be paired with its
// own functions by hand, as the compiler accepts any getter with any name.
void BuiltinVariables_RegisterGlobal()
{
    Variable_RegisterBuiltin("argument_relative", GetArgumentRelative, nullptr);
    Variable_RegisterBuiltin("argument", GetArgument, SetArgument);
    ARG(0); ARG(1); ARG(2); ARG(3); ARG(4); ARG(5); ARG(6); ARG(7);
    ARG(8); ARG(9); ARG(10); ARG(11); ARG(12); ARG(13); ARG(14); ARG(15);
    Variable_RegisterBuiltin("argument_count", GetArgumentCount, nullptr);
    Variable_RegisterBuiltin("debug_mode", GetDebugMode, nullptr);
    Variable_RegisterBuiltin("pointer_invalid", GetPointerInvalid, nullptr);
    Variable_RegisterBuiltin("pointer_null", GetPointerNull, nullptr);
    Variable_RegisterBuiltin("undefined", GetUndefined, nullptr);
    Variable_RegisterBuiltin("room", GetRoom, SetRoom);
    Variable_RegisterBuiltin("room_first", GetRoomFirst, nullptr);
    Variable_RegisterBuiltin("room_last", GetRoomLast, nullptr);
    Variable_RegisterBuiltin("transition_kind", GetTransitionKind, SetTransitionKind);
    Variable_RegisterBuiltin("transition_steps", ReadOnlyZero, SetNothing);
    Variable_RegisterBuiltin("score", GetScore, SetScore);
    Variable_RegisterBuiltin("lives", GetLives, SetLives);
    Variable_RegisterBuiltin("health", GetHealth, SetHealth);
    Variable_RegisterBuiltin("game_id", GetGameId, nullptr);
    Variable_RegisterBuiltin("game_guid", GetGameGuid, nullptr);
    Variable_RegisterBuiltin("game_display_name", GetDisplayName, nullptr);
    Variable_RegisterBuiltin("game_project_name", GetProjectName, nullptr);
    Variable_RegisterBuiltin("game_save_id", GetSaveId, nullptr);
    Variable_RegisterBuiltin("working_directory", GetWorkingDirectory, nullptr);
    Variable_RegisterBuiltin("temp_directory", GetTempDirectory, nullptr);
    Variable_RegisterBuiltin("program_directory", GetProgramDirectory, nullptr);
    Variable_RegisterBuiltin("instance_count", GetInstanceCount, nullptr);
    Variable_RegisterBuiltin("instance_id", GetInstanceId, nullptr);
    Variable_RegisterBuiltin("room_width", GetRoomWidth, SetRoomWidth);
    Variable_RegisterBuiltin("room_height", GetRoomHeight, SetRoomHeight);
    Variable_RegisterBuiltin("room_caption", GetRoomCaption, SetRoomCaption);
    Variable_RegisterBuiltin("room_speed", GetRoomSpeed, SetRoomSpeed);
    Variable_RegisterBuiltin("room_persistent", GetRoomPersistent, SetRoomPersistent);
    // Both spellings use the same functions and so the same room field, but each takes its own
    // entry and has its own id.
    Variable_RegisterBuiltin("background_color", GetBackgroundColour, SetBackgroundColour);
    Variable_RegisterBuiltin("background_colour", GetBackgroundColour, SetBackgroundColour);
    Variable_RegisterBuiltin("background_showcolor", GetBackgroundShowColour, SetBackgroundShowColour);
    Variable_RegisterBuiltin("background_showcolour", GetBackgroundShowColour, SetBackgroundShowColour);
    Variable_RegisterBuiltin("background_visible", GetBackgroundVisible, SetBackgroundVisible);
    Variable_RegisterBuiltin("background_foreground", GetBackgroundForeground, SetBackgroundForeground);
    Variable_RegisterBuiltin("background_htiled", GetBackgroundHtiled, SetBackgroundHtiled);
    Variable_RegisterBuiltin("background_vtiled", GetBackgroundVtiled, SetBackgroundVtiled);
    Variable_RegisterBuiltin("background_index", GetBackgroundIndex, SetBackgroundIndex);
    Variable_RegisterBuiltin("background_x", GetBackgroundX, SetBackgroundX);
    Variable_RegisterBuiltin("background_y", GetBackgroundY, SetBackgroundY);
    Variable_RegisterBuiltin("background_xscale", GetBackgroundXscale, SetBackgroundXscale);
    Variable_RegisterBuiltin("background_yscale", GetBackgroundYscale, SetBackgroundYscale);
    Variable_RegisterBuiltin("background_hspeed", GetBackgroundHspeed, SetBackgroundHspeed);
    Variable_RegisterBuiltin("background_vspeed", GetBackgroundVspeed, SetBackgroundVspeed);
    Variable_RegisterBuiltin("background_alpha", GetBackgroundAlpha, SetBackgroundAlpha);
    Variable_RegisterBuiltin("background_blend", GetBackgroundBlend, SetBackgroundBlend);
    Variable_RegisterBuiltin("background_width", GetBackgroundWidth, nullptr);
    Variable_RegisterBuiltin("background_height", GetBackgroundHeight, nullptr);
    Variable_RegisterBuiltin("view_enabled", GetViewEnabled, SetViewEnabled);
    Variable_RegisterBuiltin("view_current", GetViewCurrent, nullptr);
    Variable_RegisterBuiltin("view_visible", GetViewVisible, SetViewVisible);
    Variable_RegisterBuiltin("view_xview", GetViewXview, SetViewXview);
    Variable_RegisterBuiltin("view_yview", GetViewYview, SetViewYview);
    Variable_RegisterBuiltin("view_wview", GetViewWview, SetViewWview);
    Variable_RegisterBuiltin("view_hview", GetViewHview, SetViewHview);
    Variable_RegisterBuiltin("view_angle", GetViewAngle, SetViewAngle);
    Variable_RegisterBuiltin("view_xport", GetViewXport, SetViewXport);
    Variable_RegisterBuiltin("view_yport", GetViewYport, SetViewYport);
    Variable_RegisterBuiltin("view_wport", GetViewWport, SetViewWport);
    Variable_RegisterBuiltin("view_hport", GetViewHport, SetViewHport);
    Variable_RegisterBuiltin("view_hborder", GetViewHborder, SetViewHborder);
    Variable_RegisterBuiltin("view_vborder", GetViewVborder, SetViewVborder);
    Variable_RegisterBuiltin("view_hspeed", GetViewHspeed, SetViewHspeed);
    Variable_RegisterBuiltin("view_vspeed", GetViewVspeed, SetViewVspeed);
    Variable_RegisterBuiltin("view_object", GetViewObject, SetViewObject);
    Variable_RegisterBuiltin("view_surface_id", GetViewSurfaceId, SetViewSurfaceId);
    Variable_RegisterBuiltin("mouse_x", GetMouseX, nullptr);
    Variable_RegisterBuiltin("mouse_y", GetMouseY, nullptr);
    Variable_RegisterBuiltin("mouse_button", GetMouseButton, SetMouseButton);
    Variable_RegisterBuiltin("mouse_lastbutton", GetMouseLastButton, SetMouseLastButton);
    Variable_RegisterBuiltin("keyboard_key", GetKeyboardKey, SetKeyboardKey);
    Variable_RegisterBuiltin("keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey);
    Variable_RegisterBuiltin("keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar);
    Variable_RegisterBuiltin("keyboard_string", GetKeyboardString, SetKeyboardString);
    Variable_RegisterBuiltin("show_score", GetShowScore, SetShowScore);
    Variable_RegisterBuiltin("show_lives", GetShowLives, SetShowLives);
    Variable_RegisterBuiltin("show_health", GetShowHealth, SetShowHealth);
    Variable_RegisterBuiltin("caption_score", GetCaption<CAPTION_SCORE>, SetCaption<CAPTION_SCORE>);
    Variable_RegisterBuiltin("caption_lives", GetCaption<CAPTION_LIVES>, SetCaption<CAPTION_LIVES>);
    Variable_RegisterBuiltin("caption_health", GetCaption<CAPTION_HEALTH>, SetCaption<CAPTION_HEALTH>);
    Variable_RegisterBuiltin("cursor_sprite", GetCursorSprite, SetCursorSprite);
    Variable_RegisterBuiltin("fps", GetFps, nullptr);
    Variable_RegisterBuiltin("fps_real", GetFpsReal, nullptr);
    Variable_RegisterBuiltin("current_time", GetCurrentTime, nullptr);
    Variable_RegisterBuiltin("current_year", GetDatePart<0>, nullptr);
    Variable_RegisterBuiltin("current_month", GetDatePart<1>, nullptr);
    Variable_RegisterBuiltin("current_day", GetDatePart<2>, nullptr);
    Variable_RegisterBuiltin("current_weekday", GetDatePart<3>, nullptr);
    Variable_RegisterBuiltin("current_hour", GetDatePart<4>, nullptr);
    Variable_RegisterBuiltin("current_minute", GetDatePart<5>, nullptr);
    Variable_RegisterBuiltin("current_second", GetDatePart<6>, nullptr);
    Variable_RegisterBuiltin("event_type", GetEventType, nullptr);
    Variable_RegisterBuiltin("event_number", GetEventNumber, nullptr);
    Variable_RegisterBuiltin("event_object", GetEventObject, nullptr);
    Variable_RegisterBuiltin("event_action", ReadOnlyZero, nullptr);
    Variable_RegisterBuiltin("secure_mode", ReadOnlyZero, nullptr);
    Variable_RegisterBuiltin("error_occurred", GetErrorOccurred, SetErrorOccurred);
    Variable_RegisterBuiltin("error_last", GetErrorLast, SetErrorLast);
    Variable_RegisterBuiltin("application_surface", GetApplicationSurface, nullptr);
    // Comes last, so the variables it registers take the ids after this group.
    PlatformVariables_Register();
}

// --- Score, lives and health captions -------------------------------------------------------------------
void RunCaptions_Init()
{
    // Frees the texts of an earlier run first; otherwise a second start would leak them. It also
    // leaves the score and lives captions null, so health is the only one with a starting text.
    RunCaptions_Free();
    RunCaptions.text[CAPTION_HEALTH] = String_Duplicate("Health: ");
}

void RunCaptions_Free()
{
    // The loop variable is a reference to the pointer, so the null is written into the array
    // itself. Without it, a later RunCaption_Set would free the same text a second time.
    for (char*& text : RunCaptions.text)
    {
        MemoryManager_Free(text);
        text = nullptr;
    }
    RunCaptions.showScoreSet = false;
}

// The text still belongs to RunCaptions and is valid until this caption is set again or freed. It
// may be null. The argument is used as an array index without a check.
const char* RunCaption_Get(RunCaption which)
{
    return RunCaptions.text[which];
}

// Stores a duplicate, so the caller keeps its own text, and null removes the caption. The text
// passed must not be the stored caption itself, because that is freed before the copy is made.
void RunCaption_Set(RunCaption which, const char* text)
{
    MemoryManager_Free(RunCaptions.text[which]);
    RunCaptions.text[which] = text ? String_Duplicate(text) : nullptr;
}

double Score_Get()
{
    return RunGlobal.score;
}

// Keeps the directory part of a file path. The first call with a path decides: later calls return
// at once until WorkingDirectory_Free has run, and a null path changes nothing.
void WorkingDirectory_Init(const char* path)
{
    if (g_workingDirectory || !path) return;
    const char* sep = std::strrchr(path, '/');
    // Backslashes are tried only when the path has no forward slash at all, so in a mixed path the
    // last forward slash is the cut.
    if (!sep) sep = std::strrchr(path, '\\');
    if (!sep || sep == path)
    {
        // Stores an allocated empty text and not null, so the directory counts as set and a later
        // call does not replace it. Both "data.win" and "/data.win" end here.
        g_workingDirectory = String_Duplicate("");
        return;
    }
    // The separator is kept: for "/games/demo/data.win" it stands at offset 11, so n is 12 and the
    // result is "/games/demo/".
    size_t n = size_t(sep - path) + 1;
    // One byte more than the text for the terminator, which memcpy does not write and the line
    // after it adds.
    g_workingDirectory = static_cast<char*>(MM_Alloc(n + 1, false));
    std::memcpy(g_workingDirectory, path, n);
    g_workingDirectory[n] = '\0';
    DebugConsole->Output("#########################################################################\n");
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory);
    DebugConsole->Output("#########################################################################\n");
}

// Does not answer null. The pointer belongs to this file and must not be used after
// WorkingDirectory_Free.
const char* WorkingDirectory_Get()
{
    return g_workingDirectory ? g_workingDirectory : "";
}

void WorkingDirectory_Free()
{
    MemoryManager_Free(g_workingDirectory);
    // Resetting to null allows WorkingDirectory_Init to set a new directory and makes the readers
    // answer the empty text until then.
    g_workingDirectory = nullptr;
}
