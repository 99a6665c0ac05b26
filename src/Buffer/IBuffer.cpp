// IBuffer, Buffer_Standard and Buffer_Fast: typed access with alignment, the three end-of-block
// behaviours (refuse, grow, wrap), raw transfers, region copies, fills, digests and file
// save/load. Depends on the memory manager, the file layer and the base64 / digest routines.
#include "Buffer/IBuffer.h"
#include "Code/Code_Text.h"

#include "Base/Base_Hash.h"
#include "Base/Base_Text.h"
#include "Base/Convert.h"
#include "Support/Support_File.h"

#include <climits>
#include <cstring>

namespace
{
// Held in 64 bits so that end offsets, also computed in 64 bits, are compared with it before they
// are narrowed to int32_t.
constexpr int64_t kMaxBufferSize = BUFFER_SIZE_MAX;

// Null until Buffer_SetSurfaceReader is called; GetSurface does nothing while it is.
BufferSurfaceReader g_SurfaceReader = nullptr;

// The C++ remainder keeps the sign of the dividend, so a second step folds it upward: -3 in a
// block of 8 gives -3, then 5. `m` must be above 0, which is why callers rule out empty blocks
// first.
int64_t PositiveMod(int64_t a, int64_t m)
{
    return ((a % m) + m) % m;
}

// The size a grow buffer of `size` bytes takes to reach `end` (at most kMaxBufferSize): doubled
// until it does, or exactly `end` where doubling would pass the largest block.
int64_t GrownSize(int64_t size, int64_t end)
{
    // An empty buffer starts from 1, since doubling 0 would never end. From 100 bytes, an end of
    // 250 gives 200, then 400.
    int64_t grown = size > 0 ? size : 1;
    while (grown < end)
        grown *= 2;
    return grown > kMaxBufferSize ? end : grown;
}

// The result is a power of two, 3 becoming 4 and 12 becoming 16, because the masks in AlignedData,
// AlignPosition and Fill work only for powers of two. Growth stops once BUFFER_ALIGNMENT_MAX is
// reached.
int32_t RoundAlignment(int32_t requested)
{
    if (requested <= 1) return 1;
    int32_t a = 1;
    while (a < requested && a < BUFFER_ALIGNMENT_MAX)
        a <<= 1;
    return a;
}

// Steps forward to the next aligned address: from 1003 with alignment 8 it skips 5 bytes to 1008.
// At most alignment - 1 bytes are skipped, which is why raw blocks are allocated `alignment` bytes
// larger than the buffer.
uint8_t* AlignedData(uint8_t* raw, int32_t alignment)
{
    auto address = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned =
        (address + static_cast<uintptr_t>(alignment) - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    return raw + (aligned - address);
}

bool IsStringType(int32_t type)
{
    return type == BUFFER_STRING || type == BUFFER_TEXT;
}

// Copies `count` bytes between two blocks, either side optionally wrapping at its length; both
// offsets are already inside their blocks. Pieces end at whichever block end comes first.
void CopyPieces(uint8_t* dst, int64_t dstLength, int64_t dstOffset, const uint8_t* src, int64_t srcLength,
                int64_t srcOffset, int64_t count, bool wrapDst, bool wrapSrc)
{
    // Writing 5 bytes at offset 8 of a wrapping block of 10 takes a piece of 2 and then a piece of
    // 3 at offset 0. A side that does not wrap is not checked here, so the caller must have cut
    // `count` to fit it.
    while (count > 0)
    {
        int64_t piece = count;
        if (wrapDst && piece > dstLength - dstOffset) piece = dstLength - dstOffset;
        if (wrapSrc && piece > srcLength - srcOffset) piece = srcLength - srcOffset;
        // memmove, because CopyTo may pass one block as both source and destination and a piece
        // can then overlap itself.
        std::memmove(dst + dstOffset, src + srcOffset, static_cast<size_t>(piece));
        count -= piece;
        dstOffset += piece;
        srcOffset += piece;
        if (dstOffset >= dstLength) dstOffset = 0;
        if (srcOffset >= srcLength) srcOffset = 0;
    }
}

// The argument rules shared by the two region copies. On success the offsets and count are
// final and the result is true.
bool PrepareSource(int32_t sourceLength, int32_t& sourceOffset, int64_t& count, bool& wrapSource)
{
    if (sourceLength <= 0) return false;
    // A negative count stands for the whole source length; the clamp below may still shorten it.
    if (count < 0) count = sourceLength;
    if (wrapSource)
    {
        sourceOffset = static_cast<int32_t>(PositiveMod(sourceOffset, sourceLength));
        // A range that ends inside the block needs no wrapping, so the flag is dropped for the
        // caller too.
        if (sourceOffset + count <= sourceLength) wrapSource = false;
    }
    else
    {
        // An offset past the end falls back to the last byte: for length 10, offset 12 and count 5
        // become offset 9 and count 1.
        if (sourceOffset < 0) sourceOffset = 0;
        if (sourceOffset > sourceLength - 1) sourceOffset = sourceLength - 1;
        if (count > sourceLength - sourceOffset) count = sourceLength - sourceOffset;
    }
    return true;
}
} // namespace

// Gives 0 for types without a fixed size here, among them the two string types and BUFFER_F16.
// Encode takes a string's length from the text instead, and Decode reads no bytes when the size is
// 0.
int32_t BufferDataType_Size(int32_t type)
{
    switch (type)
    {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_BOOL:
        return 1;
    case BUFFER_U16:
    case BUFFER_S16:
        return 2;
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_F32:
        return 4;
    case BUFFER_F64:
    case BUFFER_U64:
        return 8;
    default:
        return 0;
    }
}

// The reader must allocate its pixels with the memory manager, since GetSurface frees them through
// it.
void Buffer_SetSurfaceReader(BufferSurfaceReader reader)
{
    g_SurfaceReader = reader;
}

// --- Construction ------------------------------------------------------------------------------------

IBuffer::IBuffer()
{
    // Each constructor sets this kind, because the destructor releases the scratch value whether
    // or not it was ever used.
    m_scratch.kind = VALUE_UNDEFINED;
}

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment)
{
    m_scratch.kind = VALUE_UNDEFINED;
    if (size < 0) size = 0;
    if (size > kMaxBufferSize) size = static_cast<int32_t>(kMaxBufferSize);
    m_alignment = RoundAlignment(alignment);
    m_kind = kind;
    // The extra bytes leave room for AlignedData to move the start forward without losing any of
    // the `size` usable bytes.
    m_rawSize = size + m_alignment;
    m_raw = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(m_rawSize), true));
    m_data = AlignedData(m_raw, m_alignment);
    m_size = size;
    // A new buffer counts as fully used, so string reads may search the whole block. The used size
    // falls behind the block size after a growth, or when it is set from outside.
    m_usedSize = size;
}

IBuffer::IBuffer(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns)
{
    m_scratch.kind = VALUE_UNDEFINED;
    m_raw = static_cast<uint8_t*>(memory);
    // Outside memory is used from its first byte, whatever its address; the alignment then applies
    // only to positions within the block.
    m_data = m_raw;
    // Null memory or a negative size makes an empty buffer, so later bounds checks refuse access
    // instead of touching the pointer.
    m_size = memory && size > 0 ? size : 0;
    m_rawSize = m_size;
    m_alignment = RoundAlignment(alignment);
    m_kind = kind;
    m_usedSize = m_size;
    m_owns = owns;
}

// The copy gets a block of its own, aligned afresh, because the source's padding depends on its
// address. The position, used size and wrap offset carry over, so reading goes on from the same
// place.
IBuffer::IBuffer(const IBuffer& other)
    : m_size(other.m_size), m_alignment(other.m_alignment), m_kind(other.m_kind),
      m_position(other.m_position), m_usedSize(other.m_usedSize), m_wrapOffset(other.m_wrapOffset)
{
    m_scratch.kind = VALUE_UNDEFINED;
    if (other.m_data)
    {
        m_rawSize = m_size + m_alignment;
        m_raw = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(m_rawSize), true));
        m_data = AlignedData(m_raw, m_alignment);
        if (m_size > 0) std::memcpy(m_data, other.m_data, static_cast<size_t>(m_size));
    }
    else
        m_size = 0;
}

IBuffer::~IBuffer()
{
    // The raw pointer is freed, not `m_data`, which may lie some bytes into the allocation.
    if (m_owns) MemoryManager_Free(m_raw);
    Value_Release(m_scratch);
}

// --- Position helpers ------------------------------------------------------------------------------

void IBuffer::WrapPosition()
{
    // Folds the position into the block and records in `m_wrapOffset` what the folding did to
    // alignment. With size 10 and alignment 4, position 13 becomes 3 with wrap offset 2: 3 + 2
    // leaves the same remainder by 4 as 13 did.
    if (m_kind != BUFFER_WRAP || m_size <= 0) return;
    int64_t pos = m_position;
    int64_t wrap = m_wrapOffset;
    if (pos >= m_size)
    {
        // Several turns at once: the wrap offset moves by the size per turn.
        int64_t turns = pos / m_size;
        pos -= turns * m_size;
        // Both factors are reduced by the alignment first, which keeps the product small and does
        // not change the remainder.
        wrap = PositiveMod(wrap + (turns % m_alignment) * (m_size % m_alignment), m_alignment);
    }
    else if (pos < 0)
    {
        // Rounds the turns up so that the result is not negative: position -3 in a block of 10
        // needs one turn and becomes 7, and -10 also needs one and becomes 0.
        int64_t turns = (-pos + m_size - 1) / m_size;
        pos += turns * m_size;
        wrap = PositiveMod(wrap - (turns % m_alignment) * (m_size % m_alignment), m_alignment);
    }
    m_position = static_cast<int32_t>(pos);
    m_wrapOffset = static_cast<int32_t>(wrap);
}

void IBuffer::AlignPosition()
{
    if (m_alignment > 1)
    {
        int64_t a = m_alignment;
        // Aligns the position as if the wrap buffer had never been folded. With alignment 4,
        // position 3 and wrap offset 2, the sum 5 rounds up to 8 and the position becomes 6.
        int64_t aligned = ((m_position + m_wrapOffset + a - 1) & ~(a - 1)) - m_wrapOffset;
        m_position = static_cast<int32_t>(aligned > INT32_MAX ? INT32_MAX : aligned);
    }
    // Rounding up can reach or pass the end of a wrap buffer, so the position is folded again.
    WrapPosition();
}

void IBuffer::RaiseUsed(int64_t end)
{
    // The used size is raised to `end` but not beyond the block. The second test lowers it when
    // the block itself has shrunk.
    if (end > m_usedSize) m_usedSize = static_cast<int32_t>(end > m_size ? m_size : end);
    if (m_usedSize > m_size) m_usedSize = m_size;
}

// --- Encoding --------------------------------------------------------------------------------------

int32_t IBuffer::Encode(int32_t type, const Value& value, uint8_t bytes[8], const uint8_t** text)
{
    *text = nullptr;
    // Numbers go into `bytes`, while strings are only pointed at through `text`, so the value must
    // outlive the use of that pointer. The result is the length to store, or -1 when nothing can
    // be encoded.
    double d = Value_AsReal(value);
    uint64_t u = 0;
    int32_t length = BufferDataType_Size(type);
    switch (type)
    {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_S32:
        // Out-of-range values are not clamped to the narrow type; the low bytes are kept. As u8,
        // 300 is stored as 44 and -1 as 255.
        u = static_cast<uint32_t>(Real_TruncToInt32OrMin(d));
        break;
    case BUFFER_U32:
        // Goes through 64 bits because the upper half of the unsigned range, such as 3000000000,
        // does not fit int32_t. A value of -1 becomes 4294967295.
        u = static_cast<uint32_t>(static_cast<uint64_t>(Real_ToInt64Trunc(d)));
        break;
    case BUFFER_F32:
    {
        float f = static_cast<float>(d);
        uint32_t w;
        std::memcpy(&w, &f, 4);
        u = w;
        break;
    }
    case BUFFER_F64:
        std::memcpy(&u, &d, 8);
        break;
    case BUFFER_BOOL:
        // The limit itself is false: 0.5 stores 0 and 0.6 stores 1.
        u = d > 0.5 ? 1 : 0;
        break;
    case BUFFER_U64:
        // Relies on the payload being the first eight bytes of Value, so reordering that struct
        // would change what is stored.
        std::memcpy(&u, &value, 8);
        break; // the payload exactly as passed
    case BUFFER_STRING:
    case BUFFER_TEXT:
    {
        // A value that is not a string is written as an empty text, not converted to digits.
        const char* s = value.Kind() == VALUE_STRING && value.str ? value.str : "";
        *text = reinterpret_cast<const uint8_t*>(s);
        // BUFFER_STRING stores its terminating zero and BUFFER_TEXT does not: "ab" takes 3 bytes
        // as the first and 2 as the second.
        size_t n = std::strlen(s) + (type == BUFFER_STRING ? 1 : 0);
        return n > static_cast<size_t>(kMaxBufferSize) ? -1 : static_cast<int32_t>(n);
    }
    default:
        return -1;
    }
    // Lowest byte first on any host, so 258 as u16 is stored as 2, 1. All eight bytes are filled,
    // but only the first `length` count.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    return length;
}

void IBuffer::Decode(int32_t type, const uint8_t* b, Value& out)
{
    uint64_t u = 0;
    // Rebuilds the number from its highest byte down, the reverse of the loop in Encode. `b` must
    // hold as many bytes as the type's size.
    for (int i = BufferDataType_Size(type) - 1; i >= 0; --i)
        u = (u << 8) | b[i];
    double d = 0.0;
    switch (type)
    {
    case BUFFER_U8:
    case BUFFER_BOOL:
        d = static_cast<double>(u);
        break;
    case BUFFER_S8:
        // The narrowing cast brings the sign back: a stored 255 reads as -1. The other signed
        // cases work the same way.
        d = static_cast<int8_t>(u);
        break;
    case BUFFER_U16:
        d = static_cast<double>(u);
        break;
    case BUFFER_S16:
        d = static_cast<int16_t>(u);
        break;
    case BUFFER_U32:
        d = static_cast<double>(u);
        break;
    case BUFFER_S32:
        d = static_cast<int32_t>(static_cast<uint32_t>(u));
        break;
    case BUFFER_F32:
    {
        uint32_t w = static_cast<uint32_t>(u);
        float f;
        std::memcpy(&f, &w, 4);
        d = f;
        break;
    }
    case BUFFER_F64:
        std::memcpy(&d, &u, 8);
        break;
    case BUFFER_U64:
        out.i64 = static_cast<int64_t>(u); // the bytes become the payload unchanged
        out.kind = VALUE_REAL;
        return;
    default:
        break;
    }
    Value_SetReal(out, d);
}

// --- Typed access ----------------------------------------------------------------------------------

int32_t IBuffer::WriteValue(int32_t type, const Value& value)
{
    uint8_t bytes[8];
    const uint8_t* text = nullptr;
    // Encoding comes before alignment so that a type that cannot be written leaves the position
    // where it was.
    int32_t length = Encode(type, value, bytes, &text);
    if (length < 0) return BUFFER_BAD_TYPE;
    AlignPosition();
    // Also stops an empty wrap buffer, which the byte loop below could not index. The alignment
    // step has already been applied to the position when this refuses.
    if (m_position >= m_size && m_kind != BUFFER_GROW) return BUFFER_NO_ROOM;
    const uint8_t* src = text ? text : bytes;
    int64_t end = static_cast<int64_t>(m_position) + length;
    if (end > m_size)
    {
        if (m_kind == BUFFER_GROW)
        {
            if (end > kMaxBufferSize) return BUFFER_NO_ROOM;
            // Writing 8 bytes at position 100 of a 100-byte grow buffer makes it 200 bytes. Resize
            // replaces `m_data`, so the copy below must read that pointer afterwards.
            Resize(static_cast<int32_t>(GrownSize(m_size, end)));
        }
        else if (m_kind != BUFFER_WRAP)
        {
            return BUFFER_NO_ROOM;
        }
    }
    if (m_kind == BUFFER_WRAP)
    {
        // Goes byte by byte because an item may straddle the end of the block. A text longer than
        // the block overwrites its own beginning.
        for (int32_t i = 0; i < length; ++i)
        {
            m_data[m_position] = src[i];
            if (++m_position >= m_size)
            {
                m_position = 0;
                // Each pass over the end shifts the alignment by the block size: with size 10 and
                // alignment 4 the offset goes from 0 to 2.
                m_wrapOffset = static_cast<int32_t>((m_wrapOffset + m_size) % m_alignment);
            }
        }
    }
    else
    {
        std::memcpy(m_data + m_position, src, static_cast<size_t>(length));
        m_position += length;
    }
    RaiseUsed(m_position);
    return BUFFER_OK;
}

int32_t IBuffer::ReadValue(int32_t type, Value& out)
{
    // Set first, so that a refused type leaves a real 0 in `out`.
    Value_SetReal(out, 0.0);
    m_readPastEnd = false;
    if (type < BUFFER_U8 || type > BUFFER_TEXT) return BUFFER_BAD_TYPE;
    AlignPosition();
    if (m_position < 0 || m_position >= m_size)
    {
        // Reading past the end is reported as BUFFER_OK with a marker value; only `m_readPastEnd`
        // tells it from real data, and Read turns that flag into false.
        Value_SetReal(out, BUFFER_END_MARKER);
        m_readPastEnd = true;
        return BUFFER_OK;
    }
    if (IsStringType(type))
    {
        // Strings end at the first zero byte, looked for no further than the used size; wrap
        // buffers do not wrap string reads.
        int32_t limit = m_usedSize < m_size ? m_usedSize : m_size;
        int32_t end = m_position;
        while (end < limit && m_data[end] != 0)
            ++end;
        const auto length = static_cast<size_t>(end - m_position);
        const bool fits = length <= TEXT_LENGTH_MAX;
        // A text over TEXT_LENGTH_MAX is not copied, but the position still moves past it, so the
        // next read starts behind the text in either case.
        Value_TakeShared(out, fits ? SharedText_New(reinterpret_cast<const char*>(m_data + m_position), length)
                                   : SharedText_Char(0));
        // One more than `end` skips the terminator: "ab" at position 4 ends at 6 and leaves 7. The
        // step is taken even when the search stopped at the limit without finding a zero.
        m_position = static_cast<int32_t>(static_cast<int64_t>(end) + 1 > INT32_MAX ? INT32_MAX : end + 1);
        return fits ? BUFFER_OK : BUFFER_TEXT_TOO_LONG;
    }
    if (type == BUFFER_F16)
    {
        // The two bytes of the item are stepped over although its type is refused, so later items
        // stay in step.
        m_position = static_cast<int32_t>(m_position + 2LL > INT32_MAX ? INT32_MAX : m_position + 2);
        return BUFFER_BAD_TYPE;
    }
    int32_t length = BufferDataType_Size(type);
    uint8_t bytes[8] = {};
    if (m_kind == BUFFER_WRAP)
    {
        for (int32_t i = 0; i < length; ++i)
        {
            bytes[i] = m_data[m_position];
            if (++m_position >= m_size)
            {
                m_position = 0;
                m_wrapOffset = static_cast<int32_t>((m_wrapOffset + m_size) % m_alignment);
            }
        }
    }
    else
    {
        // An item that only partly fits is not read at all: the position stays at its aligned
        // start and the end marker is returned.
        if (static_cast<int64_t>(m_position) + length > m_size)
        {
            Value_SetReal(out, BUFFER_END_MARKER);
            m_readPastEnd = true;
            return BUFFER_OK;
        }
        std::memcpy(bytes, m_data + m_position, static_cast<size_t>(length));
        m_position += length;
    }
    Decode(type, bytes, out);
    return BUFFER_OK;
}

int32_t IBuffer::Seek(int32_t origin, int32_t offset)
{
    switch (origin)
    {
    case 0:
        // There is no upper limit here; a position past the end is dealt with by the next access.
        // Seeks from either end clear the wrap offset because they begin a new count of positions.
        m_position = offset < 0 ? 0 : offset;
        m_wrapOffset = 0;
        break;
    case 1:
    {
        int64_t pos = static_cast<int64_t>(m_position) + offset;
        if (m_kind == BUFFER_WRAP && m_size > 0)
        {
            // Clamp into the int range first; WrapPosition then folds whole turns.
            if (pos > INT32_MAX) pos = INT32_MAX;
            if (pos < INT32_MIN) pos = INT32_MIN;
            m_position = static_cast<int32_t>(pos);
            WrapPosition();
        }
        else
        {
            // Outside wrap buffers a backward seek stops at 0, and the sum is made in 64 bits so
            // that a large forward one stops at INT32_MAX.
            m_position = static_cast<int32_t>(pos < 0 ? 0 : (pos > INT32_MAX ? INT32_MAX : pos));
        }
        break;
    }
    case 2:
        // From the end, `offset` counts backwards: in 100 bytes, 10 gives position 90, and
        // negative offsets count as 0.
        if (offset < 0) offset = 0;
        if (offset > m_size) offset = m_size;
        m_position = m_size - offset;
        m_wrapOffset = 0;
        break;
    default:
        break;
    }
    return m_position;
}

void IBuffer::Peek(int32_t offset, int32_t type, Value& out)
{
    // Peek neither uses nor moves the position and applies no alignment. Whatever it refuses, such
    // as an item crossing the end, reads as this 0.
    Value_SetReal(out, 0.0);
    if (offset < 0 || m_size <= 0) return;
    if (type < BUFFER_U8 || type > BUFFER_BOOL || type == BUFFER_F16) return;
    int32_t length = BufferDataType_Size(type);
    uint8_t bytes[8] = {};
    if (m_kind == BUFFER_WRAP)
    {
        // Only the offset is folded here; the wrap offset belongs to the position and is left
        // alone.
        int64_t at = offset % m_size;
        for (int32_t i = 0; i < length; ++i)
        {
            bytes[i] = m_data[at];
            if (++at >= m_size) at = 0;
        }
    }
    else
    {
        if (static_cast<int64_t>(offset) + length > m_size) return;
        std::memcpy(bytes, m_data + offset, static_cast<size_t>(length));
    }
    Decode(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const Value& value)
{
    // Unlike WriteValue, Poke never grows the buffer: an item that does not fit is dropped whole,
    // even in a grow buffer.
    if (offset < 0 || m_size <= 0) return;
    if (type == BUFFER_F16 || type == BUFFER_U64) return;
    uint8_t bytes[8];
    const uint8_t* text = nullptr;
    int32_t length = Encode(type, value, bytes, &text);
    if (length < 0) return;
    const uint8_t* src = text ? text : bytes;
    if (m_kind == BUFFER_WRAP)
    {
        int64_t start = offset % m_size;
        int64_t at = start;
        for (int32_t i = 0; i < length; ++i)
        {
            m_data[at] = src[i];
            if (++at >= m_size) at = 0;
        }
        // The sum may pass the end when the item wrapped; RaiseUsed then stops at the block size.
        RaiseUsed(start + length);
        return;
    }
    if (static_cast<int64_t>(offset) + length > m_size) return;
    std::memcpy(m_data + offset, src, static_cast<size_t>(length));
    RaiseUsed(static_cast<int64_t>(offset) + length);
}

// --- Success tests and strings ---------------------------------------------------------------------

bool IBuffer::Write(int32_t type, const Value& value)
{
    return WriteValue(type, value) == BUFFER_OK;
}

bool IBuffer::Read(int32_t type, Value& out)
{
    // The flag has to be tested as well, because ReadValue answers BUFFER_OK past the end.
    return ReadValue(type, out) == BUFFER_OK && !m_readPastEnd;
}

bool IBuffer::WriteString(const char* text)
{
    // A null text is stored as a string holding just this character, which keeps it distinct from
    // an empty one. A real text made of that character alone comes back as null.
    static const char kNullMarker[] = "\x04";
    // A Value's text is a shared one: a Write may keep a copy of the Value.
    Value v;
    Value_SetString(v, text ? text : kNullMarker);
    const bool written = Write(BUFFER_STRING, v);
    Value_Release(v);
    return written;
}

char* IBuffer::ReadString()
{
    Value v;
    Value_SetUndefined(v);
    // Null is the answer both for a failed read and for the null marker, so a caller of this
    // method cannot tell them apart.
    if (!Read(BUFFER_STRING, v) || v.Kind() != VALUE_STRING)
    {
        Value_Release(v);
        return nullptr;
    }
    // The caller owns a plain managed text; the Value's shared one is released.
    char* text = v.str && !(v.str[0] == 4 && v.str[1] == 0) ? String_Duplicate(v.str) : nullptr;
    Value_Release(v);
    return text;
}

// Copies bytes at the position without aligning it and returns how many were written. Fixed
// buffers take what fits: 10 bytes with 4 left write 4. WriteBlock, in contrast, writes everything
// or nothing.
int32_t IBuffer::WriteRaw(const void* data, int32_t itemSize, int32_t count)
{
    int64_t n = static_cast<int64_t>(itemSize) * count;
    if (n <= 0 || !data) return 0;
    const auto* src = static_cast<const uint8_t*>(data);
    if (m_kind == BUFFER_WRAP)
    {
        // An empty block has to be ruled out before PositiveMod divides by its size.
        if (m_size <= 0) return 0;
        WrapPosition();
        // Data longer than the block goes round it, later pieces overwriting earlier ones.
        CopyPieces(m_data, m_size, m_position, src, n, 0, n, true, false);
        int64_t end = m_position + n;
        RaiseUsed(end);
        m_position = static_cast<int32_t>(PositiveMod(end, m_size));
        return static_cast<int32_t>(n);
    }
    if (m_kind == BUFFER_GROW)
    {
        if (m_position < 0) m_position = 0;
        int64_t end = m_position + n;
        if (end > kMaxBufferSize) return 0;
        // Grows to exactly the end needed, where WriteValue and WriteBlock double, so many small
        // raw writes reallocate each time they pass the end.
        if (end > m_size) Resize(static_cast<int32_t>(end));
    }
    if (m_position < 0 || m_position >= m_size) return 0;
    if (n > m_size - m_position) n = m_size - m_position;
    std::memcpy(m_data + m_position, src, static_cast<size_t>(n));
    m_position += static_cast<int32_t>(n);
    RaiseUsed(m_position);
    return static_cast<int32_t>(n);
}

bool IBuffer::WriteBlock(const void* data, int32_t count)
{
    // Checked before anything is touched, so a false result leaves contents and position as they
    // were, apart from a wrap buffer's position being folded further down.
    if (count < 0 || m_position < 0 || m_kind == BUFFER_FAST) return false;
    if (count == 0) return true;
    const auto* src = static_cast<const uint8_t*>(data);
    if (m_kind == BUFFER_WRAP)
    {
        // With no more bytes than the block holds, the end is crossed at most once, so subtracting
        // the size once below is enough.
        if (count > m_size) return false;
        WrapPosition();
        CopyPieces(m_data, m_size, m_position, src, count, 0, count, true, false);
        int64_t end = static_cast<int64_t>(m_position) + count;
        RaiseUsed(end);
        if (end >= m_size)
        {
            end -= m_size;
            m_wrapOffset = static_cast<int32_t>((m_wrapOffset + m_size) % m_alignment);
        }
        m_position = static_cast<int32_t>(end);
        return true;
    }
    const int64_t end = static_cast<int64_t>(m_position) + count;
    if (end > m_size)
    {
        if (m_kind != BUFFER_GROW || end > kMaxBufferSize) return false;
        // Doubling keeps a long run of small blocks from copying the whole buffer for each one.
        Resize(static_cast<int32_t>(GrownSize(m_size, end)));
    }
    std::memcpy(m_data + m_position, src, static_cast<size_t>(count));
    m_position = static_cast<int32_t>(end);
    RaiseUsed(end);
    return true;
}

int32_t IBuffer::ReadRaw(void* data, int32_t itemSize, int32_t count)
{
    int64_t n = static_cast<int64_t>(itemSize) * count;
    if (n <= 0 || !data) return 0;
    auto* dst = static_cast<uint8_t*>(data);
    if (m_kind == BUFFER_WRAP)
    {
        if (m_size <= 0) return 0;
        WrapPosition();
        // The source wraps and the destination does not, so asking for more than the block holds
        // repeats its contents. The caller's memory must hold all `n` bytes.
        CopyPieces(dst, n, 0, m_data, m_size, m_position, n, false, true);
        m_position = static_cast<int32_t>(PositiveMod(m_position + n, m_size));
        return static_cast<int32_t>(n);
    }
    if (m_position < 0 || m_position >= m_size) return 0;
    // Other kinds give only what is left, and the returned byte count is how the caller learns of
    // a short read.
    if (n > m_size - m_position) n = m_size - m_position;
    std::memcpy(dst, m_data + m_position, static_cast<size_t>(n));
    m_position += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

namespace
{
// The bytes GetRegionCopy takes from a buffer of `size` bytes: offset clamped into the buffer, a
// negative or too large count meaning "to the end".
int32_t RegionLength(int32_t size, int32_t& offset, int32_t count)
{
    if (size <= 0) return 0;
    if (offset < 0) offset = 0;
    // The offset is changed for the caller as well. With size 10, offset 12 and count 5 it becomes
    // 9, and 1 byte is returned.
    if (offset > size - 1) offset = size - 1;
    int32_t left = size - offset;
    return count < 0 || count > left ? left : count;
}
} // namespace

uint8_t* IBuffer::GetRegionCopy(int32_t offset, int32_t count, int32_t* lengthOut) const
{
    *lengthOut = 0;
    // The caller frees the block with MemoryManager_Free. An empty region, from an empty buffer or
    // a count of 0, gives null with length 0.
    count = RegionLength(m_size, offset, count);
    if (count == 0) return nullptr;
    auto* block = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(count), false));
    std::memcpy(block, m_data + offset, static_cast<size_t>(count));
    *lengthOut = count;
    return block;
}

void IBuffer::CopyIn(const void* data, int32_t length, int32_t srcOffset, int32_t count, int32_t dstOffset)
{
    // Grow buffers and empty ones may be resized to take the data; other kinds keep their size.
    // The position plays no part.
    Buffer_CopyFromMemory(this, data, length, srcOffset, count, dstOffset,
                          m_kind == BUFFER_GROW || m_size == 0, m_kind == BUFFER_WRAP, false);
}

// --- Whole-buffer operations -----------------------------------------------------------------------

void IBuffer::Resize(int32_t size)
{
    if (size < 0) return;
    if (size > kMaxBufferSize) size = static_cast<int32_t>(kMaxBufferSize);
    int32_t rawSize = size + m_alignment;
    // Allocated zeroed, so bytes gained by growing read as 0. Pointers taken from the old block
    // are no longer valid once this method returns.
    auto* raw = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(rawSize), true));
    uint8_t* data = AlignedData(raw, m_alignment);
    int32_t keep = m_size < size ? m_size : size;
    if (keep > 0 && m_data) std::memcpy(data, m_data, static_cast<size_t>(keep));
    // Outside memory that the buffer does not own is left alone. From here on the buffer works on
    // its own copy, hence `m_owns` is set below.
    if (m_owns) MemoryManager_Free(m_raw);
    m_raw = raw;
    m_rawSize = rawSize;
    m_data = data;
    m_size = size;
    m_owns = true;
    // A shrink that cuts off the position sends it back to the start, not to the new end.
    if (m_position >= size)
    {
        m_position = 0;
        m_wrapOffset = 0;
    }
    // Called for its second test, which brings the used size down to a smaller block.
    RaiseUsed(m_position);
}

void IBuffer::CopyTo(int32_t srcOffset, int32_t count, IBuffer* dst, int32_t dstOffset)
{
    if (!dst) return;
    bool resize = dst->m_kind == BUFFER_GROW || dst->m_size == 0;
    if (dst == this && resize)
    {
        // Resizing the destination would free the block being copied from: copy it out first.
        int32_t length = 0;
        // The whole block is copied, not just the region, so that `srcOffset` and the wrapping
        // rule keep their meaning.
        uint8_t* copy = GetRegionCopy(0, -1, &length);
        Buffer_CopyFromMemory(dst, copy, length, srcOffset, count, dstOffset, resize,
                              dst->m_kind == BUFFER_WRAP, m_kind == BUFFER_WRAP);
        MemoryManager_Free(copy);
        return;
    }
    Buffer_CopyFromMemory(dst, m_data, m_size, srcOffset, count, dstOffset, resize,
                          dst->m_kind == BUFFER_WRAP, m_kind == BUFFER_WRAP);
}

void IBuffer::Fill(int32_t offset, int32_t count, int32_t type, const Value& value, int32_t stride,
                   bool zeroPad)
{
    if (m_size <= 0 || type == BUFFER_F16 || type == BUFFER_U64) return;
    uint8_t bytes[8];
    const uint8_t* text = nullptr;
    int64_t length = Encode(type, value, bytes, &text);
    if (length <= 0) return; // unknown types, and an empty text that could never advance
    const uint8_t* src = text ? text : bytes;
    // A negative count covers one block length. A wrap buffer accepts a larger count and goes
    // round, while other kinds are cut at the end.
    int64_t total = count < 0 ? m_size : count;
    int64_t start = offset;
    bool wrap = m_kind == BUFFER_WRAP;
    if (wrap)
        start = PositiveMod(offset, m_size);
    else
    {
        if (offset < 0 || offset >= m_size) return;
        if (total > m_size - offset) total = m_size - offset;
    }
    // A stride shorter than the item cuts the item, so that neighbours do not overlap: a 4-byte
    // value with stride 2 stores its first 2 bytes each time.
    if (stride > 0 && length > stride) length = stride;

    // Positions below are logical (they may pass the end of a wrap buffer); `Put` folds them.
    auto put = [&](int64_t at, const uint8_t* from, int64_t n)
    {
        for (int64_t i = 0; i < n; ++i)
        {
            int64_t p = at + i;
            if (wrap) p %= m_size;
            m_data[p] = from ? from[i] : 0;
        }
        RaiseUsed(wrap ? (at + n > m_size ? m_size : at + n) : at + n);
    };
    const int64_t end = start + total;
    int64_t cursor = start;
    int64_t next = start;
    const int64_t a = m_alignment;
    // Without a stride, items follow each other at the buffer's alignment. Single bytes over 10
    // bytes with alignment 4 land at 0, 4 and 8.
    if (stride <= 0) next = (start + a - 1) & ~(a - 1);
    // Only whole items are written: 4-byte items over 10 bytes stop after the one at 4.
    while (next + length <= end)
    {
        // Padding is written only ahead of an item, so the gap behind the last one keeps its old
        // bytes.
        if (zeroPad && next > cursor) put(cursor, nullptr, next - cursor);
        put(next, src, length);
        cursor = next + length;
        next = stride > 0 ? next + stride : ((cursor + a - 1) & ~(a - 1));
    }
}

void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t rowGap)
{
    if (!g_SurfaceReader || offset < 0) return;
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    if (!g_SurfaceReader(surface, &pixels, &width, &height) || !pixels) return;
    int64_t row = static_cast<int64_t>(width) * 4;
    int64_t pitch = row + rowGap;
    // The last row carries no gap: with rows of 8 bytes, a gap of 4 and 3 rows, 2 x 12 + 8 = 32
    // bytes are needed.
    int64_t needed = height > 0 ? offset + pitch * (height - 1) + row : 0;
    // The surface is copied whole or not at all. Requiring a pitch of at least a row refuses
    // negative gaps, which would make rows overlap.
    if (width > 0 && height > 0 && pitch >= row && needed <= m_size)
    {
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(m_data + offset + pitch * y, pixels + row * y, static_cast<size_t>(row));
        RaiseUsed(needed);
    }
    // Reached whether or not the pixels fitted, since they belong to this method once the reader
    // has returned them.
    MemoryManager_Free(pixels);
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t size)
{
    if (!name) return false;
    int32_t length = 0;
    // Follows the block size, not the used size, so offset 0 with size -1 saves the zero bytes
    // behind the written data too.
    uint8_t* block = GetRegionCopy(offset, size, &length);
    bool ok = SaveArea_WriteFile(name, block, length);
    MemoryManager_Free(block);
    return ok;
}

bool IBuffer::Load(const char* name, int32_t srcOffset, int32_t count, int32_t dstOffset)
{
    if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0)
        return false;
    int32_t length = 0;
    uint8_t* file = nullptr;
    // A file in the save area hides one of the same name in the program area.
    if (SaveArea_FileExists(name))
        file = SaveArea_ReadFile(name, &length);
    else if (ProgramArea_FileExists(name))
        file = ProgramArea_ReadFile(name, &length);
    if (!file) return false;
    CopyIn(file, length, srcOffset, count, dstOffset);
    MemoryManager_Free(file);
    return true;
}

// --- Base64 and digests ----------------------------------------------------------------------------

namespace
{
// Feeds [offset, offset + size) to `feed`; wrap buffers wrap the range (possibly several times),
// others clamp it into the block.
template <typename Feed> void ForRange(const IBuffer& b, int32_t offset, int32_t size, Feed feed)
{
    // Must be above 0, for both the modulo and the clamp below; Md5 and Sha1 return early for
    // empty buffers.
    int32_t total = b.GetSize();
    if (b.GetKind() == BUFFER_WRAP)
    {
        int64_t at = PositiveMod(offset, total);
        int64_t left = size < 0 ? total : size;
        while (left > 0)
        {
            // Feeding in pieces gives the same digest as one run of bytes: 5 bytes from offset 8
            // of a 10-byte wrap buffer are fed as 2 and then 3.
            int64_t piece = left < total - at ? left : total - at;
            feed(b.GetData() + at, static_cast<size_t>(piece));
            left -= piece;
            at = 0;
        }
        return;
    }
    if (offset < 0) offset = 0;
    if (offset > total - 1) offset = total - 1;
    int32_t left = total - offset;
    if (size < 0 || size > left) size = left;
    feed(b.GetData() + offset, static_cast<size_t>(size));
}
} // namespace

void IBuffer::Base64Encode(Value& out, int32_t offset, int32_t size)
{
    // A copy, because RegionLength changes the offset it is given and GetRegionCopy below needs
    // the original.
    int32_t from = offset;
    // The length is tested before any allocation. The 1 taken away is the terminator, which does
    // not count toward the text limit.
    if (Base64_EncodedSize(static_cast<size_t>(RegionLength(m_size, from, size))) - 1 > TEXT_LENGTH_MAX)
    {
        Value_SetReal(out, BUFFER_TEXT_TOO_LONG);
        return;
    }
    int32_t length = 0;
    uint8_t* block = GetRegionCopy(offset, size, &length);
    auto* text = static_cast<char*>(MM_Alloc(Base64_EncodedSize(static_cast<size_t>(length)), false));
    Base64_Encode(block, static_cast<size_t>(length), text);
    MemoryManager_Free(block);
    // `text` is handed over to `out`, so it is not freed here.
    Value_TakeString(out, text);
}

bool IBuffer::Base64Decode(const char* text, int32_t dstOffset, int32_t count)
{
    if (!text) return false;
    size_t length = std::strlen(text);
    // Keeps 3 x length within the largest block, so the size below fits int32_t. For 8 characters
    // that size is 10, more than the 6 bytes they can decode to.
    if (length > static_cast<size_t>(kMaxBufferSize) / 3) return false;
    int32_t blockSize = static_cast<int32_t>(3 * length / 4 + 4);
    auto* block = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(blockSize), true));
    Base64_Decode(text, static_cast<size_t>(blockSize), block, false);
    CopyIn(block, blockSize, 0, count, dstOffset);
    MemoryManager_Free(block);
    return true;
}

void IBuffer::Md5(Value& out, int32_t offset, int32_t size)
{
    // An empty buffer leaves `out` as the caller set it, and the same holds for Sha1.
    if (m_size <= 0) return;
    MD5Context context;
    MD5_Init(&context);
    ForRange(*this, offset, size, [&](const uint8_t* p, size_t n) { MD5_Update(&context, p, n); });
    MD5_Final(&context);
    char hex[33];
    MD5_HexDigest(&context, hex);
    Value_SetString(out, hex);
}

void IBuffer::Sha1(Value& out, int32_t offset, int32_t size)
{
    if (m_size <= 0) return;
    SHA1Context context;
    SHA1_Reset(&context);
    ForRange(*this, offset, size, [&](const uint8_t* p, size_t n) { SHA1_Input(&context, p, n); });
    char hex[41];
    // When no digest can be produced the result is an empty text, so `out` is still set.
    if (SHA1_Result(&context))
        SHA1_HexDigest(&context, hex);
    else
        hex[0] = 0;
    Value_SetString(out, hex);
}

// --- Region copies ---------------------------------------------------------------------------------

int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool resize, bool wrapDestination,
                              bool wrapSource)
{
    // Returns the offset just behind the copied bytes, or -1 when nothing was copied. With
    // `resize` set, `source` must not lie in the buffer's own block, which Resize may free; CopyTo
    // makes a copy first for that reason.
    if (!buffer || !source) return -1;
    int64_t n = count;
    if (!PrepareSource(sourceLength, sourceOffset, n, wrapSource)) return -1;
    int64_t dst = destinationOffset;
    if (resize)
    {
        if (dst < 0) dst = 0;
        if (dst + n > kMaxBufferSize) return -1;
        // Grows to exactly the end of the copy and never shrinks. The range then fits, so wrapping
        // is switched off.
        if (dst + n > buffer->GetSize()) buffer->Resize(static_cast<int32_t>(dst + n));
        wrapDestination = false;
    }
    else
    {
        if (buffer->GetSize() == 0) return -1;
        if (wrapDestination)
            dst = PositiveMod(dst, buffer->GetSize());
        else
        {
            if (dst < 0) dst = 0;
            if (dst >= buffer->GetSize()) return -1;
            if (n > buffer->GetSize() - dst) n = buffer->GetSize() - dst;
        }
    }
    // The data pointer is fetched only now because Resize may have replaced the block.
    CopyPieces(buffer->GetData(), buffer->GetSize(), dst, static_cast<const uint8_t*>(source), sourceLength,
               sourceOffset, n, wrapDestination, wrapSource);
    int64_t end = dst + n;
    // The used size can only rise here, and a copy that wrapped past the end raises it to the full
    // block.
    buffer->SetUsedSize(static_cast<int32_t>(buffer->GetUsedSize() > end
                                                 ? buffer->GetUsedSize()
                                                 : (end > buffer->GetSize() ? buffer->GetSize() : end)));
    // For a wrapped copy the end is folded: 5 bytes at offset 8 of 10 end at 13, which is returned
    // as 3.
    return static_cast<int32_t>(wrapDestination ? PositiveMod(end, buffer->GetSize()) : end);
}

int32_t Buffer_CopyMemoryRegion(void* destination, int32_t destinationLength, const void* source,
                                int32_t sourceLength, int32_t sourceOffset, int32_t count,
                                int32_t destinationOffset, bool wrapDestination, bool wrapSource)
{
    // The same rules as Buffer_CopyFromMemory for plain memory, which cannot be resized, so an
    // empty destination is refused at once.
    if (!destination || !source || destinationLength <= 0) return -1;
    int64_t n = count;
    if (!PrepareSource(sourceLength, sourceOffset, n, wrapSource)) return -1;
    int64_t dst = destinationOffset;
    if (wrapDestination)
        dst = PositiveMod(dst, destinationLength);
    else
    {
        if (dst < 0) dst = 0;
        if (dst >= destinationLength) return -1;
        if (n > destinationLength - dst) n = destinationLength - dst;
    }
    CopyPieces(static_cast<uint8_t*>(destination), destinationLength, dst,
               static_cast<const uint8_t*>(source), sourceLength, sourceOffset, n, wrapDestination,
               wrapSource);
    int64_t end = dst + n;
    return static_cast<int32_t>(wrapDestination ? PositiveMod(end, destinationLength) : end);
}

// --- Buffer_Fast -----------------------------------------------------------------------------------

int32_t Buffer_Fast::WriteValue(int32_t type, const Value& value)
{
    // Handles single unsigned bytes only, so it needs no alignment or growth. Other types get an
    // error code of their own and leave the position alone.
    if (type != BUFFER_U8) return BUFFER_FAST_BAD_TYPE;
    if (m_position < 0 || m_position >= m_size) return BUFFER_NO_ROOM;
    // Keeps the low byte, as Encode does: 300 is stored as 44.
    m_data[m_position++] = static_cast<uint8_t>(Real_TruncToInt32OrMin(Value_AsReal(value)));
    return BUFFER_OK;
}

int32_t Buffer_Fast::ReadValue(int32_t type, Value& out)
{
    Value_SetReal(out, 0.0);
    if (type != BUFFER_U8) return BUFFER_FAST_BAD_TYPE;
    // Past the end this answers BUFFER_NO_ROOM with 0 in `out`, where the base class gives
    // BUFFER_OK and the end marker.
    if (m_position < 0 || m_position >= m_size) return BUFFER_NO_ROOM;
    Value_SetReal(out, m_data[m_position++]);
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, Value& out)
{
    Value_SetReal(out, 0.0);
    if (type == BUFFER_U8 && offset >= 0 && offset < m_size) Value_SetReal(out, m_data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const Value& value)
{
    // Other types and offsets outside the block are ignored silently, and neither the position nor
    // the used size changes.
    if (type == BUFFER_U8 && offset >= 0 && offset < m_size)
        m_data[offset] = static_cast<uint8_t>(Real_TruncToInt32OrMin(Value_AsReal(value)));
}
