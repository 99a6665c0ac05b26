// Fuzzes the script text routines and base64 decoding with arbitrary bytes: none may read past
// a text's terminator or an output buffer, whatever the bytes (truncated and four-byte UTF-8,
// stray continuation bytes, "#" and "\" runs).
#include "Base/Base_Common.h"
#include "Base/Base_Hash.h"
#include "Base/Base_Text.h"
#include "Base/Base_UTF8.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two texts from one input: split at the first byte 0x01.
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t cut = all.find('\x01');
    std::string a = all.substr(0, cut).c_str(); // stop at an embedded NUL as a script text would
    std::string b = cut == std::string::npos ? std::string() : std::string(all.substr(cut + 1).c_str());

    int32_t length = UTF8_Length(a.c_str());
    (void)UTF8_CompareN(a.c_str(), b.c_str(), length + 1);
    (void)Text_Pos(b.c_str(), a.c_str());
    (void)Text_Count(b.c_str(), a.c_str());
    (void)Text_CodePointAt(a.c_str(), length / 2);
    char* texts[] = {
        Text_Chars(a.c_str(), length / 3, length),
        Text_Delete(a.c_str(), 1, 2),
        Text_Insert(b.c_str(), a.c_str(), length / 2),
        Text_Replace(a.c_str(), b.c_str(), "xy", true),
        Text_ChangeCase(a.c_str(), true),
        Text_FormatFixed(Text_ParseReal(a.c_str()), length % 300, length % 20),
    };
    for (char* t : texts) MemoryManager_Free(t);

    std::string inPlace = a;
    (void)String_HashToNewline(inPlace.data());
    char* trimmed = nullptr;
    String_Trim(&trimmed, a.c_str());
    MemoryManager_Free(trimmed);

    uint8_t out[64];
    (void)Base64_Decode(a.c_str(), size % sizeof out, out, true);
    return 0;
}
