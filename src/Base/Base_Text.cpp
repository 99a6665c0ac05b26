// Base_Text: string operations of the script library, on the one- to three-byte model.
#include "Base/Base_Text.h"

#include "Base/Base_UTF8.h"
#include "Linux/Platform_Locale.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
inline const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// A growing managed text for building results, bounded by TEXT_LENGTH_MAX: an append past the
// bound marks the text too long and stores nothing more, and Finish then answers null.
struct TextBuilder
{
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    bool tooLong = false;

    bool Reserve(size_t more)
    {
        if (tooLong || more > TEXT_LENGTH_MAX - length)
        {
            tooLong = true;
            return false;
        }
        if (length + more + 1 <= capacity) return true;
        size_t want = capacity * 2 > length + more + 1 ? capacity * 2 : length + more + 1;
        if (want > TEXT_LENGTH_MAX + 1) want = TEXT_LENGTH_MAX + 1;
        // Uncleared: every byte is written before it is read.
        data = static_cast<char*>(MemoryManager_ReallocUncleared(data, want, __FILE__, __LINE__));
        capacity = want;
        return true;
    }
    void Append(const char* bytes, size_t n)
    {
        if (!Reserve(n)) return;
        std::memcpy(data + length, bytes, n);
        length += n;
    }
    char* Finish()
    {
        if (tooLong || !Reserve(0))
        {
            MemoryManager_Free(data);
            return nullptr;
        }
        data[length] = '\0';
        return data;
    }
};

// Byte offset of the first occurrence of sub at or after `from`, matched character by
// character as string_pos compares; -1 when none. `subChars` is sub's character count.
const char* FindChars(const char* from, const char* sub, int64_t subChars, int64_t* charIndex)
{
    int64_t index = 0;
    for (const char* p = from; *p; p += UTF8_CharBytes(p), ++index)
    {
        if (UTF8_CompareN(p, sub, subChars) == 0)
        {
            if (charIndex) *charIndex = index;
            return p;
        }
    }
    return nullptr;
}
} // namespace

char* Text_New(const char* bytes, size_t n)
{
    char* out = static_cast<char*>(MM_Alloc(n + 1, false));
    if (n) std::memcpy(out, bytes, n);
    out[n] = '\0';
    return out;
}

size_t Text_FromInt64(char* out, int64_t n)
{
    // Digits from the right into a scratch area; the magnitude unsigned, so INT64_MIN works.
    char digits[TEXT_INT64_BYTES];
    char* d = digits + sizeof digits;
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    do
    {
        *--d = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) *--d = '-';
    size_t length = static_cast<size_t>(digits + sizeof digits - d);
    std::memcpy(out, d, length);
    out[length] = '\0';
    return length;
}

int64_t Text_Pos(const char* sub, const char* text)
{
    sub = OrEmpty(sub);
    text = OrEmpty(text);
    if (!*sub || !*text) return 0;
    int64_t index = 0;
    if (!FindChars(text, sub, UTF8_Length(sub), &index)) return 0;
    return index + 1;
}

char* Text_Chars(const char* text, int64_t start, int64_t count)
{
    text = OrEmpty(text);
    if (start < 0) start = 0;
    const char* from = UTF8_Skip(text, start);
    const char* to = count > 0 ? UTF8_Skip(from, count) : from;
    return Text_New(from, static_cast<size_t>(to - from));
}

int32_t Text_CodePointAt(const char* text, int64_t index)
{
    if (index < 0) return -1;
    const char* p = UTF8_Skip(OrEmpty(text), index);
    if (!*p) return -1;
    return static_cast<int32_t>(UTF8_Decode(&p));
}

char* Text_Delete(const char* text, int64_t index, int64_t count)
{
    text = OrEmpty(text);
    size_t length = std::strlen(text);
    if (index < 0 || count < 1) return Text_New(text, length);
    const char* from = UTF8_Skip(text, index);
    if (!*from) return Text_New(text, length);
    const char* to = UTF8_Skip(from, count);
    // Never longer than the text itself, so never refused for its length.
    const size_t head = static_cast<size_t>(from - text), tail = std::strlen(to);
    char* out = static_cast<char*>(MM_Alloc(head + tail + 1, false));
    std::memcpy(out, text, head);
    std::memcpy(out + head, to, tail + 1);
    return out;
}

char* Text_Insert(const char* sub, const char* text, int64_t index)
{
    sub = OrEmpty(sub);
    text = OrEmpty(text);
    const char* at = UTF8_Skip(text, index < 0 ? 0 : index);
    TextBuilder b;
    b.Append(text, static_cast<size_t>(at - text));
    b.Append(sub, std::strlen(sub));
    b.Append(at, std::strlen(at));
    return b.Finish();
}

char* Text_Repeat(const char* text, int64_t count)
{
    text = OrEmpty(text);
    const size_t n = std::strlen(text);
    if (count < 1 || n == 0) return Text_Empty();
    if (!Text_RepeatFits(n, static_cast<uint64_t>(count))) return nullptr;
    const size_t total = n * static_cast<size_t>(count);
    char* out = static_cast<char*>(MM_Alloc(total + 1, false));
    // The copies so far double each round: a short text repeated many times costs few copies.
    std::memcpy(out, text, n);
    for (size_t done = n; done < total;)
    {
        const size_t step = done < total - done ? done : total - done;
        std::memcpy(out + done, out, step);
        done += step;
    }
    out[total] = '\0';
    return out;
}

char* Text_Filter(const char* text, bool letters, bool digits)
{
    text = OrEmpty(text);
    // Multi-byte characters consist of bytes from 0x80 up and never pass the ASCII tests. The
    // characters kept are counted first, so the block is the result's size, not the text's.
    bool kept[256] = {};
    for (int c = 0; c < 256; ++c)
    {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        kept[c] = (letters && letter) || (digits && c >= '0' && c <= '9');
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) n += kept[s[i]];
    char* out = static_cast<char*>(MM_Alloc(n + 1, false));
    char* o = out;
    for (size_t i = 0; i < length; ++i)
        if (kept[s[i]]) *o++ = static_cast<char>(s[i]);
    *o = '\0';
    return out;
}

char* Text_Replace(const char* text, const char* sub, const char* replacement, bool all)
{
    text = OrEmpty(text);
    sub = OrEmpty(sub);
    replacement = OrEmpty(replacement);
    if (!*sub) return Text_New(text, std::strlen(text));
    int64_t subChars = UTF8_Length(sub);
    size_t replacementBytes = std::strlen(replacement);
    TextBuilder b;
    // A replacement longer than what it replaces can grow the text past the bound: measured
    // first, such a result is refused before any of it is built, and one within the bound is built
    // in one block of its size. A shorter one never passes the text's own length.
    if (replacementBytes > std::strlen(sub))
    {
        size_t length = 0;
        const char* p = text;
        while (const char* hit = FindChars(p, sub, subChars, nullptr))
        {
            length += static_cast<size_t>(hit - p) + replacementBytes;
            p = UTF8_Skip(hit, subChars);
            if (length > TEXT_LENGTH_MAX || !all) break;
        }
        length += std::strlen(p);
        if (length > TEXT_LENGTH_MAX) return nullptr;
        b.Reserve(length);
    }
    const char* p = text;
    while (const char* hit = FindChars(p, sub, subChars, nullptr))
    {
        b.Append(p, static_cast<size_t>(hit - p));
        b.Append(replacement, replacementBytes);
        p = UTF8_Skip(hit, subChars); // resume after the occurrence: the new text is never searched
        if (!all || b.tooLong) break;
    }
    b.Append(p, std::strlen(p));
    return b.Finish();
}

int64_t Text_Count(const char* sub, const char* text)
{
    sub = OrEmpty(sub);
    text = OrEmpty(text);
    if (!*sub || !*text) return 0;
    int64_t count = 0;
    for (const char* p = std::strstr(text, sub); p; p = std::strstr(p + 1, sub)) ++count;
    return count;
}

char* Text_ChangeCase(const char* text, bool upper)
{
    text = OrEmpty(text);
    const size_t n = std::strlen(text);
    if (n == 0) return Text_Empty();
    // The locale's mapping of the ASCII characters, asked for once a call: runs of them (most of
    // most texts) go through this table, the other characters to the C library a chunk at a time,
    // so nothing is kept per character beyond a chunk.
    uint32_t ascii[128];
    for (uint32_t c = 0; c < 128; ++c) ascii[c] = c;
    Platform_MapCase(ascii, 128, upper);
    bool asciiStays = true; // every ASCII character maps to one (not so for a Turkish 'i')
    for (uint32_t c : ascii) asciiStays = asciiStays && c < 0x80;
    TextBuilder b;
    b.Reserve(n); // a mapping nearly always keeps the length
    auto put = [&b](uint32_t codePoint) {
        char encoded[3];
        char* e = encoded;
        UTF8_Encode(&e, codePoint);
        b.Append(encoded, static_cast<size_t>(e - encoded));
    };
    constexpr size_t kChunk = 256;
    uint32_t original[kChunk], mapped[kChunk];
    const char* p = text;
    while (*p && !b.tooLong)
    {
        const char* run = p;
        while (static_cast<unsigned char>(*p) - 1u < 0x7Fu) ++p;
        const auto length = static_cast<size_t>(p - run);
        if (!asciiStays)
            for (const char* q = run; q < p; ++q) put(ascii[static_cast<unsigned char>(*q)]);
        else if (b.Reserve(length))
        {
            for (size_t i = 0; i < length; ++i)
                b.data[b.length + i] = static_cast<char>(ascii[static_cast<unsigned char>(run[i])]);
            b.length += length;
        }
        // A run of other characters; those that do not change keep their bytes exactly.
        const char* from = p;
        size_t count = 0;
        while (count < kChunk && static_cast<unsigned char>(*p) >= 0x80)
            original[count++] = UTF8_Decode(&p);
        std::memcpy(mapped, original, sizeof(uint32_t) * count);
        Platform_MapCase(mapped, count, upper);
        for (size_t i = 0; i < count; ++i)
        {
            const int bytes = UTF8_CharBytes(from);
            if (mapped[i] == original[i]) b.Append(from, static_cast<size_t>(bytes));
            else put(mapped[i]);
            from += bytes;
        }
    }
    return b.Finish();
}

double Text_ParseReal(const char* text)
{
    text = OrEmpty(text);
    // Keep only the characters below 128, then strip codes 0..32 from both ends.
    size_t n = std::strlen(text);
    char* kept = static_cast<char*>(MM_Alloc(n + 1, false));
    char* k = kept;
    for (const char* p = text; *p;)
    {
        uint32_t c = UTF8_Decode(&p);
        if (c > 0 && c < 128) *k++ = static_cast<char>(c);
    }
    *k = '\0';
    char* s = kept;
    while (*s && static_cast<unsigned char>(*s) <= 32) ++s;
    char* e = k;
    while (e > s && static_cast<unsigned char>(e[-1]) <= 32) --e;
    *e = '\0';

    // The longest decimal prefix; strtod alone would also take hexadecimal, "inf" and "nan".
    char* q = s;
    if (*q == '+' || *q == '-') ++q;
    size_t digits = 0;
    while (*q >= '0' && *q <= '9') ++q, ++digits;
    if (*q == '.')
    {
        ++q;
        while (*q >= '0' && *q <= '9') ++q, ++digits;
    }
    double result = 0.0;
    if (digits > 0)
    {
        if (*q == 'e' || *q == 'E')
        {
            char* x = q + 1;
            if (*x == '+' || *x == '-') ++x;
            if (*x >= '0' && *x <= '9')
            {
                while (*x >= '0' && *x <= '9') ++x;
                q = x;
            }
        }
        *q = '\0';
        CLocaleScope cLocale;
        result = std::strtod(s, nullptr);
    }
    MemoryManager_Free(kept);
    return result;
}

char* Text_FormatFixed(double v, int64_t total, int64_t decimals)
{
    constexpr size_t kMaxChars = 255;
    int64_t width = total + decimals;
    // Digits beyond what 255 characters can show change nothing; the cap keeps the work bounded.
    int precision = decimals < 0 ? 0 : (decimals > 300 ? 300 : static_cast<int>(decimals));
    char number[720]; // sign, 309 integer digits, point, 300 decimals
    {
        CLocaleScope cLocale;
        std::snprintf(number, sizeof number, "%.*f", precision, v);
    }
    size_t numberLength = std::strlen(number);
    size_t pad = 0;
    bool left = width < 0;
    uint64_t w = left ? static_cast<uint64_t>(-(width + 1)) + 1 : static_cast<uint64_t>(width);
    if (w > numberLength) pad = w - numberLength > kMaxChars ? kMaxChars : static_cast<size_t>(w - numberLength);

    TextBuilder b;
    auto appendSpaces = [&b](size_t n) {
        static const char kSpaces[] = "                                ";
        while (n > 0)
        {
            size_t k = n < 32 ? n : 32;
            b.Append(kSpaces, k);
            n -= k;
        }
    };
    if (!left) appendSpaces(pad);
    b.Append(number, numberLength);
    if (left) appendSpaces(pad);
    if (b.length > kMaxChars) b.length = kMaxChars;
    return b.Finish();
}
