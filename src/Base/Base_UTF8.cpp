// Base_UTF8: the one- to three-byte character model of script text.
#include "Base/Base_UTF8.h"

#include <cstring>

namespace
{
// The number of leading ASCII bytes among the first n (which hold no NUL): one character each,
// counted a block at a time so that scanning a text a character at a time from its start stays
// cheap (the loop over a block vectorises).
size_t AsciiPrefix(const char* text, size_t n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    constexpr size_t kBlock = 32;
    size_t at = 0;
    for (; at + kBlock <= n; at += kBlock)
    {
        unsigned high = 0;
        for (size_t k = 0; k < kBlock; ++k) high |= s[at + k];
        if (high & 0x80) break;
    }
    while (at < n && s[at] < 0x80) ++at;
    return at;
}

// The bytes before the NUL, up to limit (never reading past the NUL).
size_t BytesUpTo(const char* text, size_t limit)
{
    const void* nul = std::memchr(text, 0, limit);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : limit;
}
} // namespace

int UTF8_CharBytes(const char* p)
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    unsigned lead = s[0];
    if (lead == 0) return 0;
    int want;
    if (lead < 0x80) return 1;
    else if ((lead & 0x20) == 0) want = 2;
    else if ((lead & 0xF8) == 0xF0) want = 4;
    else want = 3;
    int n = 1;
    while (n < want && s[n] != 0) ++n;
    return n;
}

uint32_t UTF8_Decode(const char** cursor)
{
    const auto* s = reinterpret_cast<const unsigned char*>(*cursor);
    uint32_t lead = s[0];
    if (lead == 0)
    {
        *cursor += 1;
        return 0;
    }
    int n = UTF8_CharBytes(*cursor);
    *cursor += n;
    if (lead < 0x80) return lead;
    // Bytes missing because the NUL came first read as 0.
    uint32_t b1 = n > 1 ? s[1] & 0x3Fu : 0;
    if ((lead & 0x20) == 0) return ((lead & 0x1Fu) << 6) | b1;
    if ((lead & 0xF8) == 0xF0) return UTF8_REPLACEMENT;
    uint32_t b2 = n > 2 ? s[2] & 0x3Fu : 0;
    return ((lead & 0x0Fu) << 12) | (b1 << 6) | b2;
}

int UTF8_EncodedBytes(uint32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : 3;
}

void UTF8_Encode(char** cursor, uint32_t cp)
{
    auto* o = reinterpret_cast<unsigned char*>(*cursor);
    if (cp < 0x80)
    {
        *o++ = static_cast<unsigned char>(cp);
    }
    else if (cp < 0x800)
    {
        *o++ = static_cast<unsigned char>(0xC0 | ((cp >> 6) & 0x1F));
        *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    else
    {
        *o++ = static_cast<unsigned char>(0xE0 | ((cp >> 12) & 0x0F));
        *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(o);
}

int64_t UTF8_Length(const char* text)
{
    if (!text) return 0;
    const size_t ascii = AsciiPrefix(text, std::strlen(text));
    text += ascii;
    auto count = static_cast<int64_t>(ascii);
    for (int n; (n = UTF8_CharBytes(text)) != 0; text += n) ++count;
    return count;
}

int32_t UTF8_CompareN(const char* a, const char* b, int64_t n)
{
    if (!a) a = "";
    if (!b) b = "";
    for (int64_t i = 0; i < n; ++i)
    {
        bool aEnded = *a == '\0', bEnded = *b == '\0';
        uint32_t ca = aEnded ? 0 : UTF8_Decode(&a);
        uint32_t cb = bEnded ? 0 : UTF8_Decode(&b);
        if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
        if (aEnded && bEnded) break;
    }
    return 0;
}

const char* UTF8_Skip(const char* text, int64_t chars)
{
    if (chars > 0)
    {
        const size_t ascii = AsciiPrefix(text, BytesUpTo(text, static_cast<size_t>(chars)));
        text += ascii;
        chars -= static_cast<int64_t>(ascii);
    }
    for (int n; chars > 0 && (n = UTF8_CharBytes(text)) != 0; --chars) text += n;
    return text;
}
