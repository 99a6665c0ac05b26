// ByteStream and zlib inflation. Depends on the memory manager (every block, and zlib's own
// allocations), the debug console and the file layer's whole-file readers.
#include "Support/Support_Stream.h"

#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"

#include <climits>
#include <cstring>
#include <zlib.h>

namespace
{
// A string length read from damaged data may claim far more than the stream holds; beyond this
// much over what is left, the block is cut to what can actually be read (the text is the same).
constexpr int64_t kStringSlack = 64 * 1024;
} // namespace

ByteStream::ByteStream(int32_t initialSize)
{
    if (initialSize > 0)
    {
        m_data = static_cast<uint8_t*>(MM_Realloc(nullptr, static_cast<size_t>(initialSize)));
        m_size = initialSize;
    }
}

ByteStream::~ByteStream()
{
    // The bytes of a window belong to the stream it was cut from, so only an owned block is freed
    // here.
    if (!m_external) MemoryManager_Free(m_data);
}

void ByteStream::FreeData()
{
    if (m_external || !m_data) return;
    MemoryManager_Free(m_data);
    m_data = nullptr;
    m_size = 0;
}

// The result is not clamped, so the position may end up negative or past the size. Available then
// gives 0 and reads return nothing, while EnsureRoom refuses writes at a negative position. On a
// 10-byte stream, Seek(-4, 2) gives 6.
int32_t ByteStream::Seek(int32_t offset, int16_t origin)
{
    switch (origin)
    {
    case 0: m_position = offset; break;
    case 1: m_position = static_cast<int32_t>(m_position + offset); break;
    case 2: m_position = static_cast<int32_t>(m_size + offset); break;
    default: break;
    }
    return static_cast<int32_t>(m_position);
}

int64_t ByteStream::Available() const
{
    if (!m_data || m_position < 0 || m_position >= m_size) return 0;
    return m_size - m_position;
}

int32_t ByteStream::ReadBytes(void* dst, int32_t n)
{
    if (!dst || n <= 0) return 0;
    int64_t k = Available();
    if (k > n) k = n;
    if (k <= 0) return 0;
    std::memcpy(dst, m_data + m_position, static_cast<size_t>(k));
    m_position += k;
    return static_cast<int32_t>(k);
}

// Doubling keeps a long run of small writes from reallocating each time. With size 10, position 8
// and 4 bytes needed, end is 12 and the block grows to 20.
bool ByteStream::EnsureRoom(int64_t needed)
{
    if (m_position < 0) return false;
    int64_t end = m_position + needed;
    if (end <= m_size) return true;
    // A window into another stream's data is read-only: it must never be reallocated.
    if (m_external || end > INT32_MAX) return false;
    int64_t grown = m_size * 2;
    if (grown < end) grown = end;
    // When doubling would pass the 32-bit range, the exact end is used instead; it was checked
    // against that range above.
    if (grown > INT32_MAX) grown = end;
    auto* block = static_cast<uint8_t*>(MM_Realloc(m_data, static_cast<size_t>(grown)));
    if (!block) return false;
    m_data = block;
    // The size is also the capacity, so after growth it counts spare bytes. The position marks how
    // far the data was written, which is why ToHex goes by the position.
    m_size = grown;
    return true;
}

int32_t ByteStream::WriteBytes(const void* src, int32_t n)
{
    if (n <= 0 || !src || !EnsureRoom(n)) return 0;
    std::memmove(m_data + m_position, src, static_cast<size_t>(n));
    m_position += n;
    return n;
}

void ByteStream::WriteInt32(int32_t v)
{
    if (!EnsureRoom(4)) return;
    uint32_t u = static_cast<uint32_t>(v);
    // Shifting puts the low byte first whatever the host's byte order: 0x01020304 is stored as 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i) m_data[m_position + i] = static_cast<uint8_t>(u >> (8 * i));
    m_position += 4;
}

void ByteStream::WriteDouble(double d)
{
    if (!EnsureRoom(8)) return;
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) m_data[m_position + i] = static_cast<uint8_t>(u >> (8 * i));
    m_position += 8;
}

// Stores a 4-byte length and then the characters without a terminator. Null is written like an
// empty string, as four zero bytes; "Hi" becomes 02 00 00 00 48 69.
void ByteStream::WriteString(const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    if (length > INT32_MAX || !EnsureRoom(4)) return;
    WriteInt32(static_cast<int32_t>(length));
    if (length) WriteBytes(text, static_cast<int32_t>(length));
}

int32_t ByteStream::ReadInt32()
{
    uint8_t b[4] = {};
    if (ReadBytes(b, 4) == 0) return 0;
    // The top byte is widened to unsigned before the shift, because b[3] << 24 as a plain int
    // could run into the sign bit.
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

double ByteStream::ReadDouble()
{
    uint8_t b[8] = {};
    if (ReadBytes(b, 8) == 0) return 0.0;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(b[i]) << (8 * i);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

void ByteStream::ReadString(char** out)
{
    uint8_t b[4] = {};
    ReadBytes(b, 4);
    int32_t length = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    // A negative length, as damaged data can give, counts as empty, so it never reaches the
    // allocation as a huge size.
    if (length <= 0)
    {
        *out = nullptr;
        return;
    }
    int64_t block = length;
    // A claimed length of 1,000,000 with 100 bytes left exceeds 100 + 65,536, so the block shrinks
    // to 100. A claim of 5,000 stays within the slack and keeps its size.
    if (block > Available() + kStringSlack) block = Available();
    auto* text = static_cast<char*>(MM_Alloc(static_cast<size_t>(block) + 1, true));
    ReadBytes(text, static_cast<int32_t>(block));
    *out = text;
}

// Returns the number of bytes, not of hex characters: with the position at 3 over 01 AB FF the
// text is "01ABFF" and the result 3.
int32_t ByteStream::ToHex(char** out)
{
    int32_t count = static_cast<int32_t>(m_position);
    if (count <= 0)
    {
        *out = nullptr;
        return count;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    auto* text = static_cast<char*>(MM_Alloc(2 * static_cast<size_t>(count) + 1, true));
    int64_t valid = m_data ? (count < m_size ? count : m_size) : 0; // never read past the block
    for (int64_t i = 0; i < valid; ++i)
    {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 15];
    }
    // A position moved past the size still yields two characters per byte; the bytes that do not
    // exist are shown as 00.
    for (int64_t i = valid; i < count; ++i) text[2 * i] = text[2 * i + 1] = '0';
    *out = text;
    return count;
}

void ByteStream::FromHex(const char* text)
{
    if (!text || !*text) return;
    auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    size_t length = std::strlen(text);
    int64_t pairs = 0;
    // Stepping by two ignores an odd last digit: "ABC" counts as one pair.
    for (size_t i = 0; i + 1 < length; i += 2)
        if (isHex(text[i]) && isHex(text[i + 1])) ++pairs;
    // A window is let go before the reallocation below, which would otherwise resize the source
    // stream's block.
    if (m_external)
    {
        m_data = nullptr;
        m_external = false;
    }
    // With no pairs an owned block stays allocated for later writes, while the size drops to 0.
    if (pairs > 0) m_data = static_cast<uint8_t*>(MM_Realloc(m_data, static_cast<size_t>(pairs)));
    m_size = pairs;
    m_position = 0;
    // Digits have bit 0x40 clear, letters have it set: '7' (0x37) gives 7, 'A' (0x41) gives 1 + 9
    // = 10 and 'f' (0x66) gives 6 + 9 = 15.
    auto value = [](char c) { return static_cast<uint8_t>((c & 15) + ((c & 0x40) ? 9 : 0)); };
    for (int64_t i = 0; i < pairs; ++i)
        m_data[i] = static_cast<uint8_t>((value(text[2 * i]) << 4) | (value(text[2 * i + 1]) & 15));
}

// A non-zero n takes up to n bytes from the source's position, as a window or a copy; a negative n
// takes none. Zero copies the whole source from its start, whatever its position and byReference
// say.
int32_t ByteStream::CopyFrom(ByteStream* source, int32_t n, bool byReference)
{
    if (!source) return 0;
    if (n != 0 && byReference)
    {
        // A window over the source's next n bytes; the source keeps ownership.
        int64_t left = source->Available();
        int64_t count = n < 0 ? 0 : (n > left ? left : n);
        if (!m_external) MemoryManager_Free(m_data);
        // The window holds a bare pointer into the source's block, so the source must neither be
        // destroyed nor reallocate its data while the window is in use.
        m_external = true;
        m_data = count > 0 ? source->m_data + source->m_position : nullptr;
        m_size = count;
        // The position lands at the end, as after a write, so a reader must set it to 0 first, as
        // ZDecompressStream does.
        m_position = count;
        source->m_position += count;
        return static_cast<int32_t>(count);
    }
    if (n != 0)
    {
        int64_t left = source->Available();
        int32_t count = static_cast<int32_t>(n < 0 ? 0 : (n > left ? left : n));
        int32_t written = count > 0 ? WriteBytes(source->m_data + source->m_position, count) : 0;
        source->m_position += count;
        return written;
    }
    source->m_position = 0;
    int32_t written = source->m_data ? WriteBytes(source->m_data, static_cast<int32_t>(source->m_size)) : 0;
    source->m_position = source->m_size;
    return written;
}

void ByteStream::LoadFromFile(const char* name, int32_t offset)
{
    // FreeData leaves windows alone, so the window is dropped first. Were the external flag to
    // stay set, the block loaded below would never be freed.
    if (m_external)
    {
        m_data = nullptr;
        m_external = false;
    }
    FreeData();
    m_size = 0;
    int32_t length = 0;
    uint8_t* file = nullptr;
    if (SaveArea_FileExists(name)) file = SaveArea_ReadFile(name, &length);
    else if (ProgramArea_FileExists(name)) file = ProgramArea_ReadFile(name, &length);
    if (!file) return;
    if (offset >= 0 && offset < length)
    {
        m_size = length - offset;
        m_data = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(m_size), true));
        std::memcpy(m_data, file + offset, static_cast<size_t>(m_size));
    }
    MemoryManager_Free(file);
}

void ByteStream::Descramble(int32_t seed, int32_t start, int32_t count)
{
    // A window is refused because the bytes would be changed inside another stream's block.
    if (!m_data || m_external) return;
    // The substitution table is a permutation of 0..255 shuffled by a linear congruential
    // generator from the seed, so any seed gives a reversible mapping.
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    uint32_t state = static_cast<uint32_t>(seed);
    for (int i = 255; i > 0; --i)
    {
        state = state * 1103515245u + 12345u;
        // The swap partner lies in 0..i, as a Fisher-Yates shuffle requires. With seed 0 the first
        // state is 12345, whose upper 16 bits are 0, so entries 255 and 0 change places.
        int j = static_cast<int>((state >> 16) % static_cast<uint32_t>(i + 1));
        uint8_t t = table[i];
        table[i] = table[j];
        table[j] = t;
    }
    int64_t from = start < 0 ? 0 : start;
    // A count of zero or less means up to the end. With size 100, start 90 and count 20, bytes 90
    // to 99 are mapped.
    int64_t to = count <= 0 ? m_size : from + count;
    if (to > m_size) to = m_size;
    for (int64_t i = from; i < to; ++i) m_data[i] = table[m_data[i]];
}

ByteStream* ByteStream::ZDecompressStream()
{
    int32_t n = 0;
    if (Available() > 0) n = ReadInt32();
    auto* window = new ByteStream(0);
    if (n > 0) window->CopyFrom(this, n, true);
    window->SetPosition(0);
    DebugConsole->Output("ZDecompressStream %d\n", n);
    auto* result = new ByteStream(0);
    // Inflating through a window keeps zlib from reading beyond the N bytes into whatever follows
    // them. An empty window fails without starting zlib.
    int32_t status = window->GetSize() > 0 ? ByteStream_Inflate(window, result) : Z_DATA_ERROR;
    delete window;
    if (status != 0)
    {
        delete result;
        return nullptr;
    }
    DebugConsole->Output("Done ZDecompressStream\n");
    result->SetPosition(0);
    return result;
}

namespace
{
voidpf Inflate_Alloc(voidpf, uInt items, uInt size)
{
    // Widening before the multiplication keeps the product from wrapping at 32 bits where size_t
    // is larger.
    return MM_Alloc(static_cast<size_t>(items) * size, true);
}
void Inflate_Free(voidpf, voidpf p) { MemoryManager_Free(p); }
} // namespace

int32_t ByteStream_Inflate(ByteStream* source, ByteStream* destination)
{
    constexpr int32_t kChunk = 16384;
    z_stream z{};
    z.zalloc = Inflate_Alloc;
    z.zfree = Inflate_Free;
    int rc = inflateInit(&z);
    if (rc != Z_OK) return rc;
    uint8_t in[kChunk];
    uint8_t out[kChunk];
    int32_t status = 0;
    for (;;)
    {
        int32_t got = source->ReadBytes(in, kChunk);
        if (got == 0)
        {
            status = Z_DATA_ERROR; // the input ended before the compressed stream did
            break;
        }
        z.next_in = in;
        z.avail_in = static_cast<uInt>(got);
        // A completely filled output buffer may mean more output is pending for the same input, so
        // inflate runs again before more is read.
        do
        {
            z.next_out = out;
            z.avail_out = kChunk;
            rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR is deliberately not among the failures: it only means no progress was
            // possible, as when the previous call filled the buffer exactly. Nothing is produced
            // then and the outer loop fetches more input.
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR) status = Z_DATA_ERROR;
            else if (rc == Z_MEM_ERROR) status = Z_MEM_ERROR;
            if (status != 0) break;
            int32_t produced = kChunk - static_cast<int32_t>(z.avail_out);
            if (produced > 0 && destination->WriteBytes(out, produced) != produced) status = -1;
        } while (status == 0 && z.avail_out == 0 && rc != Z_STREAM_END);
        if (status != 0 || rc == Z_STREAM_END)
        {
            // Hand back what inflate did not consume, so the caller's position ends just after
            // the compressed data.
            source->SetPosition(source->GetPosition() - static_cast<int32_t>(z.avail_in));
            break;
        }
    }
    inflateEnd(&z);
    return status;
}
