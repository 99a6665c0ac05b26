// CDS_Priority: the minimum and maximum scans and their index, removal by moving the last pair,
// the version 501 text.
//
// The scans' answer without the scan. DsValue_Compare is no total order: reals tie within the
// precision (so ties need not be transitive), NaN and equal infinities answer "greater" both
// ways, and a candidate of a kind other than plain real or plain text always counts as greater.
// What the scan picks still follows from a few facts, with "others" the values that are neither
// plain reals nor plain texts (null texts among them):
//   Minimum: a plain real beats every other kind and nothing else beats a real, so with reals
//   present the answer is the scan over the reals alone. There, with g the least single-precision
//   key and s the least key above it, when g compares smaller than s (then than every key above
//   it, the difference only growing), no best can hold the leftmost g off and nothing passes it:
//   the answer is the leftmost g. Without reals, an other in the first slot is never beaten;
//   otherwise the texts compete by bytes and the leftmost least text wins.
//   Maximum: an other candidate beats everything, and after the last other only texts can beat
//   it, so the answer is the leftmost greatest text after the last other, or that other. Without
//   others, any text beats every real: the leftmost greatest text. With reals only, symmetrically
//   to the minimum (G the greatest key, s the greatest below it), the leftmost G, or the rightmost
//   where equal keys answer "greater" (infinities; precision 0).
// Anything else (a NaN key, neighbouring distinct keys that tie) takes the linear scan. The index
// is a tree over blocks of storage positions whose nodes merge these summaries left to right.
#include "Support/DS_Priority.h"

#include "Support/Support_Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kPriorityVersion = 501;
constexpr int64_t kMaxSlots = 0x7FFFFFFF / static_cast<int64_t>(sizeof(Value));

// Queues shorter than this are scanned; longer ones build the index on their first query.
constexpr int32_t kIndexFrom = 64;
constexpr int32_t kBlock = 16; // storage positions summarised by one leaf

inline float Key(const Value& v)
{
    return static_cast<float>(v.real);
}

// "Absent" for the second keys is NaN: NaN keys never reach a summary (they are counted apart).
constexpr float kNoKey = __builtin_nanf("");

inline float Lower(float a, float b)
{
    return std::isnan(a) ? b : std::isnan(b) ? a : (a < b ? a : b);
}

inline float Higher(float a, float b)
{
    return std::isnan(a) ? b : std::isnan(b) ? a : (a > b ? a : b);
}

// DsValue_Compare of two plain reals with these single-precision keys (exact: float to double
// and back loses nothing).
inline int CompareKeys(float a, float b)
{
    return DsValue_Compare(Value_MakeReal(a), Value_MakeReal(b));
}

// What the scans need to know of a run of storage positions: -1 (or kNoKey) where the run
// holds none.
struct Summary
{
    int32_t minReal = -1;   // leftmost position of the least key
    int32_t maxRealL = -1;  // leftmost position of the greatest key
    int32_t maxRealR = -1;  // rightmost position of the greatest key
    int32_t minText = -1;   // leftmost least plain text
    int32_t maxText = -1;   // leftmost greatest plain text
    int32_t lastOther = -1; // rightmost other
    int32_t nans = 0;       // plain reals whose key is NaN
    float min2 = kNoKey;    // least key above the least
    float max2 = kNoKey;    // greatest key below the greatest
};

// The summary of a followed by b (every position of a before every one of b).
Summary Merge(const Summary& a, const Summary& b, const Value* priorities)
{
    Summary m;
    m.nans = a.nans + b.nans;
    m.lastOther = b.lastOther >= 0 ? b.lastOther : a.lastOther;
    if (a.minReal < 0 || b.minReal < 0)
    {
        const Summary& one = a.minReal >= 0 ? a : b;
        m.minReal = one.minReal, m.maxRealL = one.maxRealL, m.maxRealR = one.maxRealR;
        m.min2 = one.min2, m.max2 = one.max2;
    }
    else
    {
        const float la = Key(priorities[a.minReal]), lb = Key(priorities[b.minReal]);
        if (la < lb) m.minReal = a.minReal, m.min2 = Lower(a.min2, lb);
        else if (lb < la) m.minReal = b.minReal, m.min2 = Lower(b.min2, la);
        else m.minReal = a.minReal, m.min2 = Lower(a.min2, b.min2);
        const float ha = Key(priorities[a.maxRealL]), hb = Key(priorities[b.maxRealL]);
        if (ha > hb) m.maxRealL = a.maxRealL, m.maxRealR = a.maxRealR, m.max2 = Higher(a.max2, hb);
        else if (hb > ha) m.maxRealL = b.maxRealL, m.maxRealR = b.maxRealR, m.max2 = Higher(b.max2, ha);
        else m.maxRealL = a.maxRealL, m.maxRealR = b.maxRealR, m.max2 = Higher(a.max2, b.max2);
    }
    auto text = [priorities](int32_t i) { return priorities[i].str; };
    if (a.minText < 0 || b.minText < 0)
    {
        const Summary& one = a.minText >= 0 ? a : b;
        m.minText = one.minText, m.maxText = one.maxText;
    }
    else
    {
        m.minText = DsText_Compare(text(b.minText), text(a.minText)) < 0 ? b.minText : a.minText;
        m.maxText = DsText_Compare(text(b.maxText), text(a.maxText)) > 0 ? b.maxText : a.maxText;
    }
    return m;
}

Summary Single(const Value* priorities, int32_t i)
{
    Summary s;
    const Value& v = priorities[i];
    if (v.kind == VALUE_REAL)
    {
        if (std::isnan(Key(v))) s.nans = 1;
        else s.minReal = s.maxRealL = s.maxRealR = i;
    }
    else if (v.kind == VALUE_STRING && v.str)
    {
        s.minText = s.maxText = i;
    }
    else
    {
        s.lastOther = i;
    }
    return s;
}

// Positions from .. to - 1 folded left to right.
Summary Fold(const Value* priorities, int32_t from, int32_t to)
{
    Summary s;
    for (int32_t i = from; i < to; ++i) s = Merge(s, Single(priorities, i), priorities);
    return s;
}

void ResizeSlots(Value** values, int64_t slots)
{
    if (slots > kMaxSlots) OutOfMemoryHandler();
    DsBlock_Reserve(values, sizeof(Value) * static_cast<size_t>(slots));
}

void ReleaseAll(Value* values, int32_t capacity)
{
    for (int32_t i = 0; i < capacity; ++i) Value_Release(values[i]);
}
} // namespace

// A complete binary tree over the blocks of storage positions (leaves at leaves .. 2 leaves - 1,
// block k at leaves + k); node i merges its children 2i (earlier positions) and 2i + 1.
struct CDS_Priority::Index
{
    int32_t leaves = 0;
    Summary* nodes = nullptr;

    static Index* Build(const Value* priorities, int32_t count)
    {
        auto* index = static_cast<Index*>(MM_Alloc(sizeof(Index), false));
        index->leaves = 1;
        while (static_cast<int64_t>(index->leaves) * kBlock < count) index->leaves *= 2;
        const size_t bytes = sizeof(Summary) * 2 * static_cast<size_t>(index->leaves);
        index->nodes = static_cast<Summary*>(MM_Alloc(bytes, false));
        for (int32_t k = 0; k < index->leaves; ++k)
        {
            const int64_t from = static_cast<int64_t>(k) * kBlock;
            index->nodes[index->leaves + k] =
                from < count ? Fold(priorities, static_cast<int32_t>(from), std::min<int32_t>(count, static_cast<int32_t>(from) + kBlock))
                             : Summary{};
        }
        for (int32_t i = index->leaves - 1; i >= 1; --i)
            index->nodes[i] = Merge(index->nodes[2 * i], index->nodes[2 * i + 1], priorities);
        return index;
    }

    static void Free(Index*& index)
    {
        if (!index) return;
        MemoryManager_Free(index->nodes);
        MemoryManager_Free(index);
        index = nullptr;
    }

    bool Holds(int32_t count) const { return static_cast<int64_t>(leaves) * kBlock >= count; }

    // The block of position i summarised again (positions at count and past it are empty).
    void Update(const Value* priorities, int32_t count, int32_t i)
    {
        const int32_t block = i / kBlock;
        const int32_t from = block * kBlock;
        int32_t node = leaves + block;
        nodes[node] = Fold(priorities, from, std::min<int32_t>(count, from + kBlock));
        for (node /= 2; node >= 1; node /= 2)
            nodes[node] = Merge(nodes[2 * node], nodes[2 * node + 1], priorities);
    }

    // The summary of positions from .. count - 1.
    Summary Suffix(const Value* priorities, int32_t count, int32_t from) const
    {
        const int32_t firstWhole = (from + kBlock - 1) / kBlock;
        Summary head = Fold(priorities, from, std::min<int32_t>(count, firstWhole * kBlock));
        // Whole blocks firstWhole .. leaves - 1: the left part, then the right parts in order.
        Summary right;
        Summary rights[32];
        int32_t nRights = 0;
        for (int32_t lo = leaves + firstWhole, hi = 2 * leaves; lo < hi; lo /= 2, hi /= 2)
        {
            if (lo & 1) head = Merge(head, nodes[lo++], priorities);
            if (hi & 1) rights[nRights++] = nodes[--hi];
        }
        while (nRights > 0) right = Merge(right, rights[--nRights], priorities);
        return Merge(head, right, priorities);
    }
};

CDS_Priority::~CDS_Priority()
{
    Clear();
}

void CDS_Priority::Touch(int32_t position)
{
    if (!m_index) return;
    if (!m_index->Holds(m_count)) Index::Free(m_index); // grown past it: built anew when asked
    else m_index->Update(m_priorities, m_count, position);
}

// The position the minimum (sign -1) or maximum (sign 1) scan chooses; count > 0.
int32_t CDS_Priority::Best(int sign) const
{
    if (m_count < kIndexFrom) return ScanBest(sign);
    if (!m_index) m_index = Index::Build(m_priorities, m_count);
    const Summary& all = m_index->nodes[1];
    if (sign < 0)
    {
        if (all.nans > 0) return ScanBest(sign);
        if (all.minReal >= 0)
        {
            const float g = Key(m_priorities[all.minReal]);
            return std::isnan(all.min2) || CompareKeys(g, all.min2) < 0 ? all.minReal : ScanBest(sign);
        }
        const Value& first = m_priorities[0];
        return first.kind == VALUE_STRING && first.str ? all.minText : 0;
    }
    if (all.lastOther >= 0)
    {
        const int32_t after = m_index->Suffix(m_priorities, m_count, all.lastOther + 1).maxText;
        return after >= 0 ? after : all.lastOther;
    }
    if (all.maxText >= 0) return all.maxText;
    if (all.nans > 0) return ScanBest(sign);
    const float top = Key(m_priorities[all.maxRealL]);
    if (!std::isnan(all.max2) && !(CompareKeys(top, all.max2) > 0)) return ScanBest(sign);
    return CompareKeys(top, top) > 0 ? all.maxRealR : all.maxRealL;
}

void CDS_Priority::Add(const Value& value, const Value& priority)
{
    if (m_count >= m_valueCapacity || m_count >= m_priorityCapacity)
    {
        int64_t capacity = static_cast<int64_t>(m_count) + 16;
        ResizeSlots(&m_values, capacity);
        ResizeSlots(&m_priorities, capacity);
        m_valueCapacity = m_priorityCapacity = static_cast<int32_t>(capacity);
    }
    Value_Assign(m_values[m_count], value);
    Value_Assign(m_priorities[m_count], priority);
    ++m_count;
    Touch(m_count - 1);
}

int32_t CDS_Priority::FindValueIndex(const Value& value) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (DsValue_Equal(m_values[i], value)) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const Value& value, const Value& priority)
{
    int32_t i = FindValueIndex(value);
    if (i < 0) return;
    Value_Assign(m_priorities[i], priority);
    Touch(i);
}

Value* CDS_Priority::FindPriority(const Value& value) const
{
    int32_t i = FindValueIndex(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

void CDS_Priority::RemoveAt(int32_t index)
{
    Value_Release(m_values[index]);
    Value_Release(m_priorities[index]);
    int32_t last = m_count - 1;
    if (index != last)
    {
        // Raw moves: the last pair's ownership passes to the hole, and the vacated slots are
        // left plain so nothing is released twice.
        m_values[index] = m_values[last];
        m_priorities[index] = m_priorities[last];
    }
    Value_SetReal(m_values[last], 0.0);
    Value_SetReal(m_priorities[last], 0.0);
    --m_count;
    if (index != last) Touch(index);
    Touch(last);
}

void CDS_Priority::DeleteValue(const Value& value)
{
    int32_t i = FindValueIndex(value);
    if (i >= 0) RemoveAt(i);
}

int32_t CDS_Priority::ScanBest(int sign) const
{
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i)
        if (DsValue_Compare(m_priorities[i], m_priorities[best]) * sign > 0) best = i;
    return best;
}

Value* CDS_Priority::FindMin() const
{
    return m_count > 0 ? &m_values[Best(-1)] : nullptr;
}

Value* CDS_Priority::FindMax() const
{
    return m_count > 0 ? &m_values[Best(1)] : nullptr;
}

void CDS_Priority::DeleteMin(Value& result)
{
    Value_Release(result);
    Value_SetReal(result, 0.0);
    if (m_count == 0) return;
    int32_t i = Best(-1);
    Value_Assign(result, m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(Value& result)
{
    Value_Release(result);
    Value_SetReal(result, 0.0);
    if (m_count == 0) return;
    int32_t i = Best(1);
    Value_Assign(result, m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::Clear()
{
    Index::Free(m_index);
    ReleaseAll(m_values, m_valueCapacity);
    ReleaseAll(m_priorities, m_priorityCapacity);
    MemoryManager_Free(m_values);
    MemoryManager_Free(m_priorities);
    m_values = m_priorities = nullptr;
    m_count = m_valueCapacity = m_priorityCapacity = 0;
}

void CDS_Priority::CopyFrom(const CDS_Priority* source)
{
    if (!source)
    {
        Clear();
        return;
    }
    if (source == this) return;
    Index::Free(m_index);
    ReleaseAll(m_values, m_valueCapacity);
    ReleaseAll(m_priorities, m_priorityCapacity);
    m_count = source->m_count;
    ResizeSlots(&m_values, source->m_valueCapacity);
    m_valueCapacity = source->m_valueCapacity;
    for (int32_t i = 0; i < m_valueCapacity; ++i) Value_Copy(m_values[i], source->m_values[i]);
    ResizeSlots(&m_priorities, source->m_priorityCapacity);
    m_priorityCapacity = source->m_priorityCapacity;
    for (int32_t i = 0; i < m_priorityCapacity; ++i) Value_Copy(m_priorities[i], source->m_priorities[i]);
}

char* CDS_Priority::WriteText() const
{
    auto* s = new ByteStream(0);
    s->WriteInt32(kPriorityVersion);
    s->WriteInt32(m_count);
    for (int32_t i = 0; i < m_count; ++i) DsValue_Write(s, m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) DsValue_Write(s, m_values[i]);
    return DsStream_Finish(s);
}

bool CDS_Priority::ReadText(const char* text, bool legacy)
{
    ByteStream* s = DsStream_FromText(text);
    Value* priorities = nullptr;
    Value* values = nullptr;
    int32_t count = 0;
    bool ok = s->ReadInt32() == kPriorityVersion;
    if (ok)
    {
        count = s->ReadInt32();
        ok = DsStream_CanHold(s, static_cast<int64_t>(count) * 2, legacy) &&
             DsValue_ReadBlock(s, count, legacy, &priorities);
        if (ok && !DsValue_ReadBlock(s, count, legacy, &values))
        {
            DsValue_FreeBlock(priorities, count);
            ok = false;
        }
    }
    delete s;
    if (!ok) return false;
    Clear();
    ResizeSlots(&m_priorities, count);
    ResizeSlots(&m_values, count);
    DsValue_MoveBlock(m_priorities, priorities, count);
    DsValue_MoveBlock(m_values, values, count);
    m_count = m_valueCapacity = m_priorityCapacity = count;
    return true;
}
