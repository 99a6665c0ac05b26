// Function_Platform: the registrar of the platform built-ins (the groups of Function_Achievement,
// Function_PlatformQueries and Function_PlatformStubs in their fixed order) and the hash and
// encoding group. Every hash and encoding built-in answers a String; a wrong argument count or
// kind answers "" silently.
#include "Function/Function_Platform.h"

#include "Base/Base_Hash.h"
#include "Base/Base_Text.h"
#include "Base/Base_UTF8.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Achievement.h"
#include "Function/Function_PlatformQueries.h"
#include "Function/Function_PlatformStubs.h"
#include "IAP/IAP_Main.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstring>

namespace
{
// The text of the one String argument, or null when the call breaks the common rule.
const char* SingleText(int argc, const Value* args)
{
    if (argc != 1 || args[0].Kind() != VALUE_STRING) return nullptr;
    return args[0].str;
}

void SetEmpty(Value& result)
{
    Value_TakeString(result, Text_Empty());
}

// One digest interface over MD5 and SHA-1, so the string and file paths are written once.
struct Digest
{
    bool sha1;
    MD5Context md5;
    SHA1Context sha;

    explicit Digest(bool useSha1)
        : sha1(useSha1)
    {
        if (sha1) SHA1_Reset(&sha);
        else MD5_Init(&md5);
    }
    void Add(const void* bytes, size_t n)
    {
        if (sha1) SHA1_Input(&sha, bytes, n);
        else MD5_Update(&md5, bytes, n);
    }
    // Lower-case hex: 40 digits for SHA-1, 32 for MD5; "" for a corrupted SHA-1 context.
    char* Finish()
    {
        char hex[41];
        if (sha1)
        {
            if (!SHA1_Result(&sha)) return Text_Empty();
            SHA1_HexDigest(&sha, hex);
        }
        else
        {
            MD5_Final(&md5);
            MD5_HexDigest(&md5, hex);
        }
        return Text_New(hex, std::strlen(hex));
    }
};

void F_Base64Encode(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const char* text = SingleText(argc, args);
    if (!text)
    {
        SetEmpty(result);
        return;
    }
    size_t length = std::strlen(text);
    if (Base64_EncodedSize(length) - 1 > TEXT_LENGTH_MAX)
    {
        Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
        SetEmpty(result);
        return;
    }
    char* out = static_cast<char*>(MM_Alloc(Base64_EncodedSize(length), false));
    Base64_Encode(text, length, out);
    Value_TakeString(result, out);
}

void F_Base64Decode(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const char* text = SingleText(argc, args);
    if (!text)
    {
        SetEmpty(result);
        return;
    }
    size_t length = std::strlen(text);
    size_t size = length * 3 / 4 + 4;
    auto* out = static_cast<uint8_t*>(MM_Alloc(size, true));
    Base64_Decode(text, size, out, true);
    // The result is a text: it ends at the first zero byte of the decoded data.
    Value_TakeString(result, Text_New(reinterpret_cast<char*>(out), std::strlen(reinterpret_cast<char*>(out))));
    MemoryManager_Free(out);
}

template <bool Sha1> void F_StringUtf8(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const char* text = SingleText(argc, args);
    if (!text)
    {
        SetEmpty(result);
        return;
    }
    Digest d(Sha1);
    d.Add(text, std::strlen(text));
    Value_TakeString(result, d.Finish());
}

// UTF-16 little-endian units of a text. Characters of one to three bytes give one unit each; a
// complete four-byte sequence gives its surrogate pair, as UTF-16 writes it.
size_t ToUtf16(const char* text, uint8_t* out)
{
    size_t n = 0;
    auto put = [&](uint32_t unit) {
        out[n++] = static_cast<uint8_t>(unit);
        out[n++] = static_cast<uint8_t>(unit >> 8);
    };
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s)
    {
        if ((s[0] & 0xF8) == 0xF0 && UTF8_CharBytes(reinterpret_cast<const char*>(s)) == 4)
        {
            uint32_t cp = ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
            if (cp >= 0x10000 && cp <= 0x10FFFF)
            {
                cp -= 0x10000;
                put(0xD800 | (cp >> 10));
                put(0xDC00 | (cp & 0x3FF));
                s += 4;
                continue;
            }
        }
        const char* p = reinterpret_cast<const char*>(s);
        put(UTF8_Decode(&p));
        s = reinterpret_cast<const unsigned char*>(p);
    }
    return n;
}

template <bool Sha1> void F_StringUnicode(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const char* text = SingleText(argc, args);
    if (!text)
    {
        SetEmpty(result);
        return;
    }
    // Two bytes per unit; a four-byte character (two units) never takes more than its own bytes.
    size_t length = std::strlen(text);
    auto* units = static_cast<uint8_t*>(MM_Alloc(length * 2 + 2, false));
    size_t n = ToUtf16(text, units);
    Digest d(Sha1);
    d.Add(units, n);
    MemoryManager_Free(units);
    Value_TakeString(result, d.Finish());
}

// Feeds a file to the digest in pieces of at most 2048 bytes; false when it cannot be opened.
bool HashFile(const char* path, Digest& d)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t piece[2048];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) d.Add(piece, got);
    std::fclose(f);
    return true;
}

template <bool Sha1> void F_File(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const char* name = SingleText(argc, args);
    if (!name)
    {
        SetEmpty(result);
        return;
    }
    bool inSave = SaveArea_FileExists(name);
    if (!inSave && !ProgramArea_FileExists(name))
    {
        SetEmpty(result);
        return;
    }
    // The save area wins when both have the file: it holds what the game wrote last.
    char path[kFilePathMax];
    bool mapped = inSave ? MapWritePath(path, sizeof path, name) : MapReadPath(path, sizeof path, name);
    Digest d(Sha1);
    if (!mapped || !HashFile(path, d))
    {
        // Found but not readable: no digest of a file that was never read.
        SetEmpty(result);
        return;
    }
    Value_TakeString(result, d.Finish());
}

struct Registration
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

// Hashes and encodings, in their fixed place among the platform groups.
const Registration kHashBuiltins[] = {
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_unicode", F_StringUnicode<false>, 1},
    {"md5_string_utf8", F_StringUtf8<false>, 1},
    {"md5_file", F_File<false>, 1},
    {"sha1_string_unicode", F_StringUnicode<true>, 1},
    {"sha1_string_utf8", F_StringUtf8<true>, 1},
    {"sha1_file", F_File<true>, 1},
};
} // namespace

void PlatformBuiltins_Register()
{
    AchievementCache_Clear();
    IAPFunctions_Register();
    AchievementCache_SetLoggedIn(false);
    PlatformQueries_Register(PlatformQueryGroup::VirtualKeys);
    AchievementFunctions_Register();
    PlatformQueries_Register(PlatformQueryGroup::Urls);
    PlatformStubs_Register(PlatformStubGroup::Advertising);
    PlatformQueries_Register(PlatformQueryGroup::System);
    PlatformStubs_Register(PlatformStubGroup::DevicePictures);
    PlatformStubs_Register(PlatformStubGroup::LeaderboardService);
    PlatformQueries_Register(PlatformQueryGroup::DeviceInput);
    PlatformStubs_Register(PlatformStubGroup::SocialNetwork);
    PlatformQueries_Register(PlatformQueryGroup::Focus);
    for (const Registration& r : kHashBuiltins) Code_Function_Add(r.name, r.handler, r.argCount);
    PlatformQueries_Register(PlatformQueryGroup::DeviceState);
    PlatformStubs_Register(PlatformStubGroup::AnalyticsTilesEffects);
    PlatformQueries_Register(PlatformQueryGroup::RunnerModes);
    PlatformStubs_Register(PlatformStubGroup::Placeholders);
}

// The cache is read at the first step, when the save area is known (the registrars run before the
// game's save folder is set), and written at shutdown only once it was read: an unread file must
// not be replaced by an empty queue.
void PlatformBuiltins_Tick()
{
    if (!AchievementCache_Loaded()) AchievementCache_Load();
    AchievementCache_Process();
}

void PlatformBuiltins_Shutdown()
{
    if (AchievementCache_Loaded()) AchievementCache_Save();
}
