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
//
// Value searches want the first position whose value compares equal. Only plain reals equal plain
// reals (within the precision: for a given value the equal keys form one run of the key order,
// as the difference grows with the distance) and plain texts equal texts of the same bytes;
// nothing equals a NaN, an infinity or another kind. So a second index, a treap of the plain
// values in (key, position) order that knows each subtree's least position, answers a search
// with the least position of one run of keys, in O(log n).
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

// The treap of the plain values. Node ids are storage positions; a pair that moves is taken out
// before and put in again after. Values that no search can find (NaN keys, other kinds) stay out.
struct CDS_Priority::Values
{
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kFar = 0x7FFFFFFF;
    int32_t capacity = 0;
    int32_t root = kNone;
    uint32_t seed = 2463534242u;
    int32_t* left = nullptr;
    int32_t* right = nullptr;
    int32_t* least = nullptr; // least position in the subtree
    uint32_t* weight = nullptr;

    // 0 plain real with a key, 1 plain text, -1 out of the treap.
    static int Class(const Value& v)
    {
        if (v.kind == VALUE_REAL) return std::isnan(Key(v)) ? -1 : 0;
        return v.kind == VALUE_STRING && v.str ? 1 : -1;
    }

    // Order of (value, position): reals by key, then texts by bytes; ties by position.
    static bool Less(const Value* values, int32_t a, int32_t b)
    {
        const int ca = Class(values[a]), cb = Class(values[b]);
        if (ca != cb) return ca < cb;
        if (ca == 0)
        {
            const float ka = Key(values[a]), kb = Key(values[b]);
            if (ka != kb) return ka < kb;
        }
        else if (const int c = DsText_Compare(values[a].str, values[b].str); c != 0)
        {
            return c < 0;
        }
        return a < b;
    }

    static Values* Build(const Value* values, int32_t count, int32_t slots)
    {
        auto* index = static_cast<Values*>(MM_Alloc(sizeof(Values), false));
        *index = Values{};
        index->Reserve(slots);
        for (int32_t i = 0; i < count; ++i) index->Insert(values, i);
        return index;
    }

    static void Free(Values*& index)
    {
        if (!index) return;
        MemoryManager_Free(index->left);
        MemoryManager_Free(index->right);
        MemoryManager_Free(index->least);
        MemoryManager_Free(index->weight);
        MemoryManager_Free(index);
        index = nullptr;
    }

    void Reserve(int32_t slots)
    {
        if (slots <= capacity) return;
        // Doubling: the queue's own capacity grows 16 slots at a time.
        if (slots < 2 * capacity) slots = 2 * capacity;
        const size_t n = static_cast<size_t>(slots);
        MemoryManager_Resize(&left, sizeof(int32_t) * n, __FILE__, __LINE__);
        MemoryManager_Resize(&right, sizeof(int32_t) * n, __FILE__, __LINE__);
        MemoryManager_Resize(&least, sizeof(int32_t) * n, __FILE__, __LINE__);
        MemoryManager_Resize(&weight, sizeof(uint32_t) * n, __FILE__, __LINE__);
        capacity = slots;
    }

    int32_t Least(int32_t node) const { return node == kNone ? kFar : least[node]; }
    void Pull(int32_t node)
    {
        least[node] = std::min({node, Least(left[node]), Least(right[node])});
    }

    int32_t Join(int32_t a, int32_t b)
    {
        if (a == kNone) return b;
        if (b == kNone) return a;
        if (weight[a] > weight[b])
        {
            right[a] = Join(right[a], b);
            Pull(a);
            return a;
        }
        left[b] = Join(a, left[b]);
        Pull(b);
        return b;
    }

    // Splits node's subtree into the nodes before position `at` (in the treap order) and the rest.
    void Split(const Value* values, int32_t node, int32_t at, int32_t& before, int32_t& rest)
    {
        if (node == kNone)
        {
            before = rest = kNone;
            return;
        }
        if (Less(values, node, at))
        {
            Split(values, right[node], at, right[node], rest);
            Pull(node);
            before = node;
        }
        else
        {
            Split(values, left[node], at, before, left[node]);
            Pull(node);
            rest = node;
        }
    }

    void Insert(const Value* values, int32_t position)
    {
        if (Class(values[position]) < 0) return;
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        weight[position] = seed;
        left[position] = right[position] = kNone;
        least[position] = position;
        int32_t before, rest;
        Split(values, root, position, before, rest);
        root = Join(Join(before, position), rest);
    }

    void Erase(const Value* values, int32_t position)
    {
        if (Class(values[position]) >= 0) root = EraseFrom(values, root, position);
    }

    int32_t EraseFrom(const Value* values, int32_t node, int32_t position)
    {
        if (node == position) return Join(left[node], right[node]);
        if (Less(values, position, node)) left[node] = EraseFrom(values, left[node], position);
        else right[node] = EraseFrom(values, right[node], position);
        Pull(node);
        return node;
    }

    // The least position whose value compares equal to v, or -1.
    int32_t Find(const Value* values, const Value& v) const
    {
        const int cv = Class(v);
        if (cv < 0) return -1;
        const float kv = cv == 0 ? Key(v) : 0.0f;
        // Whether a node lies at or after the run's start, and at or before its end. Equal keys
        // are in the run only when within the precision (never at precision 0, nor infinities).
        auto within = [kv](float k) { return DsPrecision > std::fabs(static_cast<double>(k - kv)); };
        auto fromStart = [&](int32_t node) {
            const int c = Class(values[node]);
            if (c != cv) return c > cv;
            if (c == 0) return Key(values[node]) > kv || within(Key(values[node]));
            return DsText_Compare(values[node].str, v.str) >= 0;
        };
        auto toEnd = [&](int32_t node) {
            const int c = Class(values[node]);
            if (c != cv) return c < cv;
            if (c == 0) return Key(values[node]) < kv || within(Key(values[node]));
            return DsText_Compare(values[node].str, v.str) <= 0;
        };
        int32_t node = root;
        while (node != kNone && !(fromStart(node) && toEnd(node))) node = fromStart(node) ? left[node] : right[node];
        if (node == kNone) return -1;
        int32_t best = node;
        for (int32_t m = left[node]; m != kNone;)
            if (fromStart(m)) best = std::min({best, m, Least(right[m])}), m = left[m];
            else m = right[m];
        for (int32_t m = right[node]; m != kNone;)
            if (toEnd(m)) best = std::min({best, m, Least(left[m])}), m = right[m];
            else m = left[m];
        return best;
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
    if (m_valueIndex)
    {
        m_valueIndex->Reserve(m_valueCapacity);
        m_valueIndex->Insert(m_values, m_count - 1);
    }
}

int32_t CDS_Priority::FindValueIndex(const Value& value) const
{
    if (m_count >= kIndexFrom && !m_valueIndex) m_valueIndex = Values::Build(m_values, m_count, m_valueCapacity);
    if (m_valueIndex) return m_valueIndex->Find(m_values, value);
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
    int32_t last = m_count - 1;
    if (m_valueIndex)
    {
        m_valueIndex->Erase(m_values, index);
        if (index != last) m_valueIndex->Erase(m_values, last);
    }
    Value_Release(m_values[index]);
    Value_Release(m_priorities[index]);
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
    if (m_valueIndex && index != last) m_valueIndex->Insert(m_values, index);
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
    Values::Free(m_valueIndex);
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
    Values::Free(m_valueIndex);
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
