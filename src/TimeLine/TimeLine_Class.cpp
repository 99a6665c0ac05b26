// CTimeLine: the moments of one time line, kept sorted by time.
#include "TimeLine/TimeLine_Class.h"

#include "Code/Code_Error.h"
#include "Object/Object_Event.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"

#include <cmath>
#include <cstdio>
#include <cstring>

CTimeLine::~CTimeLine()
{
    // Clear must come first, since it reads the action array to drop each entry.
    Clear();
    MemoryManager_Free(m_actions);
    MemoryManager_Free(m_times);
}

void CTimeLine::Grow(int32_t count)
{
    if (count <= m_capacity) return;
    // Capacity starts at 4 and doubles, so a count of 9 gives 16. The limit on the count in Load
    // keeps this doubling inside int32_t.
    int32_t capacity = m_capacity < 4 ? 4 : m_capacity;
    while (capacity < count)
        capacity *= 2;
    m_actions = static_cast<TimeLineAction*>(MM_Realloc(m_actions, sizeof(TimeLineAction) * size_t(capacity)));
    m_times = static_cast<int32_t*>(MM_Realloc(m_times, sizeof(int32_t) * size_t(capacity)));
    m_capacity = capacity;
}

bool CTimeLine::Load(const uint8_t* moments, uint8_t* base)
{
    Clear();
    uint32_t at = static_cast<uint32_t>(moments - base);
    uint32_t count;
    if (!Form_ReadU32(at, count)) return false;
    // Each moment takes 8 bytes: a count beyond what the container holds is broken data.
    if (count > 0x0FFFFFFFu || (count > 0 && !Form_InBounds(at + 4, count * 8u))) return false;
    Grow(static_cast<int32_t>(count));
    for (uint32_t k = 0; k < count; ++k)
    {
        // Pairs start after the 4-byte count, time first: for k = 2 the time is at at + 20 and the
        // event offset at at + 24. They are kept in file order, and the binary searches rely on
        // that being ascending.
        uint32_t time = Form_U32(base + at + 4 + 8 * k);
        uint32_t eventAt = Form_U32(base + at + 8 + 8 * k);
        if (!Form_InBounds(eventAt, 4)) return false;
        CEvent* event = new CEvent();
        // The event is entered and counted before it loads, so if loading fails Clear still finds
        // and drops it.
        m_times[m_count] = static_cast<int32_t>(time);
        m_actions[m_count] = reinterpret_cast<TimeLineAction>(event);
        ++m_count;
        if (!event->Load(base + eventAt, base)) return false;
    }
    return true;
}

bool CTimeLine::Prepare()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        CEvent* event = TimeLineAction_Event(m_actions[i]);
        // Script moments hold no CEvent, so there is nothing to prepare.
        if (event == nullptr) continue;
        CurrentErrorContext.eventType = EVENT_TYPE_TIMELINE;
        CurrentErrorContext.eventNumber = m_times[i];
        char label[32];
        std::snprintf(label, sizeof label, "Moment %d", m_times[i]);
        if (!event->Prepare(label)) return false;
    }
    return true;
}

int32_t CTimeLine::GetTime(int32_t i) const
{
    return i >= 0 && i < m_count ? m_times[i] : 0;
}

TimeLineAction CTimeLine::GetEvent(int32_t i) const
{
    return i >= 0 && i < m_count ? m_actions[i] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const
{
    int32_t i = IndexAtOrAfter(time);
    return i < m_count && m_times[i] == time ? i : -1;
}

// Binary search in which times below lo are less than the position and those from hi on are not.
// For times 0, 10, 20, position 10 gives 1, 10.5 gives 2 and 21 gives 3.
int32_t CTimeLine::IndexAtOrAfter(double position) const
{
    int32_t lo = 0, hi = m_count;
    while (lo < hi)
    {
        int32_t mid = lo + (hi - lo) / 2;
        if (static_cast<double>(m_times[mid]) < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Finds the first time greater than the position and steps back one. For times 0, 10, 20, position
// 10 gives 1, 9.5 gives 0 and -1 gives -1.
int32_t CTimeLine::IndexAtOrBefore(double position) const
{
    int32_t lo = 0, hi = m_count;
    while (lo < hi)
    {
        int32_t mid = lo + (hi - lo) / 2;
        if (static_cast<double>(m_times[mid]) <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

void CTimeLine::AddMoment(int32_t time, int32_t script)
{
    int32_t at = IndexAtOrAfter(time);
    if (at < m_count && m_times[at] == time) return;
    // Growing may move both arrays, so it comes before any address into them is taken. The two
    // arrays then shift alike, because a time and its action share an index.
    Grow(m_count + 1);
    std::memmove(m_times + at + 1, m_times + at, sizeof(int32_t) * size_t(m_count - at));
    std::memmove(m_actions + at + 1, m_actions + at, sizeof(TimeLineAction) * size_t(m_count - at));
    m_times[at] = time;
    m_actions[at] = TimeLineAction_FromScript(script);
    ++m_count;
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script)
{
    int32_t at = FindMoment(time);
    if (at < 0) return;
    // The new action is in place before the old one is dropped, so the list never points to a
    // deleted event.
    TimeLineAction old = m_actions[at];
    m_actions[at] = TimeLineAction_FromScript(script);
    TimeLine_DropAction(old);
}

void CTimeLine::DeleteMoment(int32_t time)
{
    int32_t at = FindMoment(time);
    if (at < 0) return;
    // The action is saved before the shift overwrites its slot, and dropped only once the list is
    // consistent again.
    TimeLineAction old = m_actions[at];
    std::memmove(m_times + at, m_times + at + 1, sizeof(int32_t) * size_t(m_count - at - 1));
    std::memmove(m_actions + at, m_actions + at + 1, sizeof(TimeLineAction) * size_t(m_count - at - 1));
    --m_count;
    TimeLine_DropAction(old);
}

void CTimeLine::Clear()
{
    // The count drops first: a dropped action never sees a half-cleared list.
    int32_t count = m_count;
    m_count = 0;
    for (int32_t i = 0; i < count; ++i)
        TimeLine_DropAction(m_actions[i]);
}
