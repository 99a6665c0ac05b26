// Code_Text: shared, counted, immutable texts of script Values (see Code_Text.h).
#include "Code/Code_Text.h"

#include "Base/Base_Hash.h"
#include "Base/Base_UTF8.h"
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace
{
constexpr size_t kHeader = sizeof(TextHeader);

// The block of a text: its header first.
inline void* BlockOf(char* text)
{
    return SharedText_Header(text);
}

void InitHeader(TextHeader* h, size_t bytes)
{
    h->refCount = 1;
    h->flags = 0;
    h->bytes = bytes;
    h->chars = -1;
    h->walkChar = 0;
    h->walkByte = 0;
    h->hash = 0;
    h->unused = 0;
}

// The one-byte texts: static, so a walk that reads ASCII characters allocates nothing.
struct StaticChar
{
    TextHeader header;
    char bytes[8];
};
static_assert(offsetof(StaticChar, bytes) == kHeader, "no gap between header and characters");

constexpr std::array<StaticChar, 128> MakeStaticChars()
{
    std::array<StaticChar, 128> table{};
    for (uint32_t c = 0; c < 128; ++c)
    {
        const uint64_t n = c == 0 ? 0 : 1;
        table[c].header = TextHeader{
            0, TEXT_ASCII_KNOWN | TEXT_ASCII | TEXT_IMMORTAL, n, static_cast<int64_t>(n), 0, 0, 0, 0};
        table[c].bytes[0] = static_cast<char>(c);
    }
    return table;
}
constinit std::array<StaticChar, 128> g_staticChars = MakeStaticChars();

// The game data's strings as shared texts, by index (see SharedText_ConstantTable); each entry
// holds one reference.
char** g_constants = nullptr;
uint32_t g_constantCount = 0;

// A text held once with its block made room for `bytes` bytes and the NUL.
char* ReserveRoom(char* text, size_t bytes)
{
    TextHeader* h = SharedText_Header(text);
    if (MemoryManager_GetSize(h) >= kHeader + bytes + 1) return text;
    h = static_cast<TextHeader*>(
        MemoryManager_ReallocUncleared(h, kHeader + bytes + 1, "Code_Text", __LINE__));
    return reinterpret_cast<char*>(h + 1);
}

// Learned per text beside the public TEXT_* flags: every character starts on a byte that is no
// UTF-8 continuation byte (10xxxxxx) and holds only continuation bytes after its lead, so the
// character boundaries are the non-continuation bytes and a seek may step backward. Texts with
// stray continuation bytes (which start characters of their own here) are only walked forward.
constexpr uint32_t kTextBoundsKnown = 1u << 30;
constexpr uint32_t kTextBounds = 1u << 31;
static_assert(((kTextBoundsKnown | kTextBounds) &
               (TEXT_ASCII_KNOWN | TEXT_ASCII | TEXT_IMMORTAL | TEXT_HASH_KNOWN)) == 0,
              "private flags apart from the public ones");

inline bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool HasClearBounds(TextHeader* h, const char* text)
{
    if (!(h->flags & kTextBoundsKnown))
    {
        bool clear = true;
        for (const char* p = text; clear && *p;)
        {
            const int n = UTF8_CharBytes(p);
            clear = !IsContinuation(p[0]);
            for (int k = 1; clear && k < n; ++k) clear = IsContinuation(p[k]);
            p += n;
        }
        h->flags |= kTextBoundsKnown | (clear ? kTextBounds : 0u);
    }
    return (h->flags & kTextBounds) != 0;
}

// n characters before p, in a text with clear bounds (p lies at a character start or its NUL).
const char* StepBack(const char* text, const char* p, int64_t n)
{
    for (; n > 0 && p > text; --n)
        do --p;
        while (p > text && IsContinuation(*p));
    return p;
}

void LearnAscii(TextHeader* h, const char* text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    unsigned high = 0;
    for (uint64_t k = 0; k < h->bytes; ++k)
        high |= s[k];
    h->flags |= TEXT_ASCII_KNOWN | ((high & 0x80) ? 0u : TEXT_ASCII);
}
} // namespace

char* SharedText_New(const char* bytes, size_t n)
{
    // The text ends at its first NUL, as every reader of v.str sees it; the length kept agrees.
    if (const void* end = n ? std::memchr(bytes, 0, n) : nullptr)
        n = static_cast<size_t>(static_cast<const char*>(end) - bytes);
    auto* h = static_cast<TextHeader*>(MemoryManager_Alloc(kHeader + n + 1, "Code_Text", __LINE__, false));
    InitHeader(h, n);
    char* text = reinterpret_cast<char*>(h + 1);
    if (n) std::memcpy(text, bytes, n);
    text[n] = '\0';
    return text;
}

char* SharedText_Adopt(char* plain)
{
    if (!plain) return nullptr;
    char* text = SharedText_New(plain, std::strlen(plain));
    MemoryManager_Free(plain);
    return text;
}

void SharedText_Free(char* text)
{
    MemoryManager_Free(BlockOf(text));
}

char* SharedText_Char(uint32_t ascii)
{
    return g_staticChars[ascii & 0x7F].bytes;
}

char* SharedText_Unique(char* text, size_t bytes)
{
    if (!text) return ReserveRoom(SharedText_New("", 0), bytes);
    TextHeader* h = SharedText_Header(text);
    if (!(h->flags & TEXT_IMMORTAL) && h->refCount == 1)
    {
        const size_t room = MemoryManager_GetSize(h) - kHeader - 1;
        if (bytes <= room) return text;
        return ReserveRoom(text, bytes > 2 * room ? bytes : 2 * room);
    }
    // Shared: a copy of its own, with the facts learned about the text kept.
    char* copy =
        ReserveRoom(SharedText_New(text, h->bytes), bytes > 2 * h->bytes ? bytes : 2 * h->bytes);
    TextHeader* c = SharedText_Header(copy);
    *c = *h;
    c->refCount = 1;
    c->flags &= ~TEXT_IMMORTAL;
    SharedText_Release(text);
    return copy;
}

void SharedText_SetLength(char* text, size_t bytes)
{
    TextHeader* h = SharedText_Header(text);
    const uint64_t old = h->bytes;
    text[bytes] = '\0';
    h->bytes = bytes;
    h->chars = -1;
    h->flags &= ~(TEXT_HASH_KNOWN | kTextBoundsKnown | kTextBounds);
    if (bytes < old)
        h->flags = 0, h->walkChar = 0, h->walkByte = 0;
    else if ((h->flags & TEXT_ASCII_KNOWN) && (h->flags & TEXT_ASCII))
    {
        // Only the added bytes need looking at.
        unsigned high = 0;
        for (uint64_t k = old; k < bytes; ++k)
            high |= static_cast<unsigned char>(text[k]);
        if (high & 0x80) h->flags = TEXT_ASCII_KNOWN;
    }
}

bool SharedText_IsAscii(const char* text)
{
    if (!text) return true;
    TextHeader* h = SharedText_Header(text);
    if (!(h->flags & TEXT_ASCII_KNOWN)) LearnAscii(h, text);
    return (h->flags & TEXT_ASCII) != 0;
}

int64_t SharedText_Chars(const char* text)
{
    if (!text) return 0;
    TextHeader* h = SharedText_Header(text);
    if (h->chars < 0)
        h->chars = SharedText_IsAscii(text) ? static_cast<int64_t>(h->bytes) : UTF8_Length(text);
    return h->chars;
}

const char* SharedText_Seek(const char* text, int64_t index)
{
    if (!text) return "";
    if (index < 0) index = 0;
    TextHeader* h = SharedText_Header(text);
    if (SharedText_IsAscii(text)) return text + (static_cast<uint64_t>(index) < h->bytes ? index : h->bytes);
    if (h->chars >= 0 && index >= h->chars) return text + h->bytes;
    // Start from the nearest known position: the first character, the last one sought, or (the
    // count known) the end; backward only where the bounds are clear, so that a walk in either
    // direction, or from the end, costs O(1) a step.
    int64_t at = 0;
    const char* p = text;
    int64_t cost = index;
    const int64_t ahead = index - h->walkChar;
    if (ahead >= 0 && ahead < cost)
        at = h->walkChar, p = text + h->walkByte, cost = ahead;
    const int64_t behind = -ahead;
    const int64_t fromEnd = h->chars >= 0 ? h->chars - index : cost;
    const char* found;
    if ((behind > 0 && behind < cost) || fromEnd < cost)
    {
        if (!HasClearBounds(h, text)) found = UTF8_Skip(p, index - at);
        else if (behind > 0 && behind <= fromEnd) found = StepBack(text, text + h->walkByte, behind);
        else found = StepBack(text, text + h->bytes, fromEnd);
    }
    else
    {
        found = UTF8_Skip(p, index - at);
    }
    // Remembered only when the text held that character: past the end the NUL is the answer.
    if (*found)
    {
        h->walkChar = index;
        h->walkByte = static_cast<uint64_t>(found - text);
    }
    return found;
}

uint32_t SharedText_LearnHash(const char* text)
{
    if (!text) return CRC32_String(nullptr);
    TextHeader* h = SharedText_Header(text);
    if (!(h->flags & TEXT_HASH_KNOWN))
    {
        h->hash = CRC32_String(text);
        h->flags |= TEXT_HASH_KNOWN;
    }
    return h->hash;
}

bool SharedText_Equal(const char* a, const char* b)
{
    if (a == b) return true;
    const size_t n = SharedText_Bytes(a);
    return n == SharedText_Bytes(b) && (n == 0 || std::memcmp(a, b, n) == 0);
}

void Value_TakeShared(Value& v, char* text)
{
    v.i64 = 0;
    v.str = text;
    v.spare = 0;
    v.kind = VALUE_STRING;
}

char** SharedText_ConstantTable(uint32_t count)
{
    if (g_constants && count == g_constantCount) return g_constants;
    SharedText_ForgetConstants();
    g_constants = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * (count ? count : 1), "Code_Text", __LINE__, true));
    g_constantCount = count;
    return g_constants;
}

char* SharedText_Constant(uint32_t index, const char* bytes, size_t n)
{
    if (index >= g_constantCount || !bytes) return nullptr;
    char*& kept = g_constants[index];
    if (!kept) kept = SharedText_New(bytes, n);
    return kept;
}

void SharedText_ForgetConstants()
{
    for (uint32_t k = 0; k < g_constantCount; ++k)
        SharedText_Release(g_constants[k]);
    if (g_constants) MemoryManager_Free(g_constants);
    g_constants = nullptr;
    g_constantCount = 0;
}

char* SharedText_Join(const char* a, const char* b)
{
    const size_t na = SharedText_Bytes(a), nb = SharedText_Bytes(b);
    if (na + nb > STRING_LENGTH_MAX) return nullptr;
    auto* h =
        static_cast<TextHeader*>(MemoryManager_Alloc(kHeader + na + nb + 1, "Code_Text", __LINE__, false));
    InitHeader(h, na + nb);
    char* text = reinterpret_cast<char*>(h + 1);
    if (na) std::memcpy(text, a, na);
    if (nb) std::memcpy(text + na, b, nb);
    text[na + nb] = '\0';
    return text;
}
