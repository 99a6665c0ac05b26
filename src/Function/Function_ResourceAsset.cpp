// The resource built-ins of the resources that are not drawn: legacy sounds, paths, scripts, time
// lines, objects and template rooms, the asset lookups by name and script_execute. Handlers are
// thin: they test that the resource exists and call its own operation.
// Argument rules: indexes and other integers are the argument's number rounded to nearest (ties to
// even) unless a row truncates; a flag is true from 0.5; a text argument that is no string reads as
// "". Handlers that answer set their default answer before any test: existence tests 0, name
// getters "", numeric getters -1; a missing resource then does nothing further.
// Depends on the resource tables (Sound, Path, Script, TimeLine, Object, Room), the audio engine's
// lookups, the constant table and the error reporter. Main thread only.
#include "Background/Background_Main.h"
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Font/Font_Readers.h"
#include "Function/Function_Resource.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Path/Path_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Readers.h"
#include "Sprite/Sprite_Readers.h"
#include "TimeLine/TimeLine_Main.h"
#include "TimeLine/TimeLine_Readers.h"

#include <algorithm>

namespace
{
// Gives the handlers the one signature that BuiltinHandler asks for, so that a table row can point
// at them. Self, other and argc are named because a few bodies use them, as F_ScriptExecute does.
// Both macros are undefined again after the last handler.
#define RESOURCE_BUILTIN(name) void name(Value& result, CInstance* self, CInstance* other, int argc, Value* args)
// A comma expression without a closing semicolon, so a handler that gives no answer can add a cast
// of result behind it. The casts only stop warnings about unused parameters; a body may still read
// argc afterwards.
#define UNUSED_CALL (void)self, (void)other, (void)argc

// Neither this reader nor the ones below compare k with argc. The count in the handler's table row
// must therefore cover the highest k it reads: F_RoomSetView reads args[15] and its row says 16.
double Real(const Value* args, int k)
{
    return Value_AsReal(args[k]);
}
// 2.7 gives 3, 2.5 gives 2 and 3.5 gives 4.
int32_t Int(const Value* args, int k)
{
    return Real_ToInt32Round(Value_AsReal(args[k]));
}
// 2.7 gives 2 here where Int gives 3. Used for an object's depth and for both indexes of
// object_set_parent; switching those to Int would change what fractional arguments mean.
int32_t Trunc(const Value* args, int k)
{
    return Real_TruncToInt32OrMin(Value_AsReal(args[k]));
}
// Narrowing to float keeps about seven digits: 16777217 becomes 16777216.
float Single(const Value* args, int k)
{
    return static_cast<float>(Value_AsReal(args[k]));
}
// 0.5 is true; 0.49 and each negative number, -1 included, are false.
bool Flag(const Value* args, int k)
{
    return Value_AsReal(args[k]) >= 0.5;
}
// The result is not null, so callers pass it on without a test. It points into the argument itself
// and must not be kept or freed.
const char* Text(const Value* args, int k)
{
    return Value_IsString(args[k]) && args[k].str ? args[k].str : "";
}
// Both replace an answer set earlier (a default text must not leak).
void SetReal(Value& result, double d)
{
    Value_Release(result);
    Value_SetReal(result, d);
}
void SetText(Value& result, const char* text)
{
    // The old answer is released first, so text must not point into the result's own payload.
    Value_Release(result);
    Value_SetString(result, text ? text : "");
}

// --- Legacy sounds ------------------------------------------------------------------------------
// With the audio engine in use the existence test and the name come from its assets; everything
// else reads or changes the legacy table only.

RESOURCE_BUILTIN(F_SoundExists)
{
    UNUSED_CALL;
    int32_t index = Int(args, 0);
    // The same script index is looked up in one of two tables, depending on g_UseNewAudio; the
    // tables are not searched one after the other.
    SetReal(result, (g_UseNewAudio ? Audio_Exists(index) : Sound_Exists(index)) ? 1 : 0);
}
RESOURCE_BUILTIN(F_SoundGetName)
{
    UNUSED_CALL;
    SetText(result, "");
    int32_t index = Int(args, 0);
    if (g_UseNewAudio)
    {
        // This text is not freed, unlike the legacy one below, which Sound_GetName hands over to
        // the caller.
        SetText(result, Audio_GetName(index));
        return;
    }
    // Ownership comes with the pointer: it is freed here once SetText has stored the answer. The
    // order matters, and a null name is answered as "" and not freed.
    char* name = Sound_GetName(index);
    SetText(result, name);
    if (name) MemoryManager_Free(name);
}
RESOURCE_BUILTIN(F_SoundGetKind)
{
    UNUSED_CALL;
    SetReal(result, -1);
    // Two tests in a row: the index must exist, and its data must not be null. If either fails,
    // the -1 set above stands.
    CSound* sound = Sound_Exists(Int(args, 0)) ? Sound_Data(Int(args, 0)) : nullptr;
    if (sound) SetReal(result, sound->kind);
}
RESOURCE_BUILTIN(F_SoundGetPreload)
{
    UNUSED_CALL;
    SetReal(result, -1);
    CSound* sound = Sound_Exists(Int(args, 0)) ? Sound_Data(Int(args, 0)) : nullptr;
    if (sound) SetReal(result, sound->preload ? 1 : 0);
}
RESOURCE_BUILTIN(F_SoundDiscard)
{
    UNUSED_CALL, (void)result;
    // With the audio engine in use the call does nothing, not even report a missing sound.
    if (g_UseNewAudio) return;
    CSound* sound = Sound_Exists(Int(args, 0)) ? Sound_Data(Int(args, 0)) : nullptr;
    if (sound) sound->FreeHardwareSound();
}
RESOURCE_BUILTIN(F_SoundRestore)
{
    UNUSED_CALL, (void)result;
    if (g_UseNewAudio) return;
    CSound* sound = Sound_Exists(Int(args, 0)) ? Sound_Data(Int(args, 0)) : nullptr;
    if (sound) sound->CreateHardwareSound();
}
RESOURCE_BUILTIN(F_SoundAdd)
{
    UNUSED_CALL;
    // Leaves without an answer: the result stays as the caller passed it in.
    if (g_UseNewAudio) return;
    SetReal(result, Sound_Add(Text(args, 0), Int(args, 1), Flag(args, 2)));
}
RESOURCE_BUILTIN(F_SoundReplace)
{
    UNUSED_CALL;
    if (g_UseNewAudio) return;
    int32_t index = Int(args, 0);
    // Tested before Sound_Replace is called so that the script gets a message of its own. On this
    // path the result is not set.
    if (!Sound_Exists(index))
    {
        Error_ReportRuntime("Trying to replace non-existing sound.", false);
        return;
    }
    SetReal(result, Sound_Replace(index, Text(args, 1), Int(args, 2), Flag(args, 3)) ? 1 : 0);
}
RESOURCE_BUILTIN(F_SoundDelete)
{
    UNUSED_CALL;
    if (g_UseNewAudio) return;
    int32_t index = Int(args, 0);
    if (!Sound_Exists(index))
    {
        Error_ReportRuntime("Trying to delete non-existing sound.", false);
        return;
    }
    SetReal(result, Sound_Delete(index) ? 1 : 0);
}

// --- Paths --------------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_PathExists)
{
    UNUSED_CALL;
    SetReal(result, Path_Exists(Int(args, 0)) ? 1 : 0);
}
RESOURCE_BUILTIN(F_PathGetName)
{
    UNUSED_CALL;
    // No existence test is needed: SetText turns a null name into "". The name getters of scripts,
    // time lines, objects and rooms work the same way.
    SetText(result, Path_GetName(Int(args, 0)));
}
// A getter of one path property: -1 for a missing path.
template <double (*Get)(const CPath&)> RESOURCE_BUILTIN(F_PathGet)
{
    // Get is a template argument because a table row holds only a plain handler:
    // F_PathGet<PathLength> and F_PathGet<PathKind> are two separate functions with the same
    // lookup and default. A new property needs one small getter and one row.
    UNUSED_CALL;
    SetReal(result, -1);
    if (const CPath* path = Path_Get(Int(args, 0))) SetReal(result, Get(*path));
}
double PathLength(const CPath& p)
{
    return p.GetLength();
}
double PathKind(const CPath& p)
{
    return p.GetKind();
}
double PathClosed(const CPath& p)
{
    return p.GetClosed() ? 1 : 0;
}
double PathPrecision(const CPath& p)
{
    return p.GetPrecision();
}
double PathNumber(const CPath& p)
{
    return p.GetNumber();
}
// Control point n: 0 x, 1 y, 2 speed.
template <int Field> RESOURCE_BUILTIN(F_PathGetPoint)
{
    UNUSED_CALL;
    SetReal(result, -1);
    const CPath* path = Path_Get(Int(args, 0));
    if (path == nullptr) return;
    // The point number is rounded and handed on without a range test here, so GetPoint is what
    // decides about a number outside the path.
    PathControlPoint p = path->GetPoint(Int(args, 1));
    // Field is fixed when the template is instantiated, and any value besides 0 and 1 selects the
    // speed.
    SetReal(result, Field == 0 ? p.x : Field == 1 ? p.y : p.speed);
}
// The position at a fraction of the length: 0 x, 1 y, 2 speed.
template <int Field> RESOURCE_BUILTIN(F_PathGetAt)
{
    UNUSED_CALL;
    SetReal(result, -1);
    const CPath* path = Path_Get(Int(args, 0));
    if (path == nullptr) return;
    // The fraction must be read with Real: Int would round 0.5, the middle of the path, to 0 and
    // so give its start.
    PathPoint p = path->GetPosition(Real(args, 1));
    SetReal(result, Field == 0 ? p.x : Field == 1 ? p.y : p.speed);
}
RESOURCE_BUILTIN(F_PathSetKind)
{
    UNUSED_CALL, (void)result;
    // A missing path is skipped without a message, and so it is in the other setters and point
    // operations below that test the pointer in this way.
    if (CPath* path = Path_Get(Int(args, 0))) path->SetKind(Int(args, 1));
}
RESOURCE_BUILTIN(F_PathSetClosed)
{
    UNUSED_CALL, (void)result;
    if (CPath* path = Path_Get(Int(args, 0))) path->SetClosed(Flag(args, 1));
}
RESOURCE_BUILTIN(F_PathSetPrecision)
{
    UNUSED_CALL, (void)result;
    if (CPath* path = Path_Get(Int(args, 0))) path->SetPrecision(Int(args, 1));
}
RESOURCE_BUILTIN(F_PathAdd)
{
    UNUSED_CALL, (void)args;
    SetReal(result, Path_Add());
}
RESOURCE_BUILTIN(F_PathDuplicate)
{
    UNUSED_CALL;
    SetReal(result, 0);
    int32_t index = Int(args, 0);
    // Duplicating a missing path reports and keeps the 0 set above, not the -1 that the path
    // getters use.
    if (!Path_Exists(index))
    {
        Error_ReportRuntime("Trying to duplicate non-existing path.", false);
        return;
    }
    SetReal(result, Path_Duplicate(index));
}
RESOURCE_BUILTIN(F_PathAssign)
{
    UNUSED_CALL, (void)result;
    // Both indexes are left to Path_Assign to judge, so the same message covers whatever made it
    // fail.
    if (!Path_Assign(Int(args, 0), Int(args, 1))) Error_ReportRuntime("Error assigning a path.", false);
}
RESOURCE_BUILTIN(F_PathAppend)
{
    UNUSED_CALL, (void)result;
    CPath* path = Path_Get(Int(args, 0));
    const CPath* appended = Path_Get(Int(args, 1));
    // The receiving path is tested first: if both are missing, only the first message appears.
    // Nothing stops a script from naming one path twice, so Append can be given the very object it
    // is called on.
    if (path == nullptr)
        Error_ReportRuntime("Appending to non-existing path.", false);
    else if (appended == nullptr)
        Error_ReportRuntime("Appending a non-existing path.", false);
    else
        path->Append(appended);
}
RESOURCE_BUILTIN(F_PathDelete)
{
    UNUSED_CALL;
    int32_t index = Int(args, 0);
    if (!Path_Exists(index))
    {
        // The answer is set only after the index has been read, and before the report, so a failed
        // delete answers 0.
        SetReal(result, 0);
        Error_ReportRuntime("Trying to delete non-existing path.", false);
        return;
    }
    SetReal(result, Path_Delete(index) ? 1 : 0);
}
RESOURCE_BUILTIN(F_PathAddPoint)
{
    UNUSED_CALL, (void)result;
    // Arguments 1 to 3 are handed on in order as x, y and speed. The insert and change operations
    // below take the point number first, which moves these three one place on.
    if (CPath* path = Path_Get(Int(args, 0))) path->AddPoint(Single(args, 1), Single(args, 2), Single(args, 3));
}
RESOURCE_BUILTIN(F_PathInsertPoint)
{
    UNUSED_CALL, (void)result;
    if (CPath* path = Path_Get(Int(args, 0)))
        path->InsertPoint(Int(args, 1), Single(args, 2), Single(args, 3), Single(args, 4));
}
RESOURCE_BUILTIN(F_PathChangePoint)
{
    UNUSED_CALL, (void)result;
    if (CPath* path = Path_Get(Int(args, 0)))
        path->ChangePoint(Int(args, 1), Single(args, 2), Single(args, 3), Single(args, 4));
}
RESOURCE_BUILTIN(F_PathDeletePoint)
{
    UNUSED_CALL, (void)result;
    if (CPath* path = Path_Get(Int(args, 0))) path->DeletePoint(Int(args, 1));
}
template <void (CPath::*Op)()> RESOURCE_BUILTIN(F_PathDo)
{
    UNUSED_CALL, (void)result;
    // Op is a pointer to a member function fixed per row, so the path operations without further
    // arguments, such as Reverse and Mirror, share this one lookup.
    if (CPath* path = Path_Get(Int(args, 0))) (path->*Op)();
}
RESOURCE_BUILTIN(F_PathRotate)
{
    UNUSED_CALL, (void)result;
    if (CPath* path = Path_Get(Int(args, 0))) path->Rotate(Single(args, 1));
}
RESOURCE_BUILTIN(F_PathRescale)
{
    UNUSED_CALL, (void)result;
    if (CPath* path = Path_Get(Int(args, 0))) path->Rescale(Single(args, 1), Single(args, 2));
}
RESOURCE_BUILTIN(F_PathShift)
{
    UNUSED_CALL, (void)result;
    if (CPath* path = Path_Get(Int(args, 0))) path->Shift(Single(args, 1), Single(args, 2));
}

// --- Scripts ------------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_ScriptExists)
{
    UNUSED_CALL;
    SetReal(result, 0);
    // Reads its index through Arg_GetInt32 and not through Int like its neighbours; the answer 0
    // is already in place before the argument is read.
    SetReal(result, Script_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
RESOURCE_BUILTIN(F_ScriptGetName)
{
    UNUSED_CALL;
    SetText(result, Script_GetName(Int(args, 0)));
}
RESOURCE_BUILTIN(F_ScriptGetText)
{
    UNUSED_CALL;
    SetText(result, "");
    // A missing script keeps the "" set above; an existing one with a null text is turned into ""
    // by SetText.
    if (const CScript* script = Script_Get(Int(args, 0))) SetText(result, script->GetText());
}
RESOURCE_BUILTIN(F_ScriptExecute)
{
    // The row registers -1 as its count, so an empty argument list has to be handled here. It and
    // a non-number both become index -1 and end in the report below if no such script exists.
    int32_t index = argc > 0 && Value_IsReal(args[0]) ? Int(args, 0) : -1;
    if (!Script_Exists(index))
    {
        Error_ReportRuntime("Trying to execute non-existing script.", false);
        return;
    }
    // Script_Perform copies the arguments into the script's slots and saves, sets and restores
    // argument_count around the call.
    int32_t count = std::min(argc - 1, SCRIPT_ARGUMENT_SLOTS - 1);
    // A local receives the answer, so the caller's result stays as it is until the script has
    // ended and its errors are dealt with.
    Value scriptResult = Value_MakeUndefined();
    // Cleared before the call so that a set flag afterwards comes from this script and not from
    // something earlier.
    CodeErrorPending = false;
    // The script's own index is dropped from the list: script_execute(s, 1, 2, 3) arrives with
    // argc 4, so count is 3 and args + 1 points at the 1. Arguments beyond SCRIPT_ARGUMENT_SLOTS -
    // 1 are cut off by the min above.
    Script_Perform(index, self, other, count, scriptResult, args + 1);
    if (CodeErrorPending)
    {
        // The script's own failure: report it again here, without ending the caller's code.
        Error_ReportRuntime(CodeErrorText ? CodeErrorText : "", false);
        // Cleared again after the report; a flag left set would make the caller's code look failed
        // too.
        CodeErrorPending = false;
    }
    // The old payload must go before the plain assignment below overwrites it. scriptResult must
    // not be released afterwards, since result now holds the same payload.
    Value_Release(result);
    result = scriptResult; // moved: the local gives up its payload
}

// --- Time lines ---------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_TimeLineExists)
{
    UNUSED_CALL;
    SetReal(result, TimeLine_Exists(Int(args, 0)) ? 1 : 0);
}
RESOURCE_BUILTIN(F_TimeLineGetName)
{
    UNUSED_CALL;
    SetText(result, TimeLine_GetName(Int(args, 0)));
}
RESOURCE_BUILTIN(F_TimeLineAdd)
{
    UNUSED_CALL, (void)args;
    SetReal(result, TimeLine_Add());
}
RESOURCE_BUILTIN(F_TimeLineDelete)
{
    UNUSED_CALL;
    // 0 is the answer for a missing time line as well as for a delete that TimeLine_Delete
    // refuses; only the first also gives a message.
    SetReal(result, 0);
    int32_t index = Int(args, 0);
    if (!TimeLine_Exists(index))
    {
        Error_ReportRuntime("Trying to delete non-existing timeline.", false);
        return;
    }
    SetReal(result, TimeLine_Delete(index) ? 1 : 0);
}
RESOURCE_BUILTIN(F_TimeLineMomentClear)
{
    UNUSED_CALL, (void)result;
    if (CTimeLine* line = TimeLine_Get(Int(args, 0))) line->DeleteMoment(Int(args, 1));
}
RESOURCE_BUILTIN(F_TimeLineClear)
{
    UNUSED_CALL, (void)result;
    if (CTimeLine* line = TimeLine_Get(Int(args, 0))) line->Clear();
}
RESOURCE_BUILTIN(F_TimeLineSize)
{
    UNUSED_CALL;
    // Sets no default: for a missing time line the result stays as the caller passed it in.
    if (const CTimeLine* line = TimeLine_Get(Int(args, 0))) SetReal(result, line->GetCount());
}
RESOURCE_BUILTIN(F_TimeLineMaxMoment)
{
    UNUSED_CALL;
    const CTimeLine* line = TimeLine_Get(Int(args, 0));
    // Takes the time of the last moment as the greatest, which holds only while the moments are
    // kept in rising order of time. A time line without moments answers 0, and the test on the
    // count keeps GetTime from being asked for index -1.
    if (line) SetReal(result, line->GetCount() > 0 ? line->GetTime(line->GetCount() - 1) : 0);
}
RESOURCE_BUILTIN(F_TimeLineMomentAddScript)
{
    UNUSED_CALL, (void)result;
    CTimeLine* line = TimeLine_Get(Int(args, 0));
    if (line == nullptr) return;
    int32_t time = Int(args, 1), script = Int(args, 2);
    // Keeps one moment per time: adding a script at time 30 a second time replaces the script of
    // the existing moment and leaves the count unchanged.
    if (line->FindMoment(time) < 0)
        line->AddMoment(time, script);
    else
        line->SetMomentScript(time, script);
}
// Built-ins that only say they are gone.
template <const char* Line> RESOURCE_BUILTIN(F_Deprecated)
{
    // The name keeps its row in the table although nothing is done, because removing the row would
    // shift the index of each row after it.
    UNUSED_CALL, (void)result, (void)args;
    DebugConsole->Output("%s", Line);
}
// Named arrays, because a string literal cannot serve as the template argument Line.
constexpr char kTimeLineMomentAdd[] = "timeline_moment_add :: deprecated function\n";
constexpr char kObjectEventAdd[] = "object_event_add :: deprecated function\n";

// --- Objects ------------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_ObjectExists)
{
    UNUSED_CALL;
    SetReal(result, Object_Exists(Int(args, 0)) ? 1 : 0);
}
RESOURCE_BUILTIN(F_ObjectGetName)
{
    UNUSED_CALL;
    SetText(result, Object_GetName(Int(args, 0)));
}
RESOURCE_BUILTIN(F_ObjectAdd)
{
    UNUSED_CALL, (void)args;
    SetReal(result, Object_Add());
}
// Object_Delete detaches the instances in the object's lists; those outside every list (in rooms
// not being played, deactivated, or made in templates) lose their pointer here. The object is gone:
// its address is only compared.
void ForgetDeletedObject(const CObject* object)
{
    // Run_Room and the live rooms may overlap. Visiting a room twice does no harm, since the
    // second pass finds the pointers already cleared.
    auto forget = [object](CRoom* room)
    {
        if (room == nullptr) return;
        // Deactivated instances are linked through activeNext as well, so one loop body can walk
        // both lists.
        for (InstanceList* list : {&room->instances, &room->deactivated})
            for (CInstance* i = list->first; i; i = i->activeNext)
            {
                if (i->object == object) i->object = nullptr;
                // Cleared on its own test, because an instance that has changed its object can
                // still remember the deleted one here.
                if (i->previous_object == object) i->previous_object = nullptr;
            }
    };
    forget(Run_Room);
    for (int32_t r = 0; r < Run_LiveRoomCount(); ++r)
        forget(Run_GetLiveRoom(r));
    for (int32_t r = 0; r < Room_Count(); ++r)
        forget(Room_Get(r));
}
RESOURCE_BUILTIN(F_ObjectDelete)
{
    UNUSED_CALL;
    SetReal(result, 0);
    int32_t index = Int(args, 0);
    if (!Object_Exists(index))
    {
        Error_ReportRuntime("Trying to delete non-existing object.", false);
        return;
    }
    // The address has to be fetched before the delete, while the index still leads to the object.
    const CObject* object = Object_GetByIndex(index);
    bool deleted = Object_Delete(index);
    // Only a delete that succeeded clears the pointers; after a refused one the object lives on
    // and its instances still need it.
    if (deleted) ForgetDeletedObject(object);
    SetReal(result, deleted ? 1 : 0);
}
RESOURCE_BUILTIN(F_ObjectEventClear)
{
    UNUSED_CALL, (void)result;
    CObject* object = Object_GetByIndex(Int(args, 0));
    if (object == nullptr) return;
    // Arguments 1 and 2 together select the event. If the object has none for them, nothing
    // changes and the lists are not rebuilt.
    CEvent* event = object->GetEvent(Int(args, 1), Int(args, 2));
    if (event == nullptr) return;
    event->Clear();
    // The lists over all objects must follow a changed event, as they must follow a changed parent
    // in F_ObjectSetParent.
    ObjectLists_Build();
}
// A getter of one object field: -1 for a missing object.
template <double (*Get)(const CObject&)> RESOURCE_BUILTIN(F_ObjectGet)
{
    // The same pattern as F_PathGet: the lookup and the -1 live here and each field adds one small
    // getter, including the instantiations of ObjectFlag.
    UNUSED_CALL;
    SetReal(result, -1);
    if (const CObject* object = Object_GetByIndex(Int(args, 0))) SetReal(result, Get(*object));
}
double ObjectSprite(const CObject& o)
{
    return o.spriteIndex;
}
double ObjectDepth(const CObject& o)
{
    return o.depth;
}
double ObjectMask(const CObject& o)
{
    return o.maskIndex;
}
double ObjectParent(const CObject& o)
{
    return o.parentIndex;
}
// Bit is a mask and not a bit number. The test turns whatever value the masked bit has into 1, so
// scripts see only 0 or 1.
template <uint32_t Bit> double ObjectFlag(const CObject& o)
{
    return (o.flags & Bit) ? 1 : 0;
}
double ObjectPhysics(const CObject& o)
{
    return o.usesPhysics ? 1 : 0;
}
RESOURCE_BUILTIN(F_ObjectIsAncestor)
{
    UNUSED_CALL;
    SetReal(result, -1);
    CObject* object = Object_GetByIndex(Int(args, 0));
    // Three answers are possible: -1 if the object itself is missing, else 1 or 0. The second
    // index is not tested for existence.
    if (object) SetReal(result, object->HasAncestor(Int(args, 1)) ? 1 : 0);
}
RESOURCE_BUILTIN(F_ObjectSetSprite)
{
    UNUSED_CALL, (void)result;
    // The index is stored without a test that such a sprite exists. Only the object record is
    // changed here; instances already made are not visited.
    if (CObject* object = Object_GetByIndex(Int(args, 0))) object->spriteIndex = Int(args, 1);
}
RESOURCE_BUILTIN(F_ObjectSetMask)
{
    UNUSED_CALL, (void)result;
    if (CObject* object = Object_GetByIndex(Int(args, 0))) object->maskIndex = Int(args, 1);
}
RESOURCE_BUILTIN(F_ObjectSetDepth)
{
    UNUSED_CALL, (void)result;
    // Cut towards zero: 10.9 is stored as 10 and -10.9 as -10, where rounding would give 11 and
    // -11.
    if (CObject* object = Object_GetByIndex(Int(args, 0))) object->depth = Trunc(args, 1);
}
template <uint32_t Bit> RESOURCE_BUILTIN(F_ObjectSetFlag)
{
    UNUSED_CALL, (void)result;
    CObject* object = Object_GetByIndex(Int(args, 0));
    if (object == nullptr) return;
    // Only Bit is set or cleared, so solid, visible and persistent, which share the flags word, do
    // not disturb one another.
    if (Flag(args, 1))
        object->flags |= Bit;
    else
        object->flags &= ~Bit;
}
RESOURCE_BUILTIN(F_ObjectSetParent)
{
    UNUSED_CALL, (void)result;
    int32_t index = Trunc(args, 0), parent = Trunc(args, 1);
    CObject* object = Object_GetByIndex(index);
    // An object named as its own parent is ignored without a message. This has to come before the
    // ancestor test, which looks only at the new parent's line.
    if (parent == index || object == nullptr) return;
    if (parent >= 0)
    {
        if (!Object_Exists(parent))
        {
            Error_ReportRuntime("Setting a non-existing parent.", false);
            return;
        }
        CObject* newParent = Object_GetByIndex(parent);
        // Looks upwards from the new parent. If object 1 already has parent 2, then giving 2 the
        // parent 1 finds 2 among the ancestors of 1 and is refused; otherwise a walk up the
        // parents would go round without end.
        if (newParent->HasAncestor(index))
        {
            Error_ReportRuntime("Creating a cycle in the parent relation.", false);
            return;
        }
    }
    // No parent: the pointer goes with the index, or events would still be inherited through it.
    object->SetParent(parent >= 0 ? parent : -1);
    // Reached only when the parent was really set; the refused cases above return before it and
    // leave both the parent and the lists as they were.
    ObjectLists_Build();
}

// --- Rooms --------------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_RoomExists)
{
    UNUSED_CALL;
    SetReal(result, Room_Exists(Int(args, 0)) ? 1 : 0);
}
RESOURCE_BUILTIN(F_RoomGetName)
{
    UNUSED_CALL;
    SetText(result, Room_GetName(Int(args, 0)));
}
// The template room named by the first argument, or null when there is none.
CRoom* TemplateRoom(const Value* args)
{
    // Asks Room_Exists first so that a bad index does not reach Room_Get. The setters below treat
    // the null as nothing to do and give no message.
    int32_t index = Int(args, 0);
    return Room_Exists(index) ? Room_Get(index) : nullptr;
}
RESOURCE_BUILTIN(F_RoomSetWidth)
{
    UNUSED_CALL, (void)result;
    if (CRoom* room = TemplateRoom(args)) room->width = Int(args, 1);
}
RESOURCE_BUILTIN(F_RoomSetHeight)
{
    UNUSED_CALL, (void)result;
    if (CRoom* room = TemplateRoom(args)) room->height = Int(args, 1);
}
RESOURCE_BUILTIN(F_RoomSetCaption)
{
    UNUSED_CALL, (void)result;
    // Text gives "" for an argument that is no string, so such a call empties the caption instead
    // of passing a null on.
    if (CRoom* room = TemplateRoom(args)) room->SetCaption(Text(args, 1));
}
RESOURCE_BUILTIN(F_RoomSetPersistent)
{
    UNUSED_CALL, (void)result;
    if (CRoom* room = TemplateRoom(args)) room->persistent = Flag(args, 1);
}
RESOURCE_BUILTIN(F_RoomSetCode)
{
    UNUSED_CALL, (void)result;
    if (CRoom* room = TemplateRoom(args)) room->SetCode(Text(args, 1));
}
RESOURCE_BUILTIN(F_RoomSetBackgroundColour)
{
    UNUSED_CALL, (void)result;
    CRoom* room = TemplateRoom(args);
    if (room == nullptr) return;
    room->colour = Int(args, 1);
    // The colour is stored even if this flag turns its drawing off.
    room->show_colour = Flag(args, 2);
}
RESOURCE_BUILTIN(F_RoomSetBackground)
{
    UNUSED_CALL, (void)result;
    CRoom* room = TemplateRoom(args);
    int32_t layer = Int(args, 1);
    // The layer indexes the backgrounds array directly, so it must lie within 0 to 7 before the
    // reference below is taken.
    if (room == nullptr || layer < 0 || layer > 7) return;
    RoomBackground& b = room->backgrounds[layer];
    b.visible = Flag(args, 2);
    b.foreground = Flag(args, 3);
    b.index = Int(args, 4);
    b.x = Single(args, 5);
    b.y = Single(args, 6);
    b.htiled = Flag(args, 7);
    b.vtiled = Flag(args, 8);
    b.hspeed = Single(args, 9);
    b.vspeed = Single(args, 10);
    b.alpha = Single(args, 11);
    // The function has no scale arguments, so a call puts both scales back to 1 whatever they were
    // before.
    b.xscale = b.yscale = 1.0f;
}
RESOURCE_BUILTIN(F_RoomSetView)
{
    UNUSED_CALL, (void)result;
    CRoom* room = TemplateRoom(args);
    int32_t view = Int(args, 1);
    // Views are numbered 0 to 7 like the background layers; a view outside that is ignored without
    // a message.
    if (room == nullptr || view < 0 || view > 7) return;
    RoomView& v = room->views[view];
    v.visible = Flag(args, 2);
    // The view rectangle is held as float but goes through Int first, so it stays on whole
    // numbers: 10.6 is stored as 11. The port, border and speed values below are stored as
    // integers directly.
    v.xview = static_cast<float>(Int(args, 3));
    v.yview = static_cast<float>(Int(args, 4));
    v.wview = static_cast<float>(Int(args, 5));
    v.hview = static_cast<float>(Int(args, 6));
    v.xport = Int(args, 7);
    v.yport = Int(args, 8);
    v.wport = Int(args, 9);
    v.hport = Int(args, 10);
    v.hborder = Int(args, 11);
    v.vborder = Int(args, 12);
    v.hspeed = Int(args, 13);
    v.vspeed = Int(args, 14);
    // Kept as a bare index; no test is made that the object exists.
    v.object = Int(args, 15);
}
RESOURCE_BUILTIN(F_RoomSetViewEnabled)
{
    UNUSED_CALL, (void)result;
    if (CRoom* room = TemplateRoom(args)) room->views_enabled = Flag(args, 1);
}
RESOURCE_BUILTIN(F_RoomAdd)
{
    UNUSED_CALL, (void)args;
    SetReal(result, Room_Add());
}
RESOURCE_BUILTIN(F_RoomDuplicate)
{
    UNUSED_CALL;
    SetReal(result, 0);
    int32_t index = Int(args, 0);
    // Reports before anything is copied and leaves the answer at the 0 set above.
    if (!Room_Exists(index))
    {
        Error_ReportRuntime("Trying to duplicate non-existing room.", false);
        return;
    }
    SetReal(result, Room_Duplicate(index));
}
RESOURCE_BUILTIN(F_RoomAssign)
{
    UNUSED_CALL, (void)result;
    if (!Room_Assign(Int(args, 0), Int(args, 1))) Error_ReportRuntime("Error assigning a room.", false);
}
RESOURCE_BUILTIN(F_RoomInstanceAdd)
{
    UNUSED_CALL;
    SetReal(result, -1);
    // The object index in argument 3 is handed on untested. Without the room the answer stays -1
    // and no message appears.
    if (CRoom* room = TemplateRoom(args))
        SetReal(result, room->AddInstanceRecord(Single(args, 1), Single(args, 2), Int(args, 3)));
}
RESOURCE_BUILTIN(F_RoomInstanceClear)
{
    UNUSED_CALL, (void)result;
    if (CRoom* room = TemplateRoom(args)) room->ClearInstanceRecords();
}
// room_tile_add and room_tile_add_ext: the background is tested before the room.
void AddTileRecord(Value& result, const Value* args, float xscale, float yscale, uint32_t colour)
{
    // Covers both a missing background, which is reported, and a missing room, which is not. The
    // scales and the colour come as parameters because only the longer form has arguments for
    // them.
    SetReal(result, -1);
    int32_t background = Int(args, 1);
    if (!Background_Exists(background))
    {
        Error_ReportRuntime("Background does not exist.", false);
        return;
    }
    CRoom* room = TemplateRoom(args);
    if (room == nullptr) return;
    SetReal(result, room->AddTileRecord(background, Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5),
                                        Single(args, 6), Single(args, 7), Single(args, 8), xscale, yscale, colour));
}
RESOURCE_BUILTIN(F_RoomTileAdd)
{
    UNUSED_CALL;
    // The shorter form has nine arguments, so it fills in unit scale and opaque white: alpha 255
    // in the top byte and FFFFFF below it.
    AddTileRecord(result, args, 1.0f, 1.0f, 0xFFFFFFFFu);
}
RESOURCE_BUILTIN(F_RoomTileAddExt)
{
    UNUSED_CALL;
    double alpha = std::clamp(Real(args, 11), 0.0, 1.0); // NaN reads as 0 below
    // The multiplication is cut, not rounded: 0.5 gives 127.5, stored as 127, and the colour
    // becomes 0x7FFFFFFF. An alpha of 1 gives 255 and so the same colour that F_RoomTileAdd uses.
    uint32_t alphaByte = alpha >= 0.0 ? static_cast<uint32_t>(alpha * 255.0) : 0u;
    AddTileRecord(result, args, Single(args, 9), Single(args, 10), (alphaByte << 24) | 0xFFFFFFu);
}
RESOURCE_BUILTIN(F_RoomTileClear)
{
    UNUSED_CALL, (void)result;
    if (CRoom* room = TemplateRoom(args)) room->ClearTileRecords();
}

// --- Assets -------------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_AssetGetIndex)
{
    UNUSED_CALL;
    SetReal(result, -1);
    // The answer -1 for no match is also given for a wrong count or kind, without a message.
    if (argc != 1 || !Value_IsString(args[0])) return;
    Value found = Value_MakeUndefined();
    // The lookup goes through the constant table, not through the separate Find functions that
    // F_AssetGetType uses.
    if (Constant_Resolve(Text(args, 0), found))
    {
        Value_Release(result);
        // Handed over without a copy, so found must not be released on this path; only the failed
        // lookup below releases it.
        result = found;
        return;
    }
    Value_Release(found);
}
// Only the sign of the answer has a meaning: a legacy sound gives 0 and not its index, else the
// audio engine's own search decides. This lets F_AssetGetType treat both kinds of sound as one.
int32_t SoundOrAudioFind(const char* name)
{
    return Sound_Find(name) >= 0 ? 0 : Audio_Find(name);
}
RESOURCE_BUILTIN(F_AssetGetType)
{
    UNUSED_CALL;
    SetReal(result, -1);
    if (argc != 1 || !Value_IsString(args[0])) return;
    // The kinds in the order they are tried, with the number each answers.
    static const struct
    {
        int32_t (*find)(const char*);
        int32_t type;
    } kKinds[] = {{Object_Find, 0},     {Sprite_Find, 1}, {SoundOrAudioFind, 2}, {Background_Find, 4},
                  {Path_Find, 5},       {Font_Find, 7},   {TimeLine_Find, 8},    {Script_Find, 6},
                  {Room_Find, 3}};
    const char* name = Text(args, 0);
    // The first kind that knows the name wins, so the table order settles names used twice: one
    // shared by a sprite and a room answers 1, because sprites are tried before rooms. The type
    // numbers do not follow this order.
    for (const auto& k : kKinds)
        if (k.find(name) >= 0)
        {
            SetReal(result, k.type);
            return;
        }
}
#undef UNUSED_CALL
#undef RESOURCE_BUILTIN

// One table row. argCount is passed on at registration and must match what the handler reads,
// since the argument readers above do not test it.
struct ResourceBuiltin
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

// The registration order is fixed: scripts compiled against it call these by table index. The
// sound rows sit between the background and the font rows; the others follow the font rows.
const ResourceBuiltin kSoundRows[] = {
    {"sound_exists", F_SoundExists, 1},         {"sound_get_name", F_SoundGetName, 1},
    {"sound_name", F_SoundGetName, 1},          {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1}, {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},       {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},       {"sound_delete", F_SoundDelete, 1},
};
// A row added or removed here moves every built-in registered after it, the font rows included;
// the build stops until the number is changed on purpose.
static_assert(sizeof(kSoundRows) / sizeof(kSoundRows[0]) == 10, "the legacy sound rows are 10");

// Some handlers appear under two names, such as path_get_name and path_name. Each name takes a
// table index of its own, so a second name is no spare row that can be dropped. Rows with other
// template arguments are distinct handlers.
const ResourceBuiltin kAssetRows[] = {
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_name", F_PathGetName, 1},
    {"path_get_length", F_PathGet<PathLength>, 1},
    {"path_get_kind", F_PathGet<PathKind>, 1},
    {"path_get_closed", F_PathGet<PathClosed>, 1},
    {"path_get_precision", F_PathGet<PathPrecision>, 1},
    {"path_get_number", F_PathGet<PathNumber>, 1},
    {"path_get_point_x", F_PathGetPoint<0>, 2},
    {"path_get_point_y", F_PathGetPoint<1>, 2},
    {"path_get_point_speed", F_PathGetPoint<2>, 2},
    {"path_get_x", F_PathGetAt<0>, 2},
    {"path_get_y", F_PathGetAt<1>, 2},
    {"path_get_speed", F_PathGetAt<2>, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathDo<&CPath::ClearPoints>, 1},
    {"path_reverse", F_PathDo<&CPath::Reverse>, 1},
    {"path_mirror", F_PathDo<&CPath::Mirror>, 1},
    {"path_flip", F_PathDo<&CPath::Flip>, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_get_name", F_TimeLineGetName, 1},
    {"timeline_name", F_TimeLineGetName, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
    {"timeline_moment_add", F_Deprecated<kTimeLineMomentAdd>, 3},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_name", F_ObjectGetName, 1},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_add", F_Deprecated<kObjectEventAdd>, 4},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_get_sprite", F_ObjectGet<ObjectSprite>, 1},
    {"object_get_depth", F_ObjectGet<ObjectDepth>, 1},
    {"object_get_mask", F_ObjectGet<ObjectMask>, 1},
    {"object_get_parent", F_ObjectGet<ObjectParent>, 1},
    {"object_get_solid", F_ObjectGet<ObjectFlag<OBJECT_FLAG_SOLID>>, 1},
    {"object_get_visible", F_ObjectGet<ObjectFlag<OBJECT_FLAG_VISIBLE>>, 1},
    {"object_get_persistent", F_ObjectGet<ObjectFlag<OBJECT_FLAG_PERSISTENT>>, 1},
    {"object_get_physics", F_ObjectGet<ObjectPhysics>, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_depth", F_ObjectSetDepth, 2},
    {"object_set_solid", F_ObjectSetFlag<OBJECT_FLAG_SOLID>, 2},
    {"object_set_visible", F_ObjectSetFlag<OBJECT_FLAG_VISIBLE>, 2},
    {"object_set_persistent", F_ObjectSetFlag<OBJECT_FLAG_PERSISTENT>, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
};
// Catches a lost or doubled row, but not two rows that changed places; the order has to be watched
// by hand.
static_assert(sizeof(kAssetRows) / sizeof(kAssetRows[0]) == 95, "the path to asset rows are 95");
} // namespace

// To be called from ResourceBackgroundsFonts_Register between its two blocks of rows. A call from
// anywhere else would change the indexes that follow.
void ResourceSounds_Register()
{
    for (const ResourceBuiltin& b : kSoundRows)
        Code_Function_Add(b.name, b.handler, b.argCount);
}

// Called last by ResourceFunctions_Register, once the sprite, background, sound and font rows are
// in, so the length of those tables decides where these rows begin.
void ResourceAssets_Register()
{
    for (const ResourceBuiltin& b : kAssetRows)
        Code_Function_Add(b.name, b.handler, b.argCount);
}
