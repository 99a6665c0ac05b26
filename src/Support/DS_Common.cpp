// DS_Common: id tables, value comparison, nested ownership and the byte stream the value layout
// of the container hex texts is written to and read from. See DS_Common.h.
#include "Support/DS_Common.h"

#include "Base/Convert.h"
#include "Code/Code_ValueLayout.h"
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_Priority.h"
#include "Support/DS_StackQueue.h"
#include "Support/Support_Stream.h"

#include <cmath>
#include <cstring>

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
// The value layout in a byte stream: words as int32, doubles as 8 bytes, a text as its int32
// length and its bytes (a null text as length 0), all little-endian; the stream never passes
// DS_STREAM_BYTES_MAX.
class CStreamSink
{
  public:
    explicit CStreamSink(ByteStream* stream) : m_s(stream) {}
    bool PutWord(int32_t word)
    {
        if (!Fits(4)) return false;
        m_s->WriteInt32(word);
        return true;
    }
    bool PutReal(double d)
    {
        if (!Fits(8)) return false;
        m_s->WriteDouble(d);
        return true;
    }
    bool PutText(const Value& value)
    {
        const char* text = value.str;
        const size_t length = text ? std::strlen(text) : 0;
        if (!Fits(4 + static_cast<int64_t>(length))) return false;
        m_s->WriteInt32(static_cast<int32_t>(length));
        m_s->WriteBytes(text, static_cast<int32_t>(length));
        return true;
    }
    int64_t Room() const { return DS_STREAM_BYTES_MAX - m_s->GetPosition(); }

  private:
    bool Fits(int64_t n) const { return m_s->GetPosition() + n <= DS_STREAM_BYTES_MAX; }
    ByteStream* m_s;
};

// A string as int32 length and bytes, into a new managed block (null for length 0). The length
// must fit in what is left.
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

// Reads past the end give zeros, as the stream's own reads do: a text that merely ends early reads
// zeros from there on. Only a text's length is checked here; the layout's reader checks counts.
class CStreamSource
{
  public:
    explicit CStreamSource(ByteStream* stream) : m_s(stream) {}
    bool GetWord(int32_t& word)
    {
        word = m_s->ReadInt32();
        return true;
    }
    bool GetReal(double& d)
    {
        d = m_s->ReadDouble();
        return true;
    }
    bool GetText(Value& text)
    {
        char* bytes = nullptr;
        Value_SetUndefined(text);
        if (!ReadText(m_s, &bytes)) return false;
        Value_TakeString(text, bytes);
        return true;
    }
    int64_t Left() const { return DsStream_Remaining(m_s); }

  private:
    ByteStream* m_s;
};

// A legacy value: kind word, double and text whatever the kind; the target keeps the double of a
// Real and the text of a String, any other kind its kind with no payload.
bool ReadLegacy(Value& target, ByteStream* s)
{
    const uint32_t kind = static_cast<uint32_t>(s->ReadInt32());
    const double d = s->ReadDouble();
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
} // namespace

DsTextStatus DsValue_Write(ByteStream* stream, const Value& v)
{
    CStreamSink sink(stream);
    switch (ValueLayout_Write(v, sink))
    {
    case SERIALISE_OK: return DsTextStatus::Made;
    case SERIALISE_CYCLE: return DsTextStatus::Cyclic;
    case SERIALISE_NO_ROOM: return DsTextStatus::TooLong;
    }
    return DsTextStatus::TooLong;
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
    Value_Release(target);
    if (legacy) return ReadLegacy(target, stream);
    CStreamSource source(stream);
    return ValueLayout_Read(target, source);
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
