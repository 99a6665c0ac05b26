// Base_Common: the runner's small shared string routines (joining, trimming, narrowing wide
// text, the "#" line-break convention of script text) and the byte-order answer.
// Depends on the memory manager (every text made here is a managed block) and Base_UTF8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Joins the texts that are neither null nor empty into `destination`, which is reallocated to
// the total length + 1 (it never shrinks) and answered. A destination that is also one of the
// texts is read before it is overwritten. With nothing to join the answer is null and the
// destination is left untouched. At most ten texts.
char* String_Join(char* destination, std::initializer_list<const char*> texts);
// A new managed 8-bit text of the same number of units, each the low byte of its UTF-16 unit.
char* String_FromWide(const uint16_t* wide);
// In place: every "#" becomes a carriage return (13), except that "\#" becomes "#". Answers the
// number of characters of the result. Used by the text drawing built-ins.
int32_t String_HashToNewline(char* text);
// `*holder` becomes a trimmed copy of `text` (its buffer reused when large enough): bytes that,
// read as signed 8-bit numbers, are at most 32 go from both ends (control characters, the blank
// and every byte from 0x80 up). Only such bytes, or an empty text, give "" (not null); a null
// text frees the holder's text and leaves it null. `text` may be the holder's own text.
void String_Trim(char** holder, const char* text);
// The position of the first NUL within `limit` bytes, or `limit` when there is none.
size_t String_LengthMax(const char* bytes, size_t limit);

// Buffer and vertex code never swap bytes on this platform.
constexpr bool Platform_IsBigEndian()
{
    return false;
}
// The shutdown step of these utilities: nothing to release.
void VCL_Free();
