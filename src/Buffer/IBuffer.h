// IBuffer: a block of raw bytes with a read/write position through which scripts, the file layer
// and other subsystems read and write typed values (integers of several widths, floats, booleans,
// strings). Buffers differ in what happens at the end of the block (refuse, grow, wrap around)
// and in the alignment that every typed access keeps. Buffer_Standard uses every operation of
// the base; Buffer_Fast replaces the typed ones with single-byte versions.
//
// The virtual operations keep this slot order (other subsystems hold buffers through it).
// Blocks come from the memory manager; buffers are used on the main thread only.
// Depends on the memory manager, Value, the file layer (Save/Load) and the hash routines.
#pragma once
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>

enum BufferKind : int32_t
{
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VERTEX = 4,
};

enum BufferDataType : int32_t
{
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,
};

// Results of the typed operations.
constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_BAD_TYPE = -1;
constexpr int32_t BUFFER_NO_ROOM = -2;
constexpr int32_t BUFFER_FAST_BAD_TYPE = -4;
// A string read or a base64 text longer than TEXT_LENGTH_MAX: the text is not made.
constexpr int32_t BUFFER_TEXT_TOO_LONG = -5;
// The real a read past the end gives.
constexpr double BUFFER_END_MARKER = -3.0;
// The largest block a buffer may have (sizes travel as 32-bit integers and the raw block adds the
// alignment on top), and the largest alignment.
constexpr int64_t BUFFER_SIZE_MAX = INT32_MAX - 2048;
constexpr int32_t BUFFER_ALIGNMENT_MAX = 1024;

// Bytes of a fixed-size data type; 0 for strings, f16 excepted, and unknown codes.
int32_t BufferDataType_Size(int32_t type);

class IBuffer
{
  public:
    // An empty grow buffer (about to be loaded): size 0, alignment 1, no block.
    IBuffer();
    // size + alignment zero-filled bytes; the alignment is rounded up to a power of two <= 1024.
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // Over memory it did not allocate (data is not realigned); freed at deletion only if `owns`.
    IBuffer(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns);
    // A copy owns a copy of the block (position, alignment and kind kept).
    IBuffer(const IBuffer& other);
    IBuffer& operator=(const IBuffer&) = delete;
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, __FILE__, __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

    // Slot 0.
    virtual ~IBuffer();
    // Slot 1: writes one value at the (aligned) position and advances. BUFFER_OK, BUFFER_BAD_TYPE
    // (f16 and unknown codes) or BUFFER_NO_ROOM (nothing written).
    virtual int32_t WriteValue(int32_t type, const Value& value);
    // Slot 2: reads one value at the (aligned) position and advances. `out` is overwritten (never
    // released): a real, a new string, or the real -3 past the end. BUFFER_OK, BUFFER_BAD_TYPE or
    // BUFFER_TEXT_TOO_LONG (`out` the empty text; the position moves past the string all the same).
    virtual int32_t ReadValue(int32_t type, Value& out);
    // Slot 3: origin 0 start, 1 relative, 2 from the end; the new position.
    virtual int32_t Seek(int32_t origin, int32_t offset);
    // Slots 4 and 5: one value at an offset, without moving and without alignment.
    virtual void Peek(int32_t offset, int32_t type, Value& out);
    virtual void Poke(int32_t offset, int32_t type, const Value& value);
    // Slot 6: writes [offset, offset + size) into the save area (size < 0: to the end).
    virtual bool Save(const char* name, int32_t offset, int32_t size);
    // Slot 7: copies a file's bytes (save area first, then program area) into the buffer.
    virtual bool Load(const char* name, int32_t srcOffset, int32_t count, int32_t dstOffset);
    // Slots 8 to 11: base64 and digests over ranges; results are new strings in `out`. A base64
    // text longer than TEXT_LENGTH_MAX is not made: `out` is then the real BUFFER_TEXT_TOO_LONG.
    virtual void Base64Encode(Value& out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t dstOffset, int32_t count);
    virtual void Md5(Value& out, int32_t offset, int32_t size);
    virtual void Sha1(Value& out, int32_t offset, int32_t size);
    // Slot 12: a new block of `size` usable bytes keeping the content; negative sizes are ignored.
    virtual void Resize(int32_t size);
    // Slot 13.
    virtual void CopyTo(int32_t srcOffset, int32_t count, IBuffer* dst, int32_t dstOffset);
    // Slot 14: repeats one encoded value over a range.
    virtual void Fill(int32_t offset, int32_t count, int32_t type, const Value& value, int32_t stride,
                      bool zeroPad);
    // Slot 15: copies a surface's pixels in, read through the graphics area's reader
    // (Buffer_SetSurfaceReader); a missing surface, or none without a device, copies nothing.
    virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap);
    // Slot 16: reserved; both concrete classes leave it empty.
    virtual void Reserved() {}

    // Success tests over slots 1 and 2, the form engine code uses (saved values, packets): Write
    // is true when the value was written; Read is true when a value was read (false for a bad
    // type and past the end). In-memory test buffers override these two alone.
    virtual bool Write(int32_t type, const Value& value);
    virtual bool Read(int32_t type, Value& out);

    // Data type 11 text at the position; a null text is written as the two bytes 04 00. True when
    // written.
    bool WriteString(const char* text);
    // A new managed copy of a data type 11 text (the one-byte text 04 reads back as null).
    char* ReadString();
    // Untyped transfers of itemSize x count bytes at the position, no alignment; bytes moved.
    int32_t WriteRaw(const void* data, int32_t itemSize, int32_t count);
    int32_t ReadRaw(void* data, int32_t itemSize, int32_t count);
    // Writes count bytes laid out for this buffer (items already at its alignment, counted from
    // the position) at the position, all or none, as typed writes of those items would: a grow
    // buffer grows as for them, a wrap buffer goes on from its start but takes no more than its
    // size, a fixed one takes them up to its end. False, the buffer unchanged, when they do not
    // fit; a fast buffer, whose reads are single bytes, takes none.
    bool WriteBlock(const void* data, int32_t count);
    // A managed copy of [offset, offset + count) clamped into the block (count < 0: to the end);
    // null with length 0 for an empty buffer.
    uint8_t* GetRegionCopy(int32_t offset, int32_t count, int32_t* lengthOut) const;
    void CopyIn(const void* data, int32_t length, int32_t srcOffset, int32_t count, int32_t dstOffset);

    uint8_t* GetData() const { return m_data; }
    int32_t GetSize() const { return m_size; }
    int32_t GetAlignment() const { return m_alignment; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetPosition() const { return m_position; }
    int32_t GetUsedSize() const { return m_usedSize; }
    void SetUsedSize(int32_t used) { m_usedSize = used < 0 ? 0 : (used > m_size ? m_size : used); }
    int32_t GetWrapOffset() const { return m_wrapOffset; }
    int32_t m_useCount = 0; // while above 0 scripts may not delete the buffer (sockets hold it)

  protected:
    // Moves the position up to the alignment (continuing across wraps) and, for wrap buffers,
    // back inside the block.
    void AlignPosition();
    void WrapPosition();
    void RaiseUsed(int64_t end);
    // Encodes a value by data type into `bytes` (fixed types) or points `text` at a string's
    // bytes; the encoded length, or -1 for an unsupported type.
    static int32_t Encode(int32_t type, const Value& value, uint8_t bytes[8], const uint8_t** text);
    static void Decode(int32_t type, const uint8_t* bytes, Value& out);

    uint8_t* m_raw = nullptr;
    int32_t m_rawSize = 0;
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_kind = BUFFER_GROW;
    int32_t m_position = 0;
    int32_t m_usedSize = 0;
    int32_t m_wrapOffset = 0;
    bool m_readPastEnd = false; // the last ReadValue met the end of the block
    Value m_scratch{};
    bool m_owns = true;
};

class Buffer_Standard : public IBuffer
{
  public:
    using IBuffer::IBuffer;
};

// Single bytes only: no alignment, no used size; type 1 or BUFFER_FAST_BAD_TYPE.
class Buffer_Fast : public IBuffer
{
  public:
    using IBuffer::IBuffer;
    int32_t WriteValue(int32_t type, const Value& value) override;
    int32_t ReadValue(int32_t type, Value& out) override;
    void Peek(int32_t offset, int32_t type, Value& out) override;
    void Poke(int32_t offset, int32_t type, const Value& value) override;
};

// The copy behind CopyIn and CopyTo: offset after the copy, or -1 (see IBuffer.cpp).
int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool resize, bool wrapDestination,
                              bool wrapSource);
// The same copy between two plain memory blocks.
int32_t Buffer_CopyMemoryRegion(void* destination, int32_t destinationLength, const void* source,
                                int32_t sourceLength, int32_t sourceOffset, int32_t count,
                                int32_t destinationOffset, bool wrapDestination, bool wrapSource);

// The graphics device's read-back of a surface as 32-bit pixels (a managed block of width x
// height x 4 bytes, caller frees); false when the surface does not exist. Set by the device layer.
using BufferSurfaceReader = bool (*)(int32_t surface, uint8_t** pixels, int32_t* width, int32_t* height);
void Buffer_SetSurfaceReader(BufferSurfaceReader reader);
