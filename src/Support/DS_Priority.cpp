// CDS_Priority: the minimum and maximum scans and their index, removal by moving the last pair,
// the version 501 text.
//
// The scans' answer without the scan. DsValue_Compare is no total order: reals tie within the
// precision (so ties need not be transitive), NaN and equal infinities answer "greater" both
// ways, and a candidate of a kind other than plain real or plain text always counts as greater.
// What the scan picks still follows from a few facts, with "others" the values that are neither
// plain reals nor plain texts (null texts among them), and "keys" the single-precision values of
// the plain reals that are not NaN:
//   Minimum: a plain real replaces every other kind and nothing else replaces a real, so with
//   reals present the scan holds the first real from there on. A NaN there is never replaced (its
//   differences are NaN); otherwise NaN candidates never replace anything and the answer is the
//   scan over the keys from the first real on. Without reals, an other in the first slot is never
//   replaced; otherwise the texts compete by bytes and the leftmost least text wins.
//   Maximum: an other candidate replaces everything, and after the last other only texts can
//   replace it, so the answer is the leftmost greatest text after the last other, or that other.
//   Without others, any text replaces every real: the leftmost greatest text. With reals only, a
//   NaN replaces the best and the next pair replaces the NaN, so the answer is the last pair when
//   it is a NaN, else the scan over the keys after the last NaN.
// The scan over keys, for the minimum (the maximum is its mirror): whether a candidate replaces
// the best is monotone in both keys (the single-precision difference only grows with the
// distance), so only the running minima ever hold the best. Let p be the leftmost least key of a
// prefix and q the leftmost least key before p. The scan over the prefix ends on p when p's key
// replaces q's (then it replaces whatever the scan held at p, all of it at q's key or above, and
// nothing after p replaces it), on p when nothing comes before it, and otherwise on the answer
// for the positions before p or on p, whichever the comparison of the two gives. So the index walks
// back from the whole queue through the prefixes ending at each leftmost least key until one is
// settled, then forward again, one comparison a level. Equal keys never replace each other for
// the minimum; for the maximum they do (infinities; precision 0), and the answer is then the
// rightmost of the greatest key. The walk is short unless the running minima (maxima) that the
// queue meets from its end form a long run each within the precision of the next (priorities
// added in falling, or for the maximum rising, order and closer together than the precision):
// past a depth that costs about what the scan costs, the scan runs instead.
// The index is a tree over blocks of storage positions whose nodes merge these summaries left to
// right, so any run of positions has its summary in O(log n).
//
// Value searches want the first position whose value compares equal. Only plain reals equal plain
// reals (within the precision: for a given value the equal keys form one run of the key order,
// as the difference grows with the distance) and plain texts equal texts of the same bytes;
// nothing equals a NaN, an infinity or another kind. So a second index, a treap of the plain
// values in (key, position) order that knows each subtree's least position, answers a search
// with the least position of one run of keys, in O(log n).
#include "Support/DS_Priority.h"

#include "Support/DS_Treap.h"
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
// The walk back through the running minima (maxima) goes at least this deep, and deeper in long
// queues, up to the depth whose range queries cost about what a scan of the queue costs (a level
// about as much as kLevelCost pairs scanned); past that the scan runs.
constexpr int32_t kMinWalk = 64;
constexpr int32_t kLevelCost = 128;

inline float Key(const Value& v)
{
    return static_cast<float>(v.real);
}

// DsValue_Compare of two plain reals with these single-precision keys (exact: float to double
// and back loses nothing).
inline int CompareKeys(float a, float b)
{
    return DsValue_Compare(Value_MakeReal(a), Value_MakeReal(b));
}

// What the scans need to know of a run of storage positions: -1 where the run holds none.
struct Summary
{
    int32_t minReal = -1;   // leftmost position of the least key
    int32_t maxRealL = -1;  // leftmost position of the greatest key
    int32_t maxRealR = -1;  // rightmost position of the greatest key
    int32_t firstReal = -1; // leftmost plain real, NaN or not
    int32_t lastNaN = -1;   // rightmost plain real whose key is NaN
    int32_t minText = -1;   // leftmost least plain text
    int32_t maxText = -1;   // leftmost greatest plain text
    int32_t lastOther = -1; // rightmost other
    float minKey = 0;       // the keys at minReal and maxRealL
    float maxKey = 0;
};

// The leftmost position of the least (sign < 0) or greatest key of a run of positions, and that
// key; at -1 when the run holds no key.
struct KeyAt
{
    int32_t at = -1;
    float key = 0;

    static KeyAt Of(const Summary& s, int sign)
    {
        return sign < 0 ? KeyAt{s.minReal, s.minKey} : KeyAt{s.maxRealL, s.maxKey};
    }
    // Whether other, met after this one, takes its place (strictly: the earlier wins ties).
    bool LosesTo(const KeyAt& other, int sign) const
    {
        return other.at >= 0 && (at < 0 || (sign < 0 ? other.key < key : other.key > key));
    }
};

// The summary of a followed by b (every position of a before every one of b).
Summary Merge(const Summary& a, const Summary& b, const Value* priorities)
{
    Summary m;
    m.firstReal = a.firstReal >= 0 ? a.firstReal : b.firstReal;
    m.lastNaN = b.lastNaN >= 0 ? b.lastNaN : a.lastNaN;
    m.lastOther = b.lastOther >= 0 ? b.lastOther : a.lastOther;
    if (a.minReal < 0 || b.minReal < 0)
    {
        const Summary& one = a.minReal >= 0 ? a : b;
        m.minReal = one.minReal, m.maxRealL = one.maxRealL, m.maxRealR = one.maxRealR;
        m.minKey = one.minKey, m.maxKey = one.maxKey;
    }
    else
    {
        const Summary& low = b.minKey < a.minKey ? b : a;
        m.minReal = low.minReal, m.minKey = low.minKey;
        if (a.maxKey > b.maxKey) m.maxRealL = a.maxRealL, m.maxRealR = a.maxRealR, m.maxKey = a.maxKey;
        else if (b.maxKey > a.maxKey) m.maxRealL = b.maxRealL, m.maxRealR = b.maxRealR, m.maxKey = b.maxKey;
        else m.maxRealL = a.maxRealL, m.maxRealR = b.maxRealR, m.maxKey = a.maxKey;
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

// Positions from .. to - 1 summarised in one pass (what merging them one by one would give).
Summary Fold(const Value* priorities, int32_t from, int32_t to)
{
    Summary s;
    for (int32_t i = from; i < to; ++i)
    {
        const Value& v = priorities[i];
        if (v.kind == VALUE_REAL)
        {
            if (s.firstReal < 0) s.firstReal = i;
            const float key = Key(v);
            if (std::isnan(key))
            {
                s.lastNaN = i;
                continue;
            }
            if (s.minReal < 0 || key < s.minKey) s.minReal = i, s.minKey = key;
            if (s.maxRealL < 0 || key > s.maxKey) s.maxRealL = s.maxRealR = i, s.maxKey = key;
            else if (key == s.maxKey) s.maxRealR = i;
        }
        else if (v.kind == VALUE_STRING && v.str)
        {
            if (s.minText < 0 || DsText_Compare(v.str, priorities[s.minText].str) < 0) s.minText = i;
            if (s.maxText < 0 || DsText_Compare(v.str, priorities[s.maxText].str) > 0) s.maxText = i;
        }
        else
        {
            s.lastOther = i;
        }
    }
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
    int32_t* levels = nullptr; // the walk's positions, grown as it first goes deeper
    int32_t levelCapacity = 0;

    static Index* Build(const Value* priorities, int32_t count)
    {
        auto* index = static_cast<Index*>(MM_Alloc(sizeof(Index), false));
        index->leaves = 1;
        index->levels = nullptr;
        index->levelCapacity = 0;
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
        MemoryManager_Free(index->levels);
        MemoryManager_Free(index);
        index = nullptr;
    }

    bool Holds(int32_t count) const { return static_cast<int64_t>(leaves) * kBlock >= count; }

    void PushLevel(int32_t depth, int32_t position)
    {
        if (depth == levelCapacity)
        {
            levelCapacity = std::max(kMinWalk, 2 * levelCapacity);
            MemoryManager_Resize(&levels, sizeof(int32_t) * static_cast<size_t>(levelCapacity), __FILE__, __LINE__);
        }
        levels[depth] = position;
    }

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

    // Range's least (sign < 0) or greatest key alone, without the rest of the summary.
    KeyAt Extreme(const Value* priorities, int32_t from, int32_t to, int sign) const
    {
        auto scan = [priorities, sign](KeyAt& best, int32_t lo, int32_t hi) {
            for (int32_t i = lo; i < hi; ++i)
                if (const Value& v = priorities[i]; v.kind == VALUE_REAL && !std::isnan(Key(v)))
                    if (const KeyAt here{i, Key(v)}; best.LosesTo(here, sign)) best = here;
        };
        KeyAt head, tail;
        const int32_t firstWhole = (from + kBlock - 1) / kBlock, endWhole = to / kBlock;
        if (firstWhole >= endWhole)
        {
            scan(head, from, to);
            return head;
        }
        scan(head, from, firstWhole * kBlock);
        scan(tail, endWhole * kBlock, to);
        // The right parts come last first, so each takes the place of the one after it on a tie.
        for (int32_t lo = leaves + firstWhole, hi = leaves + endWhole; lo < hi; lo /= 2, hi /= 2)
        {
            if (lo & 1)
                if (const KeyAt node = KeyAt::Of(nodes[lo++], sign); head.LosesTo(node, sign)) head = node;
            if (hi & 1)
                if (const KeyAt node = KeyAt::Of(nodes[--hi], sign); node.at >= 0 && !node.LosesTo(tail, sign)) tail = node;
        }
        return head.LosesTo(tail, sign) ? tail : head;
    }

    // The summary of positions from .. to - 1 (to <= count).
    Summary Range(const Value* priorities, int32_t from, int32_t to) const
    {
        const int32_t firstWhole = (from + kBlock - 1) / kBlock, endWhole = to / kBlock;
        if (firstWhole >= endWhole) return Fold(priorities, from, to);
        Summary head = Fold(priorities, from, firstWhole * kBlock);
        // Whole blocks firstWhole .. endWhole - 1: the left parts in order, then the right parts.
        Summary right = Fold(priorities, endWhole * kBlock, to);
        for (int32_t lo = leaves + firstWhole, hi = leaves + endWhole; lo < hi; lo /= 2, hi /= 2)
        {
            if (lo & 1) head = Merge(head, nodes[lo++], priorities);
            if (hi & 1) right = Merge(nodes[--hi], right, priorities);
        }
        return Merge(head, right, priorities);
    }
};

// The treap of the plain values. Node ids are storage positions; a pair that moves is taken out
// before and put in again after. Values that no search can find (NaN keys, other kinds) stay out.
struct CDS_Priority::Values : DsPooled
{
    static constexpr int32_t kFar = 0x7FFFFFFF;
    CDS_Treap tree;
    int32_t* least = nullptr; // least position in the subtree
    int32_t capacity = 0;

    ~Values() { MemoryManager_Free(least); }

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
        auto* index = new Values;
        index->Reserve(slots);
        for (int32_t i = 0; i < count; ++i) index->Insert(values, i);
        return index;
    }

    static void Free(Values*& index)
    {
        delete index;
        index = nullptr;
    }

    void Reserve(int32_t slots)
    {
        tree.Reserve(slots);
        if (capacity >= tree.Capacity()) return;
        capacity = tree.Capacity();
        least = static_cast<int32_t*>(MemoryManager_ReallocUncleared(least, sizeof(int32_t) * static_cast<size_t>(capacity), __FILE__, __LINE__));
    }

    int32_t Least(int32_t node) const { return node == CDS_Treap::kNone ? kFar : least[node]; }
    void Pull(int32_t node) { least[node] = std::min({node, Least(tree.Left(node)), Least(tree.Right(node))}); }

    void Insert(const Value* values, int32_t position)
    {
        if (Class(values[position]) < 0) return;
        tree.Insert(
            position, [values, position](int32_t n) { return Less(values, n, position); },
            [this](int32_t n) { Pull(n); });
    }

    void Erase(const Value* values, int32_t position)
    {
        if (Class(values[position]) < 0) return;
        tree.Remove(
            position, [values, position](int32_t n) { return Less(values, position, n); },
            [this](int32_t n) { Pull(n); });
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
        constexpr int32_t kNone = CDS_Treap::kNone;
        int32_t node = tree.Root();
        while (node != kNone && !(fromStart(node) && toEnd(node))) node = fromStart(node) ? tree.Left(node) : tree.Right(node);
        if (node == kNone) return -1;
        int32_t best = node;
        for (int32_t m = tree.Left(node); m != kNone;)
            if (fromStart(m)) best = std::min({best, m, Least(tree.Right(m))}), m = tree.Left(m);
            else m = tree.Right(m);
        for (int32_t m = tree.Right(node); m != kNone;)
            if (toEnd(m)) best = std::min({best, m, Least(tree.Left(m))}), m = tree.Right(m);
            else m = tree.Left(m);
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
        if (all.firstReal >= 0)
            return std::isnan(Key(m_priorities[all.firstReal])) ? all.firstReal : RealsBest(sign, all.firstReal);
        const Value& first = m_priorities[0];
        return first.kind == VALUE_STRING && first.str ? all.minText : 0;
    }
    if (all.lastOther >= 0)
    {
        const int32_t after = m_index->Range(m_priorities, all.lastOther + 1, m_count).maxText;
        return after >= 0 ? after : all.lastOther;
    }
    if (all.maxText >= 0) return all.maxText;
    return all.lastNaN == m_count - 1 ? all.lastNaN : RealsBest(sign, all.lastNaN + 1);
}

// The scan's choice among the keys at positions from .. count - 1 (at least one), the scan
// holding nothing it would keep against a key when it reaches from; for the minimum, from is the
// first real.
int32_t CDS_Priority::RealsBest(int sign, int32_t from) const
{
    auto replaces = [sign](float candidate, float best) { return CompareKeys(candidate, best) * sign > 0; };
    const int32_t deepest = std::max(kMinWalk, m_count / kLevelCost);
    // No key comes before the first real, so from there the keys are those of the whole queue.
    KeyAt top = sign < 0 || from == 0 ? KeyAt::Of(m_index->nodes[1], sign) : m_index->Extreme(m_priorities, from, m_count, sign);
    int32_t depth = 0, end = m_count, best;
    for (;;)
    {
        if (replaces(top.key, top.key))
        {
            // Equal keys replace each other (only ever for the maximum): the rightmost wins.
            best = m_index->Range(m_priorities, from, end).maxRealR;
            break;
        }
        const KeyAt before = m_index->Extreme(m_priorities, from, top.at, sign);
        if (before.at < 0 || replaces(top.key, before.key))
        {
            best = top.at;
            break;
        }
        if (depth == deepest) return ScanBest(sign);
        m_index->PushLevel(depth++, top.at);
        end = top.at;
        top = before;
    }
    while (depth > 0)
    {
        const int32_t p = m_index->levels[--depth];
        if (replaces(Key(m_priorities[p]), Key(m_priorities[best]))) best = p;
    }
    return best;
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

const Value* CDS_Priority::FindPriority(const Value& value) const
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

bool CDS_Priority::SetValue(int32_t index, const Value& value)
{
    if (index < 0 || index >= m_count) return false;
    // The value index orders by value: out under the old one, in again under the new.
    if (m_valueIndex) m_valueIndex->Erase(m_values, index);
    Value_Assign(m_values[index], value);
    if (m_valueIndex) m_valueIndex->Insert(m_values, index);
    return true;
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

const Value* CDS_Priority::FindMin() const
{
    return m_count > 0 ? &m_values[Best(-1)] : nullptr;
}

const Value* CDS_Priority::FindMax() const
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

char* CDS_Priority::WriteText(DsTextStatus* status) const
{
    auto* s = new ByteStream(0);
    s->WriteInt32(kPriorityVersion);
    s->WriteInt32(m_count);
    DsTextStatus made = DsValues_Write(s, m_priorities, m_count);
    if (made == DsTextStatus::Made) made = DsValues_Write(s, m_values, m_count);
    return DsStream_Finish(s, made, status);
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
