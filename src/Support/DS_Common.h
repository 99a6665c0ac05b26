// DS_Common: what the six ds_* container kinds share.
//   - DsIdTable: the per-kind id tables (lowest free id reused, growth by 16 slots).
//   - DsValue_Compare and the comparison precision (ds_set_precision), DsGrid_CompareRows.
//   - Nested ownership: a Real marked with ValueFlag_NestedList / ValueFlag_NestedMap owns that
//     container; DsNested_* destroy owned containers without recursion and without touching a
//     container that is already being cleared, so cycles and deep chains are safe.
//   - DsValue_Write / DsValue_Read: one stored Value in the container hex texts, through the
//     nested value layout's writer and reader over a byte stream, and the text bound of the writers.
// Depends on: Code_Value (Value), Code_ValueLayout, Base_Text (the text bound), MemoryManager,
// Support_Stream (ByteStream).
// Threads: main thread only. Nothing here is locked; worker threads hand their raw data to the
// main thread, which builds the containers.
#pragma once
#include "Base/Base_Text.h"
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

class ByteStream;
class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

constexpr uint32_t ValueFlag_NestedList = VALUE_FLAG_NESTED_LIST;
constexpr uint32_t ValueFlag_NestedMap = VALUE_FLAG_NESTED_MAP;
constexpr uint32_t ValueFlag_Mask = 0xFF000000u;

// The ds_type constants.
enum DsType : int32_t
{
    DS_TYPE_MAP = 1,
    DS_TYPE_LIST = 2,
    DS_TYPE_STACK = 3,
    DS_TYPE_QUEUE = 4,
    DS_TYPE_GRID = 5,
    DS_TYPE_PRIORITY = 6,
};

// Makes the block in *block hold at least bytes. The containers keep their own capacity
// figures (growth by 16 slots, or by an eighth); the block under them doubles, so appending
// stays linear however those figures grow. New bytes are zero (Real 0 Values).
template <class T> inline void DsBlock_Reserve(T** block, size_t bytes)
{
    size_t have = MemoryManager_GetSize(*block);
    if (have >= bytes) return;
    MemoryManager_Resize(block, bytes > 2 * have ? bytes : 2 * have, __FILE__, __LINE__);
}

// Maps and lists come from the memory manager, as their entries and texts do: a decoded JSON
// document makes them by the ten thousand and one destroy drops them all, which the small-block
// pools serve without going to the heap each time.
struct DsPooled
{
    static void* operator new(size_t size) { return MemoryManager_Alloc(size, "DS_Common", __LINE__, false); }
    static void operator delete(void* p) { MemoryManager_Free(p); }
};

// One id table per container kind. Slot i holds the container with id i or null; count is one
// more than the highest id handed out. Never shrinks; owns its containers.
template <class T> struct DsIdTable
{
    int32_t capacity = 0;
    T** slots = nullptr;
    int32_t count = 0;
    // Every slot below this index is in use, so the search for the lowest free id starts here
    // (the answer is the same as a scan from 0, without the quadratic cost of long runs).
    int32_t firstFree = 0;

    bool InRange(int32_t id) const { return id >= 0 && id < count; }
    T* Get(int32_t id) const { return InRange(id) ? slots[id] : nullptr; }

    // The lowest free id; appends (growing by 16 slots) when every slot below count is used.
    // The caller stores its container in the slot at once.
    int32_t Alloc()
    {
        for (int32_t i = firstFree; i < count; ++i)
        {
            if (!slots[i])
            {
                firstFree = i; // the caller fills it; the next scan steps over it at once
                return i;
            }
        }
        if (count >= capacity)
        {
            // The table's capacity grows by 16 slots; the block under it doubles, so a table of
            // a hundred thousand containers is not copied over thousands of times.
            capacity = count + 16;
            DsBlock_Reserve(&slots, sizeof(T*) * static_cast<size_t>(capacity));
        }
        firstFree = count;
        return count++;
    }
    int32_t Add(T* container)
    {
        int32_t id = Alloc();
        slots[id] = container;
        return id;
    }
    // Empties the slot and hands the container to the caller (null when there was none). Slots
    // are only ever emptied through here.
    T* Detach(int32_t id)
    {
        T* c = Get(id);
        if (c)
        {
            slots[id] = nullptr;
            if (id < firstFree) firstFree = id;
        }
        return c;
    }
};

extern DsIdTable<CDS_Stack> DsStackTable;
extern DsIdTable<CDS_Queue> DsQueueTable;
extern DsIdTable<CDS_List> DsListTable;
extern DsIdTable<CDS_Map> DsMapTable;
extern DsIdTable<CDS_Priority> DsPriorityTable;
extern DsIdTable<CDS_Grid> DsGridTable;

int32_t DsMap_AllocId();

// Destroys every container of the six tables and empties them (tests; the runner never does:
// the tables live for the whole process).
void DsTables_Reset();
int32_t DsList_AllocId();

// Debugger and motion-planning accessors: the slot array and its count.
CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
CDS_Grid** DsGrid_GetTable(int32_t* count);

// --- Comparison -----------------------------------------------------------------------------
// The process-wide comparison precision (1e-8 at start; ds_set_precision sets |p|).
extern double DsPrecision;

// Three-way comparison of two stored values on their whole kind words: plain reals compare in
// single precision within DsPrecision, plain strings by unsigned bytes, a plain real orders
// before everything else, and in any other pair the first value is the greater.
int DsValue_Compare(const Value& a, const Value& b);

// DsValue_Compare (a, b) == 0, with the plain-real case inline for the linear searches.
inline bool DsValue_Equal(const Value& a, const Value& b)
{
    if (a.kind == VALUE_REAL && b.kind == VALUE_REAL)
    {
        float d = static_cast<float>(a.real) - static_cast<float>(b.real);
        return DsPrecision > __builtin_fabs(static_cast<double>(d));
    }
    return DsValue_Compare(a, b) == 0;
}

// Sorts count values in place into the order of a stable insertion sort that moves each value
// left past the values before it while DsValue_Compare (before, value) > 0 (ascending), or while
// it is <= 0 (descending: the exact reverse, equal values included). O(n log n), whatever the
// comparison precision and kinds; values move as raw bytes. In DS_Sort.cpp.
void DsValues_Sort(Value* values, int32_t count, bool ascending);

// Row comparison of ds_grid_sort over the cells of DsGridSort_Column in DsGridSort_Grid, scaled
// by DsGridSort_Direction (1 ascending, -1 descending). Exact doubles, no precision.
extern CDS_Grid* DsGridSort_Grid;
extern int32_t DsGridSort_Column;
extern int32_t DsGridSort_Direction;
int DsGrid_CompareRows(int32_t rowA, int32_t rowB);

// Unsigned byte-wise comparison of two texts as -1, 0 or 1 (null reads as the empty text).
int DsText_Compare(const char* a, const char* b);

// --- Nested ownership -----------------------------------------------------------------------
// Called by a clearing list or map for each stored value: when the value is a Real carrying a
// nested mark and names a live container of that kind that is not itself being cleared, the
// container is taken out of its table and queued for destruction.
void DsNested_Collect(const Value& v);
// Destroys the queued containers (each may queue more). Re-entrant calls return at once: only
// the outermost caller drains, so destruction never recurses.
void DsNested_Drain();

// --- Value serialisation --------------------------------------------------------------------
// What a container's WriteText made: its text, or why it has none (it then answers null).
enum class DsTextStatus : uint8_t
{
    Made,
    Cyclic,  // an array in it holds itself, directly or through others: the layout has no form for it
    TooLong, // the text would pass TEXT_LENGTH_MAX
};
// The longest stream a container text is made from: the text has two hex digits a byte.
constexpr int64_t DS_STREAM_BYTES_MAX = int64_t(TEXT_LENGTH_MAX / 2);

// Appends one value in the nested value layout (Code_ValueLayout.h; here a text is its int32
// length and bytes), its arrays to any depth. An array met twice side by side is written at each
// place (the layout has no references), so the stream's bound also bounds what shared arrays cost:
// one whose layout would pass it is refused before any of it is written. Anything but Made leaves
// part of the value in the stream, which the caller then drops.
DsTextStatus DsValue_Write(ByteStream* stream, const Value& v);
// count values through DsValue_Write, stopping at the first that is refused.
DsTextStatus DsValues_Write(ByteStream* stream, const Value* values, int32_t count);
// Reads one value into target (released first), its arrays to any depth (ValueLayout_Read: the
// flag byte of a kind word dropped, counts checked against the bytes left, so what a text makes is
// bounded by its own length). Legacy values are kind word, double and string whatever the kind.
// False for a malformed text; the target is then Undefined.
bool DsValue_Read(Value& target, ByteStream* stream, bool legacy);
// Smallest number of bytes one value takes in the layout (for checking counts read from text).
inline int64_t DsValue_MinBytes(bool legacy) { return legacy ? 16 : 4; }
// Bytes not yet read.
int64_t DsStream_Remaining(ByteStream* stream);
// Whether count values can still follow in the stream (count >= 0 and enough bytes remain).
bool DsStream_CanHold(ByteStream* stream, int64_t count, bool legacy);

// Turns a filled stream into its hex text (caller owns it; null for an empty stream) when the
// writing's status is Made, else answers null; status goes to *out when given. Frees the stream.
char* DsStream_Finish(ByteStream* stream, DsTextStatus status, DsTextStatus* out);
// A new stream holding the bytes of a hex text, positioned at 0.
ByteStream* DsStream_FromText(const char* text);

// The text of a version word, a count and count values (the list and stack layouts), or null
// with the reason in *status (when given).
char* DsValues_WriteText(int32_t version, const Value* values, int32_t count, DsTextStatus* status);
// Reads that layout back into a new block (see DsValue_ReadBlock); false on a wrong version or a
// malformed text, with nothing allocated.
bool DsValues_ReadText(const char* text, int32_t version, bool legacy, Value** block, int32_t* count);

// Reads count values into a new block of count Values (null for 0). On failure everything read
// so far is released and false is returned; the caller's container is untouched.
bool DsValue_ReadBlock(ByteStream* stream, int32_t count, bool legacy, Value** out);
// Releases count values of a block and frees it.
void DsValue_FreeBlock(Value* block, int32_t count);
// Moves count values read into a block to their final slots (the slots hold nothing that needs
// releasing) and frees the block.
void DsValue_MoveBlock(Value* dest, Value* block, int32_t count);
