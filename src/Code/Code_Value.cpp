// Values and value arrays: copy and release, copy-on-write with owner tokens, element access
// and growth, the text form, equality, the saved-game encoding and the operators that compiled
// code calls. Depends on: the memory manager, Script_RuntimeError, IBuffer.
#include "Code/Code_Value.h"
#include "Base/Base_Text.h"
#include "Base/Base_WalkPath.h"
#include "Base/Convert.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Text.h"
#include "Code/Code_ValueText.h"
#include "Platform/MemoryManager.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

ArrayIndexErrorRecord ArrayIndexError{};
double ValueEpsilon = 1e-10;

namespace
{
// Owner tokens: unique per ownership, never 0. Values live on the main thread, but worker
// threads may build results, so the counter is atomic. A locked add on every new array and every
// adoption costs a script that returns a small array per call a good part of its time, so each
// thread takes the tokens in runs of kOwnerTokenRun from the shared counter and hands them out
// from its own run.
std::atomic<uint32_t> g_nextOwnerToken{1};
constexpr uint32_t kOwnerTokenRun = 4096;
thread_local uint32_t t_ownerTokenNext = 0;
thread_local uint32_t t_ownerTokenLeft = 0;

uint32_t NewOwnerToken()
{
    if (__builtin_expect(t_ownerTokenLeft == 0, 0))
    {
        t_ownerTokenNext = g_nextOwnerToken.fetch_add(kOwnerTokenRun, std::memory_order_relaxed);
        t_ownerTokenLeft = kOwnerTokenRun;
    }
    --t_ownerTokenLeft;
    const uint32_t t = t_ownerTokenNext++;
    return t != 0 ? t : NewOwnerToken(); // the counter wrapped: 0 means no owner
}

void MakeOwner(Value& v)
{
    uint32_t t = NewOwnerToken();
    v.arr->ownerToken = t;
    v.spare = t;
}

void AdoptIfUnowned(Value& v)
{
    if (v.arr && v.arr->ownerToken == 0) MakeOwner(v);
}

void DecodeIndex(int32_t index, int32_t& i, int32_t& j)
{
    i = index / ARRAY_ROW_STRIDE;
    j = index % ARRAY_ROW_STRIDE;
}

void RecordIndexError(const ValueArray* a, int32_t i, int32_t j)
{
    ArrayIndexError.set = true;
    ArrayIndexError.first = i;
    ArrayIndexError.second = j;
    ArrayIndexError.rowCount = a ? a->rowCount : 0;
    ArrayIndexError.rowLength = (a && i >= 0 && i < a->rowCount) ? a->rows[i].length : -1;
}

// The elements a row takes when it is first made: a pair or a small vector fits in one block.
constexpr size_t kFirstRowItems = 4;

// A record made by ValueArray_Create carries room behind it for its first row and that row's first
// kFirstRowItems elements, which the array takes while it is that small: an array made and dropped
// per call (a returned pair, a colour) is one block from the pools, not three. The room is left
// behind (never freed on its own) once the row or the rows outgrow it.
struct ValueArrayRoom
{
    ValueArray record;
    ValueArrayRow row;
    Value items[kFirstRowItems];
};
static_assert(__builtin_offsetof(ValueArrayRoom, row) == sizeof(ValueArray), "the room follows the record");

ValueArrayRow* RoomRows(ValueArray* a)
{
    return &reinterpret_cast<ValueArrayRoom*>(a)->row;
}

Value* RoomItems(ValueArray* a)
{
    return reinterpret_cast<ValueArrayRoom*>(a)->items;
}

void ValueArray_Free(ValueArray* a)
{
    for (int32_t r = 0; r < a->rowCount; ++r)
    {
        ValueArrayRow& row = a->rows[r];
        // Only texts and arrays hold anything; a row of numbers (most small arrays) costs no calls.
        for (int32_t k = 0; k < row.length; ++k)
            if (row.items[k].Kind() == VALUE_STRING || row.items[k].Kind() == VALUE_ARRAY) Value_Release(row.items[k]);
        if (row.items != RoomItems(a)) MemoryManager_Free(row.items);
    }
    if (a->rows != RoomRows(a)) MemoryManager_Free(a->rows);
    MemoryManager_Free(a);
}

// Arrays whose count fell to 0 while another array was being freed. Freeing each where it dies
// would recurse once per level of nesting, and a chain of a million arrays (a history kept as a
// linked list) overflows the machine stack; instead the outermost release frees them in turn, as
// CPython's trashcan does for deep containers. An array that holds no dying arrays (nearly all)
// never touches the stack; the first kDyingInline wait in place, more in a block of their own that
// goes once the release is over. Per thread: worker threads release the values they built.
constexpr size_t kDyingInline = 32;
struct DyingArrays
{
    ValueArray* inlined[kDyingInline];
    ValueArray** more; // entries kDyingInline and up
    size_t count;
    size_t moreCapacity;
    bool freeing;
};
constinit thread_local DyingArrays t_dying{};

void Dying_Push(DyingArrays& d, ValueArray* a)
{
    if (d.count < kDyingInline)
    {
        d.inlined[d.count++] = a;
        return;
    }
    const size_t k = d.count - kDyingInline;
    if (k == d.moreCapacity)
    {
        d.moreCapacity = d.moreCapacity ? d.moreCapacity * 2 : 64;
        d.more = static_cast<ValueArray**>(
            MemoryManager_ReallocUncleared(d.more, sizeof(ValueArray*) * d.moreCapacity, "Code_Main", __LINE__));
    }
    d.more[k] = a;
    ++d.count;
}

ValueArray* Dying_Pop(DyingArrays& d)
{
    --d.count;
    return d.count < kDyingInline ? d.inlined[d.count] : d.more[d.count - kDyingInline];
}

// Frees an array whose count reached 0, and every array that dies with it, in bounded stack.
void ValueArray_Release(ValueArray* a)
{
    DyingArrays& d = t_dying;
    if (d.freeing)
    {
        Dying_Push(d, a);
        return;
    }
    d.freeing = true;
    ValueArray_Free(a);
    while (d.count > 0) ValueArray_Free(Dying_Pop(d));
    d.freeing = false;
    if (d.more)
    {
        MemoryManager_Free(d.more);
        d.more = nullptr;
        d.moreCapacity = 0;
    }
}

// Makes v's array writable in place: a non-Array becomes an Array with a new record; a shared
// array that v does not own is replaced by v's own clone. Owner adoption is the caller's choice.
void MakeWritable(Value& v)
{
    if (v.Kind() != VALUE_ARRAY || !v.arr)
    {
        if (v.Kind() == VALUE_STRING) Value_Release(v); // a number holds nothing
        v.kind = VALUE_ARRAY;
        v.arr = ValueArray_Create(&v);
        return;
    }
    if (!Value_IsArrayOwner(v) && v.arr->refCount != 1)
    {
        ValueArray* shared = v.arr;
        --shared->refCount; // still held by others, so it stays alive
        v.arr = ValueArray_Clone(shared, &v);
    }
}

// The memory manager keeps freed blocks up to this size for reuse, in pools by size.
constexpr size_t kPooledBlockBytes = 256;

// Makes the block hold at least `count` items of `size` bytes, at least `least` when it is first
// made, doubling what it holds when it grows: filling an array one element at a time then costs
// O(n), not O(n^2) in copies, and a small array (a returned pair) is made in one block. A small
// block grows into another pooled block rather than through the heap's realloc, which would take
// it out of its pool: arrays made and dropped in a loop then reuse the same blocks instead of
// growing the heap. The room beyond the count is not cleared (most of it is about to be written):
// whoever raises a count clears the items it takes in (see GrowTo), so they read as they always
// did, a zero row or the Real 0. A block not made yet starts in the record's room (room, of
// roomCount items; see ValueArrayRoom) when that holds the count; a block in the room moves out
// into one of its own, the room staying where it is.
template <typename T> void Reserve(T** block, size_t size, size_t count, size_t least, T* room, size_t roomCount)
{
    const bool inRoom = *block != nullptr && *block == room;
    const size_t used = inRoom ? size * roomCount : MemoryManager_GetSize(*block);
    const size_t capacity = used / size;
    if (count <= capacity) return;
    if (*block == nullptr && room != nullptr && count <= roomCount)
    {
        *block = room;
        return;
    }
    size_t grown = capacity * 2 > count ? capacity * 2 : count;
    if (grown < least) grown = least;
    if (!inRoom && (*block == nullptr || size * grown > kPooledBlockBytes))
    {
        *block = static_cast<T*>(MemoryManager_ReallocUncleared(*block, size * grown, "Code_Main", __LINE__));
        return;
    }
    T* moved = static_cast<T*>(MemoryManager_Alloc(size * grown, "Code_Main", __LINE__, false));
    std::memcpy(static_cast<void*>(moved), *block, used);
    if (!inRoom) MemoryManager_Free(*block);
    *block = moved;
}

// Clears n elements to all bits zero: the Real 0 with a clear spare word, as a cleared block held
// them. Growth by one element (an array filled in order) is a plain store, not a call.
inline void ClearValues(Value* v, size_t n)
{
    if (n == 1)
    {
        v->i64 = 0;
        v->spare = 0;
        v->kind = VALUE_REAL;
        return;
    }
    std::memset(static_cast<void*>(v), 0, sizeof(Value) * n);
}

// Whether an array grows to hold element (i, j): never to a negative index, nor to a row of 32000
// or more, which no 2-D index names (a 1-D index past ARRAY_INDEX_END would make one).
bool CanGrowTo(int32_t i, int32_t j)
{
    return i >= 0 && j >= 0 && i < ARRAY_ROW_STRIDE;
}

// Grows the array to hold element (i, j); null where it does not grow (see CanGrowTo). The rows
// and elements the growth takes in, (i, j) included, are cleared here, once.
Value* GrowTo(ValueArray* a, int32_t i, int32_t j)
{
    if (a->rows == nullptr && i == 0 && static_cast<uint32_t>(j) < kFirstRowItems)
    {
        // A new array's first store (a script building a pair or a colour to return starts so on
        // every call): its row and elements are the record's room, taken without measuring blocks.
        ValueArrayRow* row = RoomRows(a);
        row->items = RoomItems(a);
        row->length = j + 1;
        ClearValues(row->items, static_cast<size_t>(j) + 1);
        a->rows = row;
        a->rowCount = 1;
        return &row->items[j];
    }
    if (!CanGrowTo(i, j)) return nullptr;
    if (i >= a->rowCount)
    {
        Reserve(&a->rows, sizeof(ValueArrayRow), static_cast<size_t>(i) + 1, 1, RoomRows(a), 1);
        std::memset(static_cast<void*>(a->rows + a->rowCount), 0,
                    sizeof(ValueArrayRow) * static_cast<size_t>(i + 1 - a->rowCount));
        a->rowCount = i + 1;
    }
    ValueArrayRow& row = a->rows[i];
    if (j >= row.length)
    {
        Reserve(&row.items, sizeof(Value), static_cast<size_t>(j) + 1, kFirstRowItems, i == 0 ? RoomItems(a) : nullptr,
                kFirstRowItems);
        ClearValues(row.items + row.length, static_cast<size_t>(j + 1 - row.length));
        row.length = j + 1;
    }
    return &row.items[j];
}

// The text of a Value that is not an array: a String's own text, else one written into scratch.
constexpr size_t kScalarTextBytes = 400; // "%.2f" of a large real has up to 309 digits
const char* ScalarText(const Value& v, char (&scratch)[kScalarTextBytes])
{
    switch (v.Kind())
    {
    case VALUE_REAL:
        if (std::isnan(v.real)) return "NaN";
        if (Value_WholeNumberText(v, scratch) == 0) std::snprintf(scratch, sizeof scratch, "%.2f", v.real);
        return scratch;
    case VALUE_STRING: return v.str ? v.str : "";
    case VALUE_INT64:
    case VALUE_INT32: Value_WholeNumberText(v, scratch); return scratch;
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_PTR: std::snprintf(scratch, sizeof scratch, "%p", v.ptr); return scratch;
    default: return "";
    }
}

// The value text: no limits, and "..." where an array meets itself again.
constexpr ValueTextForm kTextForm{" }, ", ",", "...", "", "", SIZE_MAX, INT32_MAX};

enum class TextMeasure
{
    Fits,
    TooLong,
    Quit,
};

// Measures the value text of top (kTextForm) without making it, stopping as soon as it is longer
// than limit. An array held at several places has the same text at each unless a cycle runs
// through it or below it (only then can a place's path change its text), so an array whose walk
// met no "..." is measured once: data that holds one array at each level twice costs its arrays,
// not its 2^depth paths.
TextMeasure MeasureText(const Value& top, size_t limit, size_t& length)
{
    struct Frame
    {
        const ValueArray* array;
        int32_t row;
        int32_t item;  // -1: the row has not begun
        size_t start;  // length before the array's text
        bool cyclic;   // a "..." was met below
    };
    std::vector<Frame> frames;
    CWalkPath path;
    std::unordered_map<const ValueArray*, size_t> measured;
    size_t n = 0;
    auto open = [&](const Value& v)
    {
        if (v.Kind() != VALUE_ARRAY)
        {
            char scratch[kScalarTextBytes];
            n += std::strlen(ScalarText(v, scratch));
            return;
        }
        if (!v.arr)
        {
            n += std::strlen("{  }");
            return;
        }
        if (path.Contains(v.arr))
        {
            n += std::strlen("...");
            frames.back().cyclic = true;
            return;
        }
        if (v.arr->refCount > 1)
            if (auto at = measured.find(v.arr); at != measured.end())
            {
                n += at->second;
                return;
            }
        path.Push(v.arr);
        frames.push_back({v.arr, 0, -1, n, false});
        n += std::strlen("{ ");
    };
    open(top);
    for (uint32_t steps = 1; !frames.empty() && n <= limit; ++steps)
    {
        if (steps % kValueTextQuitPoll == 0 && CodePump_QuitStops()) return TextMeasure::Quit;
        Frame& f = frames.back();
        if (f.row == f.array->rowCount)
        {
            n += std::strlen(" }");
            const Frame done = f;
            path.Pop();
            frames.pop_back();
            if (done.cyclic && !frames.empty()) frames.back().cyclic = true;
            if (!done.cyclic && done.array->refCount > 1) measured.emplace(done.array, n - done.start);
            continue;
        }
        const ValueArrayRow& row = f.array->rows[f.row];
        if (f.item < 0)
        {
            // "{ ", the separators, " }, "; the items as they come.
            n += 6 + static_cast<size_t>(row.length > 0 ? row.length - 1 : 0);
            f.item = 0;
        }
        if (f.item == row.length)
        {
            ++f.row;
            f.item = -1;
            continue;
        }
        open(row.items[f.item++]); // may add a frame: f is not used after this
    }
    length = n;
    return n > limit ? TextMeasure::TooLong : TextMeasure::Fits;
}

// Writes the value text of top (kTextForm), measured at length bytes, at *pos; the walk stops at
// the end of that room. A quit signal stops it where it is: false, and what it wrote is no text.
bool WriteText(char*& pos, size_t length, const Value& top)
{
    char* const end = pos + length;
    auto put = [&](const char* text)
    {
        const size_t k = std::strlen(text);
        if (k > static_cast<size_t>(end - pos)) return false;
        std::memcpy(pos, text, k);
        pos += k;
        return true;
    };
    const ValueTextEnd walk = Value_WriteText(top, kTextForm, put,
                                              [&](const Value& v)
                                              {
                                                  char scratch[kScalarTextBytes];
                                                  return put(ScalarText(v, scratch));
                                              });
    *pos = '\0';
    return walk != ValueTextEnd::Quit;
}

// An array being walked by the serialiser: the next element is items[item] of rows[row]; item -1
// means the row has not begun.
struct ArrayFrame
{
    const ValueArray* array;
    int32_t row;
    int32_t item;
};

} // namespace

// --- Strings --------------------------------------------------------------------------------

char* String_Duplicate(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, "VM_Exec", __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

namespace
{
char* Join(const char* a, size_t na, const char* b, size_t nb)
{
    char* out = static_cast<char*>(MemoryManager_Alloc(na + nb + 1, "VM_Exec", __LINE__, false));
    std::memcpy(out, a, na);
    std::memcpy(out + na, b, nb);
    out[na + nb] = '\0';
    return out;
}
} // namespace

char* String_Concat(const char* a, const char* b)
{
    if (!a) return String_Duplicate(b);
    if (!b) return String_Duplicate(a);
    return Join(a, std::strlen(a), b, std::strlen(b));
}

const char* const STRING_TOO_LONG_ERROR = "Text would be longer than 268435456 bytes.";
// One bound for the operators and the text built-ins, which share Text_Repeat's check.
static_assert(STRING_LENGTH_MAX == TEXT_LENGTH_MAX);

char* String_ConcatBounded(const char* a, const char* b)
{
    a = a ? a : "", b = b ? b : "";
    const size_t na = std::strlen(a), nb = std::strlen(b);
    if (na + nb > STRING_LENGTH_MAX) return nullptr;
    return Join(a, na, b, nb);
}

char* String_Repeat(const char* text, int64_t times)
{
    return Text_Repeat(text, times);
}

void Value_SetString(Value& v, const char* text)
{
    Value_TakeShared(v, text ? SharedText_New(text, std::strlen(text)) : nullptr);
}

void Value_TakeString(Value& v, char* text)
{
    Value_TakeShared(v, SharedText_Adopt(text));
}

double Value_AsRealOther(const Value& v)
{
    switch (v.Kind())
    {
    case VALUE_REAL: return v.real;
    case VALUE_INT32: return v.i32;
    case VALUE_INT64: return static_cast<double>(v.i64);
    default: return 0.0;
    }
}

// --- Copy and release -----------------------------------------------------------------------

void Value_Copy(Value& dest, const Value& src)
{
    dest.i64 = 0;
    dest.spare = 0; // a copy never owns an array
    dest.kind = src.kind;
    switch (src.Kind())
    {
    case VALUE_REAL:
    case VALUE_INT64: dest.i64 = src.i64; break;
    case VALUE_STRING: dest.str = SharedText_Retain(src.str); break;
    case VALUE_ARRAY:
        dest.arr = src.arr;
        if (dest.arr) ++dest.arr->refCount;
        break;
    case VALUE_INT32: dest.i32 = src.i32; break;
    case VALUE_PTR: dest.ptr = src.ptr; break;
    default: break;
    }
}

void Value_Release(Value& v)
{
    switch (v.Kind())
    {
    case VALUE_STRING: SharedText_Release(v.str); break;
    case VALUE_ARRAY:
        if (ValueArray* a = v.arr)
        {
            if (Value_IsArrayOwner(v)) a->ownerToken = 0;
            if (--a->refCount <= 0) ValueArray_Release(a);
        }
        break;
    default: break;
    }
    v.i64 = 0;
    v.spare = 0;
    v.kind = VALUE_UNDEFINED;
}

void Value_AssignOther(Value& dest, const Value& src)
{
    if (&dest == &src) return;
    Value tmp;
    Value_Copy(tmp, src); // copy first: src may live inside dest's array
    Value_Release(dest);
    dest = tmp;
}

// --- Arrays ---------------------------------------------------------------------------------

void Value_AdoptUnownedArray(Value& v)
{
    AdoptIfUnowned(v);
}

ValueArray* ValueArray_Create(Value* owner)
{
    // Only the record is cleared: the room behind it is cleared as the array takes it (see GrowTo).
    auto* a = static_cast<ValueArray*>(MemoryManager_Alloc(sizeof(ValueArrayRoom), "Code_Main", __LINE__, false));
    std::memset(static_cast<void*>(a), 0, sizeof(ValueArray));
    a->refCount = 1;
    if (owner)
    {
        a->ownerToken = NewOwnerToken();
        owner->spare = a->ownerToken;
    }
    return a;
}

ValueArray* ValueArray_Clone(const ValueArray* src, Value* owner)
{
    if (!src) return nullptr;
    ValueArray* a = ValueArray_Create(owner);
    a->rowCount = src->rowCount;
    if (src->rowCount > 0)
    {
        // A small array (a script's own copy of the pair or colour it was given, about to be
        // written) is cloned into the record's room, as it was first made.
        a->rows = src->rowCount == 1 ? RoomRows(a)
                                     : static_cast<ValueArrayRow*>(MemoryManager_Alloc(
                                           sizeof(ValueArrayRow) * src->rowCount, "Code_Main", __LINE__, true));
        for (int32_t r = 0; r < src->rowCount; ++r)
        {
            const ValueArrayRow& from = src->rows[r];
            ValueArrayRow& to = a->rows[r];
            to.length = from.length;
            to.items = nullptr;
            if (from.length > 0)
            {
                to.items = r == 0 && from.length <= static_cast<int32_t>(kFirstRowItems)
                               ? RoomItems(a)
                               : static_cast<Value*>(
                                     MemoryManager_Alloc(sizeof(Value) * from.length, "Code_Main", __LINE__, true));
                for (int32_t k = 0; k < from.length; ++k) Value_Copy(to.items[k], from.items[k]);
            }
        }
    }
    return a;
}

void Value_DeepCopy(Value& dest, const Value& src)
{
    if (&dest == &src) return;
    // The destination is fresh or holds a String, released once the copy is made (texts are
    // immutable and shared, so the copy shares the source's).
    char* oldText = dest.Kind() == VALUE_STRING ? dest.str : nullptr;
    dest.i64 = 0;
    dest.spare = 0;
    dest.kind = src.kind;
    switch (src.Kind())
    {
    case VALUE_REAL:
    case VALUE_INT64: dest.i64 = src.i64; break;
    case VALUE_STRING: dest.str = SharedText_Retain(src.str); break;
    case VALUE_ARRAY: dest.arr = ValueArray_Clone(src.arr, &dest); break;
    case VALUE_INT32: dest.i32 = src.i32; break;
    case VALUE_PTR: dest.ptr = src.ptr; break;
    default: break;
    }
    // A String destination overwritten must not leak.
    SharedText_Release(oldText);
}

bool Value_GetElement(Value& out, Value& src, int32_t index)
{
    if (src.Kind() != VALUE_ARRAY)
    {
        if (index != ARRAY_INDEX_NONE) Script_RuntimeError("trying to index a variable which is not an array");
        Value_Assign(out, src);
        return true;
    }
    AdoptIfUnowned(src);
    if (index == ARRAY_INDEX_NONE)
    {
        Value_Assign(out, src);
        return true;
    }
    int32_t i, j;
    DecodeIndex(index, i, j);
    ValueArray* a = src.arr;
    if (a && i >= 0 && i < a->rowCount && j >= 0 && j < a->rows[i].length)
    {
        Value_Assign(out, a->rows[i].items[j]);
        return true;
    }
    RecordIndexError(a, i, j);
    Value_Release(out);
    Value_SetReal(out, 0.0);
    return false;
}

void ValueArray_StoreItem(Value& dest, const Value& src, int32_t index)
{
    if (dest.Kind() != VALUE_ARRAY || !dest.arr) return;
    int32_t i, j;
    DecodeIndex(index, i, j);
    if (!CanGrowTo(i, j))
    {
        RecordIndexError(dest.arr, i, j);
        return;
    }
    // Copy before growing: the source may be an element of this array, and growth moves rows.
    Value tmp;
    Value_Copy(tmp, src);
    Value* slot = GrowTo(dest.arr, i, j);
    Value_Release(*slot);
    *slot = tmp;
}

void Value_SetElement(Value& dest, Value& src, int32_t index)
{
    if (index == ARRAY_INDEX_NONE)
    {
        if (dest.Kind() == VALUE_ARRAY && src.Kind() == VALUE_ARRAY) AdoptIfUnowned(src);
        Value_Assign(dest, src);
        return;
    }
    // Hold a copy of the source: making dest writable may release or clone what src lives in.
    Value tmp;
    Value_Copy(tmp, src);
    MakeWritable(dest);
    AdoptIfUnowned(dest);
    ValueArray_StoreItem(dest, tmp, index);
    Value_Release(tmp);
}

namespace
{
// An index as the code gave it: a whole number in digits (also one too large for 32 bits), else
// the shortest form that reads back as the same Real.
struct IndexText
{
    char text[40];
    static_assert(sizeof text >= TEXT_INT64_BYTES);
    explicit IndexText(double d)
    {
        Value v;
        Value_SetReal(v, d);
        if (std::isnan(d)) std::snprintf(text, sizeof text, "NaN");
        else if (Value_WholeNumberText(v, text) == 0)
        {
            std::snprintf(text, sizeof text, "%.15g", d);
            if (std::strtod(text, nullptr) != d) std::snprintf(text, sizeof text, "%.17g", d);
        }
    }
};
} // namespace

void ArrayIndex_BoundsText(char* text, size_t size, double row, double column)
{
    if (!(row >= 0 && row < ARRAY_ROW_STRIDE))
        std::snprintf(text, size, "first index out of bounds request %s maximum size is %d", IndexText(row).text,
                      ARRAY_ROW_STRIDE);
    else
        std::snprintf(text, size, "second index out of bounds request %s,%s maximum size is %d", IndexText(row).text,
                      IndexText(column).text, ARRAY_ROW_STRIDE);
}

void ArrayIndex_Bounds1Text(char* text, size_t size, double index)
{
    std::snprintf(text, size, "index out of bounds request %s maximum size is %d", IndexText(index).text,
                  ARRAY_INDEX_END);
}

Value* Array_ElementForRead(Value& v, int32_t index)
{
    if (v.Kind() != VALUE_ARRAY || !v.arr)
    {
        Script_RuntimeError("trying to index variable that is not an array");
        return nullptr;
    }
    int32_t i, j;
    DecodeIndex(index, i, j);
    ValueArray* a = v.arr;
    if (i < 0 || i >= a->rowCount)
    {
        Script_RuntimeError("first index out of bounds request %d maximum size is %d", i, a->rowCount);
        return nullptr;
    }
    if (j < 0 || j >= a->rows[i].length)
    {
        Script_RuntimeError("second index out of bounds request %d,%d maximum size is %d", i, j, a->rowCount);
        return nullptr;
    }
    return &a->rows[i].items[j];
}

Value* Array_ElementForWrite(Value& v, int32_t index)
{
    // A small array its owner fills in order inside the record's room (a pair, a colour or a 2x2
    // matrix being built to return): the element is there or next, with no growth to work out.
    if (Value_IsArrayOwner(v) && static_cast<uint32_t>(index) < kFirstRowItems)
    {
        ValueArray* a = v.arr;
        ValueArrayRow& row = *RoomRows(a);
        if (a->rows == &row && row.items == RoomItems(a))
        {
            if (index >= row.length)
            {
                ClearValues(row.items + row.length, static_cast<size_t>(index + 1 - row.length));
                row.length = index + 1;
            }
            return &row.items[index];
        }
    }
    MakeWritable(v);
    int32_t i, j;
    DecodeIndex(index, i, j);
    return GrowTo(v.arr, i, j);
}

// --- Text -----------------------------------------------------------------------------------

size_t Value_WholeNumberText(const Value& v, char* out)
{
    switch (v.Kind())
    {
    case VALUE_INT32: return Text_FromInt64(out, v.i32);
    case VALUE_INT64: return Text_FromInt64(out, v.i64);
    case VALUE_REAL:
    {
        // NaN, infinities and reals beyond the int64 range fail the round trip.
        int64_t n = Real_ToInt64Trunc(v.real);
        return static_cast<double>(n) == v.real ? Text_FromInt64(out, n) : 0;
    }
    default: return 0;
    }
}

void TextBuffer_Append(char** position, char** start, int32_t* capacity, const char* text)
{
    if (!text) text = "";
    size_t len = std::strlen(text);
    size_t used = *start ? static_cast<size_t>(*position - *start) : 0;
    size_t needed = len + used + 1;
    if (static_cast<size_t>(*capacity) < needed)
    {
        size_t doubled = static_cast<size_t>(*capacity) * 2;
        size_t grown = needed + 1 >= doubled ? needed + 1 : doubled;
        // The capacity is a 32-bit count: a text of 2 GiB ends in the out-of-memory path.
        if (grown > 0x7FFFFFFFu) OutOfMemoryHandler();
        MemoryManager_Resize(start, grown, "Code_Main", __LINE__);
        *capacity = static_cast<int32_t>(grown);
        *position = *start + used;
    }
    std::memcpy(*position, text, len + 1);
    *position += len;
}

ValueTextMade Value_ToText(char** position, char** start, int32_t* capacity, const Value& v)
{
    const size_t used = *start ? static_cast<size_t>(*position - *start) : 0;
    size_t length = 0;
    switch (MeasureText(v, used < STRING_LENGTH_MAX ? STRING_LENGTH_MAX - used : 0, length))
    {
    case TextMeasure::TooLong: return ValueTextMade::TooLong;
    case TextMeasure::Quit: return ValueTextMade::Quit;
    case TextMeasure::Fits: break;
    }
    // Room for the whole text at once: it is measured.
    if (static_cast<size_t>(*capacity) < used + length + 1 || !*start)
    {
        MemoryManager_Resize(start, used + length + 1, "Code_Main", __LINE__);
        *capacity = static_cast<int32_t>(used + length + 1);
        *position = *start + used;
    }
    if (WriteText(*position, length, v)) return ValueTextMade::Whole;
    // The part written is dropped: the buffer holds what it held before.
    *position = *start + used;
    **position = '\0';
    return ValueTextMade::Quit;
}

bool Value_Equal(const Value& a, const Value& b)
{
    if (a.Kind() != b.Kind()) return false;
    switch (a.Kind())
    {
    case VALUE_REAL: return a.real == b.real || std::fabs(a.real - b.real) < ValueEpsilon;
    case VALUE_STRING:
        if (a.str == b.str) return true;
        if (!a.str || !b.str) return false;
        return SharedText_Equal(a.str, b.str);
    case VALUE_UNDEFINED: return true;
    case VALUE_INT64: return a.i64 == b.i64;
    case VALUE_INT32: return a.i32 == b.i32;
    case VALUE_PTR: return a.ptr == b.ptr; // the whole pointer on 64-bit
    default: return false; // arrays never compare equal, not even to themselves
    }
}

// --- Saved-game encoding --------------------------------------------------------------------

namespace
{
// One value's walk: the arrays it is inside, whether it met one of them again, and whether the
// buffer refused a write (nothing more is written then).
struct SerialiseWalk
{
    explicit SerialiseWalk(IBuffer* buffer) : b(buffer) {}

    IBuffer* b;
    CWalkPath path;
    bool cyclic = false;
    bool full = false;

    void Put(int32_t type, double d)
    {
        Value v;
        Value_SetReal(v, d);
        full = full || !b->Write(type, v);
    }
    void PutText(const char* text) { full = full || !b->WriteString(text); }

    // Writes a Value's kind word and what follows it before any element: a number's or a text's
    // payload, an array's row count. True when v is an array whose rows the caller then writes.
    // An array already on the path (one that holds itself) is written as Undefined.
    bool Head(const Value& v)
    {
        uint32_t word = v.kind;
        if (word == VALUE_ARRAY && v.arr && path.Contains(v.arr))
        {
            cyclic = true;
            word = VALUE_UNDEFINED;
        }
        Put(BUFFER_S32, static_cast<int32_t>(word));
        switch (word)
        {
        case VALUE_REAL: Put(BUFFER_F64, v.real); return false;
        case VALUE_STRING: PutText(v.str); return false;
        case VALUE_ARRAY:
            // An array without a record is written as an empty one, so it reads back.
            Put(BUFFER_S32, v.arr ? v.arr->rowCount : 0);
            return v.arr != nullptr;
        default: return false;
        }
    }
};

// The whole Value, its arrays to any depth, from a stack of frames.
SerialiseResult Serialise(const Value& top, IBuffer* b)
{
    std::vector<ArrayFrame> frames;
    SerialiseWalk w(b);
    if (w.Head(top))
    {
        w.path.Push(top.arr);
        frames.push_back({top.arr, 0, -1});
    }
    while (!frames.empty() && !w.full)
    {
        ArrayFrame& f = frames.back();
        if (f.row == f.array->rowCount)
        {
            w.path.Pop();
            frames.pop_back();
            continue;
        }
        const ValueArrayRow& row = f.array->rows[f.row];
        if (f.item < 0)
        {
            w.Put(BUFFER_S32, row.length);
            f.item = 0;
        }
        if (f.item == row.length)
        {
            ++f.row;
            f.item = -1;
            continue;
        }
        const Value& item = row.items[f.item++];
        if (w.Head(item))
        {
            w.path.Push(item.arr);
            frames.push_back({item.arr, 0, -1}); // f is not used after this
        }
    }
    return w.full ? SERIALISE_NO_ROOM : w.cyclic ? SERIALISE_CYCLE : SERIALISE_OK;
}

bool ReadS32(IBuffer* b, int32_t& n)
{
    Value v;
    Value_SetUndefined(v);
    if (!b->Read(BUFFER_S32, v)) return false;
    double d = Value_AsReal(v);
    Value_Release(v);
    n = Real_TruncToInt32OrMin(d);
    return true;
}

const char* g_deserialiseError;

// A kind word the writer can have written: a kind of ours with only our flags beside it.
bool KnownKindWord(uint32_t word)
{
    return (word & VALUE_KIND_MASK) <= VALUE_MATRIX &&
           (word & ~VALUE_KIND_MASK & ~(VALUE_FLAG_NESTED_MAP | VALUE_FLAG_NESTED_LIST)) == 0;
}

// Reads a Value's kind word and what follows it before any element into a cleared Value: a
// number's or a text's payload; for an array a new record (v its owner) and its row count, into
// rows. False for a broken stream (g_deserialiseError says why), v then being whole.
bool ReadHead(Value& v, IBuffer* b, int32_t& rows)
{
    rows = 0;
    int32_t word;
    if (!ReadS32(b, word))
    {
        g_deserialiseError = "unexpected end of data";
        return false;
    }
    if (!KnownKindWord(static_cast<uint32_t>(word)))
    {
        g_deserialiseError = "unknown kind";
        v.kind = VALUE_UNDEFINED;
        return false;
    }
    v.kind = static_cast<uint32_t>(word);
    switch (v.kind)
    {
    case VALUE_REAL:
    {
        Value r;
        Value_SetUndefined(r);
        if (!b->Read(BUFFER_F64, r))
        {
            g_deserialiseError = "unexpected end of data";
            v.kind = VALUE_UNDEFINED;
            return false;
        }
        v.real = Value_AsReal(r);
        Value_Release(r);
        return true;
    }
    case VALUE_STRING:
    {
        // The text and its end must both be there; the null marker reads back as a null text.
        Value text;
        Value_SetUndefined(text);
        if (!b->Read(BUFFER_STRING, text) || text.Kind() != VALUE_STRING)
        {
            Value_Release(text);
            g_deserialiseError = "unexpected end of data";
            v.kind = VALUE_UNDEFINED;
            return false;
        }
        v.str = text.str;
        if (v.str && v.str[0] == 4 && v.str[1] == 0)
        {
            SharedText_Release(v.str);
            v.str = nullptr;
        }
        return true;
    }
    case VALUE_ARRAY:
        v.arr = ValueArray_Create(&v);
        if (!ReadS32(b, rows) || rows < 0 || rows >= INT32_MAX / ARRAY_ROW_STRIDE + 1)
        {
            g_deserialiseError = "bad row count";
            rows = 0;
            return false;
        }
        return true;
    default: return true; // other kinds carry no payload
    }
}

// An array being read: row r (-1 before the first) of rows, element k of that row's length.
// Tables grow (doubling, ending at the exact count) only as rows and elements actually arrive, so
// a forged count costs no more memory than the bytes that back it.
struct ReadFrame
{
    Value* value;
    int32_t rows, rowCapacity;
    int32_t r, length, capacity, k;
};

// The next row of f's array: its length read and its place in the row table made. False for a
// broken stream.
bool ReadRow(ReadFrame& f, IBuffer* b)
{
    ValueArray* a = f.value->arr;
    int32_t length;
    if (!ReadS32(b, length) || length < 0)
    {
        g_deserialiseError = "bad row length";
        return false;
    }
    ++f.r;
    if (f.r == f.rowCapacity)
    {
        f.rowCapacity = f.rowCapacity == 0 ? (f.rows < 16 ? f.rows : 16)
                                           : (f.rowCapacity > f.rows / 2 ? f.rows : f.rowCapacity * 2);
        MemoryManager_Resize(&a->rows, sizeof(ValueArrayRow) * static_cast<size_t>(f.rowCapacity), "Code_Main",
                             __LINE__);
    }
    a->rowCount = f.r + 1;
    f.length = length;
    f.capacity = 0;
    f.k = 0;
    return true;
}

// The place of the next element of f's current row, counted in the row (so a failure leaves the
// array whole, ready to be released).
Value& NextItem(ReadFrame& f)
{
    ValueArrayRow& row = f.value->arr->rows[f.r];
    if (f.k == f.capacity)
    {
        f.capacity = f.capacity == 0 ? (f.length < 64 ? f.length : 64)
                                     : (f.capacity > f.length / 2 ? f.length : f.capacity * 2);
        MemoryManager_Resize(&row.items, sizeof(Value) * static_cast<size_t>(f.capacity), "Code_Main", __LINE__);
    }
    row.length = f.k + 1;
    return row.items[f.k++];
}

// Reads into a cleared Value, its arrays to any depth, from a stack of frames; the stream's own
// length bounds what it can make.
bool Deserialise(Value& top, IBuffer* b)
{
    std::vector<ReadFrame> frames;
    int32_t rows;
    if (!ReadHead(top, b, rows)) return false;
    if (rows > 0) frames.push_back({&top, rows, 0, -1, 0, 0, 0});
    while (!frames.empty())
    {
        ReadFrame& f = frames.back();
        if (f.k == f.length)
        {
            if (f.r + 1 == f.rows) frames.pop_back();
            else if (!ReadRow(f, b)) return false;
            continue;
        }
        // The element's place stays put while its own elements are read: its row grows only
        // before the element after it.
        Value& item = NextItem(f);
        if (!ReadHead(item, b, rows)) return false;
        if (rows > 0) frames.push_back({&item, rows, 0, -1, 0, 0, 0}); // f is not used after this
    }
    return true;
}
} // namespace

SerialiseResult Value_Serialise(const Value& v, IBuffer* buffer)
{
    return Serialise(v, buffer);
}

bool Value_Deserialise(Value& v, IBuffer* buffer)
{
    v.i64 = 0;
    v.spare = 0;
    g_deserialiseError = nullptr;
    if (Deserialise(v, buffer)) return true;
    DebugConsole->Output("Value_Deserialise: broken saved value (%s)\n", g_deserialiseError);
    Value_Release(v);
    return false;
}

// --- Operators for compiled code ------------------------------------------------------------
// The general forms (the header inlines the Real case). Each works on a copy of the left operand
// and moves the finished copy into the result. The right operand is read as a number through
// Value_AsReal (a non-number counts as 0), never by reading a payload as a kind it is not.

namespace
{
Value& Finish(Value& result, Value& tmp)
{
    result = tmp;
    return result;
}
} // namespace

Value& Value_AddGeneral(Value& result, const Value& a, const Value& b)
{
    Value tmp;
    Value_Copy(tmp, a);
    if (a.kind == VALUE_REAL) tmp.real = a.real + Value_AsReal(b);
    else if (a.kind == VALUE_STRING)
    {
        char* text = SharedText_Adopt(String_Concat(a.str, b.Kind() == VALUE_STRING ? b.str : nullptr));
        SharedText_Release(tmp.str);
        tmp.str = text;
    }
    return Finish(result, tmp);
}

Value& Value_AddRealGeneral(Value& result, const Value& a, double c)
{
    Value tmp;
    Value_Copy(tmp, a);
    if (a.kind == VALUE_REAL) tmp.real = a.real + c;
    else if (a.kind == VALUE_STRING) Script_RuntimeError("unable to add a number to string");
    return Finish(result, tmp);
}

Value& Value_AddIntGeneral(Value& result, const Value& a, int32_t c)
{
    Value tmp;
    Value_Copy(tmp, a);
    if (a.kind == VALUE_REAL) tmp.real = a.real + c;
    else if (a.kind == VALUE_STRING) Script_RuntimeError("unable to add a number to string");
    return Finish(result, tmp);
}

Value& Value_RealAddGeneral(Value& result, double c, const Value& v)
{
    Value_SetReal(result, c + Value_AsReal(v));
    return result;
}

Value& Value_SubGeneral(Value& result, const Value& a, const Value& b)
{
    Value tmp;
    Value_Copy(tmp, a);
    if (a.kind == VALUE_REAL && b.kind == VALUE_REAL) tmp.real = a.real - b.real;
    return Finish(result, tmp);
}

Value& Value_SubIntGeneral(Value& result, const Value& a, int32_t c)
{
    Value tmp;
    Value_Copy(tmp, a);
    if (a.kind == VALUE_REAL) tmp.real = a.real - c;
    return Finish(result, tmp);
}

Value& Value_RealSubGeneral(Value& result, double c, const Value& v)
{
    Value_SetReal(result, v.kind == VALUE_REAL ? c - v.real : c);
    return result;
}

Value& Value_MulGeneral(Value& result, const Value& a, const Value& b)
{
    Value tmp;
    Value_Copy(tmp, a);
    if (a.Kind() == VALUE_REAL) tmp.real = a.real * Value_AsReal(b);
    else Script_RuntimeError("invalid type for *=");
    return Finish(result, tmp);
}

Value& Value_RealMulGeneral(Value& result, double c, const Value& v)
{
    Value_SetReal(result, c * Value_AsReal(v));
    return result;
}

Value& Value_DivGeneral(Value& result, const Value& a, const Value& b)
{
    Value tmp;
    Value_Copy(tmp, a);
    if (a.Kind() == VALUE_REAL) tmp.real = a.real / Value_AsReal(b);
    else Script_RuntimeError("invalid type for /=");
    return Finish(result, tmp);
}

Value& Value_DivRealGeneral(Value& result, const Value& a, double c)
{
    Value tmp;
    Value_Copy(tmp, a);
    if (a.Kind() == VALUE_REAL) tmp.real = a.real / c;
    else Script_RuntimeError("invalid type for /=");
    return Finish(result, tmp);
}
