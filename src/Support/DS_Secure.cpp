// Secure map files (see DS_Secure.h). Numbers are written exactly ("%.17g", NaN, Infinity), so a
// map reads back with the values it was saved with.
#include "Support/DS_Secure.h"

#include "Base/Base_Hash.h"
#include "Code/Code_Value.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"
#include "Support/Support_Json.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Saves a map as a machine tag followed by the base64 of its JSON text, and loads one back only
// when its leading tag equals one derived afresh from the machine's identifier. Saving and loading
// share that derivation, built from SHA-1 up through HMAC, so changing this label or either hash
// step makes files already saved fail to load.
constexpr char kTagLabel[] = "vantor runner: secure ds_map file tag v1";

using Digest = uint8_t[20];

void Sha1(const std::string& bytes, Digest out)
{
    SHA1Context context;
    SHA1_Reset(&context);
    SHA1_Input(&context, bytes.data(), bytes.size());
    SHA1_Result(&context);
    // The hash words are unpacked high byte first: byte 5 is word 1 shifted right by 16.
    for (int i = 0; i < 20; ++i)
        out[i] = static_cast<uint8_t>(context.hash[i / 4] >> (24 - 8 * (i % 4)));
}

void HmacSha1(const std::string& key, const std::string& message, Digest out)
{
    std::string k = key;
    if (k.size() > 64)
    {
        Digest hashed;
        Sha1(k, hashed);
        k.assign(reinterpret_cast<const char*>(hashed), 20);
    }
    // Padding must follow the hashing of long keys, so that either kind ends as exactly one
    // 64-byte block.
    k.resize(64, '\0');
    std::string inner(64, '\0'), outer(64, '\0');
    for (int i = 0; i < 64; ++i)
    {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    Digest innerDigest;
    Sha1(inner + message, innerDigest);
    Sha1(outer + std::string(reinterpret_cast<const char*>(innerDigest), 20), out);
}
} // namespace

char* DsMap_MachineTagFor(const char* machineId)
{
    // HKDF: extract with the label as salt, then expand two blocks with the label as info.
    Digest prk;
    HmacSha1(kTagLabel, machineId ? machineId : "", prk);
    std::string key(reinterpret_cast<const char*>(prk), 20), previous, okm;
    // The counter is a char so that it is appended as a single byte of value 1 or 2, not as a
    // digit.
    for (char block = 1; block <= 2; ++block)
    {
        Digest t;
        HmacSha1(key, previous + kTagLabel + block, t);
        previous.assign(reinterpret_cast<const char*>(t), 20);
        okm += previous;
    }
    char* tag = static_cast<char*>(MM_Alloc(kMachineTagLength + 1, false));
    // Each call writes two digits and a zero that the next overwrites; the last, at i = 39, puts
    // its zero at index 80, hence the extra byte allocated. The unsigned cast keeps bytes above
    // 127 to two digits.
    for (int i = 0; i < kMachineTagLength / 2; ++i)
        std::snprintf(tag + 2 * i, 3, "%02x", static_cast<uint8_t>(okm[static_cast<size_t>(i)]));
    return tag;
}

char* DsMap_MachineTag()
{
    char* id = nullptr;
    Platform_GetMachineGuid(&id);
    char* tag = DsMap_MachineTagFor(id);
    MemoryManager_Free(id);
    return tag;
}

bool DsMap_CheckMachineTag(const char* text)
{
    char* tag = DsMap_MachineTag();
    // The length test comes first so that memcmp never reads past the end of a short text.
    bool same = text && std::strlen(text) >= static_cast<size_t>(kMachineTagLength) &&
                std::memcmp(text, tag, kMachineTagLength) == 0;
    MemoryManager_Free(tag);
    return same;
}

bool DsMap_SecureSave(int32_t mapId, const char* name)
{
    Value json{};
    if (!name || !JsonText_EncodeMap(mapId, json, JsonNumbers::Exact)) return false;
    size_t length = std::strlen(json.str) + 1; // the terminating zero is part of the encoded text
    std::string file(kMachineTagLength + Base64_EncodedSize(length), '\0');
    char* tag = DsMap_MachineTag();
    std::memcpy(file.data(), tag, kMachineTagLength);
    MemoryManager_Free(tag);
    size_t encoded = Base64_Encode(json.str, length, file.data() + kMachineTagLength);
    Value_Release(json);
    return SaveArea_WriteFile(name, file.data(), static_cast<int32_t>(kMachineTagLength + encoded));
}

int32_t DsMap_SecureLoad(const char* name)
{
    char path[kFilePathMax];
    if (!name || !MapWritePath(path, sizeof path, name)) return -1;
    int32_t size = 0;
    uint8_t* file = LoadSave_ReadFile(path, &size);
    if (!file) return -1;
    int32_t result = -1;
    // The string copy adds the terminating zero that the tag check's strlen needs.
    std::string body(reinterpret_cast<const char*>(file), static_cast<size_t>(size));
    MemoryManager_Free(file);
    if (size >= kMachineTagLength && DsMap_CheckMachineTag(body.c_str()))
    {
        std::string text = body.substr(kMachineTagLength);
        // Four characters decode to three bytes, so 80 need 60; the zero fill keeps the spare
        // bytes a terminator.
        std::string decoded(text.size() * 3 / 4 + 4, '\0');
        Base64_Decode(text.c_str(), decoded.size(), reinterpret_cast<uint8_t*>(decoded.data()), true);
        result = JsonText_DecodeInto(decoded.c_str(), -1);
    }
    return result;
}
