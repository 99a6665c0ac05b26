// Base_Common: joining, trimming, wide-text narrowing and the "#" line-break convention.
#include "Base/Base_Common.h"

#include "Base/Base_UTF8.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// Two passes over the texts: the first sums the lengths, the second copies. The answer must
// replace the caller's old pointer, since the reallocation may move the block.
char* String_Join(char* destination, std::initializer_list<const char*> texts)
{
    size_t total = 0;
    for (const char* t : texts)
        if (t) total += std::strlen(t);
    if (total == 0) return nullptr;

    // Built aside first: the destination may be one of the texts.
    char* joined = static_cast<char*>(MM_Alloc(total + 1, false));
    char* o = joined;
    for (const char* t : texts)
    {
        if (!t) continue;
        size_t n = std::strlen(t);
        std::memcpy(o, t, n);
        o += n;
    }
    *o = '\0';
    destination = static_cast<char*>(MM_Realloc(destination, total + 1));
    // total + 1 carries the NUL over with the text.
    std::memcpy(destination, joined, total + 1);
    MemoryManager_Free(joined);
    return destination;
}

// The caller owns the block. Only the low byte of each unit survives: 0x0141 becomes 0x41, "A".
char* String_FromWide(const uint16_t* wide)
{
    if (!wide) return nullptr;
    size_t n = 0;
    while (wide[n]) ++n;
    char* out = static_cast<char*>(MM_Alloc(n + 1, false));
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(wide[i] & 0xFF);
    out[n] = '\0';
    return out;
}

// One pass with two cursors in the same buffer. "a\##" gives "a", "#", carriage return and the
// answer 3: the first "#" replaces the backslash, the second finds "#" before it and so becomes a
// break.
int32_t String_HashToNewline(char* text)
{
    if (!text) return 0;
    // The result never grows, so writing behind the reading cursor is safe.
    const char* in = text;
    char* out = text;
    int32_t count = 0;
    char* previous = nullptr; // start of the last character written
    for (int n; (n = UTF8_CharBytes(in)) != 0; in += n)
    {
        if (n == 1 && *in == '#')
        {
            if (previous && *previous == '\\' && out - previous == 1)
            {
                *previous = '#'; // "\#" is a literal "#": the backslash's place takes it
                // The backslash was already counted, so the "#" taking its place must not add to
                // count.
                continue;
            }
            previous = out;
            *out++ = '\r';
        }
        else
        {
            previous = out;
            // The ranges can overlap once an escape has shortened the text, hence memmove.
            std::memmove(out, in, static_cast<size_t>(n));
            out += n;
        }
        ++count;
    }
    *out = '\0';
    return count;
}

// Finds the kept range [start, end) first, then moves it to the front of the holder's buffer.
void String_Trim(char** holder, const char* text)
{
    if (!text)
    {
        MemoryManager_Free(*holder);
        *holder = nullptr;
        return;
    }
    auto isTrimmed = [](char c) { return static_cast<int8_t>(c) <= 32; };
    size_t length = std::strlen(text);
    size_t start = 0;
    while (start < length && isTrimmed(text[start])) ++start;
    // Stopping at start keeps n from going negative when every byte is trimmed.
    size_t end = length;
    while (end > start && isTrimmed(text[end - 1])) --end;
    size_t n = end - start;

    // Shifted in place: a reallocation could move or free the buffer that text still points into.
    if (*holder == text)
    {
        std::memmove(*holder, text + start, n);
    }
    else
    {
        *holder = static_cast<char*>(MM_Realloc(*holder, n + 1));
        std::memmove(*holder, text + start, n);
    }
    (*holder)[n] = '\0';
}

// Looks at no byte past limit, so a fixed-size field without a terminator can be measured.
size_t String_LengthMax(const char* bytes, size_t limit)
{
    const void* nul = std::memchr(bytes, 0, limit);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : limit;
}

void VCL_Free()
{
}
