// Base_UTF8: walking script text. A character is a 16-bit code point stored as one to three
// UTF-8 bytes: lead below 0x80 one byte; bit 7 set and bit 5 clear two bytes; bits 7 and 5 set
// three bytes. Every string position of the script library counts characters this way.
// Depends on nothing.
//
// Robustness: no function here reads past a text's terminating NUL, whatever the bytes before
// it (a sequence cut short by the NUL ends there, its missing bits read as 0). A four-byte
// sequence (lead 0xF0..0xF7) lies outside the 16-bit model: it counts as one character of four
// bytes that decodes to U+FFFD, so the characters after it are read correctly.
#pragma once
#include <cstdint>

constexpr uint32_t UTF8_REPLACEMENT = 0xFFFD;

// Bytes taken by the character at `p` (0 at the terminating NUL), never crossing a NUL.
int UTF8_CharBytes(const char* p);
// Reads the character at the cursor and advances the cursor past it. At the NUL it answers 0
// and advances by one byte (callers stop on 0).
uint32_t UTF8_Decode(const char** cursor);
inline uint32_t UTF8_Decode(char** cursor)
{
    return UTF8_Decode(const_cast<const char**>(cursor));
}
// Writes one to three bytes (the low 16 bits of larger code points) and advances the cursor.
// Code point 0 writes the NUL.
void UTF8_Encode(char** cursor, uint32_t codePoint);
// Bytes UTF8_Encode writes for a code point.
int UTF8_EncodedBytes(uint32_t codePoint);
// Number of characters (null counts as empty); 64-bit, as a text may hold more than 2^31 bytes.
int64_t UTF8_Length(const char* text);
// Compares the first n characters: 0 when equal (or n <= 0), else the code point of a minus
// that of b at the first difference; a text that ends reads as code point 0 there.
int32_t UTF8_CompareN(const char* a, const char* b, int64_t n);
// The position `chars` characters after `text`, or its terminating NUL when it is shorter.
const char* UTF8_Skip(const char* text, int64_t chars);
