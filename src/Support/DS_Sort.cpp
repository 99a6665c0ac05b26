// DS_Sort: the order of ds_list_sort in O(n log n). See DsValues_Sort in DS_Common.h.
//
// The order is defined by a stable insertion sort over DsValue_Compare: each element moves left
// past the elements before it while the comparison says so. That comparison is not a total order
// (reals tie within the precision, so ties need not be transitive; NaN, equal infinities, null
// texts and the other kinds answer "greater" both ways), so a plain merge sort would give another
// order for such lists. Three facts give the insertion sort's own order without its cost:
//   1. Plain reals and everything else never pass each other the wrong way: ascending puts the
//      plain reals first, descending last, and each group ends as the insertion sort of that
//      group alone.
//   2. When the comparison is a total preorder on a group (all plain texts; plain reals whose
//      neighbouring distinct values never tie), the insertion sort is a stable merge in which a
//      group of equal keys may keep or reverse its order: reversed where equal keys answer
//      "greater" (infinities, precision 0), as the insertion sort then moves later ones past.
//      For reals this is checked on the result (neighbours suffice: the single-precision
//      difference grows with the distance), and a failed check takes step 3.
//   3. Otherwise each insertion is replayed in a treap over the group's current order: for a
//      fixed inserted value, whether an element stops it is monotone in a key order of elements,
//      so a subtree holds a stopper exactly when its least (or greatest) key does. The element
//      goes right after the rightmost stopper, found in O(log n).
#include "Support/DS_Common.h"
#include "Support/DS_Treap.h"

#include <cmath>
#include <cstring>

namespace
{
// Ascending insertion moves y left past prev exactly when prev compares greater than y;
// descending moves it past exactly when prev does not.
inline bool Passes(const Value& prev, const Value& y, bool ascending)
{
    return (DsValue_Compare(prev, y) > 0) == ascending;
}

template <class T> T* TempBlock(int32_t count)
{
    return static_cast<T*>(MM_Alloc(sizeof(T) * static_cast<size_t>(count > 0 ? count : 1), false));
}

// --- Step 2: stable merge under a total preorder ---------------------------------------------
// before(l, r): r, met later in the input, must come out before l.
template <class Before> void MergeSort(Value* a, int32_t n, Before before)
{
    constexpr int32_t kRun = 16;
    for (int32_t lo = 0; lo < n; lo += kRun)
    {
        const int32_t hi = lo + kRun < n ? lo + kRun : n;
        for (int32_t i = lo + 1; i < hi; ++i)
        {
            Value y = a[i];
            int32_t j = i;
            for (; j > lo && before(a[j - 1], y); --j) a[j] = a[j - 1];
            a[j] = y;
        }
    }
    if (n <= kRun) return;
    Value* scratch = TempBlock<Value>(n);
    Value* from = a;
    Value* to = scratch;
    for (int64_t width = kRun; width < n; width *= 2)
    {
        for (int64_t lo = 0; lo < n; lo += 2 * width)
        {
            const int64_t mid = lo + width < n ? lo + width : n;
            const int64_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) to[k++] = before(from[i], from[j]) ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        Value* t = from;
        from = to;
        to = t;
    }
    if (from != a) std::memcpy(a, from, sizeof(Value) * static_cast<size_t>(n));
    MemoryManager_Free(scratch);
}

// Equal single-precision keys answer "greater" both ways for infinities (their difference is
// NaN) and when the precision is 0 or NaN (nothing is within it).
inline bool EqualKeysSwap(float key)
{
    return std::isinf(key) || !(DsPrecision > 0.0);
}

// The reals group by its single-precision keys; false (group untouched) when a key is NaN or
// neighbouring distinct keys tie, for then the comparison is no total preorder.
bool SortRealsByKey(Value* a, int32_t n, bool ascending)
{
    for (int32_t i = 0; i < n; ++i)
        if (std::isnan(static_cast<float>(a[i].real))) return false;
    Value* copy = TempBlock<Value>(n);
    std::memcpy(copy, a, sizeof(Value) * static_cast<size_t>(n));
    MergeSort(copy, n, [ascending](const Value& l, const Value& r) {
        const float kl = static_cast<float>(l.real), kr = static_cast<float>(r.real);
        if (kl != kr) return ascending ? kl > kr : kl < kr;
        return EqualKeysSwap(kl) == ascending;
    });
    bool total = true;
    for (int32_t i = 1; total && i < n; ++i)
    {
        const Value& l = copy[i - 1];
        const Value& r = copy[i];
        if (static_cast<float>(l.real) == static_cast<float>(r.real)) continue;
        total = ascending ? DsValue_Compare(r, l) > 0 : DsValue_Compare(l, r) > 0;
    }
    if (total) std::memcpy(a, copy, sizeof(Value) * static_cast<size_t>(n));
    MemoryManager_Free(copy);
    return total;
}

bool AllPlainTexts(const Value* a, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (a[i].kind != VALUE_STRING || a[i].str == nullptr) return false;
    return true;
}

// --- Step 3: replayed insertions -------------------------------------------------------------
// Key order under which "prev stops y" is monotone for every y: plain reals by single-precision
// value (NaN above +infinity), then plain texts by bytes, then null texts and every other kind
// alike (they pass and are passed by everything but plain reals).
int KeyClass(const Value& v)
{
    if (v.kind == VALUE_REAL) return 0;
    if (v.kind == VALUE_STRING && v.str) return 1;
    return 2;
}

bool KeyLess(const Value& x, const Value& y)
{
    const int cx = KeyClass(x), cy = KeyClass(y);
    if (cx != cy) return cx < cy;
    if (cx == 0)
    {
        const float fx = static_cast<float>(x.real), fy = static_cast<float>(y.real);
        if (std::isnan(fx) || std::isnan(fy)) return !std::isnan(fx) && std::isnan(fy);
        return fx < fy;
    }
    if (cx == 1) return std::strcmp(x.str, y.str) < 0;
    return false;
}

class InsertionReplay
{
  public:
    InsertionReplay(const Value* values, int32_t n, bool ascending) : m_v(values), m_ascending(ascending)
    {
        m_tree.Reserve(n);
        m_rep = TempBlock<int32_t>(n);
    }
    ~InsertionReplay() { MemoryManager_Free(m_rep); }
    InsertionReplay(const InsertionReplay&) = delete;
    InsertionReplay& operator=(const InsertionReplay&) = delete;

    // Inserts element i (in input order) right after the rightmost stopper of it (first when
    // there is none), where the insertion sort would leave it.
    void Insert(int32_t i)
    {
        const Value& y = m_v[i];
        m_tree.Insert(
            i,
            [this, &y](int32_t t) {
                return HoldsStopper(m_tree.Right(t), y) ? CDS_Treap::kBefore
                       : Stops(t, y)                    ? CDS_Treap::kLastBefore
                                                        : CDS_Treap::kAfter;
            },
            [this](int32_t t) { Pull(t); });
    }

    // Writes the elements in their order to out.
    void Write(Value* out)
    {
        int32_t k = 0;
        m_tree.Walk([&](int32_t t) { out[k++] = m_v[t]; });
    }

  private:
    // Whether element e stops y moving left.
    bool Stops(int32_t e, const Value& y) const { return !Passes(m_v[e], y, m_ascending); }
    // Ascending, the stoppers of y are the keys below some bound, so a subtree's least key tells
    // whether it holds one; descending, they are the keys above a bound and its greatest tells.
    bool Better(int32_t a, int32_t b) const
    {
        return m_ascending ? KeyLess(m_v[a], m_v[b]) : KeyLess(m_v[b], m_v[a]);
    }
    bool HoldsStopper(int32_t t, const Value& y) const { return t != CDS_Treap::kNone && Stops(m_rep[t], y); }
    void Pull(int32_t t)
    {
        int32_t rep = t;
        const int32_t l = m_tree.Left(t), r = m_tree.Right(t);
        if (l != CDS_Treap::kNone && Better(m_rep[l], rep)) rep = m_rep[l];
        if (r != CDS_Treap::kNone && Better(m_rep[r], rep)) rep = m_rep[r];
        m_rep[t] = rep;
    }

    const Value* m_v;
    bool m_ascending;
    CDS_Treap m_tree;
    int32_t* m_rep; // the subtree's element of the best key
};

void ReplayInsertions(Value* a, int32_t n, bool ascending)
{
    Value* input = TempBlock<Value>(n);
    std::memcpy(input, a, sizeof(Value) * static_cast<size_t>(n));
    InsertionReplay replay(input, n, ascending);
    for (int32_t i = 0; i < n; ++i) replay.Insert(i);
    replay.Write(a);
    MemoryManager_Free(input);
}

void SortGroup(Value* a, int32_t n, bool reals, bool ascending)
{
    if (n < 2) return;
    if (reals)
    {
        if (SortRealsByKey(a, n, ascending)) return;
    }
    else if (AllPlainTexts(a, n))
    {
        MergeSort(a, n, [ascending](const Value& l, const Value& r) {
            return (DsText_Compare(l.str, r.str) > 0) == ascending;
        });
        return;
    }
    ReplayInsertions(a, n, ascending);
}
} // namespace

void DsValues_Sort(Value* values, int32_t count, bool ascending)
{
    if (count < 2) return;
    // Stable partition: plain reals first when ascending, last when descending.
    Value* grouped = TempBlock<Value>(count);
    int32_t reals = 0;
    for (int32_t i = 0; i < count; ++i) reals += values[i].kind == VALUE_REAL;
    const int32_t realsAt = ascending ? 0 : count - reals;
    const int32_t othersAt = ascending ? reals : 0;
    int32_t r = 0, o = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (values[i].kind == VALUE_REAL)
            grouped[realsAt + r++] = values[i];
        else
            grouped[othersAt + o++] = values[i];
    }
    SortGroup(grouped + realsAt, reals, true, ascending);
    SortGroup(grouped + othersAt, count - reals, false, ascending);
    std::memcpy(values, grouped, sizeof(Value) * static_cast<size_t>(count));
    MemoryManager_Free(grouped);
}
