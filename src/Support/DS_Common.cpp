// DS_Common: id tables, value comparison, nested ownership and the value layout of the
// container hex texts. See DS_Common.h.
#include "Support/DS_Common.h"

#include "Base/Base_WalkPath.h"
#include "Base/Convert.h"
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_Priority.h"
#include "Support/DS_StackQueue.h"
#include "Support/Support_Stream.h"

#include <cmath>
#include <cstring>
#include <vector>

DsIdTable<CDS_Stack> DsStackTable;
DsIdTable<CDS_Queue> DsQueueTable;
DsIdTable<CDS_List> DsListTable;
DsIdTable<CDS_Map> DsMapTable;
DsIdTable<CDS_Priority> DsPriorityTable;
DsIdTable<CDS_Grid> DsGridTable;

double DsPrecision = 1e-08;

int32_t DsMap_AllocId()
{
    return DsMapTable.Alloc();
}

int32_t DsList_AllocId()
{
    return DsListTable.Alloc();
}

namespace
{
// Empties the table first and deletes afterwards, so that a nested id met while deleting finds
// an empty slot instead of a container deleted a moment ago.
template <class T> void ResetTable(DsIdTable<T>& table)
{
    T** slots = table.slots;
    int32_t count = table.count;
    table = DsIdTable<T>{};
    for (int32_t i = 0; i < count; ++i) delete slots[i];
    MemoryManager_Free(slots);
}
} // namespace

void DsTables_Reset()
{
    ResetTable(DsStackTable);
    ResetTable(DsQueueTable);
    ResetTable(DsListTable);
    ResetTable(DsMapTable);
    ResetTable(DsPriorityTable);
    ResetTable(DsGridTable);
    DsPrecision = 1e-08;
}

CDS_Stack** DsStack_GetTable(int32_t* count)
{
    *count = DsStackTable.count;
    return DsStackTable.slots;
}

CDS_Queue** DsQueue_GetTable(int32_t* count)
{
    *count = DsQueueTable.count;
    return DsQueueTable.slots;
}

CDS_Priority** DsPriority_GetTable(int32_t* count)
{
    *count = DsPriorityTable.count;
    return DsPriorityTable.slots;
}

CDS_Grid** DsGrid_GetTable(int32_t* count)
{
    *count = DsGridTable.count;
    return DsGridTable.slots;
}

// --- Comparison -----------------------------------------------------------------------------

int DsText_Compare(const char* a, const char* b)
{
    int c = std::strcmp(a ? a : "", b ? b : ""); // strcmp compares as unsigned char
    return (c > 0) - (c < 0);
}

int DsValue_Compare(const Value& a, const Value& b)
{
    if (a.kind == VALUE_REAL && b.kind == VALUE_REAL)
    {
        // Single precision on purpose: scripts expect 16777216 and 16777217 to be one key.
        float d = static_cast<float>(a.real) - static_cast<float>(b.real);
        if (DsPrecision > std::fabs(static_cast<double>(d))) return 0;
        return d < 0.0f ? -1 : 1; // a NaN difference lands on 1
    }
    if (a.kind == VALUE_STRING && b.kind == VALUE_STRING)
    {
        if (!a.str || !b.str) return 1;
        return DsText_Compare(a.str, b.str);
    }
    return a.kind == VALUE_REAL ? -1 : 1;
}

CDS_Grid* DsGridSort_Grid = nullptr;
int32_t DsGridSort_Column = 0;
int32_t DsGridSort_Direction = 1;

int DsGrid_CompareRows(int32_t rowA, int32_t rowB)
{
    const int s = DsGridSort_Direction;
    const Value& x = *DsGridSort_Grid->Cell(DsGridSort_Column, rowA);
    const Value& y = *DsGridSort_Grid->Cell(DsGridSort_Column, rowB);
    if (x.kind == VALUE_REAL && y.kind == VALUE_REAL)
    {
        double d = x.real - y.real;
        if (d == 0.0) return 0;
        return d < 0.0 ? -s : s;
    }
    if (x.kind == VALUE_STRING && y.kind == VALUE_STRING)
    {
        if (!x.str || !y.str) return -s;
        return DsText_Compare(x.str, y.str) * s;
    }
    return x.kind == VALUE_REAL ? s : -s;
}

// --- Nested ownership -----------------------------------------------------------------------

namespace
{
struct PendingDestroy
{
    void* container;
    bool isMap;
};
PendingDestroy* g_pending = nullptr;
int32_t g_pendingCount = 0;
int32_t g_pendingCapacity = 0;
bool g_draining = false;

void Pending_Push(void* container, bool isMap)
{
    if (g_pendingCount >= g_pendingCapacity)
    {
        g_pendingCapacity = g_pendingCapacity * 2 + 16;
        MemoryManager_Resize(&g_pending, sizeof(PendingDestroy) * static_cast<size_t>(g_pendingCapacity),
                             __FILE__, __LINE__);
    }
    g_pending[g_pendingCount++] = PendingDestroy{container, isMap};
}
} // namespace

void DsNested_Collect(const Value& v)
{
    if ((v.kind & 0xFFFFu) != VALUE_REAL) return;
    if (!(v.kind & (ValueFlag_NestedMap | ValueFlag_NestedList))) return;
    int32_t id = Real_TruncToInt32OrMin(v.real);
    if (v.kind & ValueFlag_NestedMap)
    {
        CDS_Map* map = DsMapTable.Get(id);
        if (map && !map->m_clearing) Pending_Push(DsMapTable.Detach(id), true);
    }
    else
    {
        CDS_List* list = DsListTable.Get(id);
        if (list && !list->m_clearing) Pending_Push(DsListTable.Detach(id), false);
    }
}

void DsNested_Drain()
{
    if (g_draining) return;
    g_draining = true;
    while (g_pendingCount > 0)
    {
        PendingDestroy p = g_pending[--g_pendingCount];
        if (p.isMap)
            delete static_cast<CDS_Map*>(p.container);
        else
            delete static_cast<CDS_List*>(p.container);
    }
    g_draining = false;
}

// --- Value serialisation --------------------------------------------------------------------

namespace
{
// Whether n more bytes keep the stream within DS_STREAM_BYTES_MAX.
bool Fits(const ByteStream* s, int64_t n)
{
    return s->GetPosition() + n <= DS_STREAM_BYTES_MAX;
}

// Writes a value's whole kind word and what follows it before any element: a real's double, a
// text, an array's row count. `open` is set when v is an array whose rows the caller then writes.
// An array already on the path holds itself and is not written.
DsTextStatus WriteHead(ByteStream* s, const Value& v, const CWalkPath& path, bool& open)
{
    open = false;
    size_t length = 0;
    int64_t bytes = 4;
    switch (v.kind)
    {
    case VALUE_REAL: bytes += 8; break;
    case VALUE_STRING:
        length = v.str ? std::strlen(v.str) : 0;
        bytes += 4 + static_cast<int64_t>(length);
        break;
    case VALUE_ARRAY:
        if (v.arr && path.Contains(v.arr)) return DsTextStatus::Cyclic;
        bytes += 4;
        break;
    default: break;
    }
    if (!Fits(s, bytes)) return DsTextStatus::TooLong;
    s->WriteInt32(static_cast<int32_t>(v.kind));
    switch (v.kind)
    {
    case VALUE_REAL: s->WriteDouble(v.real); break;
    case VALUE_STRING:
        s->WriteInt32(static_cast<int32_t>(length));
        s->WriteBytes(v.str, static_cast<int32_t>(length));
        break;
    case VALUE_ARRAY:
        s->WriteInt32(v.arr ? v.arr->rowCount : 0);
        open = v.arr && v.arr->rowCount > 0;
        break;
    default: break;
    }
    return DsTextStatus::Made;
}

// An array being written: the next element is items[item] of rows[row]; item -1 means the row's
// length is not written yet.
struct WriteFrame
{
    const ValueArray* array;
    int32_t row;
    int32_t item;
};

// A string as int32 length and bytes. The length must fit in what is left.
bool ReadText(ByteStream* s, char** out)
{
    *out = nullptr;
    int32_t length = s->ReadInt32();
    if (length == 0) return true;
    if (length < 0 || length > DsStream_Remaining(s)) return false;
    char* text = static_cast<char*>(MM_Alloc(static_cast<size_t>(length) + 1, true));
    s->ReadBytes(text, length);
    *out = text;
    return true;
}

// Whether count more items (values or row lengths, four bytes at least each) can follow in the
// stream besides the `owed` that open arrays still expect.
bool CanOwe(ByteStream* s, int64_t owed, int64_t count)
{
    return count >= 0 && (owed + count) * 4 <= DsStream_Remaining(s);
}

// Reads a value's kind word and what follows it before any element into the target (Undefined on
// entry): for an array a new record, owned by the target, and its row count into rows, checked
// against the bytes left after the `owed` items that open arrays still expect. False for a
// malformed text, the target then holding nothing that needs more than a release.
bool ReadHead(Value& target, ByteStream* s, bool legacy, int64_t owed, int32_t& rows)
{
    rows = 0;
    uint32_t kind = static_cast<uint32_t>(s->ReadInt32());
    if (legacy)
    {
        double d = s->ReadDouble();
        char* text = nullptr;
        if (!ReadText(s, &text)) return false;
        if (kind == VALUE_REAL)
            Value_SetReal(target, d);
        else if (kind == VALUE_STRING)
            Value_TakeString(target, text), text = nullptr;
        else
        {
            target.i64 = 0;
            target.kind = kind & VALUE_KIND_MASK;
        }
        MemoryManager_Free(text);
        return true;
    }
    switch (kind)
    {
    case VALUE_REAL: Value_SetReal(target, s->ReadDouble()); return true;
    case VALUE_STRING:
    {
        char* text = nullptr;
        if (!ReadText(s, &text)) return false;
        Value_TakeString(target, text);
        return true;
    }
    case VALUE_ARRAY:
    {
        int32_t count = s->ReadInt32();
        if (!CanOwe(s, owed, count)) return false;
        target.i64 = 0;
        target.kind = VALUE_ARRAY;
        target.arr = ValueArray_Create(&target);
        rows = count;
        return true;
    }
    default:
        // No payload. The flag byte is dropped: the nested id was never written, so a mark read
        // back would claim whatever container has id 0.
        target.i64 = 0;
        target.kind = kind & VALUE_KIND_MASK;
        return true;
    }
}

// An array being read: row r (-1 before the first) of rows, element k of that row's length. Every
// count is checked against the bytes left after the items already owed (see CanOwe), so what a text
// makes is bounded by its length however deep it nests; the row table and each row's block also
// grow (doubling, ending at the exact count) only as rows and elements arrive.
struct ReadFrame
{
    Value* value;
    int32_t rows, rowCapacity;
    int32_t r, length, capacity, k;
};

// Grows a table of count slots toward its final size: 16 (or the size) first, then doubling.
int32_t NextCapacity(int32_t capacity, int32_t final, int32_t first)
{
    if (capacity == 0) return final < first ? final : first;
    return capacity > final / 2 ? final : capacity * 2;
}

// The next row of f's array: its length read (one item less owed) and checked, its elements then
// owed, its place in the row table made.
bool ReadRow(ReadFrame& f, ByteStream* s, int64_t& owed)
{
    int32_t length = s->ReadInt32();
    if (!CanOwe(s, --owed, length)) return false;
    owed += length;
    ValueArray* a = f.value->arr;
    if (++f.r == f.rowCapacity)
    {
        f.rowCapacity = NextCapacity(f.rowCapacity, f.rows, 16);
        const size_t bytes = sizeof(ValueArrayRow) * static_cast<size_t>(f.rowCapacity);
        MemoryManager_Resize(&a->rows, bytes, __FILE__, __LINE__);
    }
    a->rowCount = f.r + 1; // rows counted so far, so a failed read releases exactly these
    f.length = length;
    f.capacity = 0;
    f.k = 0;
    return true;
}

// The place of the next element of f's current row, Undefined and counted in the row (so a
// failure leaves the array whole, ready to be released).
Value& NextItem(ReadFrame& f)
{
    ValueArrayRow& row = f.value->arr->rows[f.r];
    if (f.k == f.capacity)
    {
        f.capacity = NextCapacity(f.capacity, f.length, 64);
        const size_t bytes = sizeof(Value) * static_cast<size_t>(f.capacity);
        MemoryManager_Resize(&row.items, bytes, __FILE__, __LINE__);
    }
    row.length = f.k + 1;
    Value& item = row.items[f.k++];
    Value_SetUndefined(item);
    return item;
}

// Reads the value and its arrays to any depth from a stack of frames. False for a malformed text
// (the target is then Undefined).
bool ReadValue(Value& target, ByteStream* s, bool legacy)
{
    Value_Release(target);
    int32_t rows = 0;
    int64_t owed = 0; // row lengths and elements the open arrays still expect
    bool ok = ReadHead(target, s, legacy, owed, rows);
    if (ok && rows > 0)
    {
        std::vector<ReadFrame> frames;
        frames.push_back({&target, rows, 0, -1, 0, 0, 0});
        owed += rows;
        while (ok && !frames.empty())
        {
            ReadFrame& f = frames.back();
            if (f.k == f.length)
            {
                if (f.r + 1 == f.rows) frames.pop_back();
                else ok = ReadRow(f, s, owed);
                continue;
            }
            // The element's place stays put while its own elements are read: its row grows only
            // before the element after it.
            Value& item = NextItem(f);
            ok = ReadHead(item, s, false, --owed, rows);
            if (ok && rows > 0)
            {
                frames.push_back({&item, rows, 0, -1, 0, 0, 0}); // f is not used after this
                owed += rows;
            }
        }
    }
    if (!ok) Value_Release(target);
    return ok;
}
} // namespace

DsTextStatus DsValue_Write(ByteStream* stream, const Value& v)
{
    CWalkPath path;
    bool open = false;
    DsTextStatus status = WriteHead(stream, v, path, open);
    if (!open) return status;
    std::vector<WriteFrame> frames;
    path.Push(v.arr);
    frames.push_back({v.arr, 0, -1});
    while (status == DsTextStatus::Made && !frames.empty())
    {
        WriteFrame& f = frames.back();
        if (f.row == f.array->rowCount)
        {
            path.Pop();
            frames.pop_back();
            continue;
        }
        const ValueArrayRow& row = f.array->rows[f.row];
        if (f.item < 0)
        {
            if (!Fits(stream, 4)) return DsTextStatus::TooLong;
            stream->WriteInt32(row.length);
            f.item = 0;
        }
        if (f.item == row.length)
        {
            ++f.row;
            f.item = -1;
            continue;
        }
        const Value& item = row.items[f.item++];
        status = WriteHead(stream, item, path, open);
        if (open)
        {
            path.Push(item.arr);
            frames.push_back({item.arr, 0, -1}); // f is not used after this
        }
    }
    return status;
}

DsTextStatus DsValues_Write(ByteStream* stream, const Value* values, int32_t count)
{
    DsTextStatus status = DsTextStatus::Made;
    for (int32_t i = 0; i < count && status == DsTextStatus::Made; ++i)
        status = DsValue_Write(stream, values[i]);
    return status;
}

bool DsValue_Read(Value& target, ByteStream* stream, bool legacy)
{
    return ReadValue(target, stream, legacy);
}

int64_t DsStream_Remaining(ByteStream* stream)
{
    int64_t left = stream->GetSize() - stream->GetPosition();
    return left > 0 ? left : 0;
}

bool DsStream_CanHold(ByteStream* stream, int64_t count, bool legacy)
{
    return count >= 0 && count * DsValue_MinBytes(legacy) <= DsStream_Remaining(stream);
}

char* DsStream_Finish(ByteStream* stream, DsTextStatus status, DsTextStatus* out)
{
    char* text = nullptr;
    if (status == DsTextStatus::Made) stream->ToHex(&text);
    delete stream;
    if (out) *out = status;
    return text;
}

ByteStream* DsStream_FromText(const char* text)
{
    auto* stream = new ByteStream(0);
    if (text) stream->FromHex(text);
    stream->SetPosition(0);
    return stream;
}

bool DsValue_ReadBlock(ByteStream* stream, int32_t count, bool legacy, Value** out)
{
    *out = nullptr;
    if (!DsStream_CanHold(stream, count, legacy)) return false;
    if (count == 0) return true;
    auto* block = static_cast<Value*>(MM_Alloc(sizeof(Value) * static_cast<size_t>(count), true));
    for (int32_t i = 0; i < count; ++i)
    {
        if (!DsValue_Read(block[i], stream, legacy))
        {
            DsValue_FreeBlock(block, count);
            return false;
        }
    }
    *out = block;
    return true;
}

void DsValue_FreeBlock(Value* block, int32_t count)
{
    if (!block) return;
    for (int32_t i = 0; i < count; ++i) Value_Release(block[i]);
    MemoryManager_Free(block);
}

void DsValue_MoveBlock(Value* dest, Value* block, int32_t count)
{
    // A plain move: the owner token of a read-back array travels in the Value's bytes.
    if (count > 0) std::memcpy(dest, block, sizeof(Value) * static_cast<size_t>(count));
    MemoryManager_Free(block);
}

char* DsValues_WriteText(int32_t version, const Value* values, int32_t count, DsTextStatus* status)
{
    auto* s = new ByteStream(0);
    s->WriteInt32(version);
    s->WriteInt32(count);
    return DsStream_Finish(s, DsValues_Write(s, values, count), status);
}

bool DsValues_ReadText(const char* text, int32_t version, bool legacy, Value** block, int32_t* count)
{
    ByteStream* s = DsStream_FromText(text);
    *block = nullptr;
    *count = 0;
    bool ok = s->ReadInt32() == version;
    if (ok)
    {
        *count = s->ReadInt32();
        ok = DsValue_ReadBlock(s, *count, legacy, block);
    }
    delete s;
    return ok;
}
