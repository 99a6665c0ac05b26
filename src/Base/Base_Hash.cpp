// Base_Hash: CRC-32, SHA-1 (FIPS 180), MD5 (RFC 1321) and base64 (RFC 4648).
#include "Base/Base_Hash.h"

#include <array>
#include <cstring>

// --- CRC-32 -------------------------------------------------------------------------------

namespace
{
// Entry n is the register after eight single-bit steps on the byte n, which lets the CRC loops
// take a whole byte per lookup. For 128, seven shifts bring the 1 bit to the bottom and the eighth
// applies the polynomial, giving 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Built by the compiler: a ds_map can hash keys before any start-up step has run.
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
} // namespace

void CRC32_InitTable()
{
}

// Stops at the NUL, which is not hashed, so the result equals CRC32_Bytes over strlen(text) bytes.
// Null and "" give the same value.
uint32_t CRC32_String(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (!text) return crc;
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
        crc = (crc >> 8) ^ kCrcTable[(crc ^ *p) & 0xFF];
    return crc;
}

uint32_t CRC32_Bytes(const void* bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

// --- Hex digests ---------------------------------------------------------------------------

namespace
{
constexpr char kHexDigits[] = "0123456789abcdef";

// n must lie in 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value. The SHA-1 and MD5 callers here pass 1 to 30.
inline uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}
} // namespace

// --- SHA-1 ---------------------------------------------------------------------------------

static void SHA1_ProcessBlock(SHA1Context* c)
{
    // Message schedule: the 16 words of the block, extended to one word for each of the 80 steps.
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
    {
        const uint8_t* b = c->block + t * 4;
        // SHA-1 reads words with the high byte first. Building them by shifts gives the same value
        // whatever the host's byte order.
        w[t] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
    // Must run upwards, because each word depends on words already filled in, the nearest three
    // places back.
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = c->hash[0], b = c->hash[1], cc = c->hash[2], d = c->hash[3], e = c->hash[4];
    // One loop per round function keeps the branch out of the 80 steps.
    auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        // The caller works out f from b, cc and d before the call, so it sees the values from
        // before this step's rotation.
        uint32_t temp = Rotl(a, 5) + f + e + word + k;
        e = d;
        d = cc;
        cc = Rotl(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t) step((b & cc) | (~b & d), 0x5A827999u, w[t]);
    for (int t = 20; t < 40; ++t) step(b ^ cc ^ d, 0x6ED9EBA1u, w[t]);
    for (int t = 40; t < 60; ++t) step((b & cc) | (b & d) | (cc & d), 0x8F1BBCDCu, w[t]);
    for (int t = 60; t < 80; ++t) step(b ^ cc ^ d, 0xCA62C1D6u, w[t]);
    c->hash[0] += a;
    c->hash[1] += b;
    c->hash[2] += cc;
    c->hash[3] += d;
    c->hash[4] += e;
    // The block counts as empty again, which SHA1_Input relies on to compute its room for the next
    // run.
    c->blockIndex = 0;
}

// Must come before the first SHA1_Input, and again before a context is used for another message,
// because SHA1_Result leaves it marked as computed.
void SHA1_Reset(SHA1Context* c)
{
    c->hash[0] = 0x67452301u;
    c->hash[1] = 0xEFCDAB89u;
    c->hash[2] = 0x98BADCFEu;
    c->hash[3] = 0x10325476u;
    c->hash[4] = 0xC3D2E1F0u;
    c->lengthLow = 0;
    c->lengthHigh = 0;
    c->blockIndex = 0;
    c->computed = false;
    c->corrupted = false;
}

// Copies the input into the block run by run and hashes the block whenever it reaches 64 bytes. A
// message may therefore arrive in pieces of any size: 100 bytes into an empty context hash one
// block and leave 36 waiting.
void SHA1_Input(SHA1Context* c, const void* bytes, size_t length)
{
    // Tested before the state flags, so an empty addition does not corrupt a finished context.
    if (length == 0) return;
    if (c->computed || c->corrupted)
    {
        c->corrupted = true;
        return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (length > 0)
    {
        // Whole runs into the block at once; the length check stays per byte in effect: a
        // message of 2^64 bits or more corrupts the context at the byte that overflows.
        size_t room = 64 - static_cast<size_t>(c->blockIndex);
        size_t take = length < room ? length : room;
        uint64_t bits = (uint64_t(c->lengthHigh) << 32) | c->lengthLow;
        uint64_t add = uint64_t(take) * 8;
        // Unsigned addition wraps, so a sum smaller than its operand means the 64-bit length
        // overflowed.
        if (bits + add < bits)
        {
            c->corrupted = true;
            return;
        }
        bits += add;
        c->lengthLow = static_cast<uint32_t>(bits);
        c->lengthHigh = static_cast<uint32_t>(bits >> 32);
        std::memcpy(c->block + c->blockIndex, p, take);
        c->blockIndex += static_cast<int32_t>(take);
        p += take;
        length -= take;
        // Hashing at once when full keeps blockIndex below 64 between calls, so room is never 0
        // and SHA1_Result has a place for its 0x80 byte.
        if (c->blockIndex == 64) SHA1_ProcessBlock(c);
    }
}

// Appends 0x80, zeros and the 64-bit message length, so that the last block ends exactly at 64
// bytes. Calling it again after success changes nothing and answers true.
bool SHA1_Result(SHA1Context* c)
{
    if (c->corrupted) return false;
    if (c->computed) return true;
    int32_t i = c->blockIndex;
    c->block[i++] = 0x80;
    // The length needs bytes 56 to 63. With 55 message bytes i is 56 and all fits in one block;
    // with 56 it is 57, so this block is filled with zeros and the length goes into a second one.
    if (i > 56)
    {
        std::memset(c->block + i, 0, 64 - i);
        SHA1_ProcessBlock(c);
        i = 0;
    }
    std::memset(c->block + i, 0, 56 - i);
    // Both length words are stored with the high byte first, the high word before the low.
    for (int k = 0; k < 4; ++k)
    {
        c->block[56 + k] = static_cast<uint8_t>(c->lengthHigh >> (24 - 8 * k));
        c->block[60 + k] = static_cast<uint8_t>(c->lengthLow >> (24 - 8 * k));
    }
    SHA1_ProcessBlock(c);
    // The message is gone from the block; only the digest words remain meaningful.
    std::memset(c->block, 0, sizeof c->block);
    c->lengthLow = 0;
    c->lengthHigh = 0;
    c->computed = true;
    return true;
}

// Writes each word from its top four bits down, so the text follows the digest's byte order. It
// reads the hash words as they stand, so SHA1_Result must have answered true first.
void SHA1_HexDigest(const SHA1Context* c, char out[41])
{
    for (int w = 0; w < 5; ++w)
        for (int n = 0; n < 8; ++n) out[w * 8 + n] = kHexDigits[(c->hash[w] >> (28 - 4 * n)) & 0xF];
    out[40] = '\0';
}

// --- MD5 -----------------------------------------------------------------------------------

namespace
{
// Indexed by step number, as is kMd5Shift: the order of both tables is part of the algorithm.
constexpr uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kMd5Shift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// Mixes one 64-byte block into the state. It keeps no reference to the block, so MD5_Update can
// pass either its buffer or the caller's bytes directly.
void MD5_Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t* b = block + i * 4;
        // Low byte first, the opposite of SHA-1.
        x[i] = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // g picks the message word. From the second round on it follows a different stride in each
    // round: steps 16, 17 and 18 read words 1, 6 and 11.
    auto step = [&](uint32_t f, int i, int g) {
        uint32_t temp = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kMd5K[i] + x[g], kMd5Shift[i]);
        a = temp;
    };
    // One loop per round function keeps the branch out of the 64 steps.
    for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i);
    for (int i = 16; i < 32; ++i) step((d & b) | (~d & c), i, (5 * i + 1) & 15);
    for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) & 15);
    for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) & 15);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
} // namespace

void MD5_Init(MD5Context* c)
{
    c->count[0] = 0;
    c->count[1] = 0;
    c->state[0] = 0x67452301u;
    c->state[1] = 0xefcdab89u;
    c->state[2] = 0x98badcfeu;
    c->state[3] = 0x10325476u;
    std::memset(c->buffer, 0, sizeof c->buffer);
    std::memset(c->digest, 0, sizeof c->digest);
}

// Completes a partly filled buffer first, then hashes whole blocks straight from the input, and
// keeps the remainder, at most 63 bytes, in the buffer.
void MD5_Update(MD5Context* c, const void* bytes, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The fill level is not stored but derived from the bit count, so it must be read before the
    // count is advanced.
    size_t index = (c->count[0] >> 3) & 0x3F;
    uint64_t bits = ((uint64_t(c->count[1]) << 32) | c->count[0]) + uint64_t(length) * 8;
    c->count[0] = static_cast<uint32_t>(bits);
    c->count[1] = static_cast<uint32_t>(bits >> 32);

    size_t room = 64 - index;
    size_t i = 0;
    if (length >= room)
    {
        std::memcpy(c->buffer + index, p, room);
        MD5_Transform(c->state, c->buffer);
        // Starts after the bytes that topped up the buffer. With 10 bytes waiting and 200 added,
        // 54 fill the buffer, two blocks are hashed from offsets 54 and 118, and 18 bytes remain.
        for (i = room; i + 63 < length; i += 64) MD5_Transform(c->state, p + i);
        index = 0;
    }
    std::memcpy(c->buffer + index, p + i, length - i);
}

void MD5_Final(MD5Context* c)
{
    // The length is saved before padding, since the MD5_Update calls below advance the count.
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i)
    {
        bits[i] = static_cast<uint8_t>(c->count[0] >> (8 * i));
        bits[4 + i] = static_cast<uint8_t>(c->count[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    size_t index = (c->count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. An index of 3 gives 53; 56
    // gives 64, the longest case and the full size of kPadding. At least one byte is always added,
    // which carries the 0x80 marker.
    size_t padLength = index < 56 ? 56 - index : 120 - index;
    MD5_Update(c, kPadding, padLength);
    // These 8 bytes complete the block, so this call runs the last transform before the state is
    // read.
    MD5_Update(c, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) c->digest[i * 4 + k] = static_cast<uint8_t>(c->state[i] >> (8 * k));
    // Leave nothing of the message behind in the context.
    std::memset(c->buffer, 0, sizeof c->buffer);
}

void MD5_HexDigest(const MD5Context* c, char out[33])
{
    for (int i = 0; i < 16; ++i)
    {
        out[i * 2] = kHexDigits[c->digest[i] >> 4];
        out[i * 2 + 1] = kHexDigits[c->digest[i] & 0xF];
    }
    out[32] = '\0';
}

// --- Base64 --------------------------------------------------------------------------------

namespace
{
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its 6-bit value, with -1 for those outside the alphabet, "=" and NUL
// included.
constexpr std::array<int8_t, 256> MakeBase64Reverse()
{
    std::array<int8_t, 256> table{};
    for (auto& t : table) t = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr std::array<int8_t, 256> kBase64Reverse = MakeBase64Reverse();
} // namespace

// Each three bytes become one 24-bit number, written as four 6-bit digits from the top.
size_t Base64_Encode(const void* bytes, size_t length, char* out)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    char* o = out;
    size_t i = 0;
    // Written as i + 2 < length because length - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < length; i += 3)
    {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = kBase64Alphabet[(v >> 6) & 63];
        *o++ = kBase64Alphabet[v & 63];
    }
    // One or two bytes are left, and the absent ones count as zero. The single byte "A" (0x41)
    // gives the digits 16 and 16, hence "QQ==".
    if (i < length)
    {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < length) v |= uint32_t(p[i + 1]) << 8;
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = i + 1 < length ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    *o = '\0';
    return static_cast<size_t>(o - out);
}

// Gathers 6-bit values into a 24-bit group and writes three bytes for every four characters. The
// limit is checked before each byte, so a small buffer can cut a group short.
size_t Base64_Decode(const char* text, size_t size, uint8_t* out, bool terminate)
{
    // Also keeps size - 1 from wrapping round; nothing is written, not even the NUL.
    if (size == 0) return 0;
    const size_t limit = size - 1; // bytes that may be written before the terminator's place
    size_t written = 0;
    uint32_t group = 0;
    int count = 0;
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); p && *p && written < limit; ++p)
    {
        int8_t v = kBase64Reverse[*p];
        if (v < 0) break; // "=", a blank or any other character ends the text
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++count == 4)
        {
            for (int k = 2; k >= 0 && written < limit; --k) out[written++] = static_cast<uint8_t>(group >> (8 * k));
            group = 0;
            count = 0;
        }
    }
    // A final group of two or three characters gives one or two bytes; one character gives none.
    if (count >= 2)
    {
        // Moves the short group up to where a full one would sit. "QUI=" stops with count 3 and
        // group 0x10508; shifted by 6 it is 0x414200, and k = 2 and 1 write 0x41 and 0x42, "AB".
        group <<= 6 * (4 - count);
        for (int k = 2; k > 3 - count && written < limit; --k) out[written++] = static_cast<uint8_t>(group >> (8 * k));
    }
    if (terminate && written < size) out[written] = 0;
    return written;
}
