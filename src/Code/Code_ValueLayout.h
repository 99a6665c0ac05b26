// Code_ValueLayout: the nested value layout that saved games (game_save, game_save_buffer) and the
// ds_* texts share, written and read by one walk each. A value is its whole kind word, then a
// payload only when that word is 0 (a double), 1 (a text) or 2 (an array: its row count, then each
// row's length followed by its values in this same layout, to any depth); any other word has none.
// How words, doubles and texts lie in bytes, and what a read past the end gives, is the byte
// source's own: a buffer for saved games (Value_Serialise / Value_Deserialise, Code_ValueLayout.cpp),
// a byte stream for the ds_* hex texts (DS_Common.cpp). The walks are templates over the source so
// that each item's write or read is a plain call; include this header only where a source is made.
// Depends on: Code_Value, Code_ValueMeasure, Base_WalkPath, the memory manager.
//
// A sink (where the layout is written) provides, each answering false when it takes no more (the
// walk then stops at once, the value cut there):
//   bool PutWord(int32_t word);        kind words, row counts and row lengths
//   bool PutReal(double d);
//   bool PutText(const Value& text);   a String; its text may be null
//   int64_t Room() const;              the most bytes it could still take
// A source (where the layout is read from) provides, each answering false when the data holds no
// such item there:
//   bool GetWord(int32_t& word);
//   bool GetReal(double& d);
//   bool GetText(Value& text);         into `text` (overwritten): a String whose text may be null;
//                                      Undefined on failure
//   int64_t Left() const;              bytes not read yet: what counts read may at most claim
#pragma once
#include "Base/Base_WalkPath.h"
#include "Code/Code_Value.h"
#include "Code/Code_ValueMeasure.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Writes v with its arrays to any depth. An array that holds itself (K[1] = K, or through other
// arrays) has no layout: the walk stops there with SERIALISE_CYCLE. A write the sink refuses, or
// an array held at several places whose layout is longer than the sink's room, stops it with
// SERIALISE_NO_ROOM: shared arrays are written at every place they appear, so a small value can
// stand for gigabytes, and the walk must cost no more than the room it has (such an array is
// measured, once, before any of it is written). Anything but SERIALISE_OK leaves part of the value
// in the sink, which the caller then drops.
template <class Sink> SerialiseResult ValueLayout_Write(const Value& v, Sink& sink);
// Reads one value into v (overwritten, not released), its arrays to any depth; a new array is
// owned by the Value that holds it, a new element is the Real 0 until it is read. The flag byte of
// a kind word is dropped: the layout carries no payload for a marked value (the nested container's
// id is not in it), so a mark read back would claim whatever container has id 0. False for data
// that is not a value of the layout: a kind word of no kind, a count that is negative or claims
// more items than the bytes left can hold besides the rows and elements the open arrays still
// expect (at four bytes at least each), a row count past what an index reaches, an item the source
// does not have; `why` then says which (when given) and v is Undefined. So what a read makes is
// bounded by the data's own length, however deep it nests and whatever counts it claims.
template <class Source> bool ValueLayout_Read(Value& v, Source& source, const char** why = nullptr);

// --- The walks ------------------------------------------------------------------------------

namespace ValueLayoutWalk
{
// The fewest bytes any item of the layout takes (a word): what a count read is checked against.
constexpr int64_t kItemBytesMin = 4;

// A row count past this would make row indexes that no 32-bit index reaches.
constexpr int32_t kRowsMax = INT32_MAX / ARRAY_ROW_STRIDE;

// The least the layout of an array takes, whatever the sink (its texts' bytes without their
// length or end, no alignment): a sink whose room is shorter cannot hold it.
struct LayoutMeasure
{
    using Cursor = ValueArrayCursor;
    // Bounded by the room, and its answer only decides a refusal: never stopped half way.
    static constexpr bool kStopsForQuit = false;
    // Every shared array's length is kept: the writer looks it up at each place the array stands.
    static constexpr size_t kKeptFrom = 0;

    // The whole kind word: a marked array is written as its word alone.
    const void* Container(const Value& v) { return v.kind == VALUE_ARRAY ? v.arr : nullptr; }
    const void* Container(const Cursor& at) { return at.array; }
    size_t Scalar(const Value& v)
    {
        switch (v.kind)
        {
        case VALUE_REAL: return 4 + 8;
        case VALUE_STRING: return 4 + (v.str ? std::strlen(v.str) : 0);
        case VALUE_ARRAY: return 4 + 4; // no record: no rows
        default: return 4;
        }
    }
    bool Shared(const Value& v) { return v.arr->refCount > 1; }
    size_t Begin(const Value& v, Cursor& at)
    {
        at = {v.arr, 0, -1};
        return 4 + 4;
    }
    const Value* Next(Cursor& at, size_t& n)
    {
        for (;;)
        {
            if (at.row == at.array->rowCount) return nullptr;
            const ValueArrayRow& row = at.array->rows[at.row];
            if (at.item < 0)
            {
                n += 4;
                at.item = 0;
            }
            if (at.item < row.length) return &row.items[at.item++];
            ++at.row;
            at.item = -1;
        }
    }
    bool Cycle(size_t&) { return false; }
};

// One value's write: the arrays it is inside, the shared arrays measured so far, and the first
// answer other than SERIALISE_OK (nothing more is written then).
template <class Sink> class CWriter
{
  public:
    explicit CWriter(Sink& sink) : m_sink(sink) {}

    SerialiseResult Write(const Value& top)
    {
        if (Head(top)) Open(top.arr);
        while (!m_frames.empty() && m_result == SERIALISE_OK)
        {
            ValueArrayCursor& f = m_frames.back();
            if (f.row == f.array->rowCount)
            {
                m_path.Pop();
                m_frames.pop_back();
                continue;
            }
            const ValueArrayRow& row = f.array->rows[f.row];
            if (f.item < 0)
            {
                if (!m_sink.PutWord(row.length)) return SERIALISE_NO_ROOM;
                f.item = 0;
            }
            if (f.item == row.length)
            {
                ++f.row;
                f.item = -1;
                continue;
            }
            const Value& item = row.items[f.item++];
            if (Head(item)) Open(item.arr); // f is not used after this
        }
        return m_result;
    }

  private:
    void Open(const ValueArray* array)
    {
        m_path.Push(array);
        m_frames.push_back({array, 0, -1});
    }
    bool Stop(SerialiseResult why)
    {
        m_result = why;
        return false;
    }

    // Whether an array held at several places fits the sink's room: measured once (with the
    // arrays inside it), however many places it stands at.
    bool Fits(const Value& v)
    {
        const int64_t left = m_sink.Room();
        const size_t room = left > 0 ? static_cast<size_t>(left) : 0;
        if (const size_t* known = m_measured.Find(v.arr)) return *known <= room || Stop(SERIALISE_NO_ROOM);
        LayoutMeasure form;
        size_t length = 0;
        switch (Value_Measure(v, form, room, length, &m_measured))
        {
        case ValueMeasure::Fits:
        case ValueMeasure::Quit: return true;
        case ValueMeasure::TooLong: return Stop(SERIALISE_NO_ROOM);
        case ValueMeasure::Cyclic: return Stop(SERIALISE_CYCLE);
        }
        return true;
    }

    // Writes a Value's kind word and what follows it before any element: a number's or a text's
    // payload, an array's row count. True when v is an array whose rows the caller then writes.
    bool Head(const Value& v)
    {
        const uint32_t word = v.kind;
        if (word == VALUE_ARRAY && v.arr)
        {
            if (m_path.Contains(v.arr)) return Stop(SERIALISE_CYCLE);
            if (v.arr->refCount > 1 && !Fits(v)) return false;
        }
        if (!m_sink.PutWord(static_cast<int32_t>(word))) return Stop(SERIALISE_NO_ROOM);
        bool written = true;
        switch (word)
        {
        case VALUE_REAL: written = m_sink.PutReal(v.real); break;
        case VALUE_STRING: written = m_sink.PutText(v); break;
        case VALUE_ARRAY:
            // An array without a record is written as an empty one, so it reads back.
            if (!m_sink.PutWord(v.arr ? v.arr->rowCount : 0)) return Stop(SERIALISE_NO_ROOM);
            return v.arr != nullptr && v.arr->rowCount > 0;
        default: break;
        }
        if (!written) Stop(SERIALISE_NO_ROOM);
        return false;
    }

    Sink& m_sink;
    CWalkPath m_path;
    CPointerSizes m_measured;
    std::vector<ValueArrayCursor> m_frames;
    SerialiseResult m_result = SERIALISE_OK;
};

// A kind word the writer can have written: a kind of ours with only our flags beside it.
inline bool KnownKindWord(uint32_t word)
{
    return (word & VALUE_KIND_MASK) <= VALUE_MATRIX &&
           (word & ~VALUE_KIND_MASK & ~(VALUE_FLAG_NESTED_MAP | VALUE_FLAG_NESTED_LIST)) == 0;
}

// Grows a table of slots toward its final count: `first` (or the count) first, then doubling, so
// a forged count costs no more memory than the items that actually arrive.
inline int32_t NextCapacity(int32_t capacity, int32_t final, int32_t first)
{
    if (capacity == 0) return final < first ? final : first;
    return capacity > final / 2 ? final : capacity * 2;
}

// An array being read: row r (-1 before the first) of rows, element k of that row's length.
struct ReadFrame
{
    Value* value;
    int32_t rows, rowCapacity;
    int32_t r, length, capacity, k;
};

// One value's read: every count is checked against the bytes left after the items already owed
// (row lengths and elements the open arrays still expect), so a deep array whose every level
// claims all the bytes left is refused at its second level, not read level by level.
template <class Source> class CReader
{
  public:
    explicit CReader(Source& source) : m_source(source) {}
    const char* why = nullptr;

    // Reads into a cleared Value. False for broken data, the Value then whole (ready to be released).
    bool Read(Value& top)
    {
        int32_t rows;
        if (!Head(top, rows)) return false;
        if (rows > 0) m_frames.push_back({&top, rows, 0, -1, 0, 0, 0});
        while (!m_frames.empty())
        {
            ReadFrame& f = m_frames.back();
            if (f.k == f.length)
            {
                if (f.r + 1 == f.rows)
                    m_frames.pop_back();
                else if (!Row(f))
                    return false;
                continue;
            }
            // The element's place stays put while its own elements are read: its row grows only
            // before the element after it.
            Value& item = NextItem(f);
            --m_owed;
            if (!Head(item, rows)) return false;
            if (rows > 0) m_frames.push_back({&item, rows, 0, -1, 0, 0, 0}); // f is not used after this
        }
        return true;
    }

  private:
    bool Fail(const char* reason)
    {
        why = reason;
        return false;
    }

    // Whether count more items can follow besides those owed; they are owed from now on.
    bool Owe(int64_t count)
    {
        if (count < 0 || (m_owed + count) * kItemBytesMin > m_source.Left()) return false;
        m_owed += count;
        return true;
    }

    // Reads a Value's kind word and what follows it before any element into a cleared Value: a
    // number's or a text's payload; for an array a new record (v its owner) and its row count.
    bool Head(Value& v, int32_t& rows)
    {
        rows = 0;
        int32_t word;
        if (!m_source.GetWord(word)) return Fail("unexpected end of data");
        if (!KnownKindWord(static_cast<uint32_t>(word))) return Fail("unknown kind");
        v.kind = static_cast<uint32_t>(word) & VALUE_KIND_MASK;
        switch (static_cast<uint32_t>(word))
        {
        case VALUE_REAL:
            if (m_source.GetReal(v.real)) return true;
            v.kind = VALUE_UNDEFINED;
            return Fail("unexpected end of data");
        case VALUE_STRING: return m_source.GetText(v) || Fail("unexpected end of data");
        case VALUE_ARRAY:
            v.arr = ValueArray_Create(&v);
            if (m_source.GetWord(rows) && rows <= kRowsMax && Owe(rows)) return true;
            rows = 0;
            return Fail("bad row count");
        default: return true; // other kind words carry no payload
        }
    }

    // The next row of f's array: its length read (one item less owed) and checked, its elements
    // then owed, its place in the row table made.
    bool Row(ReadFrame& f)
    {
        int32_t length;
        if (!m_source.GetWord(length)) return Fail("unexpected end of data");
        --m_owed;
        if (!Owe(length)) return Fail("bad row length");
        ValueArray* a = f.value->arr;
        if (++f.r == f.rowCapacity)
        {
            f.rowCapacity = NextCapacity(f.rowCapacity, f.rows, 16);
            const size_t bytes = sizeof(ValueArrayRow) * static_cast<size_t>(f.rowCapacity);
            MemoryManager_Resize(&a->rows, bytes, "Code_Main", __LINE__);
        }
        a->rowCount = f.r + 1; // rows counted so far, so a failed read releases exactly these
        f.length = length;
        f.capacity = 0;
        f.k = 0;
        return true;
    }

    // The place of the next element of f's current row, the Real 0 as a new element always is,
    // counted in the row (so a failure leaves the array whole, ready to be released).
    static Value& NextItem(ReadFrame& f)
    {
        ValueArrayRow& row = f.value->arr->rows[f.r];
        if (f.k == f.capacity)
        {
            f.capacity = NextCapacity(f.capacity, f.length, 64);
            const size_t bytes = sizeof(Value) * static_cast<size_t>(f.capacity);
            MemoryManager_Resize(&row.items, bytes, "Code_Main", __LINE__);
        }
        row.length = f.k + 1;
        Value& item = row.items[f.k++];
        item.i64 = 0;
        item.spare = 0;
        item.kind = VALUE_REAL;
        return item;
    }

    Source& m_source;
    std::vector<ReadFrame> m_frames;
    int64_t m_owed = 0;
};
} // namespace ValueLayoutWalk

template <class Sink> SerialiseResult ValueLayout_Write(const Value& v, Sink& sink)
{
    return ValueLayoutWalk::CWriter<Sink>(sink).Write(v);
}

template <class Source> bool ValueLayout_Read(Value& v, Source& source, const char** why)
{
    v.i64 = 0;
    v.spare = 0;
    v.kind = VALUE_UNDEFINED;
    ValueLayoutWalk::CReader<Source> reader(source);
    if (reader.Read(v)) return true;
    Value_Release(v);
    if (why) *why = reader.why;
    return false;
}
