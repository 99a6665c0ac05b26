// The time-line table, the TMLN reader, the advance rule of the time-line stage and the
// performing of a moment.
#include "TimeLine/TimeLine_Main.h"

#include "Code/Code_Error.h"
#include "Code/Code_NameTable.h"
#include "Object/Object_Event.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Form.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Readers.h"
#include "TimeLine/TimeLine_Startup.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// An index is a slot number. A null line marks a slot that is deleted or was empty in the data, so
// the other indices stay valid.
struct TimeLineTable
{
    CTimeLine** lines = nullptr;
    CNameTable names; // the slots' names, for TimeLine_Find
    int32_t count = 0;
};
TimeLineTable g_table;

// Moments running (nested through events they perform) and what left the table meanwhile.
int32_t g_momentDepth = 0;
std::vector<CEvent*> g_heldEvents;
std::vector<CTimeLine*> g_heldLines;

void Resize(int32_t count)
{
    // At least one slot is requested, so a count of 0 never turns into a zero-byte reallocation.
    size_t slots = size_t(count > 0 ? count : 1);
    g_table.lines = static_cast<CTimeLine**>(MM_Realloc(g_table.lines, sizeof(CTimeLine*) * slots));
    // New slots start as null, so TimeLine_Exists denies them until a line is stored.
    for (int32_t i = g_table.count; i < count; ++i)
        g_table.lines[i] = nullptr;
    g_table.names.SetLength(count);
    g_table.count = count;
}

// While a moment runs, the line is only set aside, since its event may be the one executing. The
// caller must clear or discard the slot.
void DeleteLine(CTimeLine* line)
{
    if (line == nullptr) return;
    if (g_momentDepth > 0)
        g_heldLines.push_back(line);
    else
        delete line;
}

void FreeHeld()
{
    // Deleting a held time line drops its events at once: no moment runs any more.
    std::vector<CTimeLine*> lines;
    lines.swap(g_heldLines);
    for (CTimeLine* line : lines)
        delete line;
    std::vector<CEvent*> events;
    // These events had already left their lines' lists when they were held, so no line deleted
    // above owns them too.
    events.swap(g_heldEvents);
    for (CEvent* event : events)
        delete event;
}

void FreeAll()
{
    for (int32_t i = 0; i < g_table.count; ++i)
        DeleteLine(g_table.lines[i]);
    MemoryManager_Free(g_table.lines);
    g_table.names.Free();
    g_table = TimeLineTable{};
}

// Performs the moments with from <= time < to in ascending order. The time line is looked up
// again after each moment: the moment may have edited or deleted it.
void PerformAscending(CInstance* instance, int32_t index, double from, double to)
{
    CTimeLine* line = TimeLine_Get(index);
    int32_t i = line ? line->IndexAtOrAfter(from) : 0;
    while (line && i < line->GetCount() && line->GetTime(i) < to)
    {
        // The time is saved because the moment may change the list, after which index i could mean
        // another moment.
        int32_t time = line->GetTime(i);
        TimeLine_PerformMoment(instance, instance, index, i);
        line = TimeLine_Get(index);
        // Resuming by time rather than at i + 1 skips nothing when a moment deletes itself. Times
        // are whole numbers, so time + 1 is the next possible one, and adding in double avoids
        // overflow at the largest int32_t.
        if (line) i = line->IndexAtOrAfter(static_cast<double>(time) + 1.0);
    }
}

// Performs the moments with to < time <= from in descending order.
void PerformDescending(CInstance* instance, int32_t index, double from, double to)
{
    CTimeLine* line = TimeLine_Get(index);
    int32_t i = line ? line->IndexAtOrBefore(from) : -1;
    while (line && i >= 0 && line->GetTime(i) > to)
    {
        int32_t time = line->GetTime(i);
        TimeLine_PerformMoment(instance, instance, index, i);
        line = TimeLine_Get(index);
        // Mirrors the ascending case: after time 5 the search resumes at 4, however the indices
        // have shifted.
        if (line) i = line->IndexAtOrBefore(static_cast<double>(time) - 1.0);
    }
}
} // namespace

void TimeLine_DropAction(TimeLineAction action)
{
    CEvent* event = TimeLineAction_Event(action);
    // A script action is just a number and owns nothing to free.
    if (event == nullptr) return;
    if (g_momentDepth > 0)
        g_heldEvents.push_back(event);
    else
        delete event;
}

// --- Table -----------------------------------------------------------------------------------
void TimeLine_Init()
{
    FreeAll();
}

bool TimeLine_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    uint32_t count = 0;
    // The offset table is checked before FreeAll, so a malformed one leaves the present time lines
    // in place.
    if (!Form_ReadOffsetTable(body, length, count)) return false;
    FreeAll();
    Resize(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = Form_U32(body + 4 + 4 * i);
        // An offset of 0 leaves the slot null but keeps its index, so later lines do not move
        // down.
        if (offset == 0) continue;
        uint32_t nameAt;
        bool ok = Form_ReadU32(offset, nameAt);
        const char* name = ok ? Form_String(nameAt, &ok) : nullptr;
        if (!ok) return false;
        CTimeLine* line = new CTimeLine();
        // The line enters the table before it loads, so a failed load still leaves it where
        // FreeAll can delete it.
        g_table.lines[i] = line;
        g_table.names.Set(static_cast<int32_t>(i), name ? name : "");
        // The record begins with a 4-byte name offset; the moment count follows at offset + 4.
        if (!line->Load(base + offset + 4, base)) return false;
    }
    return true;
}

bool TimeLine_Prepare()
{
    for (int32_t i = 0; i < g_table.count; ++i)
    {
        if (g_table.lines[i] == nullptr) continue;
        CurrentErrorContext.objectIndex = i;
        if (!g_table.lines[i]->Prepare()) return false;
    }
    return true;
}

void TimeLine_FreeTables()
{
    FreeAll();
}

void TimeLine_Free()
{
    FreeAll();
}

int32_t TimeLine_Count()
{
    return g_table.count;
}

bool TimeLine_Exists(int32_t index)
{
    return index >= 0 && index < g_table.count && g_table.lines[index] != nullptr;
}

CTimeLine* TimeLine_Get(int32_t index)
{
    return TimeLine_Exists(index) ? g_table.lines[index] : nullptr;
}

const char* TimeLine_GetName(int32_t index)
{
    const char* name = TimeLine_Exists(index) ? g_table.names.Get(index) : nullptr;
    return name ? name : "<undefined>";
}

int32_t TimeLine_Find(const char* name)
{
    return g_table.names.Find(name, TimeLine_Exists);
}

// Appends at the end and does not reuse deleted slots, so an old index does not come to mean the
// new line. With three slots present, the new one is index 3, named "__newtimeline3".
int32_t TimeLine_Add()
{
    int32_t index = g_table.count;
    Resize(index + 1);
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    g_table.names.Set(index, name);
    g_table.lines[index] = new CTimeLine();
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    DeleteLine(g_table.lines[index]);
    g_table.names.Set(index, nullptr);
    g_table.lines[index] = nullptr;
    return true;
}

// --- Running -----------------------------------------------------------------------------------
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment)
{
    // While RoomChangeState is not -1 no moment runs; the loops above still step through the
    // remaining ones, without effect.
    if (RoomChangeState != -1) return;
    CTimeLine* line = TimeLine_Get(timeLine);
    if (line == nullptr) return;
    TimeLineAction action = line->GetEvent(moment);
    if (action == 0) return;
    // Moments can nest, so the outer event's state is saved here and put back at the end.
    int32_t savedObject = CurrentEventObject, savedType = CurrentEventType, savedNumber = CurrentEventNumber;
    ErrorContext savedContext = CurrentErrorContext;
    CurrentEventObject = timeLine;
    CurrentEventType = EVENT_TYPE_TIMELINE;
    // The event number is the moment's time, not its index in the list.
    CurrentEventNumber = line->GetTime(moment);
    CurrentErrorContext.objectIndex = timeLine;
    CurrentErrorContext.eventType = ERROR_EVENT_TIMELINE;
    CurrentErrorContext.eventNumber = CurrentEventNumber;
    // The depth rises before the action starts, so a line or event it deletes, even its own, is
    // held until the outermost moment ends.
    ++g_momentDepth;
    if (TimeLineAction_IsScript(action))
    {
        Value result = Value_MakeUndefined();
        Script_Perform(TimeLineAction_Script(action), self, other, 0, result, nullptr);
        Value_Release(result);
    }
    else
    {
        TimeLineAction_Event(action)->Execute(self, other);
    }
    // Neither line nor action may be used from here on, as both may have been deleted.
    if (--g_momentDepth == 0) FreeHeld();
    CurrentEventObject = savedObject;
    CurrentEventType = savedType;
    CurrentEventNumber = savedNumber;
    CurrentErrorContext = savedContext;
}

// Position, speed and index are read once before any moment runs, so a moment that changes the
// speed or index affects the next call. Moving from 5 at speed 1 covers 5 <= time < 6; at speed -1
// it covers 4 < time <= 5.
void TimeLine_Advance(CInstance* instance)
{
    int32_t index = instance->timeline_index;
    CTimeLine* line = TimeLine_Get(index);
    if (line == nullptr || line->GetCount() == 0) return;
    float p = instance->timeline_position;
    float s = instance->timeline_speed;
    float q = p + s;
    if (s > 0.0f)
        PerformAscending(instance, index, p, q);
    else if (s < 0.0f)
        PerformDescending(instance, index, p, q);
    else
    {
        // With the previous position at 2 and the present one at 6, moments 2 to 5 fire. Moment 6
        // waits until the line moves on from there.
        q = p; // standing: fire what a script skipped over since the last stage
        PerformAscending(instance, index, instance->timeline_positionprevious, p);
    }
    // A moment may have set the position itself; the step is applied only if it still equals the
    // value read at the start.
    if (instance->timeline_position == p) instance->timeline_position = q;
    instance->timeline_positionprevious = p;
    // The moments just performed may have deleted or emptied the line, so it is fetched again
    // before its last time is read.
    line = TimeLine_Get(index);
    if (!instance->timeline_loop || line == nullptr || line->GetCount() == 0) return;
    float last = static_cast<float>(line->GetTime(line->GetCount() - 1));
    // The comparison is strict so that the last moment still fires: with it at 10, position 10
    // stays and is performed by the next call. Position 11 then returns to 0, and any overshoot is
    // discarded.
    if (s >= 0.0f && instance->timeline_position > last)
        instance->timeline_position = 0.0f;
    else if (s < 0.0f && instance->timeline_position < 0.0f)
        instance->timeline_position = last;
}
