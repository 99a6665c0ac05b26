// Code_Text: the shared texts that script Values hold. A Value's text is immutable and counted:
// a small header sits just before the NUL-terminated characters, and Value::str points at the
// characters, so every reader of v.str sees a plain C text. Copying a Value takes a reference
// (no allocation, no copy); releasing it drops one. Nothing may write into the characters of a
// text that another holder may see: code that changes a text makes a new one (or, holding the
// only reference, SharedText_Unique's block).
//
// The header also keeps what is learned about the text once: its byte length, whether it is all
// ASCII, its character count and the last character position a character-indexed read reached,
// so that walking a text a character at a time costs O(1) a step on ASCII and amortised O(1) on
// other UTF-8 (Base_UTF8's model). The position is kept on the text itself, never keyed by an
// address that a freed text's block could be reused at.
//
// Thread rule: as Values, shared texts belong to the main thread; a worker may build one and hand
// it over, never share one while it runs. Depends on: the memory manager, Base_UTF8.
#pragma once
#include <cstddef>
#include <cstdint>

struct Value;

struct TextHeader
{
    int32_t refCount;  // holders; ignored for TEXT_IMMORTAL texts
    uint32_t flags;    // TEXT_* below
    uint64_t bytes;    // before the NUL
    int64_t chars;     // character count, -1 until counted
    int64_t walkChar;  // the character position last sought ...
    uint64_t walkByte; // ... and its byte offset
    uint32_t hash;     // CRC32_String of the text once TEXT_HASH_KNOWN
    uint32_t unused;
};
static_assert(sizeof(TextHeader) == 48, "the characters follow the header directly");

constexpr uint32_t TEXT_ASCII_KNOWN = 1u; // TEXT_ASCII has been learned
constexpr uint32_t TEXT_ASCII = 2u;       // no byte of 0x80 or above
constexpr uint32_t TEXT_IMMORTAL = 4u;    // a static text: never counted, never freed
constexpr uint32_t TEXT_HASH_KNOWN = 8u;  // hash holds the text's CRC

inline TextHeader* SharedText_Header(const char* text)
{
    return reinterpret_cast<TextHeader*>(const_cast<char*>(text)) - 1;
}

// A new shared text of n bytes (and a NUL after them), held once by the caller; a NUL among the
// bytes ends the text there.
char* SharedText_New(const char* bytes, size_t n);
// The shared form of a plain managed text, which is taken (freed); null stays null.
char* SharedText_Adopt(char* plain);
// One more holder; answers text (null stays null). In line, as the release: every push, copy and
// drop of a text Value takes or gives one.
inline char* SharedText_Retain(char* text)
{
    if (text)
    {
        TextHeader* h = SharedText_Header(text);
        if (!(h->flags & TEXT_IMMORTAL)) ++h->refCount;
    }
    return text;
}
// Frees a text its last holder let go (the release's rare half).
void SharedText_Free(char* text);
// One holder less; the last frees the text (null does nothing).
inline void SharedText_Release(char* text)
{
    if (!text) return;
    TextHeader* h = SharedText_Header(text);
    if (h->flags & TEXT_IMMORTAL) return;
    if (--h->refCount <= 0) SharedText_Free(text);
}
// The static one-byte text of an ASCII character (1 .. 127), or the empty text for 0: no
// allocation, nothing to release (releasing it does nothing either).
char* SharedText_Char(uint32_t ascii);
// A text held only by the caller with room for `bytes` bytes and a NUL: text itself when the
// caller is its only holder (its block grown to at least twice its room when too small), else a
// new copy (the caller's reference to the old one is dropped). The caller writes past the old
// length, then calls SharedText_SetLength. null gives a new empty text.
char* SharedText_Unique(char* text, size_t bytes);
// a followed by b (null reads as empty) as a new shared text; null when longer than
// STRING_LENGTH_MAX.
char* SharedText_Join(const char* a, const char* b);
// After appending to a unique text: its new length (a NUL is written there); the learned
// facts of the kept prefix stay, those of the whole are updated.
void SharedText_SetLength(char* text, size_t bytes);

inline size_t SharedText_Bytes(const char* text)
{
    return text ? SharedText_Header(text)->bytes : 0;
}
// Whether every byte is below 0x80 (learned on the first call, then kept).
bool SharedText_IsAscii(const char* text);
// The number of characters (counted once).
int64_t SharedText_Chars(const char* text);
// The position of character `index` (0-based; negative reads as 0), or the terminating NUL
// when the text is shorter. O(1) on ASCII; on other UTF-8 it starts from the nearest of the start,
// the last position sought and the end, so a walk either way costs O(1) a step (amortised).
const char* SharedText_Seek(const char* text, int64_t index);
// CRC32_String of the text (a map key's hash), computed on the first call and then kept: a key
// made once is hashed once whatever calls it goes through.
uint32_t SharedText_LearnHash(const char* text);
inline uint32_t SharedText_Hash(const char* text)
{
    if (text)
    {
        const TextHeader* h = SharedText_Header(text);
        if (h->flags & TEXT_HASH_KNOWN) return h->hash;
    }
    return SharedText_LearnHash(text);
}
// Equal bytes and length (null reads as the empty text).
bool SharedText_Equal(const char* a, const char* b);

// A Value holding the shared text (its reference moves into v; null is the null text).
void Value_TakeShared(Value& v, char* text);

// The game data's strings as shared texts: a table of `count` entries, one per string index,
// each null until SharedText_Constant makes it, then kept (one reference) until the constants are
// forgotten. A push of a kept constant is a reference count: no lookup, no length count. The table
// stays where it is while the count asked for stays the same; another count starts a new table.
char** SharedText_ConstantTable(uint32_t count);
// The kept shared text of string `index` of the table (made from its `bytes` bytes, which end at
// a NUL among them, when not yet made); null when index lies outside the table. The table holds
// the reference: the caller takes one of its own to keep it.
char* SharedText_Constant(uint32_t index, const char* bytes, size_t n);
// Drops the kept constants and their table (the game data they were read from is going).
void SharedText_ForgetConstants();
