// Base_Text: the text operations behind the string built-ins, on NUL-terminated UTF-8 in the
// one- to three-byte character model of Base_UTF8. Positions are 0-based character counts
// here; the built-ins turn their 1-based, rounded arguments into them.
// Every text answer is a new managed block ("" when empty); a null input text reads as "". The
// answers that can grow past their input are null instead when longer than TEXT_LENGTH_MAX; the
// caller reports that. Depends on Base_UTF8, the memory manager and Platform_Locale.
#pragma once
#include <cstddef>
#include <cstdint>

// The longest text the runner makes for a script (256 MiB), so that one repetition, insertion or
// replacement cannot take the machine's memory.
constexpr size_t TEXT_LENGTH_MAX = size_t(256) << 20;
// Whether `count` copies of `length` bytes stay within TEXT_LENGTH_MAX; the count is checked
// against the bound before anything is multiplied, so no count wraps round.
inline bool Text_RepeatFits(size_t length, uint64_t count)
{
    return length == 0 || count <= TEXT_LENGTH_MAX / length;
}

// A managed copy of n bytes with a NUL after them.
char* Text_New(const char* bytes, size_t n);

// Room for the decimal text of any int64_t and its NUL.
constexpr size_t TEXT_INT64_BYTES = 21;
// n in decimal ("-" and digits, as printf's "%lld"), NUL-terminated, into out (at least
// TEXT_INT64_BYTES); answers the length.
size_t Text_FromInt64(char* out, int64_t n);
inline char* Text_Empty()
{
    return Text_New("", 0);
}

// 1-based character position of the first occurrence of sub (code points compared); 0 when
// not found or when either text is empty.
int64_t Text_Pos(const char* sub, const char* text);
// Up to `count` characters from character `start` (both clamped to the text).
char* Text_Chars(const char* text, int64_t start, int64_t count);
// Code point of the character at `index`, -1 past the end.
int32_t Text_CodePointAt(const char* text, int64_t index);
// The text without `count` characters from `index`; unchanged when index is outside the text or
// count is below 1; a count past the end removes the rest.
char* Text_Delete(const char* text, int64_t index, int64_t count);
// sub inserted before character `index`, clamped to 0 .. length; null past TEXT_LENGTH_MAX.
char* Text_Insert(const char* sub, const char* text, int64_t index);
// The text `count` times ("" for a count below 1); null past TEXT_LENGTH_MAX.
char* Text_Repeat(const char* text, int64_t count);
// Only the ASCII letters and/or digits of the text, in order.
char* Text_Filter(const char* text, bool letters, bool digits);
// The first (or, with `all`, every non-overlapping) occurrence of sub replaced by replacement,
// found as Text_Pos finds it; an empty sub gives a copy; a null replacement removes; null past
// TEXT_LENGTH_MAX.
char* Text_Replace(const char* text, const char* sub, const char* replacement, bool all);
// Occurrences of sub searched byte by byte, resuming one byte after each match's start, so
// overlapping ones count; 0 when either text is empty.
int64_t Text_Count(const char* sub, const char* text);
// Case mapping of every character under the user's locale; characters that do not change keep
// their bytes exactly; null past TEXT_LENGTH_MAX (a mapped character can take more bytes).
char* Text_ChangeCase(const char* text, bool upper);
// The number `real` reads from a text: characters of code point 128 or more are dropped, codes
// 0..32 stripped from both ends, then the longest decimal prefix (sign, digits, fraction,
// exponent) is converted in the C locale; 0 when there is none.
double Text_ParseReal(const char* text);
// v printed with "%<total + decimals>.<decimals>f" in the C locale (a negative width pads on the
// right, a negative decimals count is 0), cut to 255 characters.
char* Text_FormatFixed(double v, int64_t total, int64_t decimals);
