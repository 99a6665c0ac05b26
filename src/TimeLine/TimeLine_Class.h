// TimeLine_Class: CTimeLine, a list of moments (ascending step numbers, each at most once) with
// their actions. An action is a CEvent pointer (moments from the game data) or a script index
// stored as 2 * index + 1 (moments added at run time); the low bit tells them apart, 0 does
// nothing. Main thread only.
#pragma once
#include <cstdint>

class CEvent;

using TimeLineAction = uintptr_t;

inline bool TimeLineAction_IsScript(TimeLineAction a)
{
    return (a & 1u) != 0;
}
inline int32_t TimeLineAction_Script(TimeLineAction a)
{
    return static_cast<int32_t>(a >> 1);
}
inline CEvent* TimeLineAction_Event(TimeLineAction a)
{
    return TimeLineAction_IsScript(a) ? nullptr : reinterpret_cast<CEvent*>(a);
}
inline TimeLineAction TimeLineAction_FromScript(int32_t script)
{
    return (static_cast<TimeLineAction>(static_cast<uint32_t>(script)) << 1) | 1u;
}

class CTimeLine
{
  public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Fills the moments from a record's moment count and (time, event offset) pairs; false when
    // the pairs or an event lie outside the container.
    bool Load(const uint8_t* moments, uint8_t* base);
    bool Prepare();

    int32_t GetCount() const { return m_count; }
    // The time and action of moment i; 0 outside the moments.
    int32_t GetTime(int32_t i) const;
    TimeLineAction GetEvent(int32_t i) const;
    int32_t FindMoment(int32_t time) const;
    // First index whose time is at least the position (the count above the last time).
    int32_t IndexAtOrAfter(double position) const;
    // Last index whose time is at most the position (-1 below the first time).
    int32_t IndexAtOrBefore(double position) const;

    // Inserts a script moment keeping the times ascending; an existing time is left as it is.
    void AddMoment(int32_t time, int32_t script);
    // The moment at that time runs the script from now on.
    void SetMomentScript(int32_t time, int32_t script);
    void DeleteMoment(int32_t time);
    void Clear();

  private:
    void Grow(int32_t count);
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    TimeLineAction* m_actions = nullptr;
    int32_t* m_times = nullptr;
};

// An action leaving a time line: a CEvent is deleted now, or after the moment that runs when one
// is running (it may be the event that is executing).
void TimeLine_DropAction(TimeLineAction action);
