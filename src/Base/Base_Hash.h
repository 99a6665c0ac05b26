// Base_Hash: the runner's own CRC-32, SHA-1, MD5 and base64 routines.
// CRC-32 hashes ds_map keys; SHA-1 and MD5 digest texts, buffers and files for the built-ins
// that ask for them; base64 encodes buffers and strings. Depends on nothing; no allocation.
// The routines are pure and reentrant (contexts belong to the caller).
#pragma once
#include <cstddef>
#include <cstdint>

// --- CRC-32 (reflected polynomial 0xEDB88320, register starts at all ones) -----------------
// NOTE: the register is returned WITHOUT the final inversion of the usual CRC-32, so the result
// is the bitwise complement of zlib's crc32() of the same bytes ("abc" gives 0xCADBBE3D). ds_map
// bucket layouts depend on this exact value.
void CRC32_InitTable(); // the table is built at compile time; kept for the start-up sequence
uint32_t CRC32_String(const char* text);              // null gives 0xFFFFFFFF
uint32_t CRC32_Bytes(const void* bytes, size_t length); // length 0 gives 0xFFFFFFFF

// --- SHA-1 ---------------------------------------------------------------------------------
struct SHA1Context
{
    uint32_t hash[5];      // H0..H4: the digest once SHA1_Result has answered true
    uint32_t lengthLow;    // message length in bits, low word
    uint32_t lengthHigh;   // message length in bits, high word
    uint8_t block[64];
    int32_t blockIndex;
    bool computed;
    bool corrupted;
};
void SHA1_Reset(SHA1Context* context);
// Adding to a finished or corrupted context corrupts it and adds nothing.
void SHA1_Input(SHA1Context* context, const void* bytes, size_t length);
// Pads and finishes once; false when the context is corrupted.
bool SHA1_Result(SHA1Context* context);
// 40 lower-case hexadecimal digits and a NUL (the standard hex digest) of a finished context.
void SHA1_HexDigest(const SHA1Context* context, char out[41]);

// --- MD5 (RFC 1321) ------------------------------------------------------------------------
struct MD5Context
{
    uint32_t count[2]; // bit count, low word first
    uint32_t state[4];
    uint8_t buffer[64];
    uint8_t digest[16]; // filled by MD5_Final
};
void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
void MD5_Final(MD5Context* context);
// 32 lower-case hexadecimal digits and a NUL of the digest MD5_Final left in the context.
void MD5_HexDigest(const MD5Context* context, char out[33]);

// --- Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks) ---------------------
// Bytes needed for the text of `length` bytes, terminator included.
constexpr size_t Base64_EncodedSize(size_t length) { return 4 * ((length + 2) / 3) + 1; }
// Writes the text and its NUL into `out` (Base64_EncodedSize(length) bytes). An empty input
// still writes the NUL, so the caller's text is always terminated. Answers the text length.
size_t Base64_Encode(const void* bytes, size_t length, char* out);
// Decodes until the first "=", the first character outside the alphabet or the end of the text.
// Writes at most size - 1 bytes; with `terminate` set and room left, a NUL follows them.
// Answers the number of decoded bytes written (the NUL not counted).
size_t Base64_Decode(const char* text, size_t size, uint8_t* out, bool terminate);
